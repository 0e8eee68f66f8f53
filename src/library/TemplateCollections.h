#pragma once

// The template collections of the catalogue server, for the life of the
// page: synchronised into a disk cache (template-collections.json, the
// manifests and, on demand, the members and thumbnails), turned into the
// gallery items held here, and announced to listeners through
// collectionsChanged. Lives on the interface thread; files are read and
// written on the worker pool.
//
//   TemplateCollections& collections = …;   // owned by the page root
//   connect(&collections, &TemplateCollections::collectionsChanged, gallery, &Gallery::refresh);
//   whenSettled(collections.syncCollectionsFromRemote(), widget, "collections", …);
//   whenSettled(collections.readCollectionFile(slug, item.realisePath.value(), controller.signal(), onChunk),
//       widget, "modèle", [](const ProjectFile& member) { … }, [](const std::exception_ptr& error) { … });

#include "document/ProjectFile.h"
#include "library/TemplateCollectionAbort.h"
#include "library/TemplateCollectionItems.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace vellumo {

class CatalogueContext;

inline constexpr char COLLECTIONS_VERSIONS_KEY[] = "kestrane.collectionVersions";
inline constexpr int COLLECTIONS_MANIFEST_BATCH = 6;
// A collection member larger than this is cut off (the download fails).
inline constexpr qint64 COLLECTION_MEMBER_MAX_BYTES = qint64(256) * 1024 * 1024;

class TemplateCollections : public QObject
{
    Q_OBJECT

public:
    // `builtins`: the built-in layouts items may name (BUILTIN_TEMPLATES when
    // empty). The idle limit of every request is the context's
    // (CatalogueLimits::idleMs).
    explicit TemplateCollections(CatalogueContext& context, std::vector<TemplateCatalogEntry> builtins = {},
        QObject* parent = nullptr);
    ~TemplateCollections() override;

    // The cache folder: <application data>/Vellumo/catalogue-collections.
    static QString getCollectionsCacheDir();
    // Where the cache lies for this instance (tests point it elsewhere).
    QString cacheDir() const { return m_cacheDir; }
    void setCacheDir(const QString& dir) { m_cacheDir = dir; }

    // Never fails: a server that refuses, errs, falls silent for the idle
    // limit or serves an invalid file leaves the items of the cache
    // ("offline", or "hote-non-autorise" for a URL outside the scope).
    // Notifies the listeners at its end, whatever happened. `force` is
    // accepted for the callers that ask for it; every call asks the server.
    QFuture<CollectionsSyncResult> syncCollectionsFromRemote(bool force = false);

    const std::vector<CollectionTemplateItem>& getCollectionCards() const { return m_cards; }
    const std::vector<CollectionFormatItem>& getCollectionScreens() const { return m_screens; }
    const std::vector<CollectionFormatItem>& getCollectionVideos() const { return m_videos; }

    int getCollectionsVersion() const { return m_version; }
    // Raises the counter and emits collectionsChanged.
    void notifyCollectionsChanged();

    // A collection's JSON file (member or pattern) as a project file: the
    // cached copy, else downloaded (with `onChunk` called once per chunk
    // received, with the byte count so far) and cached. Fails with
    // CollectionFileError (non-2xx),
    // AbortError "Lecture abandonnée" when `signal` fires first (nothing is
    // cached), the transfer's failure (over COLLECTION_MEMBER_MAX_BYTES, a
    // dropped connection), or the parse failure. A cached copy that does not
    // parse is removed and downloaded once more.
    QFuture<ProjectFile> readCollectionFile(const QString& slug, const QString& file,
        AbortSignal signal = {}, std::function<void(qint64 bytes)> onChunk = {});

    // The cached image's absolute path, downloaded first when absent. Fails
    // with CollectionFileError ("vignette introuvable (…) : HTTP …") or the
    // transfer's failure.
    QFuture<QString> readCollectionImage(const QString& slug, const QString& file);

    // Removes the cached template-collections folder and index and forgets
    // the stored versions; the items in memory stay.
    QFuture<void> clearCollectionsCache();

    CatalogueContext& context() const { return m_context; }

signals:
    void collectionsChanged();

private:
    struct SyncRun;
    void fetchManifests(const std::shared_ptr<SyncRun>& run, size_t start);
    void commitSync(const std::shared_ptr<SyncRun>& run);
    void useSyncedManifests(const std::shared_ptr<SyncRun>& run);
    void failSync(const std::shared_ptr<SyncRun>& run, const std::exception_ptr& error);
    void settleSync(const std::shared_ptr<SyncRun>& run, const CollectionsSyncResult& result);
    QFuture<ProjectFile> downloadCollectionFile(const QString& relative, AbortSignal signal,
        std::function<void(qint64)> onChunk);
    // The cached image at `relative`, downloaded first when absent.
    QFuture<QString> fetchCollectionImage(const QString& relative);

    CatalogueContext& m_context;
    std::vector<TemplateCatalogEntry> m_builtins;
    QString m_cacheDir;
    std::vector<CollectionTemplateItem> m_cards;
    std::vector<CollectionFormatItem> m_screens;
    std::vector<CollectionFormatItem> m_videos;
    int m_version = 0;
    // The images being read, by path in the cache: pictures that ask for
    // the same one meanwhile (a card and the detail built beside it) wait
    // for that one reading, and the server is asked once.
    struct ImageRead;
    std::map<QString, std::shared_ptr<ImageRead>> m_imageReads;
};

// Starts syncCollectionsFromRemote once for `owner` (a widget: the home
// screen, the toolbar) and then calls the latest callback given, unless the
// owner is gone by then. Owned by `owner`.
class CollectionsSyncOnce : public QObject
{
    Q_OBJECT

public:
    using Callback = std::function<void(const CollectionsSyncResult&)>;
    CollectionsSyncOnce(TemplateCollections& collections, QObject* owner, Callback callback = {});
    void setCallback(Callback callback) { m_callback = std::move(callback); }
    bool finished() const { return m_finished; }

signals:
    void synced(const vellumo::CollectionsSyncResult& result);

private:
    Callback m_callback;
    bool m_finished = false;
};

CollectionsSyncOnce* useCollectionsSyncOnce(
    TemplateCollections& collections, QObject* owner, CollectionsSyncOnce::Callback callback = {});

} // namespace vellumo
