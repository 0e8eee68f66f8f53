/*
 * Keeps a local cache of the remote template collections and turns it into the card, screen and
 * video lists. A sync runs as a chain of asynchronous steps that share one SyncRun: resolve the
 * catalogue base URL, fetch and parse the index, fetch and parse the manifests in batches
 * (fetchManifests), write index and manifests to the cache (commitSync), rebuild the lists and
 * purge member folders of collections whose version changed (useSyncedManifests), then settle. Any
 * failing step goes to failSync, which rebuilds the lists from the cached copy instead, and the
 * settled flag lets only the first outcome reach the promise. Members and thumbnails are read from
 * the cache first and downloaded, size-limited and cached, when missing.
 */
#include "library/TemplateCollections.h"

#include "config/ServiceError.h"
#include "core/JsonWriter.h"
#include "core/SafePath.h"
#include "core/Timeouts.h"
#include "document/JsonParser.h"
#include "document/ProjectFileReader.h"
#include "library/CatalogueContext.h"
#include "library/CatalogueEndpoint.h"
#include "library/CatalogueFetch.h"
#include "library/MirrorFiles.h"
#include "library/TemplateCollectionParsers.h"
#include "core/Futures.h"

#include <QThreadPool>
#include "newproject/TemplateRegistry.h"
#include "platform/FileSystemService.h"
#include "platform/LocalStorage.h"
#include "platform/PlatformPaths.h"

#include <QDebug>
#include <QDir>
#include <QPromise>

#include <map>
#include <set>

