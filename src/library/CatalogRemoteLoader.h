#pragma once

// Brings the catalogue server's files into the local mirror with
// conditional requests, at most once an hour unless forced, then reloads
// the catalogue rows from the mirror. The hour counts from the last run
// that completed, and only while the mirror holds an index: a run cut
// short, or a mirror that is gone, leaves the next call free to ask. Every request and parsing failure ends
// in the local catalogue with a reason; only a failure of the local load
// itself fails the future.
//
//   whenSettled(loader.syncCatalogFromRemote({.force = true}), dialog, "catalogue",
//       [](const CatalogSyncResult& r) { … }, [](const std::exception_ptr& error) { … });

#include "library/CatalogLocalLoader.h"
#include "platform/HttpClient.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace vellumo {

template <class T>
class SharedPromise;
class CatalogueContext;
class LocalStorage;

inline constexpr qint64 CATALOG_CHECK_INTERVAL_MS = 3600000;
inline constexpr int COLLECTION_FETCH_BATCH = 6;

inline constexpr char SYNC_REASON_OK[] = "ok";
inline constexpr char SYNC_REASON_THROTTLED[] = "throttled";
inline constexpr char SYNC_REASON_SCOPE[] = "hote-non-autorise";
inline constexpr char SYNC_REASON_SERVER_ERROR[] = "server-error";
inline constexpr char SYNC_REASON_OFFLINE[] = "offline";

struct CatalogSyncResult
{
    LocalLoadResult load;
    bool checked = false;   // the server was asked
    bool refreshed = false; // something new was downloaded
    bool offline = false;
    QString reason;
    std::optional<qint64> lastSyncOk;

    bool operator==(const CatalogSyncResult&) const = default;
};

// The outcome of the vocabulary or vitrine download.
struct CatalogFileSyncResult
{
    bool downloaded = false;
    bool offline = false;
    bool checked = false;

    bool operator==(const CatalogFileSyncResult&) const = default;
};

struct CatalogSyncOptions
{
    bool force = false;
};

class CatalogRemoteLoader : public QObject
{
    Q_OBJECT

public:
    explicit CatalogRemoteLoader(CatalogueContext& context, QObject* parent = nullptr);
    ~CatalogRemoteLoader() override;

    // While one runs, every further call joins it (its options ignored).
    QFuture<CatalogSyncResult> syncCatalogFromRemote(CatalogSyncOptions options = {});
    QFuture<CatalogFileSyncResult> syncVocabularyFromRemote(CatalogSyncOptions options = {});
    QFuture<CatalogFileSyncResult> syncVitrineFromRemote(CatalogSyncOptions options = {});

    // When the last successful synchronisation started (ms), if any, as
    // `storage` remembers it.
    static std::optional<qint64> getLastCatalogSyncOk(const LocalStorage& storage);

    CatalogueContext& context() const { return m_context; }

private:
    struct SyncRun;
    struct FileSync;

    void runSync(const std::shared_ptr<SyncRun>& run);
    void fetchIndex(const std::shared_ptr<SyncRun>& run, bool conditional);
    void onIndexAnswer(const std::shared_ptr<SyncRun>& run, const HttpResponse& response, bool conditional);
    void useIndexText(const std::shared_ptr<SyncRun>& run, const QByteArray& text);
    void fetchBatch(const std::shared_ptr<SyncRun>& run, size_t start);
    void commit(const std::shared_ptr<SyncRun>& run);
    void failSync(const std::shared_ptr<SyncRun>& run, const std::exception_ptr& error);
    void finishWithLocalLoad(const std::shared_ptr<SyncRun>& run, bool force, bool checked, bool refreshed,
        const QString& reason);
    void settle(const std::shared_ptr<SyncRun>& run, const std::exception_ptr& error, const CatalogSyncResult* result);

    QFuture<CatalogFileSyncResult> syncFile(const std::shared_ptr<FileSync>& job);

    CatalogueContext& m_context;
    std::unique_ptr<SharedPromise<CatalogSyncResult>> m_pending;
};

} // namespace vellumo
