/*
 * Schedules catalogue downloads for the thumbnails on screen and for hovered-piece prefetches, and
 * serves placements that need a full image. pump starts queued work, thumbnails first, until
 * m_concurrency downloads are in flight, with at most MAX_FULL_PREFETCHES prefetches among them;
 * each finished job removes itself and pumps again. Full downloads from prefetches and placements
 * are registered in m_pendingFull, so a placement joins one already running. Their successes go
 * into m_fullFetched, so later requests settle at once.
 */
#include "library/PieceQueue.h"

#include "core/Timeouts.h"
#include "library/PieceDownloads.h"
#include "core/Futures.h"

#include <QDebug>

namespace vellumo {

bool PieceQueue::Queue::contains(const QString& id) const
{
    return std::any_of(items.begin(), items.end(), [&](const LibraryElement& e) { return e.id == id; });
}

void PieceQueue::Queue::remove(const QString& id)
{
    std::erase_if(items, [&](const LibraryElement& e) { return e.id == id; });
}

PieceQueue::PieceQueue(PieceDownloads& downloads, QObject* parent)
    : QObject(parent)
    , m_downloads(downloads)
{
    // Both workers start as the full download; configurePieceQueue may replace either one.
    const auto full = [this](const LibraryElement& e) { return m_downloads.downloadPiece(e); };
    m_download = full;
    m_prefetchDownload = full;
}

PieceQueue::~PieceQueue() = default;

void PieceQueue::configurePieceQueue(PieceQueueOptions options)
{
    // A concurrency of 0 or below is ignored, and the current limit stays.
    if (options.concurrency && *options.concurrency > 0)
        m_concurrency = *options.concurrency;
    if (options.download)
        m_download = std::move(options.download);
    if (options.prefetchDownload)
        m_prefetchDownload = std::move(options.prefetchDownload);
    if (options.onDownloaded)
        m_onDownloaded = std::move(*options.onDownloaded);
}

void PieceQueue::setVisiblePieces(const LibraryElements& elements)
{
    // The queue is rebuilt from scratch, so pieces scrolled away are dropped; jobs already running
    // continue under their m_inFlight entries.
    m_thumbnails.items.clear();
    for (const LibraryElement& e : elements) {
        if (!e.isCatalog() || e.isGeneratedBackground() || m_thumbnailFetched.contains(e.id))
            continue;
        // A non-empty thumbnail path outside collections/ is local, so there is nothing to fetch
        // for it.
        if (e.thumbnail_path && !e.thumbnail_path->isEmpty() && !e.thumbnail_path->startsWith(QLatin1String("collections/")))
            continue;
        if (!m_thumbnails.contains(e.id))
            m_thumbnails.items.push_back(e);
    }
    pump();
}

void PieceQueue::prefetchPiece(const LibraryElement& element)
{
    // Skips pieces that are downloaded, fetched, being fully fetched or already queued.
    if (!element.isCatalog() || element.is_downloaded || m_fullFetched.contains(element.id)
        || m_pendingFull.contains(element.id) || m_prefetches.contains(element.id))
        return;
    m_prefetches.items.push_back(element);
    pump();
}

// Calls downloadPiece directly, outside pump and m_concurrency, so a placement never waits for the
// queue. The piece's queued prefetch is dropped so the image is not fetched twice, and a running
// prefetch is joined through m_pendingFull.
QFuture<void> PieceQueue::ensurePieceDownloaded(const LibraryElement& element)
{
    if (element.is_downloaded || m_fullFetched.contains(element.id))
        return QtFuture::makeReadyFuture();
    if (const auto it = m_pendingFull.constFind(element.id); it != m_pendingFull.constEnd())
        return (*it)->join();
    m_prefetches.remove(element.id);
    auto outcome = trackFull(element.id);
    QFuture<void> future = outcome->join();
    const QString id = element.id;
    whenSettled(
        m_downloads.downloadPiece(element), this,
        [this, outcome, id] {
            m_fullFetched.insert(id);
            m_pendingFull.remove(id);
            outcome->resolve();
        },
        [this, outcome, id](std::exception_ptr error) {
            m_pendingFull.remove(id);
            outcome->fail(error);
        });
    return future;
}

std::shared_ptr<SharedPromise<void>> PieceQueue::trackFull(const QString& id)
{
    auto outcome = std::make_shared<SharedPromise<void>>();
    m_pendingFull.insert(id, outcome);
    return outcome;
}

// Rethrows to recover the URL carried by a PieceDownloadError; any other exception type falls back
// to the element's file path.
QString PieceQueue::failedUrl(const std::exception_ptr& error, const LibraryElement& element)
{
    try {
        std::rethrow_exception(error);
    } catch (const PieceDownloadError& e) {
        return e.url();
    } catch (...) {
    }
    return element.file_path;
}

void PieceQueue::pump()
{
    // leave() removes items and pumps again, so the loop iterates over a copy and stays valid if
    // that happens during the loop.
    for (const LibraryElement& e : std::vector<LibraryElement>(m_thumbnails.items)) {
        if (m_inFlight.size() >= m_concurrency)
            break;
        // Thumbnail items stay queued while running and leave only in leave(), hence this check.
        if (!m_inFlight.contains(e.id))
            startThumbnail(e);
    }
    for (const LibraryElement& e : std::vector<LibraryElement>(m_prefetches.items)) {
        if (m_inFlight.size() >= m_concurrency || m_prefetchesRunning >= MAX_FULL_PREFETCHES)
            break;
        // A prefetch queued before a placement fetched the same piece is dropped here instead of
        // started.
        if (m_fullFetched.contains(e.id)) {
            m_prefetches.remove(e.id);
            continue;
        }
        // A piece already being fetched, by this queue or by a placement, stays queued.
        if (m_inFlight.contains(e.id) || m_pendingFull.contains(e.id))
            continue;
        startPrefetch(e);
    }
}

void PieceQueue::startThumbnail(const LibraryElement& element)
{
    const QString id = element.id;
    m_inFlight.insert(id);
    QFuture<void> work;
    // A worker that throws synchronously becomes a failed future, so the same cleanup runs.
    try {
        work = m_download(element);
    } catch (...) {
        work = QtFuture::makeExceptionalFuture(std::current_exception());
    }
    const auto leave = [this, id] {
        m_inFlight.remove(id);
        m_thumbnails.remove(id);
        pump();
    };
    whenSettled(
        work, this,
        [this, id, leave] {
            m_thumbnailFetched.insert(id);
            if (m_onDownloaded)
                m_onDownloaded(id);
            leave();
        },
        [element, leave](std::exception_ptr error) {
            qWarning().noquote() << QStringLiteral("[catalogPieceQueue] echec du telechargement de la piece %1 (%2) : %3")
                                        .arg(element.id, failedUrl(error, element), errorMessage(error));
            leave();
        });
}

void PieceQueue::startPrefetch(const LibraryElement& element)
{
    const QString id = element.id;
    m_inFlight.insert(id);
    ++m_prefetchesRunning;
    // The prefetch is registered before it starts, so a placement arriving meanwhile joins it.
    auto outcome = trackFull(id);
    QFuture<void> work;
    try {
        work = m_prefetchDownload(element);
    } catch (...) {
        work = QtFuture::makeExceptionalFuture(std::current_exception());
    }
    const auto leave = [this, id] {
        m_inFlight.remove(id);
        m_prefetches.remove(id);
        m_pendingFull.remove(id);
        --m_prefetchesRunning;
        pump();
    };
    whenSettled(
        work, this,
        [this, id, outcome, leave] {
            m_fullFetched.insert(id);
            // leave runs before the outcome settles, so joined waiters already find the id in
            // m_fullFetched and gone from m_pendingFull.
            leave();
            outcome->resolve();
        },
        [element, outcome, leave](std::exception_ptr error) {
            qWarning().noquote() << QStringLiteral("[catalogPieceQueue] echec prechargement pleine resolution %1 (%2) : %3")
                                        .arg(element.id, failedUrl(error, element), errorMessage(error));
            leave();
            outcome->fail(error);
        });
}

} // namespace vellumo

#include "moc_PieceQueue.cpp"
