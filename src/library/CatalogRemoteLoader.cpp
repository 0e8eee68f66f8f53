/*
 * Mirrors the catalogue server's files on disk and then loads the catalogue from that mirror. A
 * catalogue sync is a chain of asynchronous steps that share one SyncRun. The steps read the
 * stored state and the base URL, fetch the index conditionally and parse it. They then fetch its
 * collection files in batches, write what changed with its validators, and load the local
 * catalogue. Any failure falls back to loading what is already mirrored, and calls made while a
 * run is pending join that run's promise. The vocabulary and vitrine files take a shorter
 * single-file path through syncFile, and all storage, database and file work runs inside
 * m_context.run jobs whose results come back through whenSettled.
 */
#include "library/CatalogRemoteLoader.h"

#include "config/ServiceError.h"
#include "core/JsonWriter.h"
#include "core/Timeouts.h"
#include "database/LocalDatabase.h"
#include "database/SettingKeys.h"
#include "document/JsonParser.h"
#include "library/CatalogCacheMigration.h"
#include "library/CatalogStorageKeys.h"
#include "library/CatalogueContext.h"
#include "library/LibraryFolders.h"
#include "library/MirrorFiles.h"
#include "core/Futures.h"
#include "platform/FileSystemService.h"

#include <QDebug>

namespace vellumo {

namespace {

// Prefix put on every warning this loader logs.
const char* const CATALOG_REMOTE_LOADER_TAG = "[catalogRemoteLoader]";

// State read before going to the network, filled inside a context job and passed to its
// continuation. The catalogue sync and syncFile each fill only the fields they use.
struct Prep
{
    // Milliseconds of the last stored check. A value of 0 means none, and recentlyChecked then
    // never throttles.
    qint64 last = 0;
    // The mirror holds an index: a recent check may then hold the catalogue
    // back. With nothing mirrored nothing may.
    bool indexCached = false;
    // The catalog_base_url setting as read from the database. When it is absent or blank, the
    // context's default base URL is used.
    std::optional<QString> setting;
    // Validators to send with the request. syncFile fills them only when the file is mirrored.
    Validators validators;
    // Only syncFile sets this flag, which says whether the mirrored file is present.
    bool exists = true;
};

// Returns the header as Latin-1 text. A missing or empty header gives nothing, so an empty ETag is
// stored as absent and not as an empty validator.
std::optional<QString> headerText(const HttpResponse& response, const QByteArray& name)
{
    const QByteArray value = response.header(name);
    if (value.isEmpty())
        return std::nullopt;
    return QString::fromLatin1(value);
}

// Each validator that is present becomes its conditional header, which lets the server answer 304.
// With neither validator present, this is a plain fetch.
void addValidators(HttpRequest& request, const Validators& v)
{
    if (v.etag)
        request.addHeader("If-None-Match", v.etag->toLatin1());
    if (v.lastModified)
        request.addHeader("If-Modified-Since", v.lastModified->toLatin1());
}

bool recentlyChecked(qint64 now, qint64 last)
{
    // A last check in the future (a clock set back) must not throttle for days.
    const qint64 age = now - last;
    return last != 0 && age >= 0 && age < CATALOG_CHECK_INTERVAL_MS;
}

// kestrane.catalogCollValidators: slug → {etag, lastmod}.
Json readCollectionValidators(const LocalStorage& storage)
{
    try {
        if (const auto stored = storedItem(storage, KEY_COLLECTION_VALIDATORS)) {
            Json value = parseJson(stored->toStdString());
            if (value.is_object())
                return value;
        }
    } catch (const std::exception&) {
    }
    return Json::object();
}

// Reads one collection's validators. A missing entry, or one that is not an object, gives no
// validators at all.
Validators validatorsOf(const Json& all, const QString& slug)
{
    Validators v;
    const Json* entry = jsonFind(all, slug.toStdString());
    if (!jsonIsObject(entry))
        return v;
    if (const auto etag = jsonString(*entry, "etag"))
        v.etag = QString::fromStdString(*etag);
    if (const auto lastmod = jsonString(*entry, "lastmod"))
        v.lastModified = QString::fromStdString(*lastmod);
    return v;
}

// Builds the {etag, lastmod} shape that validatorsOf reads. An absent validator is written as JSON
// null.
Json validatorsJson(const Validators& v)
{
    Json j = Json::object();
    j["etag"] = v.etag ? Json(v.etag->toStdString()) : Json(nullptr);
    j["lastmod"] = v.lastModified ? Json(v.lastModified->toStdString()) : Json(nullptr);
    return j;
}

} // namespace

// Per-run state, held through a shared_ptr by every continuation, so it outlives the steps that
// are still pending.
struct CatalogRemoteLoader::SyncRun
{
    // A collection file answered with a full body. It stays in memory until commit writes it and
    // its validators.
    struct Fetched
    {
        CatalogIndexEntry entry;
        QByteArray text;
        Validators validators;
    };

