/*
 * Makes sharp previews of collection items as PNG data URLs and keeps them in a small
 * most-recently-used cache. A request first looks in the cache, then joins a pending preview of
 * the same source that is at least as large. Failing both, it opens a new Pending record that
 * renderGalleryPreview drives: a shared download of the file, layout adaptation on the worker
 * pool, fonts, then rendering and PNG encoding on the pool, and finally store. Downloads are
 * shared by slug and file through Download records, each with an idle timer and a total timer.
 * Each requester gets its own future, abort listener and time limit, and a record is aborted once
 * its last requester leaves.
 */
#include "newproject/ui/GalleryPreviews.h"

#include "core/Timeouts.h"
#include "editor/state/FormatAdaptation.h"
#include "library/CatalogueFetch.h"
#include "core/Futures.h"
#include "library/CatalogueContext.h"
#include "library/TemplateCollections.h"
#include "core/Futures.h"

#include <QThreadPool>
#include "render/PngEncoder.h"
#include "render/RenderFonts.h"
#include "render/Renderer.h"

#include <QPointer>
#include <QThread>
#include <QDebug>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace vellumo {

namespace {

constexpr char LOG[] = "[galerie]";

QString previewAbandoned() { return QStringLiteral("Aperçu abandonné"); }

// The size in pixels a preview key ends with.
int sizeOfKey(const QString& key)
{
    // Example: for the key "ecran:s/f@1200" it reads the text after the last '@', giving 1200.
    return key.mid(key.lastIndexOf(QLatin1Char('@')) + 1).toInt();
}

QString previewDataUrl(const QImage& image)
{
    // The program's own encoder: several times faster than Qt's writer on
    // a photo-sized picture.
    const QByteArray png = encodePng(image);
    // An empty encoding becomes an exception so that the render chain's failure path handles it.
    if (png.isEmpty())
        throw std::runtime_error("aperçu : encodage PNG impossible");
    return pngDataUrl(png);
}

// The document in the editor form, adapted to the screen or video format
// it is previewed for; a member as it is.
Template previewLayout(const ProjectFile& file, const PreviewSource& source)
{
    Template layout = projectFileToTemplate(file);
    if (source.genre == QLatin1String("ecran")) {
        layout = adaptToScreen(layout, AdaptOptions(source.width, source.height));
    } else if (source.genre == QLatin1String("video")) {
        AdaptOptions options(source.width, source.height);
        options.contentType = ContentType::Video;
        layout = adaptToSize(layout, options);
    }
    return layout;
}

} // namespace

std::optional<PreviewSource> memberPreviewSource(const CollectionTemplateItem& item)
{
    // Only realised items with a non-empty realisePath have something to render; other items get
    // no source, and their pictures stay on the thumbnail.
    if (item.provenance != QLatin1String("realise") || !item.realisePath || item.realisePath->isEmpty())
        return std::nullopt;
    return PreviewSource{QStringLiteral("membre"), item.collectionSlug, *item.realisePath, 0, 0};
}

PreviewSource formatPreviewSource(const CollectionFormatItem& item)
{
    // A formatId starting with "video-" gives a video source and any other a screen source; either
    // one carries the format's width and height for the adaptation.
    const bool video = item.formatId.startsWith(QLatin1String("video-"));
    return {video ? QStringLiteral("video") : QStringLiteral("ecran"), item.collectionSlug, item.patron, item.width,
        item.height};
}

int galleryPreviewSize(int innerWidth, int innerHeight, double devicePixelRatio)
{
    // A non-positive ratio counts as 1. Example: an 800×600 window at ratio 2 wants 1600 pixels,
    // so the first entry of PREVIEW_SIZES not below 1600 is returned, or the last entry when none
    // reaches it.
    const double ratio = devicePixelRatio > 0 ? devicePixelRatio : 1;
    const double wanted = std::max(innerWidth, innerHeight) * ratio;
    for (int size : PREVIEW_SIZES)
        if (size >= wanted)
            return size;
    return PREVIEW_SIZES.back();
}

