#pragma once

// Turns the local mirror into the catalogue rows of the element store: reads
// the index and the collection files, tells which pieces are already
// downloaded, purges images whose content changed and thumbnails of
// republished collections, replaces the rows and prunes files the catalogue
// no longer names. Runs on the library thread; tests call it directly.

#include "library/CatalogContentKeys.h"
#include "library/CatalogParsers.h"
#include "library/CollectionMetas.h"
#include "library/LibraryClock.h"
#include "library/LibraryElement.h"

#include <QString>

#include <optional>
#include <vector>

namespace vellumo {

class Database;
class FileSystemService;
class LocalStorage;

inline constexpr char CATALOG_INDEX_FILE[] = "catalog.json";
inline constexpr char VOCABULARY_FILE[] = "vocabulaire.json";
inline constexpr char VITRINE_FILE[] = "vitrine.json";
inline constexpr char CATALOG_COLLECTIONS_FOLDER[] = "collections";

inline constexpr char LOAD_EMPTY[] = "empty";
inline constexpr char LOAD_UNCHANGED[] = "unchanged";
inline constexpr char LOAD_LOADED[] = "loaded";

// What the catalogue keeps in memory for the life of the page, beside the
// vocabulary and the vitrine.
struct CatalogueMemory
{
    CatalogContentKeys contentKeys; // library thread only
    CollectionMetas metas;
};

struct LocalLoadResult
{
    QString status; // "empty", "unchanged" or "loaded"
    std::optional<int> collections;
    std::optional<int> pieces;

    bool operator==(const LocalLoadResult&) const = default;
};

struct PruneCount
{
    int folders = 0;
    int files = 0;
};

class CatalogLocalLoader
{
public:
    // What the last load left is kept in `storage`.
    CatalogLocalLoader(
        Database& db, const FileSystemService& files, CatalogueMemory& memory, LocalStorage& storage, LibraryClock clock);

    // Throws when the local index cannot be read or parsed.
    LocalLoadResult loadLocalCatalog(bool force = false);

    // Removes the collection folders and files the catalogue no longer
    // names. Kept: folders of listed slugs and of every collection file,
    // and in the folders of the pieces, their images, their remote
    // thumbnails and the collection files.
    PruneCount pruneCatalogueDisk(const std::vector<CatalogIndexEntry>& index, const LibraryElements& records);

private:
    void purgeChangedContent(LibraryElements& records);
    void purgeRepublished(const CollectionMetaMap& metas, const LibraryElements& records);

    Database& m_db;
    const FileSystemService& m_files;
    CatalogueMemory& m_memory;
    LocalStorage& m_storage;
    LibraryClock m_clock;
};

} // namespace vellumo
