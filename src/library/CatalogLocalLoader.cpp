/*
 * Rebuilds the catalogue rows of the element store from the mirror on disk. loadLocalCatalog first
 * runs the one-time cache migration. It skips the work when the index file's modification time and
 * the parse version match what local storage remembers and the store still holds catalogue rows.
 * Otherwise it parses the index and each collection file, marks pieces whose files are on disk as
 * downloaded, purges images whose size changed and generated thumbnails of republished
 * collections, replaces the rows, prunes stale files, and then records the mtime and parse
 * version. A collection that cannot be read or parsed is logged and left out.
 */
#include "library/CatalogLocalLoader.h"

#include "core/IsoTime.h"
#include "library/CatalogCacheMigration.h"
#include "library/CatalogStorageKeys.h"
#include "library/ElementStore.h"
#include "library/LibraryFolders.h"
#include "library/MirrorFiles.h"
#include "platform/FileSystemService.h"

#include <QDebug>
#include <QSet>

namespace vellumo {

namespace {

const char* const TAG = "[catalogLocalLoader]";

// Text after the last slash; a path without a slash is returned whole, since lastIndexOf gives -1
// and mid(0) keeps everything.
QString fileNameOf(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The names of the files of a folder, none when it cannot be listed.
QSet<QString> listFiles(const FileSystemService& files, const QString& folder)
{
    QSet<QString> names;
    // Listing errors are swallowed, so the pieces of a missing folder simply count as not
    // downloaded.
    try {
        for (const DirEntry& e : files.readDir(folder))
            if (e.isFile)
                names.insert(e.name);
    } catch (const std::exception&) {
    }
    return names;
}

} // namespace

CatalogLocalLoader::CatalogLocalLoader(
    Database& db, const FileSystemService& files, CatalogueMemory& memory, LocalStorage& storage, LibraryClock clock)
    : m_db(db)
    , m_files(files)
    , m_memory(memory)
    , m_storage(storage)
    , m_clock(std::move(clock))
{
}

LocalLoadResult CatalogLocalLoader::loadLocalCatalog(bool force)
{
    // Runs first so that an old mirror is already in place before the index path is checked.
    migrateCatalogueCache(m_files, m_storage);
    const QString root = getCatalogueDir();
    const QString indexPath = root + QLatin1Char('/') + QLatin1String(CATALOG_INDEX_FILE);
    // No index on disk: nothing is loaded and the stored rows are left untouched.
    if (!existsQuietly(m_files, indexPath))
        return {QString::fromLatin1(LOAD_EMPTY), std::nullopt, std::nullopt};

    // The store gets the current time as ISO text from m_clock.
    ElementStore store(m_db, nullptr, [this] { return isoFromMs(m_clock()); });
    QString mtime;
    // An unknown mtime leaves mtime empty, which turns off the shortcut below and leaves the
    // stored mtime unchanged after loading.
    try {
        if (const auto modified = m_files.stat(indexPath).modified)
            mtime = QString::fromStdString(toIsoUtc(*modified));
    } catch (const std::exception&) {
    }
    // A different parse version forces a full reparse even when the index file itself is
    // untouched.
    const bool fullNeeded = storedItem(m_storage, KEY_PARSE_VERSION) != QString::fromLatin1(CATALOG_PARSE_VERSION);
    // The shortcut needs all of these: not forced, the same parse version, a known mtime, and that
    // mtime equal to the stored one.
    if (!force && !fullNeeded && !mtime.isEmpty() && storedItem(m_storage, KEY_INDEX_MTIME) == mtime) {
        // An unchanged index over an empty store falls through to a full reload instead of
        // returning.
        if (store.hasCatalogElements())
            return {QString::fromLatin1(LOAD_UNCHANGED), std::nullopt, std::nullopt};
        qInfo().noquote() << TAG << "cache présent mais base vide → rechargement complet";
    }

    // Unlike the collection files, an unreadable or invalid index throws out of this method.
    const QByteArray indexText = m_files.readFile(indexPath);
    const std::vector<CatalogIndexEntry> index = parseCatalogIndex(std::string_view(indexText.constData(), size_t(indexText.size())));

    LibraryElements records;
    CollectionMetaMap metas;
    QHash<QString, QSet<QString>> listed; // folder → file names
    for (const CatalogIndexEntry& entry : index) {
        // Turns the relative chemin into an absolute path; the index reader already skipped
        // refused paths.
        const auto path = catalogueFilePath(entry.chemin);
        if (!path)
            continue; // the index reader already refused it
        QByteArray text;
        try {
            // A collection file that cannot be read is skipped, and the load goes on with the
            // others.
            text = m_files.readFile(*path);
        } catch (const std::exception& e) {
            qWarning().noquote() << TAG << "collection illisible, ignoree" << *path << "-" << e.what();
            continue;
        }
        const std::string_view view(text.constData(), size_t(text.size()));
        LibraryElements pieces;
        try {
            // Pieces are read relative to entry.dir, the folder of the collection file.
            pieces = parseCatalogPieces(view, entry.dir);
        } catch (const std::exception& e) {
            qWarning().noquote() << TAG << "collection invalide, ignoree" << *path << "-" << e.what();
            continue;
        }
        try {
            // Metadata is best effort: when it cannot be read, the pieces are still kept and only
            // the collection's meta is missing.
            auto [slug, meta] = parseCatalogCollectionMeta(view);
            metas.insert(slug, std::move(meta));
        } catch (const std::exception&) {
        }
        for (LibraryElement& piece : pieces) {
            // Each piece with a file is checked against a listing of its folder, made once per
            // folder and cached in listed. A piece with only a background keeps the downloaded
            // flag the parser gave it.
            if (!piece.file_path.isEmpty()) {
                const QString folder = parentOf(piece.file_path);
                auto it = listed.find(folder);
                if (it == listed.end()) {
                    const auto abs = catalogueFilePath(folder);
                    // A folder whose path is refused gets an empty set, so its pieces count as not
                    // downloaded.
                    it = listed.insert(folder, abs ? listFiles(m_files, *abs) : QSet<QString>());
                }
                piece.is_downloaded = it->contains(fileNameOf(piece.file_path));
            }
            records.push_back(std::move(piece));
        }
    }

    // Both purges run on the new records before they replace the stored rows. purgeChangedContent
    // compares against the sizes still in the store and may clear is_downloaded.
    purgeChangedContent(records);
    purgeRepublished(metas, records);
    store.replaceCatalogElements(records);

    // A failed prune is logged and does not fail the load.
    try {
        const PruneCount pruned = pruneCatalogueDisk(index, records);
        if (pruned.folders || pruned.files)
            qInfo().noquote() << QStringLiteral("%1 prune disque : %2 collection(s) + %3 fichier(s) obsolètes retirés")
                                     .arg(QLatin1String(TAG))
                                     .arg(pruned.folders)
                                     .arg(pruned.files);
    } catch (const std::exception& e) {
        qWarning().noquote() << TAG << "prune disque échoué (ignoré) -" << e.what();
    }

    // Replaced only after purgeRepublished has compared the new metas with the known ones.
    m_memory.metas.replace(m_db, std::move(metas));
    // Remembered only when known, so without an mtime the next load cannot take the shortcut.
    if (!mtime.isEmpty())
        storeItem(m_storage, KEY_INDEX_MTIME, mtime);
    storeItem(m_storage, KEY_PARSE_VERSION, QString::fromLatin1(CATALOG_PARSE_VERSION));
    // Counts index entries, including those whose file could not be read, and the pieces kept.
    return {QString::fromLatin1(LOAD_LOADED), int(index.size()), int(records.size())};
}

// A piece counts as changed when its new size differs from the size in the element store, or when
// its recorded content key differs. Its image, remote thumbnail and generated thumbnail are then
// deleted, and it is marked not downloaded so it is fetched again.
void CatalogLocalLoader::purgeChangedContent(LibraryElements& records)
{
    try {
        ElementStore store(m_db, nullptr, [this] { return isoFromMs(m_clock()); });
        const auto stored = store.catalogFileSizes();
        QStringList changed;
        for (LibraryElement& record : records) {
            bool differs = false;
            if (record.file_size) {
                const auto it = stored.constFind(record.id);
                // Both sizes must be known: stored 2048 against new 4096 differs, but a stored row
                // without a size never does.
                differs = it != stored.constEnd() && it->has_value() && **it != *record.file_size;
            }
            // The recorded content keys catch changes that the store's sizes cannot show.
            if (!differs && !m_memory.contentKeys.contentKeyChanged(m_db, record))
                continue;
            changed.append(record.id);
            if (const auto file = catalogueFilePath(record.file_path))
                removeQuietly(m_files, *file);
            if (record.thumbnail_path)
                if (const auto thumb = catalogueFilePath(*record.thumbnail_path))
                    removeQuietly(m_files, *thumb);
            if (const auto generated = generatedThumbnailPath(record.id))
                discardGeneratedThumbnail(m_files, *generated);
            record.is_downloaded = false;
        }
        if (changed.isEmpty())
            return;
        // The old keys of the changed pieces are dropped, so they are no longer compared.
        m_memory.contentKeys.dropContentKeys(m_db, changed);
        qInfo().noquote() << QStringLiteral("%1 %2 pièce(s) au contenu modifié (poids) → cache image purgé")
                                 .arg(QLatin1String(TAG))
                                 .arg(changed.size());
    } catch (const std::exception& e) {
        // Any error stops the purge here; pieces already handled keep their deletions.
        qWarning().noquote() << TAG << "invalidation par contenu ignorée :" << e.what();
    }
}

// A collection counts as republished when both its previous and new publie_le are known and
// differ. Only the generated thumbnails of its pieces are discarded; downloaded images stay.
void CatalogLocalLoader::purgeRepublished(const CollectionMetaMap& metas, const LibraryElements& records)
{
    try {
        const CollectionMetaMap previous = m_memory.metas.known(m_db);
        QSet<QString> republished;
        for (auto it = metas.constBegin(); it != metas.constEnd(); ++it) {
            const auto old = previous.constFind(it.key());
            // A new collection, or one with no date on either side, is never counted as
            // republished.
            if (old == previous.constEnd() || !old->publie_le || !it->publie_le)
                continue;
            if (*old->publie_le != *it->publie_le)
                republished.insert(it.key());
        }
        if (republished.isEmpty())
            return;
        int removed = 0;
        for (const LibraryElement& record : records) {
            if (!record.collection_id || !republished.contains(*record.collection_id))
                continue;
            if (const auto generated = generatedThumbnailPath(record.id))
                removed += discardGeneratedThumbnail(m_files, *generated) ? 1 : 0;
        }
        qInfo().noquote() << QStringLiteral("%1 %2 collection(s) republiée(s) → %3 miniature(s) locale(s) régénérée(s)")
                                 .arg(QLatin1String(TAG))
                                 .arg(republished.size())
                                 .arg(removed);
    } catch (const std::exception& e) {
        qWarning().noquote() << TAG << "purge des miniatures locales ignorée :" << e.what();
    }
}

PruneCount CatalogLocalLoader::pruneCatalogueDisk(const std::vector<CatalogIndexEntry>& index, const LibraryElements& records)
{
    PruneCount count;
    const QString root = getCatalogueDir();
    const QString collectionsRoot = root + QLatin1Char('/') + QLatin1String(CATALOG_COLLECTIONS_FOLDER);
    const QString collectionsPrefix = QLatin1String(CATALOG_COLLECTIONS_FOLDER) + QLatin1Char('/');

    // A collection file need not sit in a folder named after its slug.
    QSet<QString> keptFolders;
    QSet<QString> kept; // relative paths of files that stay
    for (const CatalogIndexEntry& entry : index) {
        // Both the slug and the first folder under collections/ in chemin are kept: slug "fleurs"
        // with chemin "collections/ete/fleurs.json" keeps folders "fleurs" and "ete".
        keptFolders.insert(entry.slug);
        kept.insert(entry.chemin);
        if (entry.chemin.startsWith(collectionsPrefix))
            keptFolders.insert(entry.chemin.mid(collectionsPrefix.size()).section(QLatin1Char('/'), 0, 0));
    }
    if (existsQuietly(m_files, collectionsRoot)) {
        // A listing failure here throws to the caller, which logs it. Entries that are not
        // directories are left alone.
        for (const DirEntry& e : m_files.readDir(collectionsRoot)) {
            if (!e.isDirectory || keptFolders.contains(e.name))
                continue;
            try {
                m_files.remove(collectionsRoot + QLatin1Char('/') + e.name, true);
                ++count.folders;
            } catch (const std::exception& error) {
                qWarning().noquote() << TAG << "prune collection échoué" << e.name << "-" << error.what();
            }
        }
    }

    QSet<QString> folders;
    // Pieces without a file add nothing, so their folders are not scanned.
    for (const LibraryElement& record : records) {
        if (record.file_path.isEmpty())
            continue;
        kept.insert(record.file_path);
        if (record.thumbnail_path)
            kept.insert(*record.thumbnail_path);
        folders.insert(parentOf(record.file_path));
    }
    // Only folders holding at least one piece file are scanned. A file there stays when its
    // relative path is a piece image, a remote thumbnail or an index chemin such as
    // "collections/ete/fleurs.json".
    for (const QString& folder : folders) {
        const auto abs = catalogueFilePath(folder);
        if (!abs || !existsQuietly(m_files, *abs))
            continue;
        for (const QString& name : listFiles(m_files, *abs)) {
            if (kept.contains(folder + QLatin1Char('/') + name))
                continue;
            try {
                m_files.remove(*abs + QLatin1Char('/') + name);
                ++count.files;
            } catch (const std::exception& error) {
                qWarning().noquote() << TAG << "prune fichier échoué" << folder << name << "-" << error.what();
            }
        }
    }
    return count;
}

} // namespace vellumo