namespace vellumo {

namespace {

constexpr char LOG_SYNC[] = "[collectionsRemoteLoader]";
// Used both as the remote file name of the index and as its name at the root of the cache folder.
constexpr char INDEX_FILE[] = "template-collections.json";
// Parent of one folder per slug; clearCollectionsCache removes it whole.
constexpr char MEMBERS_FOLDER[] = "template-collections";

QString templateCollectionsQs(const std::string& s) { return QString::fromStdString(s); }

// The stored versions: slug → collection.version; anything unreadable is {}.
std::map<QString, double> readStoredVersions(const LocalStorage& storage)
{
    // A missing key gives an empty map, so on a first sync every collection counts as stale and
    // its member folders are purged.
    std::map<QString, double> out;
    const auto raw = storage.getItem(QString::fromLatin1(COLLECTIONS_VERSIONS_KEY));
    if (!raw)
        return out;
    // A text that fails to parse is swallowed and yields an empty map rather than an error.
    try {
        const Json value = parseJson(raw->toStdString());
        if (!value.is_object())
            return out;
        // Non-number values are skipped, so their slug compares as stale on the next sync.
        for (auto it = value.begin(); it != value.end(); ++it)
            if (it.value().is_number())
                out[templateCollectionsQs(it.key())] = it.value().get<double>();
    } catch (const std::exception&) {
    }
    return out;
}

// Overwrites the whole map with the current manifests only: slugs no longer in the sync drop out
// of the stored versions.
void storeVersions(LocalStorage& storage, const std::vector<CollectionManifest>& manifests)
{
    Json value = Json::object();
    for (const CollectionManifest& m : manifests)
        jsonSet(value, m.slug.toStdString(), m.version);
    storage.setItem(QString::fromLatin1(COLLECTIONS_VERSIONS_KEY), templateCollectionsQs(toJsonText(value, 0)));
}

// Only these folders hold downloaded members: the manifest beside them stays.
void purgeCollectionMembers(const FileSystemService& files, const QString& cacheDir, const QString& slug)
{
    // The slug becomes part of the removed paths, so an unsafe one removes nothing.
    if (!isSafeCollectionSlug(slug))
        return;
    for (const char* folder : {"patrons", "thumbs", "realises", "screens", "videos"}) {
        // Each removal is tried on its own; a failure on one folder does not stop the others.
        try {
            files.remove(cacheDir + QLatin1Char('/') + MEMBERS_FOLDER + QLatin1Char('/') + slug + QLatin1Char('/')
                    + QLatin1String(folder),
                true);
        } catch (const std::exception&) {
        }
    }
}

// Creates the parent folder first, since member paths hold subfolders that may not exist yet.
void writeCacheFile(const FileSystemService& files, const QString& path, const QByteArray& bytes)
{
    makeFolderQuietly(files, parentOf(path));
    replaceFile(files, path, bytes);
}

// Manifests whose own slug could not name a cache folder are left out.
std::vector<CollectionManifest> usableManifests(std::vector<CollectionManifest> manifests)
{
    std::vector<CollectionManifest> out;
    for (CollectionManifest& m : manifests) {
        if (!isSafeCollectionSlug(m.slug)) {
            qWarning().noquote() << QStringLiteral("[collectionManifest] collection « %1 » ignorée (slug non sûr)").arg(m.slug);
            continue;
        }
        out.push_back(std::move(m));
    }
    return out;
}

// Result of the offline fallback; indexRead turns true only once the cached index parsed.
struct CacheFallback
{
    bool indexRead = false;
    // Counts entries of the cached index, including those whose manifest then failed to read.
    int collections = 0;
    std::vector<CollectionManifest> manifests;
};

CacheFallback readCachedCollections(const FileSystemService& files, const QString& cacheDir)
{
    CacheFallback out;
    std::vector<CollectionIndexEntry> index;
    try {
        // A missing or unparsable cached index ends here with indexRead false, zero collections
        // and no manifests.
        index = parseCollectionsIndex(files.readFile(cacheDir + QLatin1Char('/') + INDEX_FILE));
    } catch (const std::exception&) {
        return out;
    }
    out.indexRead = true;
    out.collections = int(index.size());
    for (const CollectionIndexEntry& e : index) {
        try {
            // A `chemin` that would leave the cache folder is refused and, like any read or parse
            // error, skips only that entry.
            const auto path = safeRelativePath(cacheDir, e.chemin);
            if (!path)
                throw std::runtime_error("chemin refusé");
            out.manifests.push_back(parseCollectionManifest(files.readFile(*path)));
        } catch (const std::exception& error) {
            qWarning().noquote() << LOG_SYNC
                                 << QStringLiteral("manifeste en cache illisible (repli offline), ignoré : ") + e.chemin
                                 << QString::fromUtf8(error.what());
        }
    }
    return out;
}

ProjectFile parseMember(const QByteArray& text)
{
    return lireFichierProjet(std::string_view(text.constData(), size_t(text.size())));
}

} // namespace

// State shared by every callback of one sync, kept alive through the shared_ptr each lambda
// captures.
struct TemplateCollections::SyncRun
{
    QPromise<CollectionsSyncResult> promise;
    QString base;
    std::vector<CollectionIndexEntry> index;
    std::vector<CollectionManifest> manifests;
    // Written to the cache only once every file of the sync has parsed, so
    // that a failed sync leaves the last good cache whole.
    QByteArray indexText;
    std::vector<QByteArray> manifestTexts;
    // Set by settleSync; after it, failSync and settleSync return at once, so a sync yields one
    // result.
    bool settled = false;
};

TemplateCollections::TemplateCollections(
    CatalogueContext& context, std::vector<TemplateCatalogEntry> builtins, QObject* parent)
    : QObject(parent)
    , m_context(context)
    , m_builtins(std::move(builtins))
    , m_cacheDir(getCollectionsCacheDir())
{
    // An empty list of built-in layouts falls back to the full registry, so thumbnails can still
    // be matched.
    if (m_builtins.empty())
        m_builtins = BUILTIN_TEMPLATES.all();
}

TemplateCollections::~TemplateCollections() = default;

QString TemplateCollections::getCollectionsCacheDir()
{
    return QDir::cleanPath(PlatformPaths::appData() + QStringLiteral("/Vellumo/catalogue-collections"));
}

void TemplateCollections::notifyCollectionsChanged()
{
    // Bumped on every settled sync, successful or not, before the signal goes out.
    ++m_version;
    emit collectionsChanged();
}

QFuture<CollectionsSyncResult> TemplateCollections::syncCollectionsFromRemote(bool)
{
    // The future is taken before any step runs, so the caller holds it even if a step fails
    // synchronously.
    auto run = std::make_shared<SyncRun>();
    run->promise.start();
    QFuture<CollectionsSyncResult> result = run->promise.future();
    whenSettled(
        m_context.getCatalogBaseUrl(), this,
        [this, run](const QString& base) {
            run->base = base;
            HttpRequest request;
            request.url = catalogUrl(base, QString::fromLatin1(INDEX_FILE));
            signCatalogueRequest(request, m_context.endpoint(), base);
            // The index fetch is bounded by the idle timeout and the JSON size limit of the
            // catalogue context.
            whenSettled(
                fetchWithLimits(m_context.http(), this, request, m_context.limits().idleMs,
                    m_context.limits().maxJsonBytes),
                this,
                [this, run](const HttpResponse& response) {
                    // A non-OK status becomes a CatalogHttpError and sends the sync to the cache
                    // fallback.
                    if (!response.ok()) {
                        failSync(run, std::make_exception_ptr(CatalogHttpError(response.status)));
                        return;
                    }
                    whenSettled(
                        runOnPool(m_context.workers(), [body = response.body] { return parseCollectionsIndex(body); }), this,
                        [this, run, body = response.body](const std::vector<CollectionIndexEntry>& index) {
                            run->index = index;
                            // The raw text is kept only to be written to the cache once every
                            // manifest has parsed.
                            run->indexText = body;
                            fetchManifests(run, 0);
                        },
                        [this, run](std::exception_ptr error) { failSync(run, error); });
                },
                [this, run](std::exception_ptr error) { failSync(run, error); });
        },
        [this, run](std::exception_ptr error) { failSync(run, error); });
    return result;
}

void TemplateCollections::fetchManifests(const std::shared_ptr<SyncRun>& run, size_t start)
{
    // Past the last entry, including an empty index, the sync moves on to writing the cache.
    if (start >= run->index.size()) {
        commitSync(run);
        return;
    }
    // Batches are consecutive slices: with 10 entries and a batch size of 4, calls run for [0,4),
    // [4,8), [8,10), then start 10 commits.
    const size_t end = std::min(run->index.size(), start + size_t(COLLECTIONS_MANIFEST_BATCH));
    struct Batch
    {
        std::vector<QByteArray> texts;
        size_t remaining = 0;
        bool failed = false;
    };
    // Shared by every request of the batch; texts holds one slot per entry so arrival order does
    // not matter.
    auto batch = std::make_shared<Batch>();
    batch->texts.resize(end - start);
    batch->remaining = end - start;
    for (size_t i = start; i < end; ++i) {
        const QString chemin = run->index[i].chemin;
        HttpRequest request;
        request.url = catalogUrl(run->base, chemin);
        signCatalogueRequest(request, m_context.endpoint(), run->base);
        // Only the first failure of the batch reaches failSync; later ones return early.
        const auto failOnce = [this, run, batch](std::exception_ptr error) {
            if (batch->failed)
                return;
            batch->failed = true;
            failSync(run, error);
        };
        whenSettled(
            fetchWithLimits(m_context.http(), this, request, m_context.limits().idleMs, m_context.limits().maxJsonBytes),
            this,
            [this, run, batch, i, start, end, chemin, failOnce](const HttpResponse& response) {
                // Responses that arrive after the batch failed are dropped.
                if (batch->failed)
                    return;
                if (!response.ok()) {
                    failOnce(std::make_exception_ptr(CatalogHttpError(response.status, chemin)));
                    return;
                }
                // Stored by position, so texts follow index order whatever order responses come
                // in.
                batch->texts[i - start] = response.body;
                // Only the last response of the batch goes on to parse it.
                if (--batch->remaining > 0)
                    return;
                whenSettled(
                    runOnPool(m_context.workers(), [texts = batch->texts] {
                        std::vector<CollectionManifest> parsed;
                        for (const QByteArray& text : texts)
                            parsed.push_back(parseCollectionManifest(text));
                        return parsed;
                    }),
                    this,
                    [this, run, end, texts = batch->texts](const std::vector<CollectionManifest>& parsed) {
                        // Appended in index order, so manifests[k] and manifestTexts[k] both
                        // belong to index[k], which commitSync relies on.
                        run->manifests.insert(run->manifests.end(), parsed.begin(), parsed.end());
                        run->manifestTexts.insert(run->manifestTexts.end(), texts.begin(), texts.end());
                        fetchManifests(run, end);
                    },
                    failOnce);
            },
            failOnce);
    }
}

// Writes the index, then each manifest under its `chemin`; an entry whose path is refused is not
// written, and texts[k] is matched to paths[k] by position.
void TemplateCollections::commitSync(const std::shared_ptr<SyncRun>& run)
{
    std::vector<QString> paths;
    for (const CollectionIndexEntry& e : run->index)
        paths.push_back(e.chemin);
    auto files = m_context.files();
    whenSettled(
        runOnPool(m_context.workers(), [files, dir = m_cacheDir, paths, index = run->indexText, texts = run->manifestTexts] {
            makeFolderQuietly(*files, dir);
            replaceFile(*files, dir + QLatin1Char('/') + INDEX_FILE, index);
            for (size_t k = 0; k < paths.size(); ++k)
                if (const auto path = safeRelativePath(dir, paths[k]))
                    writeCacheFile(*files, *path, texts[k]);
        }),
        this, [this, run] { useSyncedManifests(run); }, [this, run](std::exception_ptr error) { failSync(run, error); });
}

void TemplateCollections::useSyncedManifests(const std::shared_ptr<SyncRun>& run)
{
    // Unsafe slugs are dropped before building items and before comparing or storing versions.
    std::vector<CollectionManifest> manifests = usableManifests(run->manifests);
    CollectionItems items = buildCollectionItems(manifests, m_builtins);
    m_cards = std::move(items.cards);
    m_screens = std::move(items.screens);
    m_videos = std::move(items.videos);

    // A slug is stale when no version is stored or it differs: stored {a: 2} with manifests a 3
    // and b 1 makes both stale; a 2 alone would not be.
    const std::map<QString, double> stored = readStoredVersions(m_context.storage());
    std::vector<QString> stale;
    for (const CollectionManifest& m : manifests) {
        const auto it = stored.find(m.slug);
        if (it == stored.end() || it->second != m.version)
            stale.push_back(m.slug);
    }
    // The first count is the index size, including any collection dropped as unsafe; the second is
    // the built card count.
    const CollectionsSyncResult result{int(run->index.size()), int(m_cards.size()), false, true,
        QString::fromLatin1(COLLECTIONS_MOTIF_OK)};
    // Stores the versions and settles; it runs on both outcomes of the purge, so a failed purge
    // still finishes the sync.
    const auto finish = [this, run, manifests, result] {
        storeVersions(m_context.storage(), manifests);
        settleSync(run, result);
    };
    auto files = m_context.files();
    whenSettled(
        runOnPool(m_context.workers(), [files, dir = m_cacheDir, stale] {
            for (const QString& slug : stale)
                purgeCollectionMembers(*files, dir, slug);
        }),
        this, finish, [finish](std::exception_ptr) { finish(); });
}

void TemplateCollections::failSync(const std::shared_ptr<SyncRun>& run, const std::exception_ptr& error)
{
    if (run->settled)
        return;
    // A scope refusal gets its own reason; every other error is treated as offline.
    const QString motif = QString::fromLatin1(isScopeRefusal(error) ? COLLECTIONS_MOTIF_SCOPE : COLLECTIONS_MOTIF_OFFLINE);
    qWarning().noquote() << LOG_SYNC << QStringLiteral("sync échouée (%1) :").arg(motif) << errorMessage(error);
    auto files = m_context.files();
    // The cached index and manifests are read on the pool, and the lists are replaced by what they
    // give.
    whenSettled(
        runOnPool(m_context.workers(), [files, dir = m_cacheDir] { return readCachedCollections(*files, dir); }), this,
        [this, run, motif](const CacheFallback& cached) {
            CollectionItems items = buildCollectionItems(usableManifests(cached.manifests), m_builtins);
            m_cards = std::move(items.cards);
            m_screens = std::move(items.screens);
            m_videos = std::move(items.videos);
            // The third value is true only for the offline reason, not for a scope refusal.
            settleSync(run, {cached.collections, int(m_cards.size()), motif == COLLECTIONS_MOTIF_OFFLINE, true, motif});
        },
        [this, run, motif](std::exception_ptr) {
            // If even the fallback throws, the lists are emptied and both counts are zero.
            m_cards.clear();
            m_screens.clear();
            m_videos.clear();
            settleSync(run, {0, 0, motif == COLLECTIONS_MOTIF_OFFLINE, true, motif});
        });
}

void TemplateCollections::settleSync(const std::shared_ptr<SyncRun>& run, const CollectionsSyncResult& result)
{
    if (run->settled)
        return;
    run->settled = true;
    // The change signal goes out before the promise gets its result.
    notifyCollectionsChanged();
    run->promise.addResult(result);
    run->promise.finish();
}

QFuture<ProjectFile> TemplateCollections::readCollectionFile(
    const QString& slug, const QString& file, AbortSignal signal, std::function<void(qint64)> onChunk)
{
    const auto relative = collectionRelativePath(slug, file);
    // A slug or file that would leave the collection's folder gives an already failed future with
    // status 0 and no file access.
    if (!relative) {
        QPromise<ProjectFile> refused;
        refused.start();
        refused.setException(std::make_exception_ptr(CollectionFileError(
            QStringLiteral("patron introuvable (%1/%2/%3) : chemin refusé").arg(QLatin1String(MEMBERS_FOLDER), slug, file),
            0)));
        refused.finish();
        return refused.future();
    }
    auto promise = std::make_shared<QPromise<ProjectFile>>();
    promise->start();
    QFuture<ProjectFile> result = promise->future();
    auto files = m_context.files();
    const QString path = m_cacheDir + QLatin1Char('/') + *relative;
    // The cached copy; a cut or otherwise unreadable one is removed so that
    // the member is fetched again rather than broken until its next version.
    whenSettled(
        runOnPool(m_context.workers(), [files, path]() -> std::optional<ProjectFile> {
            QByteArray text;
            try {
                text = files->readFile(path);
            } catch (const std::exception&) {
                return std::nullopt;
            }
            try {
                return parseMember(text);
            } catch (const JsonParseError& error) {
                qWarning().noquote() << LOG_SYNC << QStringLiteral("fichier en cache illisible, retéléchargé :") << path
                                     << QString::fromUtf8(error.what());
                removeQuietly(*files, path);
                return std::nullopt;
            }
        }),
        this,
        [this, promise, relative = *relative, signal, onChunk](const std::optional<ProjectFile>& cached) {
            // A cache hit resolves without touching the network.
            if (cached) {
                promise->addResult(*cached);
                promise->finish();
                return;
            }
            whenSettled(
                downloadCollectionFile(relative, signal, onChunk), this,
                [promise](const ProjectFile& member) {
                    promise->addResult(member);
                    promise->finish();
                },
                [promise](std::exception_ptr error) {
                    promise->setException(error);
                    promise->finish();
                });
        },
        [promise](std::exception_ptr error) {
            promise->setException(error);
            promise->finish();
        });
    return result;
}

QFuture<ProjectFile> TemplateCollections::downloadCollectionFile(
    const QString& relative, AbortSignal signal, std::function<void(qint64)> onChunk)
{
    // Shared by the request, its progress and abort callbacks; settled keeps the promise to one
    // outcome and tooLarge records a size-limit abort.
    struct Transfer
    {
        QPromise<ProjectFile> promise;
        HttpCall call;
        int listener = 0;
        qint64 received = 0;
        bool tooLarge = false;
        bool settled = false;

        void fail(std::exception_ptr error)
        {
            if (settled)
                return;
            settled = true;
            promise.setException(error);
            promise.finish();
        }
    };
    auto transfer = std::make_shared<Transfer>();
    transfer->promise.start();
    QFuture<ProjectFile> result = transfer->promise.future();
    const QString abortMessage = QStringLiteral("Lecture abandonnée");
    // An already aborted signal fails at once without resolving the base URL.
    if (signal.aborted()) {
        transfer->fail(std::make_exception_ptr(AbortError(abortMessage)));
        return result;
    }
    whenSettled(
        m_context.getCatalogBaseUrl(), this,
        [this, transfer, relative, signal, onChunk, abortMessage](const QString& base) {
            // Checked again because the signal may abort while the base URL resolves.
            if (signal.aborted()) {
                transfer->fail(std::make_exception_ptr(AbortError(abortMessage)));
                return;
            }
            HttpRequest request;
            request.url = catalogUrl(base, relative);
            signCatalogueRequest(request, m_context.endpoint(), base);
            FetchOptions options;
            options.context = this;
            // Progress and abort callbacks hold only a weak reference, so they do nothing once the
            // transfer is gone.
            std::weak_ptr<Transfer> weak = transfer;
            options.onDownloadProgress = [weak, onChunk](qint64 received, qint64 total) {
                const auto t = weak.lock();
                if (!t || t->settled || t->tooLarge)
                    return;
                // Exceeding the limit in received bytes or in the announced total aborts the call;
                // the error is reported when the call settles.
                if (received > COLLECTION_MEMBER_MAX_BYTES || total > COLLECTION_MEMBER_MAX_BYTES) {
                    t->tooLarge = true;
                    try {
                        t->call.abort();
                    } catch (const std::exception&) {
                    }
                    return;
                }
                // onChunk sees only growing byte counts.
                if (received > t->received) {
                    t->received = received;
                    if (onChunk)
                        onChunk(received);
                }
            };
            transfer->call = m_context.http().fetch(request, options);
            // Aborting the signal aborts the HTTP call; the listener id is kept to remove it on
            // either outcome.
            transfer->listener = signal.addListener([weak] {
                if (const auto t = weak.lock()) {
                    try {
                        t->call.abort();
                    } catch (const std::exception&) {
                    }
                }
            });
            whenSettled(
                transfer->call.result(), this,
                [this, transfer, relative, signal, abortMessage](const HttpResponse& response) {
                    signal.removeListener(transfer->listener);
                    // An abort wins over every other outcome, even a complete response.
                    if (signal.aborted()) {
                        transfer->fail(std::make_exception_ptr(AbortError(abortMessage)));
                        return;
                    }
                    // The body size is checked again, for responses whose progress never crossed
                    // the limit.
                    if (transfer->tooLarge || response.body.size() > COLLECTION_MEMBER_MAX_BYTES) {
                        transfer->fail(std::make_exception_ptr(CatalogTransferError(
                            QStringLiteral("réponse trop volumineuse (plus de %1 octets)")
                                .arg(COLLECTION_MEMBER_MAX_BYTES)
                                .toStdString())));
                        return;
                    }
                    if (!response.ok()) {
                        transfer->fail(std::make_exception_ptr(CollectionFileError(
                            QStringLiteral("patron introuvable (%1) : HTTP %2").arg(relative).arg(response.status),
                            response.status)));
                        return;
                    }
                    auto files = m_context.files();
                    // A parse error rejects the read; a failed cache write is only logged and the
                    // member is still returned.
                    whenSettled(
                        runOnPool(m_context.workers(), [files, path = m_cacheDir + QLatin1Char('/') + relative, body = response.body] {
                            // Parsed before it is cached: a broken text never
                            // reaches the cache.
                            ProjectFile member = parseMember(body);
                            try {
                                writeCacheFile(*files, path, body);
                            } catch (const std::exception& error) {
                                qWarning().noquote() << LOG_SYNC << "mise en cache impossible :" << path
                                                     << QString::fromUtf8(error.what());
                            }
                            return member;
                        }),
                        this,
                        [transfer](const ProjectFile& member) {
                            // Guards against a failure already recorded for this transfer.
                            if (transfer->settled)
                                return;
                            transfer->settled = true;
                            transfer->promise.addResult(member);
                            transfer->promise.finish();
                        },
                        [transfer](std::exception_ptr error) { transfer->fail(error); });
                },
                [transfer, signal, abortMessage](std::exception_ptr error) {
                    signal.removeListener(transfer->listener);
                    if (signal.aborted()) {
                        transfer->fail(std::make_exception_ptr(AbortError(abortMessage)));
                        return;
                    }
                    // A size-limit abort is reported as too large rather than as the abort error
                    // of the call.
                    if (transfer->tooLarge) {
                        transfer->fail(std::make_exception_ptr(CatalogTransferError(
                            QStringLiteral("réponse trop volumineuse (plus de %1 octets)")
                                .arg(COLLECTION_MEMBER_MAX_BYTES)
                                .toStdString())));
                        return;
                    }
                    transfer->fail(asErrorObject(error));
                });
        },
        [transfer](std::exception_ptr error) { transfer->fail(error); });
    return result;
}

// Wraps a SharedFuture so every caller asking for the same thumbnail while it loads shares one
// fetch.
struct TemplateCollections::ImageRead
{
    SharedFuture<QString> path;
};

QFuture<QString> TemplateCollections::readCollectionImage(const QString& slug, const QString& file)
{
    const auto relative = collectionRelativePath(slug, file);
    if (!relative) {
        QPromise<QString> promise;
        promise.start();
        promise.setException(std::make_exception_ptr(CollectionFileError(
            QStringLiteral("vignette introuvable (%1/%2/%3) : chemin refusé").arg(QLatin1String(MEMBERS_FOLDER), slug, file),
            0)));
        promise.finish();
        return promise.future();
    }
    // Only an unfinished read is shared; a finished one is replaced by a new read, which checks
    // the cache again.
    if (const auto it = m_imageReads.find(*relative); it != m_imageReads.end() && !it->second->path.isFinished())
        return it->second->path.future();
    auto read = std::make_shared<ImageRead>(ImageRead{SharedFuture<QString>(fetchCollectionImage(*relative))});
    m_imageReads[*relative] = read;
    // On either outcome the entry is erased, but only if it is still this read, so a newer read
    // under the same key stays.
    onOutcome(read->path.future(), this, "vignette de collection",
        [this, key = *relative, read](const std::optional<QString>&, const std::exception_ptr&) {
            const auto it = m_imageReads.find(key);
            if (it != m_imageReads.end() && it->second == read)
                m_imageReads.erase(it);
        });
    return read->path.future();
}

// Resolves to the local path of the thumbnail; an existing file counts as cached without its
// content being checked.
QFuture<QString> TemplateCollections::fetchCollectionImage(const QString& relative)
{
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    QFuture<QString> result = promise->future();
    const auto fail = [promise](std::exception_ptr error) {
        promise->setException(error);
        promise->finish();
    };
    const QString path = m_cacheDir + QLatin1Char('/') + relative;
    auto files = m_context.files();
    whenSettled(
        runOnPool(m_context.workers(), [files, path] { return existsQuietly(*files, path); }), this,
        [this, promise, fail, path, relative, files](bool cached) {
            if (cached) {
                promise->addResult(path);
                promise->finish();
                return;
            }
            whenSettled(
                m_context.getCatalogBaseUrl(), this,
                [this, promise, fail, path, relative, files](const QString& base) {
                    HttpRequest request;
                    request.url = catalogUrl(base, relative);
                    signCatalogueRequest(request, m_context.endpoint(), base);
                    // Thumbnails use the piece size limit rather than the JSON one.
                    whenSettled(
                        fetchWithLimits(m_context.http(), this, request, m_context.limits().idleMs,
                            m_context.limits().maxPieceBytes),
                        this,
                        [this, promise, fail, path, relative, files](const HttpResponse& response) {
                            if (!response.ok()) {
                                fail(std::make_exception_ptr(CollectionFileError(
                                    QStringLiteral("vignette introuvable (%1) : HTTP %2").arg(relative).arg(response.status),
                                    response.status)));
                                return;
                            }
                            whenSettled(
                                runOnPool(m_context.workers(), [files, path, body = response.body] { writeCacheFile(*files, path, body); }),
                                this,
                                [promise, path] {
                                    promise->addResult(path);
                                    promise->finish();
                                },
                                fail);
                        },
                        fail);
                },
                fail);
        },
        fail);
    return result;
}

QFuture<void> TemplateCollections::clearCollectionsCache()
{
    // Stored versions are reset at once, so a sync started before the files are gone already
    // treats every collection as stale.
    m_context.storage().setItem(QString::fromLatin1(COLLECTIONS_VERSIONS_KEY), QStringLiteral("{}"));
    auto files = m_context.files();
    return runOnPool(m_context.workers(), [files, dir = m_cacheDir] {
        try {
            // A failure removing the member folders is swallowed so the cached index is still
            // removed.
            files->remove(dir + QLatin1Char('/') + MEMBERS_FOLDER, true);
        } catch (const std::exception&) {
        }
        removeQuietly(*files, dir + QLatin1Char('/') + INDEX_FILE);
    });
}

// Starts one sync on construction; on success it marks itself finished, emits synced and calls the
// callback, while a failure is ignored.
CollectionsSyncOnce::CollectionsSyncOnce(TemplateCollections& collections, QObject* owner, Callback callback)
    : QObject(owner)
    , m_callback(std::move(callback))
{
    whenSettled(
        collections.syncCollectionsFromRemote(), this,
        [this](const CollectionsSyncResult& result) {
            m_finished = true;
            emit synced(result);
            if (m_callback)
                m_callback(result);
        },
        [](std::exception_ptr) {});
}

// The object is created as a child of owner, so Qt deletes it with owner.
CollectionsSyncOnce* useCollectionsSyncOnce(
    TemplateCollections& collections, QObject* owner, CollectionsSyncOnce::Callback callback)
{
    return new CollectionsSyncOnce(collections, owner, std::move(callback));
}

} // namespace vellumo

#include "moc_TemplateCollections.cpp"
