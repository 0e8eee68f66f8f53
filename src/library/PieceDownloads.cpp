/*
 * Downloads catalogue piece images and remote thumbnails into the mirror, and generates local
 * thumbnails, each step returning a QFuture settled by chained whenSettled callbacks that run on
 * this object. A piece download runs as follows: a path check, a context run that reads the base
 * URL and whether the content key changed, a signed, limited HTTP fetch under a timeout, an image
 * check and file replacement on the worker pool, then the content key and the row are updated, and
 * finally the thumbnail is purged or generated. m_downloading merges concurrent requests for one
 * piece, and m_thumbnailsInProgress allows one generation per piece at a time. A failed thumbnail
 * fetch falls back to a whole download; generation and purge failures are logged and swallowed.
 */
#include "library/PieceDownloads.h"

#include "core/Timeouts.h"
#include "library/CatalogContentKeys.h"
#include "library/CatalogueContext.h"
#include "library/ElementsRepository.h"
#include "library/ImageUtilities.h"
#include "library/LibraryFolders.h"
#include "library/MirrorFiles.h"
#include "core/Futures.h"

#include <QThreadPool>
#include "platform/FileSystemService.h"

#include <QDebug>
#include <QPromise>
#include "core/Futures.h"

#include <memory>

namespace vellumo {

namespace {

// Thumbnail paths under this prefix are fetched from the catalogue. Any other thumbnail path is
// treated as local: downloadPieceThumbnail does nothing for it, and purgeCatalogThumbnail clears
// it from the record.
const QString REMOTE_THUMBNAIL_PREFIX = QStringLiteral("collections/");

// The promise is started at once and held by a shared pointer, so each callback that captures it
// keeps it alive until one of them finishes it.
template <class T>
std::shared_ptr<QPromise<T>> startedPromise()
{
    auto p = std::make_shared<QPromise<T>>();
    p->start();
    return p;
}

// The URL goes into the PieceDownloadError, and PieceQueue::failedUrl reads it back for its
// warning line.
void failWith(const std::shared_ptr<QPromise<void>>& promise, const QString& url, const QString& message)
{
    promise->setException(std::make_exception_ptr(PieceDownloadError(url, message)));
    promise->finish();
}

// Checks and writes a downloaded body into the mirror (worker pool).
void writeDownloaded(const FileSystemService& files, const QString& path, const QByteArray& body)
{
    // The body is checked before anything touches the disk, so a 2xx answer that is not an image
    // never replaces a mirror file; the throw fails the pool future the caller waits on.
    if (!looksLikeImage(body))
        throw std::runtime_error("contenu reçu qui n'est pas une image");
    // A folder that cannot be made is not reported here; replaceFile then fails, and its error is
    // the one thrown.
    makeFolderQuietly(files, parentOf(path));
    replaceFile(files, path, body);
}

} // namespace

PieceDownloadError::PieceDownloadError(QString url, const QString& message)
    : std::runtime_error(message.toStdString())
    , m_url(std::move(url))
{
}

PieceDownloads::PieceDownloads(CatalogueContext& context, ElementsRepository& elements, QObject* parent)
    : QObject(parent)
    , m_context(context)
    , m_elements(elements)
{
}

// A second call for an id that is already downloading gets its future from the same shared outcome
// instead of starting another fetch. The entry is removed before the outcome settles, so the map
// never holds a settled outcome and a later request starts afresh.
QFuture<void> PieceDownloads::downloadPiece(LibraryElement element)
{
    if (const auto running = m_downloading.constFind(element.id); running != m_downloading.constEnd())
        return (*running)->join();
    auto outcome = std::make_shared<SharedPromise<void>>();
    m_downloading.insert(element.id, outcome);
    QFuture<void> future = outcome->join();
    // id is copied before element is moved into fetchPiece, because both callbacks need it after
    // the move.
    const QString id = element.id;
    whenSettled(
        fetchPiece(std::move(element)), this,
        [this, id, outcome] {
            m_downloading.remove(id);
            outcome->resolve();
        },
        [this, id, outcome](std::exception_ptr error) {
            m_downloading.remove(id);
            outcome->fail(error);
        });
    return future;
}

QFuture<void> PieceDownloads::fetchPiece(LibraryElement element)
{
    // A file path that catalogueFilePath refuses fails at once without a request, and the error
    // then carries the file path instead of a URL.
    auto promise = startedPromise<void>();
    QFuture<void> future = promise->future();
    const auto target = catalogueFilePath(element.file_path);
    if (!target) {
        failWith(promise, element.file_path, QStringLiteral("chemin de pièce refusé"));
        return future;
    }
    // The base-URL setting and the content-key comparison are read in a single context run.
    // `changed` later decides whether the old generated thumbnail is purged before a new one is
    // made.
    auto prep = m_context.run([element, fallback = m_context.defaultCatalogBaseUrl()](
                                  Database& db, const FileSystemService&, CatalogueMemory& memory) {
        const bool changed = memory.contentKeys.contentKeyChanged(db, element);
        return std::make_pair(
            getCatalogBaseUrl(readSetting(db, QStringLiteral("catalog_base_url")), fallback), changed);
    });
    whenSettled(
        prep, this,
        [this, promise, element, path = *target](const std::pair<QString, bool>& p) {
            const QString base = p.first;
            const bool changed = p.second;
            HttpRequest request;
            request.url = catalogUrl(base, element.file_path);
            signCatalogueRequest(request, m_context.endpoint(), base);
            // The URL is read after signing, so failures report the URL that was actually
            // requested.
            const QString url = request.url.toString();
            const CatalogueLimits& limits = m_context.limits();
            LimitedFetch fetch =
                startLimitedFetch(m_context.http(), this, request, limits.idleMs, limits.maxPieceBytes);
            // At the limit the reply is aborted: no late byte reaches the mirror.
            auto timed = withTimeout(fetch.result, limits.pieceTimeoutMs, QStringLiteral("piece ") + element.id, fetch.abort);
            // Every later step fails through this one handler, so the promise fails with the
            // request URL whichever step broke.
            const auto fail = [promise, url](std::exception_ptr error) { failWith(promise, url, errorMessage(error)); };
            whenSettled(
                timed, this,
                [this, promise, element, path, url, changed, fail](const HttpResponse& response) {
                    // A non-2xx answer fails with its status and nothing is written; for example,
                    // a 404 gives the message "HTTP 404".
                    if (!response.ok()) {
                        failWith(promise, url, QStringLiteral("HTTP %1").arg(response.status));
                        return;
                    }
                    // The file-system handle is captured by the pool task, so the check and the
                    // write run off the interface thread.
                    auto files = m_context.files();
                    auto written = runOnPool(m_context.workers(), [files, path, body = response.body] { writeDownloaded(*files, path, body); });
                    whenSettled(
                        written, this,
                        [this, promise, element, changed, fail] {
                            // The row is marked downloaded and its content key recorded only after
                            // the write succeeded; a failed write leaves the key and the row as
                            // they were.
                            LibraryElement record = element;
                            record.is_downloaded = true;
                            auto stored = m_context.run(
                                [record](Database& db, const FileSystemService&, CatalogueMemory& memory) {
                                    memory.contentKeys.recordContentKey(db, record.id, contentKeyOf(record));
                                });
                            whenSettled(
                                stored, this,
                                [this, promise, record, changed, fail] {
                                    whenSettled(
                                        m_elements.upsertElement(record), this,
                                        [this, promise, record, changed] {
                                            // Thumbnail work cannot fail the piece: both outcomes
                                            // of afterDownload just finish the promise.
                                            whenSettled(
                                                afterDownload(record, changed), this,
                                                [promise] { promise->finish(); },
                                                [promise](std::exception_ptr) { promise->finish(); });
                                        },
                                        fail);
                                },
                                fail);
                        },
                        fail);
                },
                fail);
        },
        [promise, element](std::exception_ptr error) { failWith(promise, element.file_path, errorMessage(error)); });
    return future;
}

// When the content is unchanged, generation runs only if the record has no thumbnail path, and the
// bool result is dropped. When the content changed, the old generated file is discarded first. The
// thumbnail is then regenerated from a copy whose thumbnail_path is cleared, because
// generateCatalogThumbnail refuses records that have one. A failed purge still leads to
// regeneration.
QFuture<void> PieceDownloads::afterDownload(LibraryElement record, bool changed)
{
    if (!changed)
        return mapFuture(generateCatalogThumbnail(record), [](bool) {});
    auto promise = startedPromise<void>();
    QFuture<void> future = promise->future();
    const auto regenerate = [this, promise, record] {
        LibraryElement fresh = record;
        fresh.thumbnail_path.reset();
        whenSettled(
            generateCatalogThumbnail(fresh), this, [promise](bool) { promise->finish(); },
            [promise](std::exception_ptr) { promise->finish(); });
    };
    whenSettled(
        purgeCatalogThumbnail(record), this, regenerate, [regenerate](std::exception_ptr) { regenerate(); });
    return future;
}

// A piece with no thumbnail path is downloaded whole; one with a local thumbnail path needs
// nothing and settles at once.
QFuture<void> PieceDownloads::downloadPieceThumbnail(LibraryElement element)
{
    if (!element.thumbnail_path)
        return downloadPiece(element);
    if (!element.thumbnail_path->startsWith(REMOTE_THUMBNAIL_PREFIX))
        return QtFuture::makeReadyFuture();
    auto promise = startedPromise<void>();
    QFuture<void> future = promise->future();

    // The returned future follows the whole download, so a thumbnail request fails only when the
    // full image cannot be had either.
    const auto fallBack = [this, promise, element](const QString& url, const QString& message) {
        qWarning().noquote() << QStringLiteral("[catalogPieceQueue] vignette indisponible %1 (%2) → repli generation locale : %3")
                                    .arg(element.id, url, message);
        // Whole, as a piece without a remote thumbnail: its record forgets
        // the thumbnail the catalogue does not have, and gets a generated one.
        LibraryElement whole = element;
        whole.thumbnail_path.reset();
        whenSettled(
            downloadPiece(whole), this, [promise] { promise->finish(); },
            [promise](std::exception_ptr error) {
                promise->setException(error);
                promise->finish();
            });
    };
    const auto target = catalogueFilePath(*element.thumbnail_path);
    if (!target) {
        fallBack(*element.thumbnail_path, QStringLiteral("chemin de vignette refusé"));
        return future;
    }
    auto prep = m_context.run([element, path = *target, fallback = m_context.defaultCatalogBaseUrl()](
                                  Database& db, const FileSystemService& files, CatalogueMemory& memory) {
        // When the file exists and the content key is unchanged, no request is made. A failing
        // existence test counts as absent, which leads to a new fetch.
        const bool fresh = existsQuietly(files, path) && !memory.contentKeys.contentKeyChanged(db, element);
        return std::make_pair(getCatalogBaseUrl(readSetting(db, QStringLiteral("catalog_base_url")), fallback), fresh);
    });
    whenSettled(
        prep, this,
        [this, promise, element, path = *target, fallBack](const std::pair<QString, bool>& p) {
            if (p.second) {
                promise->finish();
                return;
            }
            HttpRequest request;
            request.url = catalogUrl(p.first, *element.thumbnail_path);
            signCatalogueRequest(request, m_context.endpoint(), p.first);
            const QString url = request.url.toString();
            const auto fail = [fallBack, url](std::exception_ptr error) { fallBack(url, errorMessage(error)); };
            // Only the idle and size limits bound this fetch; no withTimeout wraps it as in
            // fetchPiece.
            whenSettled(
                fetchWithLimits(m_context.http(), this, request, m_context.limits().idleMs, m_context.limits().maxPieceBytes),
                this,
                [this, promise, element, path, url, fallBack, fail](const HttpResponse& response) {
                    if (!response.ok()) {
                        fallBack(url, QStringLiteral("HTTP %1").arg(response.status));
                        return;
                    }
                    auto files = m_context.files();
                    auto written = runOnPool(m_context.workers(), [files, path, body = response.body] { writeDownloaded(*files, path, body); });
                    whenSettled(
                        written, this,
                        [this, promise, element] {
                            // Only the content key is recorded; the row is not rewritten, since
                            // its thumbnail_path already names this file.
                            m_context.recordContentKey(element.id, contentKeyOf(element));
                            promise->finish();
                        },
                        fail);
                },
                fail);
        },
        [fallBack, element](std::exception_ptr error) { fallBack(*element.thumbnail_path, errorMessage(error)); });
    return future;
}

// Path resolution, reading and encoding all run on the worker pool, so a refused path makes the
// returned future fail. An explicitly empty mediaType still yields image/png.
QFuture<QString> PieceDownloads::readCatalogueFileAsDataUrl(QString relativePath, QString mediaType)
{
    auto files = m_context.files();
    return runOnPool(m_context.workers(), [files, relativePath, mediaType] {
        const auto path = catalogueFilePath(relativePath);
        if (!path)
            throw std::runtime_error("chemin refusé : " + relativePath.toStdString());
        return bytesToDataUrl(files->readFile(*path), mediaType.isEmpty() ? QStringLiteral("image/png") : mediaType);
    });
}

// Settles false without any work for a piece that is not from the catalogue, is not downloaded,
// already has a thumbnail path, or is already being generated, and for paths that are refused. A
// second request made during a run gets false instead of joining the run.
QFuture<bool> PieceDownloads::generateCatalogThumbnail(LibraryElement element)
{
    if (!element.isCatalog() || !element.is_downloaded || element.thumbnail_path
        || m_thumbnailsInProgress.contains(element.id))
        return QtFuture::makeReadyFuture(false);
    const auto target = generatedThumbnailPath(element.id);
    const auto source = catalogueFilePath(element.file_path);
    if (!target || !source)
        return QtFuture::makeReadyFuture(false);

    m_thumbnailsInProgress.insert(element.id);
    auto promise = startedPromise<bool>();
    QFuture<bool> future = promise->future();
    const QString id = element.id;
    // Every exit after the id was inserted goes through settle, which frees the id before
    // finishing, so a later request can generate again.
    const auto settle = [this, promise, id](bool done) {
        m_thumbnailsInProgress.remove(id);
        promise->addResult(done);
        promise->finish();
    };
    const auto fail = [settle](std::exception_ptr error) {
        qWarning().noquote() << "[catalogThumbnailCache] génération de vignette échouée :" << errorMessage(error);
        settle(false);
    };
    auto files = m_context.files();
    auto written = runOnPool(m_context.workers(), [files, target = *target, source = *source] {
        // An existing, non-empty generated file is reused, and the row is still updated to point
        // at it.
        if (hasGeneratedThumbnail(*files, target))
            return;
        makeFolderQuietly(*files, parentOf(target));
        replaceFile(*files, target, makeImageThumbnailPng(files->readFile(source)));
    });
    whenSettled(
        written, this,
        [this, element, target = *target, settle, fail] {
            LibraryElement record = element;
            record.thumbnail_path = target;
            whenSettled(m_elements.upsertElement(record), this, [settle] { settle(true); }, fail);
        },
        fail);
    return future;
}

// Discards the generated file on the pool, then clears thumbnail_path only when it names a local
// file. Failures are logged and still finish the promise, so the returned future never fails.
QFuture<void> PieceDownloads::purgeCatalogThumbnail(LibraryElement element)
{
    auto files = m_context.files();
    auto promise = startedPromise<void>();
    QFuture<void> future = promise->future();
    const auto done = [promise] { promise->finish(); };
    const auto fail = [promise](std::exception_ptr error) {
        qWarning().noquote() << "[catalogThumbnailCache] purge de miniature locale ignorée :" << errorMessage(error);
        promise->finish();
    };
    auto removed = runOnPool(m_context.workers(), [files, id = element.id] {
        // An id that generatedThumbnailPath refuses yields no path, and nothing is discarded.
        if (const auto target = generatedThumbnailPath(id))
            discardGeneratedThumbnail(*files, *target);
    });
    whenSettled(
        removed, this,
        [this, element, done, fail] {
            if (!element.thumbnail_path || element.thumbnail_path->startsWith(REMOTE_THUMBNAIL_PREFIX)) {
                done();
                return;
            }
            LibraryElement record = element;
            record.thumbnail_path.reset();
            whenSettled(m_elements.upsertElement(record), this, done, fail);
        },
        fail);
    return future;
}

} // namespace vellumo

#include "moc_PieceDownloads.cpp"
