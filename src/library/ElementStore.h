#pragma once

// The element store's work on the open connection to kestrane.db: the
// library thread runs it (ElementsRepository), tests and benchmarks call it
// directly. It is the only writer of `elements` and `element_user_state`
// besides the schema migrations. SQL failures are thrown.

#include "library/LibraryElement.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>

namespace vellumo {

class Database;
class FileSystemService;

inline constexpr int CATALOG_INSERT_BATCH = 30;

class ElementStore
{
public:
    // `files` writes the user-elements manifest (no manifest without it);
    // `nowIso` stamps uses, creations and the manifest.
    ElementStore(Database& db, const FileSystemService* files, std::function<QString()> nowIso);

    LibraryElements listElements(const ElementFilters& filters = {});
    std::optional<LibraryElement> getElement(const QString& id);
    std::optional<LibraryElement> getUserElementByContentHash(const QString& hash);
    // Normalises and inserts or replaces; a user element's manifest is
    // rewritten.
    void upsertElement(const LibraryElement& element);
    // Deletes the row and its user state.
    void deleteElement(const QString& id);
    // One more use, last use now; an id without a row still gets its state.
    void markUsed(const QString& id);
    void setFavorite(const QString& id, bool on);
    // Replaces every catalogue row in one transaction, in statements of
    // CATALOG_INSERT_BATCH records; the user state is kept.
    void replaceCatalogElements(LibraryElements records);

    // Whether at least one catalogue row is stored.
    bool hasCatalogElements();
    // The stored catalogue rows' file sizes, by id.
    QHash<QString, std::optional<qint64>> catalogFileSizes();

    // Rewrites manifest.json from the user rows. A failed write is logged
    // and swallowed: the database is the authority and its change is made.
    void writeMesElementsManifest();

    const FileSystemService* files() const { return m_files; }

private:
    void rewriteManifestIfUser(const std::optional<QString>& source);
    std::optional<QString> sourceOf(const QString& id);

    Database& m_db;
    const FileSystemService* m_files;
    std::function<QString()> m_nowIso;
};

} // namespace vellumo