    // Set when the caller asked to bypass the throttle. It also forces the local reload in commit.
    bool force = false;
    // Clock value taken at the start. commit stores it both as the last check and as the last
    // successful sync.
    qint64 now = 0;
    QString base;
    QUrl indexUrl;
    // Validators stored before the run, sent with the first, conditional index request.
    Validators indexValidators;
    // True only after a full index answer. commit then writes indexText and stores
    // newIndexValidators.
    bool indexChanged = false;
    // Body of the index used by this run: the downloaded one, or the mirrored copy after a 304.
    QByteArray indexText;
    Validators newIndexValidators;
    // entries and exists are parallel: exists[i] says whether entries[i]'s file is already
    // mirrored.
    std::vector<CatalogIndexEntry> entries;
    std::vector<bool> exists;
    // Per-slug validators read from storage. commit updates them for the kept files and writes
    // them all back.
    Json collectionValidators = Json::object();
    std::vector<Fetched> kept;
    // Set by a scope refusal during a batch. It is checked once every request of that batch has
    // settled.
    std::exception_ptr abortError;
};

// Describes one single-file sync: the file name, its storage keys, the log prefix used on failure,
// which in-memory copy to drop, and whether the caller forced the check.
struct CatalogRemoteLoader::FileSync
{
    QString fileName;
    const char* etagKey;
    const char* lastModifiedKey;
    const char* lastCheckKey;
    const char* failureLog;
    // True drops the vocabulary after a download; false drops the vitrine.
    bool vocabulary;
    bool force;
};

CatalogRemoteLoader::CatalogRemoteLoader(CatalogueContext& context, QObject* parent)
    : QObject(parent)
    , m_context(context)
{
}

CatalogRemoteLoader::~CatalogRemoteLoader() = default;

// Trims the stored text before parsing it, so surrounding whitespace still parses. Absent or
// non-numeric text gives nothing.
std::optional<qint64> CatalogRemoteLoader::getLastCatalogSyncOk(const LocalStorage& storage)
{
    const auto stored = storedItem(storage, KEY_LAST_SYNC_OK);
    if (!stored)
        return std::nullopt;
    bool ok = false;
    const qint64 ms = stored->trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(ms) : std::nullopt;
}

// A call made while a run is pending joins that run, and its options are ignored. Otherwise the
// promise is created before runSync, so any call made during this run joins it.
QFuture<CatalogSyncResult> CatalogRemoteLoader::syncCatalogFromRemote(CatalogSyncOptions options)
{
    if (m_pending)
        return m_pending->join();
    m_pending = std::make_unique<SharedPromise<CatalogSyncResult>>();
    QFuture<CatalogSyncResult> future = m_pending->join();
    auto run = std::make_shared<SyncRun>();
    run->force = options.force;
    runSync(run);
    return future;
}

void CatalogRemoteLoader::runSync(const std::shared_ptr<SyncRun>& run)
{
    // This job migrates the cache layout first, so the existence check and the stored keys below
    // see the current layout.
    auto prep = m_context.run([storage = &m_context.storage()](Database& db, const FileSystemService& files, CatalogueMemory&) {
        migrateCatalogueCache(files, *storage);
        Prep p;
        p.last = storedMs(*storage, KEY_LAST_CHECK);
        p.indexCached = existsQuietly(files, getCatalogueDir() + QLatin1Char('/') + QLatin1String(CATALOG_INDEX_FILE));
        p.setting = readSetting(db, QString::fromLatin1(SETTING_CATALOG_BASE_URL));
        p.validators = {storedItem(*storage, KEY_INDEX_ETAG), storedItem(*storage, KEY_INDEX_LAST_MODIFIED)};
        return p;
    });
    whenSettled(
        prep, this,
        [this, run](const Prep& p) {
            run->now = m_context.now();
            // The run is throttled only when it is not forced, an index is mirrored and the last
            // check is recent. The mirror is then loaded with checked and refreshed false. With no
            // index on disk, the network is always tried.
            if (!run->force && p.indexCached && recentlyChecked(run->now, p.last)) {
                finishWithLocalLoad(run, false, false, false, QString::fromLatin1(SYNC_REASON_THROTTLED));
                return;
            }
            if (!p.setting || p.setting->trimmed().isEmpty())
                qWarning().noquote() << CATALOG_REMOTE_LOADER_TAG << "catalog_base_url absent ou vide -> repli sur"
                                     << m_context.defaultCatalogBaseUrl();
            // An absent or blank setting was warned about above, and getCatalogBaseUrl is given
            // the default to fall back on.
            run->base = getCatalogBaseUrl(p.setting, m_context.defaultCatalogBaseUrl());
            run->indexUrl = catalogUrl(run->base, QString::fromLatin1(CATALOG_INDEX_FILE));
            run->indexValidators = p.validators;
            fetchIndex(run, true);
        },
        [this, run](std::exception_ptr error) { failSync(run, error); });
}

// Signs the request for the endpoint and base, and adds validators only when the request is
// conditional. The fetch is bounded by the context's idle timeout and JSON size limit. Any HTTP
// answer goes to onIndexAnswer, and a transport error fails the sync.
void CatalogRemoteLoader::fetchIndex(const std::shared_ptr<SyncRun>& run, bool conditional)
{
    HttpRequest request;
    request.url = run->indexUrl;
    signCatalogueRequest(request, m_context.endpoint(), run->base);
    if (conditional)
        addValidators(request, run->indexValidators);
    whenSettled(
        fetchWithLimits(m_context.http(), this, request, m_context.limits().idleMs, m_context.limits().maxJsonBytes),
        this, [this, run, conditional](const HttpResponse& response) { onIndexAnswer(run, response, conditional); },
        [this, run](std::exception_ptr error) { failSync(run, error); });
}

void CatalogRemoteLoader::onIndexAnswer(const std::shared_ptr<SyncRun>& run, const HttpResponse& response, bool conditional)
{
    // A 304 to a conditional request means the mirrored index is current. It is read from disk and
    // used, and indexChanged stays false, so commit writes nothing for it.
    if (conditional && response.status == 304) {
        auto local = m_context.run([](Database&, const FileSystemService& files, CatalogueMemory&) -> std::optional<QByteArray> {
            try {
                return files.readFile(getCatalogueDir() + QLatin1Char('/') + QLatin1String(CATALOG_INDEX_FILE));
            } catch (const std::exception&) {
                return std::nullopt;
            }
        });
        whenSettled(
            local, this,
            [this, run](const std::optional<QByteArray>& text) {
                if (text) {
                    useIndexText(run, *text);
                    return;
                }
                // The server says the index is unchanged, but the mirrored copy cannot be read.
                qWarning().noquote() << CATALOG_REMOTE_LOADER_TAG << "304 mais index absent du cache → reconstruction complete";
                // Clears the index validators and resets every collection's validators to empty
                // before an unconditional refetch. The full index comes back, and each collection
                // request goes out without validators.
                auto reset = m_context.run([storage = &m_context.storage()](Database&, const FileSystemService&, CatalogueMemory&) {
                    storeItem(*storage, KEY_INDEX_ETAG, std::nullopt);
                    storeItem(*storage, KEY_INDEX_LAST_MODIFIED, std::nullopt);
                    storeItem(*storage, KEY_COLLECTION_VALIDATORS, QStringLiteral("{}"));
                });
                whenSettled(
                    reset, this, [this, run] { fetchIndex(run, false); },
                    [this, run](std::exception_ptr error) { failSync(run, error); });
            },
            [this, run](std::exception_ptr error) { failSync(run, error); });
        return;
    }
    // Any other answer that ok() rejects fails the sync with a CatalogHttpError carrying its
    // status.
    if (!response.ok()) {
        failSync(run, std::make_exception_ptr(CatalogHttpError(response.status)));
        return;
    }
    // The new index and its validators are only held here. commit stores them after every
    // collection has been fetched, so a run cut short keeps the old validators and the next run
    // fetches the index again.
    run->indexChanged = true;
    run->newIndexValidators = {headerText(response, "etag"), headerText(response, "last-modified")};
    useIndexText(run, response.body);
}

// parseCatalogIndex throws on an unusable index, which fails the sync through the error path. The
// same job notes which entries are already mirrored; an entry whose chemin catalogueFilePath
// rejects counts as absent.
void CatalogRemoteLoader::useIndexText(const std::shared_ptr<SyncRun>& run, const QByteArray& text)
{
    run->indexText = text;
    auto parsed = m_context.run([storage = &m_context.storage(), text](Database&, const FileSystemService& files, CatalogueMemory&) {
        auto entries = parseCatalogIndex(std::string_view(text.constData(), size_t(text.size())));
        std::vector<bool> exists;
        exists.reserve(entries.size());
        for (const CatalogIndexEntry& e : entries) {
            const auto path = catalogueFilePath(e.chemin);
            exists.push_back(path && existsQuietly(files, *path));
        }
        return std::make_tuple(std::move(entries), std::move(exists), readCollectionValidators(*storage));
    });
    whenSettled(
        parsed, this,
        [this, run](const std::tuple<std::vector<CatalogIndexEntry>, std::vector<bool>, Json>& t) {
            run->entries = std::get<0>(t);
            run->exists = std::get<1>(t);
            run->collectionValidators = std::get<2>(t);
            // Collection fetches start with the first batch.
            fetchBatch(run, 0);
        },
        [this, run](std::exception_ptr error) { failSync(run, error); });
}

// Fetches up to COLLECTION_FETCH_BATCH collections in parallel, and starts the next batch only
// when every request of this one has settled. After the last batch it calls commit. With 7 entries
// and a batch size of 3, the batches are [0,3), [3,6) and [6,7). With no entries, commit runs at
// once.
void CatalogRemoteLoader::fetchBatch(const std::shared_ptr<SyncRun>& run, size_t start)
{
    if (start >= run->entries.size()) {
        commit(run);
        return;
    }
    const size_t end = std::min(run->entries.size(), start + COLLECTION_FETCH_BATCH);
    // Countdown shared by the callbacks of this batch. Only the callback that brings it to zero
    // moves on, so each batch advances exactly once.
    auto remaining = std::make_shared<size_t>(end - start);
    const auto done = [this, run, remaining, end] {
        if (--*remaining)
            return;
        // A scope refusal aborts the whole sync, but only once every request of the batch has
        // settled.
        if (run->abortError)
            failSync(run, run->abortError);
        else
            fetchBatch(run, end);
    };
    for (size_t i = start; i < end; ++i) {
        // Copied because the callback captures it and outlives this loop.
        const CatalogIndexEntry entry = run->entries[i];
        HttpRequest request;
        request.url = catalogUrl(run->base, entry.chemin);
        signCatalogueRequest(request, m_context.endpoint(), run->base);
        // Validators of a file that is gone would be answered 304 forever.
        if (run->exists[i])
            addValidators(request, validatorsOf(run->collectionValidators, entry.slug));
        const QString shown = request.url.toString();
        // Logs the collection's URL and drops it from this run. The sync goes on, and the
        // collection's stored validators stay as they were.
        const auto skip = [shown](const QString& message) {
            qWarning().noquote() << QStringLiteral("%1 collection ignoree (%2) : %3").arg(QLatin1String(CATALOG_REMOTE_LOADER_TAG), shown, message);
        };
        whenSettled(
            fetchWithLimits(m_context.http(), this, request, m_context.limits().idleMs, m_context.limits().maxJsonBytes),
            this,
            [run, entry, done, skip](const HttpResponse& response) {
                // With a 304, nothing is kept: the mirrored file and its stored validators stay.
                if (response.status == 304) {
                    // unchanged
                } else if (response.ok()) {
                    run->kept.push_back(
                        {entry, response.body, {headerText(response, "etag"), headerText(response, "last-modified")}});
                } else {
                    skip(QString::fromUtf8(CatalogHttpError(response.status, entry.chemin).what()));
                }
                done();
            },
            [run, done, skip](std::exception_ptr error) {
                // Only a scope refusal is fatal to the run. It is recorded for the batch's end,
                // and every other error just skips this collection.
                if (isScopeRefusal(error))
                    run->abortError = error;
                else
                    skip(errorMessage(error));
                done();
            });
    }
}

// One job writes the kept collections, then the changed index, then all validators, and then loads
// the local catalogue. The files are therefore in place before the load reads them. The reload is
// forced when anything was downloaded or the caller forced the sync.
void CatalogRemoteLoader::commit(const std::shared_ptr<SyncRun>& run)
{
    const bool collectionChanged = !run->kept.empty();
    const bool force = run->indexChanged || collectionChanged || run->force;
    auto job = m_context.run([storage = &m_context.storage(), run, force, clock = m_context.clock()](
                                 Database& db, const FileSystemService& files, CatalogueMemory& memory) {
        const QString root = getCatalogueDir();
        Json validators = run->collectionValidators;
        for (const SyncRun::Fetched& f : run->kept) {
            const auto path = catalogueFilePath(f.entry.chemin);
            // A file whose chemin catalogueFilePath rejects is neither written nor given stored
            // validators.
            if (!path)
                continue;
            const QString folder = parentOf(*path);
            // A failed mkdir is only logged. If replaceFile then throws, the job fails and
            // failSync loads what is mirrored.
            try {
                files.mkdir(folder, true);
            } catch (const std::exception& e) {
                qWarning().noquote() << CATALOG_REMOTE_LOADER_TAG << "mkdir a echoue" << folder << "-" << e.what();
            }
            replaceFile(files, *path, f.text);
            jsonSet(validators, f.entry.slug.toStdString(), validatorsJson(f.validators));
        }
        // The index is written after the collections it names. A failure before this point leaves
        // the old index and its validators in place.
        if (run->indexChanged) {
            makeFolderQuietly(files, root);
            replaceFile(files, root + QLatin1Char('/') + QLatin1String(CATALOG_INDEX_FILE), run->indexText);
            storeItem(*storage, KEY_INDEX_ETAG, run->newIndexValidators.etag);
            storeItem(*storage, KEY_INDEX_LAST_MODIFIED, run->newIndexValidators.lastModified);
        }
        // The whole map is written back, including entries for collections not touched in this
        // run.
        storeItem(*storage, KEY_COLLECTION_VALIDATORS, QString::fromStdString(toJsonText(validators, 0)));
        LocalLoadResult load = CatalogLocalLoader(db, files, memory, *storage, clock).loadLocalCatalog(force);
        // The check counts once the catalogue it brought is in place: a run
        // cut short (the program closed, the network gone midway) must not
        // keep the next one waiting for an hour with nothing to show.
        storeItem(*storage, KEY_LAST_CHECK, QString::number(run->now));
        // Both stamps take the run's start time, not the time it finished.
        storeItem(*storage, KEY_LAST_SYNC_OK, QString::number(run->now));
        return load;
    });
    whenSettled(
        job, this,
        [this, run, collectionChanged](const LocalLoadResult& load) {
            CatalogSyncResult result;
            result.load = load;
            result.checked = true;
            // refreshed is true when the index or any collection was downloaded, even though force
            // may also come from the caller.
            result.refreshed = run->indexChanged || collectionChanged;
            result.reason = QString::fromLatin1(SYNC_REASON_OK);
            result.lastSyncOk = run->now;
            settle(run, nullptr, &result);
        },
        [this, run](std::exception_ptr error) { failSync(run, error); });
}

// Every failure ends here. The reason defaults to offline; a scope refusal gives the scope reason,
// a CatalogHttpError gives the server-error reason, and anything else stays offline. The mirror is
// still loaded, unforced.
void CatalogRemoteLoader::failSync(const std::shared_ptr<SyncRun>& run, const std::exception_ptr& error)
{
    const QString message = errorMessage(error);
    const QString url = run->indexUrl.toString();
    qWarning().noquote() << QStringLiteral("%1 echec de synchronisation (%2) : %3").arg(QLatin1String(CATALOG_REMOTE_LOADER_TAG), url, message);
    QString reason = QString::fromLatin1(SYNC_REASON_OFFLINE);
    if (isScopeRefusal(error)) {
        reason = QString::fromLatin1(SYNC_REASON_SCOPE);
        qWarning().noquote() << QStringLiteral(
            "%1 LA REQUETE N'EST JAMAIS PARTIE : L'HOTE DE %2 EST HORS DE LA PERMISSION http:allow-fetch DU JEU DE "
            "CAPACITES. CE N'EST PAS UNE PANNE RESEAU.")
                                    .arg(QLatin1String(CATALOG_REMOTE_LOADER_TAG), url);
    } else {
        try {
            // The error is rethrown only to test its type.
            std::rethrow_exception(error);
        } catch (const CatalogHttpError&) {
            reason = QString::fromLatin1(SYNC_REASON_SERVER_ERROR);
        } catch (...) {
        }
    }
    // checked is true because a check was attempted. refreshed is false because nothing new was
    // written.
    finishWithLocalLoad(run, false, true, false, reason);
}

// Loads the mirror and reads the time of the last successful sync in one job. offline is set only
// for the offline reason. If this load fails, the pending promise fails with that error.
void CatalogRemoteLoader::finishWithLocalLoad(
    const std::shared_ptr<SyncRun>& run, bool force, bool checked, bool refreshed, const QString& reason)
{
    auto job = m_context.run([storage = &m_context.storage(), force, clock = m_context.clock()](
                                 Database& db, const FileSystemService& files, CatalogueMemory& memory) {
        return std::make_pair(CatalogLocalLoader(db, files, memory, *storage, clock).loadLocalCatalog(force),
            getLastCatalogSyncOk(*storage));
    });
    whenSettled(
        job, this,
        [this, run, checked, refreshed, reason](const std::pair<LocalLoadResult, std::optional<qint64>>& loaded) {
            CatalogSyncResult result;
            result.load = loaded.first;
            result.checked = checked;
            result.refreshed = refreshed;
            result.offline = reason == QLatin1String(SYNC_REASON_OFFLINE);
            result.reason = reason;
            result.lastSyncOk = loaded.second;
            settle(run, nullptr, &result);
        },
        [this, run](std::exception_ptr error) { settle(run, error, nullptr); });
}

void CatalogRemoteLoader::settle(
    const std::shared_ptr<SyncRun>&, const std::exception_ptr& error, const CatalogSyncResult* result)
{
    // A call made from a waiter's continuation starts a new run.
    std::unique_ptr<SharedPromise<CatalogSyncResult>> pending = std::move(m_pending);
    // With nothing pending, for example when the run was already settled, it returns without
    // effect.
    if (!pending)
        return;
    if (result)
        pending->resolve(*result);
    else
        pending->fail(error);
}

QFuture<CatalogFileSyncResult> CatalogRemoteLoader::syncVocabularyFromRemote(CatalogSyncOptions options)
{
    // Both wrappers share syncFile and differ only in their file name, storage keys, log prefix
    // and the cache they drop.
    return syncFile(std::make_shared<FileSync>(FileSync{QString::fromLatin1(VOCABULARY_FILE), KEY_VOCAB_ETAG,
        KEY_VOCAB_LAST_MODIFIED, KEY_VOCAB_LAST_CHECK, "sync vocabulaire echouee :", true, options.force}));
}

QFuture<CatalogFileSyncResult> CatalogRemoteLoader::syncVitrineFromRemote(CatalogSyncOptions options)
{
    return syncFile(std::make_shared<FileSync>(FileSync{QString::fromLatin1(VITRINE_FILE), KEY_VITRINE_ETAG,
        KEY_VITRINE_LAST_MODIFIED, KEY_VITRINE_LAST_CHECK, "sync vitrine echouee :", false, options.force}));
}

// Each call gets its own promise, so concurrent calls are not merged the way catalogue syncs are.
// No path fails the future. A failure resolves with downloaded false and offline and checked true.
QFuture<CatalogFileSyncResult> CatalogRemoteLoader::syncFile(const std::shared_ptr<FileSync>& job)
{
    auto promise = std::make_shared<QPromise<CatalogFileSyncResult>>();
    promise->start();
    QFuture<CatalogFileSyncResult> future = promise->future();
    const auto finish = [promise](bool downloaded, bool offline, bool checked) {
        promise->addResult(CatalogFileSyncResult{downloaded, offline, checked});
        promise->finish();
    };
    const auto fail = [job, finish](std::exception_ptr error) {
        qWarning().noquote() << CATALOG_REMOTE_LOADER_TAG << job->failureLog << errorMessage(error);
        finish(false, true, true);
    };

    auto prep = m_context.run([storage = &m_context.storage(), job](Database& db, const FileSystemService& files, CatalogueMemory&) {
        Prep p;
        p.exists = existsQuietly(files, getCatalogueDir() + QLatin1Char('/') + job->fileName);
        p.last = storedMs(*storage, job->lastCheckKey);
        p.setting = readSetting(db, QString::fromLatin1(SETTING_CATALOG_BASE_URL));
        // Validators are sent only for a mirrored file, so a deleted file is downloaded in full
        // instead of being answered 304.
        if (p.exists)
            p.validators = {storedItem(*storage, job->etagKey), storedItem(*storage, job->lastModifiedKey)};
        return p;
    });
    whenSettled(
        prep, this,
        [this, job, finish, fail](const Prep& p) {
            // A throttled call resolves with downloaded, offline and checked all false.
            if (p.exists && !job->force && recentlyChecked(m_context.now(), p.last)) {
                finish(false, false, false);
                return;
            }
            const QString base = getCatalogBaseUrl(p.setting, m_context.defaultCatalogBaseUrl());
            HttpRequest request;
            request.url = catalogUrl(base, job->fileName);
            signCatalogueRequest(request, m_context.endpoint(), base);
            addValidators(request, p.validators);
            whenSettled(
                fetchWithLimits(m_context.http(), this, request, m_context.limits().idleMs, m_context.limits().maxJsonBytes),
                this,
                [this, job, finish, fail](const HttpResponse& response) {
                    const qint64 now = m_context.now();
                    // The check time is stored on any HTTP answer, error statuses included, before
                    // the status is looked at.
                    m_context.run([storage = &m_context.storage(), job, now](Database&, const FileSystemService&, CatalogueMemory&) {
                        storeItem(*storage, job->lastCheckKey, QString::number(now));
                    });
                    if (response.status == 304) {
                        finish(false, false, true);
                        return;
                    }
                    if (!response.ok()) {
                        fail(std::make_exception_ptr(CatalogHttpError(response.status)));
                        return;
                    }
                    const Validators validators{headerText(response, "etag"), headerText(response, "last-modified")};
                    auto write = m_context.run([storage = &m_context.storage(), job, body = response.body, validators](
                                                   Database&, const FileSystemService& files, CatalogueMemory&) {
                        const QString root = getCatalogueDir();
                        makeFolderQuietly(files, root);
                        replaceFile(files, root + QLatin1Char('/') + job->fileName, body);
                        storeItem(*storage, job->etagKey, validators.etag);
                        storeItem(*storage, job->lastModifiedKey, validators.lastModified);
                    });
                    whenSettled(
                        write, this,
                        [this, job, finish] {
                            // Drops the in-memory copy so the next read picks up the file just
                            // written.
                            if (job->vocabulary)
                                m_context.dropVocabulary();
                            else
                                m_context.dropVitrine();
                            finish(true, false, true);
                        },
                        fail);
                },
                fail);
        },
        fail);
    return future;
}

} // namespace vellumo

#include "moc_CatalogRemoteLoader.cpp"
