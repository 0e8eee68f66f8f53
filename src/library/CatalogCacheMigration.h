#pragma once

namespace vellumo {

class FileSystemService;
class LocalStorage;

// Once per profile: older versions kept the catalogue mirror under
// Documents/Vellumo/catalogue; when it is there and the application-data
// mirror is not, it is moved over in one step. Never fails: a failed move
// is logged (the mirror is downloaded again). Done once is remembered in
// `storage`.
void migrateCatalogueCache(const FileSystemService& files, LocalStorage& storage);

} // namespace vellumo