int galleryPreviewSize(const QWidget* widget)
{
    const QWidget* window = widget ? widget->window() : nullptr;
    // Without a widget or a window, the last listed size is used.
    if (!window)
        return PREVIEW_SIZES.back();
    return galleryPreviewSize(window->width(), window->height(), window->devicePixelRatioF());
}

QString previewSourceKey(const PreviewSource& source)
{
    // Example: genre "ecran", slug "s" and file "f" give "ecran:s/f@". previewKey appends the
    // size, so every size of one source shares this prefix.
    return source.genre + QLatin1Char(':') + source.slug + QLatin1Char('/') + source.fichier + QLatin1Char('@');
}

QString previewKey(const PreviewSource& source, int size)
{
    return previewSourceKey(source) + QString::number(size);
}

QString previewErrorCode(const std::exception_ptr& error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const AbortError&) {
        // An AbortError, raised by the download cuts and by abandons, maps to DELAI just as a
        // timeout does.
        return QStringLiteral("DELAI");
    } catch (const ErreurDelai&) {
        return QStringLiteral("DELAI");
    } catch (const std::exception& e) {
        const QString message = QString::fromUtf8(e.what());
        static const QRegularExpression http(QStringLiteral("HTTP (\\d{3})"));
        // Example: a message containing "HTTP 404" gives "HTTP_404".
        if (const auto m = http.match(message); m.hasMatch())
            return QStringLiteral("HTTP_") + m.captured(1);
        // The catalogue fetch's own idle limit.
        if (dynamic_cast<const CatalogTransferError*>(&e) && message.startsWith(QStringLiteral("aucune donnée reçue")))
            return QStringLiteral("DELAI");
    } catch (...) {
    }
    return QStringLiteral("ECHEC");
}

// One shared download of a collection file.
struct GalleryPreviews::Download
{
    // Requesters that join before the download settles wait on waiters; after that, join builds a
    // future from value or error.
    SharedPromise<ProjectFile> waiters;
    std::optional<ProjectFile> value;
    std::exception_ptr error;
    bool settled = false;
    AbortController controller;
    QTimer* idle = nullptr;
    QTimer* total = nullptr;
    qint64 startedMs = 0;
    QElapsedTimer clock;

    QFuture<ProjectFile> join()
    {
        if (!settled)
            return waiters.join();
        return value ? readyFuture(*value) : failedFuture<ProjectFile>(error);
    }
    void stopTimers()
    {
        for (QTimer* t : {idle, total})
            if (t) {
                t->stop();
                // deleteLater rather than delete, because settle can run from inside one of these
                // timers' own timeout.
                t->deleteLater();
            }
        idle = total = nullptr;
    }
};

// One preview being made, shared by every requester of its key.
struct GalleryPreviews::Pending
{
    // The key carries the size the record was created for; a later, smaller request for the same
    // source may join it.
    QString key;
    PreviewSource source;
    int size = 0;
    SharedPromise<QString> result;
    bool settled = false;
    AbortController controller;
    // Counts the requesters still waiting; leave aborts the record when the count drops to zero.
    int requesters = 0;
    bool downloadFinished = false;
    std::vector<std::function<void()>> onDownloadFinished;

    void settleWith(const QString& value)
    {
        // Settling happens once: the render's success, a failure or the destructor's abandon,
        // whichever comes first.
        if (settled)
            return;
        settled = true;
        result.resolve(value);
    }
    void failWith(std::exception_ptr error)
    {
        if (settled)
            return;
        settled = true;
        result.fail(error);
    }
    void markDownloadFinished()
    {
        downloadFinished = true;
        // The callbacks are moved out before they are called, which also empties the list; any
        // requester arriving later sees downloadFinished and starts its limit itself.
        auto callbacks = std::move(onDownloadFinished);
        for (auto& f : callbacks)
            f();
    }
};

