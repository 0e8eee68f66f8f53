#pragma once

namespace vellumo {

class FileSystemService;

// Once per profile: older versions kept the catalogue mirror under
// Documents/Vellumo/catalogue; when it is there and the application-data
// mirror is not, it is moved over in one step. Never fails: a failed move
// is logged (the mirror is downloaded again).
void migrateCatalogueCache(const FileSystemService& files);

} // namespace vellumo
