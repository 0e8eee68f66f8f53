#pragma once

// The queue of catalogue downloads the image library asks for: remote
// thumbnails of the pieces on screen, full-size prefetches of hovered
// pieces, and the full image a placement waits for. At most `concurrency`
// queued downloads run at once, of which at most MAX_FULL_PREFETCHES
// prefetches; a placement never waits behind them, and joins a download of
// the same piece already running (a prefetch included). Interface thread.

#include "library/LibraryElement.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vellumo {

template <class T>
class SharedPromise;
class PieceDownloads;

using PieceWorker = std::function<QFuture<void>(const LibraryElement&)>;

struct PieceQueueOptions
{
    std::optional<int> concurrency; // taken when above 0
    PieceWorker download;           // the thumbnail worker; unchanged when empty
    PieceWorker prefetchDownload;   // unchanged when empty
    // Called with the id of each piece whose thumbnail arrived; an empty
    // function removes the callback, nullopt leaves it.
    std::optional<std::function<void(const QString&)>> onDownloaded;
};

class PieceQueue : public QObject
{
    Q_OBJECT

public:
    static constexpr int PIECE_QUEUE_CONCURRENCY = 5;
    static constexpr int MAX_FULL_PREFETCHES = 2;

    // The workers default to `downloads.downloadPiece`.
    explicit PieceQueue(PieceDownloads& downloads, QObject* parent = nullptr);
    ~PieceQueue() override;

    void configurePieceQueue(PieceQueueOptions options);
    // Replaces the thumbnail queue with the catalogue pieces of `elements`
    // still to fetch.
    void setVisiblePieces(const LibraryElements& elements);
    void prefetchPiece(const LibraryElement& element);
    // Settles once the piece's image is in the mirror; fails when it cannot
    // be fetched.
    QFuture<void> ensurePieceDownloaded(const LibraryElement& element);

    int inFlightCount() const { return int(m_inFlight.size()); }
    int prefetchesRunning() const { return m_prefetchesRunning; }

private:
    struct Queue
    {
        std::vector<LibraryElement> items;
        bool contains(const QString& id) const;
        void remove(const QString& id);
    };

    void pump();
    void startThumbnail(const LibraryElement& element);
    void startPrefetch(const LibraryElement& element);
    std::shared_ptr<SharedPromise<void>> trackFull(const QString& id);
    static QString failedUrl(const std::exception_ptr& error, const LibraryElement& element);

    PieceDownloads& m_downloads;
    int m_concurrency = PIECE_QUEUE_CONCURRENCY;
    PieceWorker m_download;
    PieceWorker m_prefetchDownload;
    std::function<void(const QString&)> m_onDownloaded;

    Queue m_thumbnails;
    Queue m_prefetches;
    QSet<QString> m_inFlight;
    QSet<QString> m_thumbnailFetched;
    QSet<QString> m_fullFetched;
    QHash<QString, std::shared_ptr<SharedPromise<void>>> m_pendingFull;
    int m_prefetchesRunning = 0;
};

} // namespace vellumo