GalleryPreviews::GalleryPreviews(TemplateCollections& collections, RenderFonts& fonts, ImageCache& images,
    QObject* parent)
    : GalleryPreviews(
          Dependencies{[&collections](const QString& slug, const QString& file, AbortSignal signal,
                           std::function<void(qint64)> onChunk) {
              // The chunk callback lets shareCollectionDownload restart its idle timer each time
              // bytes arrive.
              return collections.readCollectionFile(slug, file, std::move(signal), std::move(onChunk));
          },
              [&fonts](const Template& layout) { return fonts.ensureFontsLoaded(layout); },
              [&images, load = cacheLoader(images)](const Template& layout, int side) {
                  RenderResources resources;
                  resources.images = &images;
                  resources.loadImage = load;
                  return renderThumbnailImage(layout, side, resources);
              },
              collections.context().workers()},
          parent)
{
}

GalleryPreviews::GalleryPreviews(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
    , m_calls(this)
{
    // Missing font and render hooks get defaults: fonts count as ready at once, and rendering uses
    // renderThumbnailImage without extra resources.
    if (!m_deps.ensureFonts)
        m_deps.ensureFonts = [](const Template&) { return readyFuture(); };
    if (!m_deps.render)
        m_deps.render = [](const Template& layout, int side) { return renderThumbnailImage(layout, side); };
}

GalleryPreviews::~GalleryPreviews()
{
    // The records' waiters hear that their preview was abandoned; the
    // downloads' abort listeners hand nothing back to an object going away.
    auto pending = std::move(m_pendingPreviews);
    // Moved out first so that any handler set off by these failures and aborts finds the member
    // map already empty.
    m_pendingPreviews.clear();
    for (auto& [key, record] : pending) {
        // failWith marks each record settled first, so the failure that its abort listener posts
        // later is ignored.
        record->failWith(std::make_exception_ptr(AbortError(previewAbandoned())));
        record->controller.abort();
    }
}

QFuture<ProjectFile> GalleryPreviews::loadCollectionMember(const QString& slug, const QString& file)
{
    return shareCollectionDownload({QStringLiteral("membre"), slug, file, 0, 0});
}

QFuture<ProjectFile> GalleryPreviews::shareCollectionDownload(const PreviewSource& source)
{
    // Keyed by slug and file only, with no genre or size, so a member preview and its screen and
    // video adaptations of the same file share one download.
    const QString key = source.slug + QLatin1Char('/') + source.fichier;
    if (const auto it = m_pendingDownloads.find(key); it != m_pendingDownloads.end())
        return it->second->join();

    auto download = std::make_shared<Download>();
    download->clock.start();
    m_pendingDownloads[key] = download;
    QFuture<ProjectFile> first = download->join();

    const auto settle = [this, download, key](std::optional<ProjectFile> value, std::exception_ptr error) {
        // Settles once, on whichever comes first: the read's result, its failure or a timer cut.
        if (download->settled)
            return;
        download->settled = true;
        download->stopTimers();
        // The entry is erased only if it is still this download; clearGalleryPreviews may have
        // dropped it, and a newer download may hold the key.
        if (const auto it = m_pendingDownloads.find(key); it != m_pendingDownloads.end() && it->second == download)
            m_pendingDownloads.erase(it);
        if (value) {
            download->value = std::move(value);
            download->waiters.resolve(*download->value);
        } else {
            qWarning().noquote() << LOG << "APERCU_TELECHARGEMENT" << previewErrorCode(error);
            download->error = error;
            download->waiters.fail(error);
        }
    };
    // A cut aborts the read and fails every waiter with an AbortError, which previewErrorCode
    // reports as DELAI.
    const auto cut = [download, settle] {
        download->controller.abort();
        settle(std::nullopt,
            std::make_exception_ptr(AbortError(QStringLiteral("téléchargement arrêté : plus aucun octet reçu, ou trop long"))));
    };
    download->idle = new QTimer(this);
    download->idle->setSingleShot(true);
    connect(download->idle, &QTimer::timeout, this, cut);
    // The idle timer restarts on every chunk, while the total timer runs once from the start, so a
    // slow but steady download is still cut after downloadTotalMs.
    download->idle->start(m_limits.downloadIdleMs);
    download->total = new QTimer(this);
    download->total->setSingleShot(true);
    connect(download->total, &QTimer::timeout, this, cut);
    download->total->start(m_limits.downloadTotalMs);

    // Held weakly so that the chunk callback, kept by the read, does not keep a settled download
    // alive.
    std::weak_ptr<Download> weak = download;
    whenSettled(
        m_deps.readCollectionFile(source.slug, source.fichier, download->controller.signal(),
            [weak](qint64) {
                if (const auto d = weak.lock(); d && d->idle)
                    d->idle->start();
            }),
        this, [settle](const ProjectFile& file) { settle(file, nullptr); },
        [settle](std::exception_ptr error) { settle(std::nullopt, asErrorObject(error)); });
    return first;
}

std::optional<QString> GalleryPreviews::cachedPreview(const PreviewSource& source, int size, bool touchIt)
{
    const QString prefix = previewSourceKey(source);
    auto best = m_cache.end();
    for (auto it = m_cache.begin(); it != m_cache.end(); ++it) {
        if (!it->first.startsWith(prefix))
            continue;
        const int s = sizeOfKey(it->first);
        // The smallest cached size at least as large as the request wins. Example: with entries at
        // 800 and 1600, a request for 1000 gets the 1600 entry and a request for 2000 gets none.
        if (s >= size && (best == m_cache.end() || s < sizeOfKey(best->first)))
            best = it;
    }
    if (best == m_cache.end())
        return std::nullopt;
    const QString value = best->second;
    // Moving the entry to the front marks it most recently used; store evicts from the back.
    if (touchIt)
        m_cache.splice(m_cache.begin(), m_cache, best);
    return value;
}

void GalleryPreviews::touch(const QString& key)
{
    for (auto it = m_cache.begin(); it != m_cache.end(); ++it)
        if (it->first == key) {
            m_cache.splice(m_cache.begin(), m_cache, it);
            return;
        }
}

qint64 GalleryPreviews::cachedChars() const
{
    qint64 total = 0;
    for (const auto& [key, value] : m_cache)
        total += value.size();
    return total;
}

void GalleryPreviews::store(const QString& key, const QString& dataUrl)
{
    // A key stored again replaces its old entry and moves to the front.
    std::erase_if(m_cache, [&](const auto& entry) { return entry.first == key; });
    m_cache.emplace_front(key, dataUrl);
    // Evicts from the least recently used end while over the entry count or the total character
    // limit, but never the last entry, so a single oversized preview is still kept.
    while (m_cache.size() > 1
        && (int(m_cache.size()) > m_limits.maxEntries || cachedChars() > m_limits.maxDataUrlChars))
        m_cache.pop_back();
    // Bindings listen for this, because a waiting picture may use another requester's larger
    // preview of the same source.
    emit previewStored(key);
}

QFuture<QString> GalleryPreviews::loadGalleryPreview(const PreviewSource& source, int size, AbortSignal signal)
{
    if (const auto cached = cachedPreview(source, size, true))
        return readyFuture(*cached);
    if (signal.aborted())
        return failedFuture<QString>(std::make_exception_ptr(AbortError(previewAbandoned())));

    const QString prefix = previewSourceKey(source);
    std::shared_ptr<Pending> record;
    // A pending preview of the same source that is at least as large is shared, the smallest such
    // one first. Example: with one pending at 1200, a request for 800 joins it, while a request
    // for 1600 starts its own record.
    for (const auto& [key, candidate] : m_pendingPreviews)
        if (key.startsWith(prefix) && candidate->size >= size && (!record || candidate->size < record->size))
            record = candidate;
    const bool fresh = !record;
    if (fresh) {
        record = std::make_shared<Pending>();
        record->key = previewKey(source, size);
        record->source = source;
        record->size = size;
        m_pendingPreviews[record->key] = record;
    }

    struct Requester
    {
        QPromise<QString> promise;
        bool done = false;
        int listener = 0;
        QPointer<QTimer> limit;
    };
    auto requester = std::make_shared<Requester>();
    requester->promise.start();
    QFuture<QString> result = requester->promise.future();
    ++record->requesters;

    // Settles this requester once; leaving (cancel or limit) also gives up
    // its share of the record.
    const auto finish = [this, requester, record, signal](std::exception_ptr error, const QString* value, bool leaving) {
        if (requester->done)
            return;
        requester->done = true;
        signal.removeListener(requester->listener);
        if (requester->limit)
            requester->limit->deleteLater();
        if (value)
            requester->promise.addResult(*value);
        else
            requester->promise.setException(error);
        requester->promise.finish();
        if (leaving)
            leave(record);
    };
    // A requester that drops its request on this thread (another key, a
    // widget closing) is settled at once, so that nothing is left waiting
    // for its share; one that aborts from elsewhere is settled later here.
    const auto abandon = [finish] { finish(std::make_exception_ptr(AbortError(previewAbandoned())), nullptr, true); };
    // The listener may fire on another thread; it then posts the abandon to this object's thread
    // through m_calls. On this thread it runs at once, provided the object still exists.
    requester->listener = signal.addListener([self = QPointer<GalleryPreviews>(this), home = thread(), calls = m_calls, abandon] {
        if (QThread::currentThread() != home)
            calls.post("aperçu de galerie", abandon);
        else if (self)
            abandon();
    });
    // Each requester's limit, previewMs, starts counting only when the download ends, since the
    // download has its own idle and total limits; it covers layout, fonts and rendering.
    const auto startLimit = [this, requester, record, finish] {
        if (requester->done)
            return;
        auto* timer = new QTimer(this);
        timer->setSingleShot(true);
        requester->limit = timer;
        const int limit = m_limits.previewMs;
        // Fails this requester alone and makes it leave; other requesters of the record keep
        // waiting.
        connect(timer, &QTimer::timeout, this, [finish, limit, key = record->key, timer] {
            timer->deleteLater();
            finish(std::make_exception_ptr(std::runtime_error(
                       QStringLiteral("aperçu trop long (%1 ms) : %2").arg(limit).arg(key).toStdString())),
                nullptr, true);
        });
        timer->start(limit);
    };
    if (record->downloadFinished)
        startLimit();
    else
        record->onDownloadFinished.push_back(startLimit);
    whenSettled(
        record->result.join(), this, [finish](const QString& url) { finish(nullptr, &url, false); },
        [finish](std::exception_ptr error) { finish(error, nullptr, false); });

    // Only a new record starts the render; requesters that join just wait on its result.
    if (fresh)
        renderGalleryPreview(record, record->key);
    return result;
}

void GalleryPreviews::leave(const std::shared_ptr<Pending>& record)
{
    if (--record->requesters > 0)
        return;
    record->controller.abort();
    if (const auto it = m_pendingPreviews.find(record->key); it != m_pendingPreviews.end() && it->second == record)
        m_pendingPreviews.erase(it);
}

void GalleryPreviews::renderGalleryPreview(const std::shared_ptr<Pending>& record, const QString& key)
{
    const auto fail = [this, record](std::exception_ptr error) {
        if (const auto it = m_pendingPreviews.find(record->key); it != m_pendingPreviews.end() && it->second == record)
            m_pendingPreviews.erase(it);
        record->failWith(error);
    };
    const auto abandoned = [] { return std::make_exception_ptr(AbortError(previewAbandoned())); };
    // The wait for the download ends when the record is cancelled; the
    // download itself goes on for its other users.
    record->controller.signal().addListener(
        [calls = m_calls, fail, abandoned] { calls.post("aperçu de galerie", [fail, abandoned] { fail(abandoned()); }); });

    auto timings = std::make_shared<QElapsedTimer>();
    timings->start();
    whenSettled(
        shareCollectionDownload(record->source), this,
        [this, record, key, fail, abandoned, timings](const ProjectFile& file) {
            // restart returns the download time and starts timing the next stage, so the fonts
            // time also includes the layout adaptation.
            const qint64 downloadMs = timings->restart();
            // Tells the requesters to start their time limits, whether or not the record was
            // aborted meanwhile.
            record->markDownloadFinished();
            // Checked after each asynchronous step, so a record abandoned midway stops before the
            // next costly step.
            if (record->controller.aborted())
                return fail(abandoned());
            // Re-laying a design over a large background is work for the pool.
            whenSettled(
                runOnPool(m_deps.workers, [file, source = record->source] { return previewLayout(file, source); }), this,
                [this, record, key, fail, abandoned, timings, downloadMs](const Template& layout) {
                    if (record->controller.aborted())
                        return fail(abandoned());
                    whenSettled(
                        m_deps.ensureFonts(layout), this,
                        [this, record, key, fail, abandoned, timings, layout, downloadMs] {
                            const qint64 fontsMs = timings->restart();
                            if (record->controller.aborted())
                                return fail(abandoned());
                            const int longest = int(std::max(layout.canvas.width(), layout.canvas.height()));
                            // Example: a request for 1600 on a 1200×800 canvas renders at 1200; a
                            // zero-sized canvas gives a minimum of 0, which is raised to 1.
                            const int side = std::max(1, std::min(record->size, longest));
                            const AbortSignal signal = record->controller.signal();
                            whenSettled(
                                runOnPool(m_deps.workers, [render = m_deps.render, layout, side, signal] {
                                    // Checked before and after the render on the pool, so an
                                    // abandon during rendering skips the PNG encoding.
                                    signal.throwIfAborted(previewAbandoned());
                                    const QImage image = render(layout, side);
                                    signal.throwIfAborted(previewAbandoned());
                                    return previewDataUrl(image);
                                }),
                                this,
                                [this, record, key, fail, timings, downloadMs, fontsMs](const QString& url) {
                                    // Stored under the record's key, which holds the requested
                                    // size rather than the rendered side.
                                    store(key, url);
                                    qInfo().noquote() << LOG << "APERCU_DUREES" << key << "telechargement" << downloadMs
                                                      << "polices" << fontsMs << "rendu" << timings->elapsed();
                                    if (const auto it = m_pendingPreviews.find(record->key);
                                        it != m_pendingPreviews.end() && it->second == record)
                                        m_pendingPreviews.erase(it);
                                    record->settleWith(url);
                                },
                                fail);
                        },
                        [fail](std::exception_ptr error) {
                            // A font failure gets its own log line, then fails like any other
                            // error.
                            try {
                                std::rethrow_exception(error);
                            } catch (const ErreurPoliceDuRendu&) {
                                qWarning().noquote() << LOG << "APERCU_POLICE_INDISPONIBLE";
                            } catch (...) {
                            }
                            fail(error);
                        });
                },
                fail);
        },
        [fail](std::exception_ptr error) { fail(error); });
}

void GalleryPreviews::clearGalleryPreviews()
{
    m_cache.clear();
    // Records are aborted after the map is emptied; their abort listeners then post failures to
    // their waiters.
    auto pending = std::move(m_pendingPreviews);
    m_pendingPreviews.clear();
    for (auto& [key, record] : pending)
        record->controller.abort();
    // Only forgets the running downloads; they go on, and their settle finds no entry to erase.
    m_pendingDownloads.clear();
}

} // namespace vellumo

#include "moc_GalleryPreviews.cpp"
