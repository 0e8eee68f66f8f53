/*
 * Paints a layout off-screen and encodes it, synchronously through free functions and
 * asynchronously through LayoutRenderer. The synchronous path is renderLayoutImage or
 * renderThumbnailImage, then paintLayout, which draws the background, decodes placeholder previews
 * in bands and paints the visible elements through one shared ElementPaintContext.
 * LayoutRenderer::start chains font preparation and an optional texture fetch on its own thread,
 * takes a RenderResources snapshot, then runs the work on the pool and settles one promise. A
 * paint counter and a single-shot timer tie renders to the memory kept by keepLargeBlocksForReuse:
 * returnFreedMemory runs only once no paint has been under way for memoryReturnMs.
 */
#include "render/Renderer.h"

#include "document/LayerModel.h"
#include "document/PrintFormats.h"
#include "core/ColorContrast.h"
#include "imaging/ImageDecoder.h"
#include "imaging/QtColor.h"
#include "core/Timeouts.h"
#include "fonts/FontFaceSet.h"
#include "render/BackgroundPainters.h"
#include "render/DuotoneTexture.h"
#include "render/GradientStyles.h"
#include "render/ParallelRows.h"
#include "render/PngEncoder.h"
#include "render/Shadow.h"
#include "render/ShapeDrawing.h"

#include <QCoreApplication>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <unordered_map>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vellumo {

namespace {

// A render allocates tens of megabytes (the canvas, shadow layers, the
// encoder's bands) and frees them at once. glibc hands blocks that large
// straight back to the system, so every render pays again for fresh pages
// (about a tenth of an export). Keeping them in the heap lets the next
// render reuse them. Kept so, freed memory stays with the process until it
// is handed back: the asynchronous renders do so once they have rested
// (LayoutRenderer), the stage once its decodes are over.
void keepLargeBlocksForReuse()
{
#if defined(__GLIBC__)
    // call_once applies the two mallopt settings once per process, whichever thread renders first.
    static std::once_flag once;
    std::call_once(once, [] {
        // Blocks under 256 MiB come from the heap rather than a fresh mapping, and the heap's top
        // is handed back only once more than 512 MiB of it is free.
        mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    });
#endif
}

// Truncates toward zero as a canvas does. NaN, infinite, zero and negative sides give 0, and
// anything at or above MAX_CANVAS_SIDE + 1 becomes that value, which still fails the side check in
// renderLayoutImage instead of overflowing int. Example: 1200.9 gives 1200; 1e12 gives 32768.
int truncatedSide(double value)
{
    if (!std::isfinite(value) || value <= 0)
        return 0;
    return value >= double(MAX_CANVAS_SIDE) + 1 ? MAX_CANVAS_SIDE + 1 : int(value);
}

// The preview photos of the placeholder zones, decoded all at once.
std::unordered_map<const Element*, ImagePtr> decodePreviews(const std::vector<const Element*>& zones,
                                                            const ImageLoader& load, double scale)
{
    std::unordered_map<const Element*, ImagePtr> decoded;
    // Without a loader, no zone gets a preview.
    if (!load)
        return decoded;
    // The slots are made before the bands run, so each band only writes entries that already exist
    // and no vector grows meanwhile.
    std::vector<std::pair<const Element*, ImagePtr>> results;
    for (const Element* zone : zones)
        if (zone->previewImage())
            results.emplace_back(zone, nullptr);
    const int count = int(results.size());
    forBands(count, count, [&](int first, int end) {
        for (int i = first; i < end; ++i) {
            const Element& z = *results[size_t(i)].first;
            // The size the zone covers on the device, at least 1 x 1: a 100.2 x 50 zone at scale 2
            // asks for ceil(200.4) x 100 = 201 x 100.
            const QSize drawn(std::max(1, int(std::ceil(z.width() * scale))),
                              std::max(1, int(std::ceil(z.height() * scale))));
            results[size_t(i)].second = load(z.previewImage(), drawn);
        }
    });
    // Null and empty decodes are dropped, so previewPhoto answers an empty pointer for those
    // zones.
    for (auto& [zone, image] : results)
        if (image && !image->isNull())
            decoded.emplace(zone, std::move(image));
    return decoded;
}

} // namespace

std::string_view toString(ImageFormat format)
{
    return format == ImageFormat::Jpeg ? "jpeg" : "png";
}

QSize canvasPixelSize(const Canvas& canvas)
{
    return QSize(truncatedSide(canvas.width()), truncatedSide(canvas.height()));
}

void paintCanvasBackground(QPainter& painter, const Canvas& canvas, const QRectF& area, const QImage& texture)
{
    const Json* fond = canvas.backgroundFond();
    // Only a Fond fill whose fond is a JSON object takes this branch; a texture is drawn only when
    // the caller supplied a non-null image.
    if (canvas.backgroundFill() == BackgroundFill::Fond && jsonIsObject(fond)) {
        if (jsonStringOr(*fond, "type", "") == "texture" && !texture.isNull()) {
            drawImageFitted(painter, texture, area, ObjectFit::Cover, std::nullopt);
            return;
        }
        // Other fonds, and a texture that could not be had: its flat colour.
        paintFond(painter, *fond, area);
        return;
    }
    // "fond" without a fond falls back on the flat backgroundColor here too.
    painter.fillRect(area, elementFill(canvas, area, ""));
}

std::vector<const Element*> paintOrder(const Template& layout)
{
    const std::vector<Folder>& folders = layout.folderList();
    std::vector<const Element*> visible;
    // The pointers point into layout.elements and stay valid only while that vector is neither
    // destroyed nor changed.
    for (const size_t i : stackingOrder(layout.elements)) {
        const Element& e = layout.elements[i];
        if (isElementVisible(e, folders))
            visible.push_back(&e);
    }
    return visible;
}

ElementPaintContext makePaintContext(const Template& layout, const RenderResources& resources,
                                     const RenderOptions& options)
{
    ElementPaintContext context;
    context.photoZoneStyle = options.photoZoneStyle;
    context.placeholderIcon = options.placeholderIcon;
    context.loadImage = resources.loadImage;
    context.images = resources.images;
    context.fontFamilies = resources.fontFamilies;
    // Derived from the background colour alone; an unset colour is passed to contrastTextColor as
    // an empty string.
    context.defaultTextColor = cssToQColor(contrastTextColor(layout.canvas.backgroundColor().value_or("")));
    return context;
}

void paintLayout(QPainter& painter, const Template& layout, const RenderOptions& options,
                 const RenderResources& resources)
{
    const Canvas& canvas = layout.canvas;
    const QSize size = canvasPixelSize(canvas);
    const QRectF area(0, 0, size.width(), size.height());
    // Set before anything is drawn, so the background and every element share the same hints.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    paintCanvasBackground(painter, canvas, area, resources.backgroundTexture);

    const std::vector<const Element*> visible = paintOrder(layout);
    std::unordered_map<const Element*, ImagePtr> previews;
    // Previews are decoded only for placeholder zones that will be painted, at the painter's
    // device scale, so a thumbnail decodes small pictures.
    if (options.photoZoneStyle == PhotoZoneStyle::Placeholder) {
        std::vector<const Element*> zones;
        for (const Element* e : visible)
            if (e->is(ElementType::PhotoZone))
                zones.push_back(e);
        previews = decodePreviews(zones, resources.loadImage, deviceScale(painter));
    }

    ElementPaintContext context = makePaintContext(layout, resources, options);
    // Captures `previews` by reference: the context must not be used after paintLayout returns.
    context.previewPhoto = [&previews](const Element& zone) {
        const auto it = previews.find(&zone);
        return it == previews.end() ? ImagePtr() : it->second;
    };

    const auto drawAll = [&] {
        for (const Element* e : visible)
            paintElement(painter, *e, context);
    };
    // A mirrored two-cut sheet paints everything twice. The clip is set before the translate, so
    // secondHalf is in canvas coordinates while the drawing is moved by shift; save and restore
    // keep each pass's clip and shift out of the other.
    const auto mirroring = twoCutMirroring(canvas);
    if (!mirroring) {
        drawAll();
        return;
    }
    painter.save();
    painter.setClipRect(mirroring->firstHalf, Qt::IntersectClip);
    drawAll();
    painter.restore();
    painter.save();
    painter.setClipRect(mirroring->secondHalf, Qt::IntersectClip);
    painter.translate(mirroring->shift);
    drawAll();
    painter.restore();
}

QImage renderLayoutImage(const Template& layout, const RenderOptions& options, const RenderResources& resources)
{
    const QSize size = canvasPixelSize(layout.canvas);
    // A side of 0 gives a null image, not an error.
    if (size.isEmpty())
        return {};
    // Both browser limits are checked, with the area computed in 64 bits. Example: 20000 x 20000
    // passes the side check, but its 400,000,000 pixels exceed 268,435,456, so it throws.
    if (size.width() > MAX_CANVAS_SIDE || size.height() > MAX_CANVAS_SIDE
        || qint64(size.width()) * size.height() > MAX_CANVAS_AREA)
        throw RenderError(ERROR_NO_CONTEXT);
    // Called before the first large allocation, so this canvas already comes from the retained
    // heap.
    keepLargeBlocksForReuse();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A null QImage here means its memory could not be had; that is reported with the same error
    // as an oversized canvas.
    if (image.isNull())
        throw RenderError(ERROR_NO_CONTEXT);
    // Only print layouts carry 300 dpi in the image's metadata; the pixel size is the same either
    // way.
    if (layout.contentType == ContentType::Layout) {
        image.setDotsPerMeterX(PRINT_DOTS_PER_METRE);
        image.setDotsPerMeterY(PRINT_DOTS_PER_METRE);
    }
    // Cleared first, so any area the background leaves alone (a "transparent" colour) stays
    // transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintLayout(painter, layout, options, resources);
    // Ending the painter flushes all drawing into the image before it is returned.
    painter.end();
    return image;
}

QSize thumbnailSize(QSize canvasSize, int longestSide)
{
    const int longer = std::max(canvasSize.width(), canvasSize.height());
    // No longer side, or a target that is not positive, gives an empty size, which
    // renderThumbnailImage turns into an error.
    if (longer <= 0 || longestSide <= 0)
        return {};
    // Both sides scale by longestSide over the longer side, are rounded and are kept at least 1.
    // Example: 3000 x 1000 with 300 gives scale 0.1 and 300 x 100; 3000 x 10 gives 300 x 1.
    const double scale = double(longestSide) / longer;
    return QSize(std::max(1, int(std::lround(canvasSize.width() * scale))),
                 std::max(1, int(std::lround(canvasSize.height() * scale))));
}

QImage renderThumbnailImage(const Template& layout, int longestSide, const RenderResources& resources)
{
    const QSize canvasSize = canvasPixelSize(layout.canvas);
    const QSize size = thumbnailSize(canvasSize, longestSide);
    // Unlike renderLayoutImage, an empty size is an error here, and only the side limit is
    // checked.
    if (size.isEmpty() || size.width() > MAX_CANVAS_SIDE || size.height() > MAX_CANVAS_SIDE)
        throw RenderError(ERROR_NO_THUMBNAIL_CONTEXT);
    keepLargeBlocksForReuse();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        throw RenderError(ERROR_NO_THUMBNAIL_CONTEXT);
    image.fill(Qt::transparent);
    RenderOptions options;
    options.photoZoneStyle = PhotoZoneStyle::Placeholder;
    options.placeholderIcon = placeholderIconFor(layout.contentType);
    // Drawn straight at the small size: the same picture as a full render
    // scaled down, without making the full one first.
    QPainter painter(&image);
    // Separate x and y factors map the whole canvas onto the rounded thumbnail size, so rounding
    // can stretch one axis slightly.
    painter.scale(double(size.width()) / canvasSize.width(), double(size.height()) / canvasSize.height());
    paintLayout(painter, layout, options, resources);
    painter.end();
    return image;
}

QByteArray encodeRender(const QImage& image, const RenderOptions& options)
{
    // options.quality is passed to the JPEG encoder unchanged; PNG does not use it.
    QByteArray bytes = options.format == ImageFormat::Jpeg ? encodeJpeg(image, options.quality) : encodePng(image);
    // An empty result from either encoder becomes ERROR_NO_BLOB, so callers never receive empty
    // bytes as a success.
    if (bytes.isEmpty())
        throw RenderError(ERROR_NO_BLOB);
    return bytes;
}

QString pngDataUrl(const QByteArray& png)
{
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

} // namespace vellumo

namespace vellumo {

namespace {

// The texture fond of a canvas that draws one: its path and tint.
struct TextureFond
{
    QString base;
    QString couleur;
};

std::optional<TextureFond> textureFondOf(const Canvas& canvas)
{
    const Json* fond = canvas.backgroundFond();
    // Gives nothing unless the fill is Fond, the fond is an object and its type is "texture"; a
    // missing base or couleur becomes an empty string.
    if (canvas.backgroundFill() != BackgroundFill::Fond || !jsonIsObject(fond) || jsonStringOr(*fond, "type", "") != "texture")
        return std::nullopt;
    return TextureFond{QString::fromStdString(jsonStringOr(*fond, "base", "")),
                       QString::fromStdString(jsonStringOr(*fond, "couleur", ""))};
}

} // namespace

LayoutRenderer::LayoutRenderer(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies)), m_ended(this)
{
    // Given no pool, renders run on one of the renderer's own, waited for as
    // it goes.
    if (!m_deps.pool)
        m_deps.pool = new QThreadPool(this);
    m_rest = new QTimer(this);
    m_rest->setSingleShot(true);
    // A negative memoryReturnMs counts as 0, so freed memory is handed back as soon as the event
    // loop runs after the last paint.
    m_rest->setInterval(std::max(0, m_deps.memoryReturnMs));
    // Failures of the trim are ignored, and freedMemoryReturned is emitted in this object's
    // context only when the trim succeeded.
    connect(m_rest, &QTimer::timeout, this, [this] {
        // Off this thread: the trim walks every arena.
        whenSettled(runOnPool(m_deps.pool, [] { returnFreedMemory(); }), this,
            [this] { emit freedMemoryReturned(); }, [](std::exception_ptr) {});
    });
}

void LayoutRenderer::paintStarted()
{
    // A new paint cancels a pending rest, so memory is not handed back between renders in a row.
    ++m_painting;
    m_rest->stop();
}

void LayoutRenderer::paintEnded()
{
    // The guard keeps the counter from going below zero; only the end of the last paint under way
    // starts the rest.
    if (m_painting > 0 && --m_painting == 0)
        m_rest->start();
}

RenderResources LayoutRenderer::snapshot(const Template& layout) const
{
    // The font set lives in this thread: the faces of every family the
    // layout names are looked up now, for the worker to draw with.
    std::map<QString, QStringList> families;
    const auto resolve = [&](const QString& fontFamily) {
        // Each family is resolved once, however many text elements use it.
        if (!families.count(fontFamily))
            families[fontFamily] = m_deps.fontFamilies ? m_deps.fontFamilies(fontFamily) : defaultQtFamilies(fontFamily);
    };
    // sans-serif is always resolved, whether or not a text element names it.
    resolve(QStringLiteral("sans-serif"));
    for (const Element& e : layout.elements)
        if (e.is(ElementType::Text))
            resolve(QString::fromStdString(e.stringOr("fontFamily", "Arial")));
    RenderResources resources;
    resources.images = m_deps.images;
    // An explicit loadImage comes first, then a loader over the shared cache, then decodeForPaint
    // for each render.
    resources.loadImage = m_deps.loadImage ? m_deps.loadImage
        : m_deps.images                    ? cacheLoader(*m_deps.images)
                                           : ImageLoader(decodeForPaint);
    // The map moves into the resolver, so the worker reads only what was resolved here; a family
    // not met here is resolved with defaultQtFamilies on the worker thread.
    resources.fontFamilies = [families = std::move(families)](const QString& fontFamily) {
        const auto it = families.find(fontFamily);
        return it != families.end() ? it->second : defaultQtFamilies(fontFamily);
    };
    return resources;
}

template <typename T>
QFuture<T> LayoutRenderer::start(const Template& layout, PolitiquePolices polices,
                                 std::function<T(const RenderResources&)> work)
{
    // Every path ends by settling this promise: fail, the paint's result or the paint's error.
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> result = promise->future();
    const auto fail = [promise](std::exception_ptr error) {
        promise->setException(std::move(error));
        promise->finish();
    };

    // Lets the font and texture continuations notice that the renderer was destroyed while they
    // waited.
    QPointer<LayoutRenderer> self(this);
    // On the worker pool; every failure is carried by the future.
    // A pool that takes no more work (the page going) fails the render with
    // OperationAnnulee.
    // Called on this thread, while the renderer lives; its end is told back
    // here, unless the renderer went meanwhile.
    LayoutRenderer* renderer = this;
    const auto paint = [renderer, promise, work, pool = m_deps.pool, ended = m_ended](RenderResources resources) {
        renderer->paintStarted();
        // Each paintStarted is matched by one paintEnded, after success or failure, so the rest
        // starts only after the last paint.
        const auto done = [renderer, ended] { ended.post("rendu", [renderer] { renderer->paintEnded(); }); };
        // The resources move into the pool task; the worker draws only with them, never with the
        // interface thread's font set.
        whenSettledAnywhere(runOnPool(pool, [work, resources = std::move(resources)] { return work(resources); }),
            "rendu",
            [promise, done](T painted) {
                promise->addResult(std::move(painted));
                promise->finish();
                done();
            },
            [promise, done](const std::exception_ptr& error) {
                promise->setException(error);
                promise->finish();
                done();
            });
    };
    const auto afterFonts = [self, layout, promise, paint, fail] {
        // A renderer destroyed while fonts were being prepared fails the render with
        // ERROR_NO_CONTEXT instead of reaching a destroyed object.
        if (!self) {
            fail(std::make_exception_ptr(RenderError(ERROR_NO_CONTEXT)));
            return;
        }
        // Taken after the fonts are ready, so the families resolved here include faces that were
        // just loaded.
        RenderResources resources = self->snapshot(layout);
        const auto texture = textureFondOf(layout.canvas);
        // Without a texture fond, or without loadTexture, painting starts at once; a texture with
        // no loader is still reported as unavailable and drawn as its flat colour.
        if (!texture || !self->m_deps.loadTexture) {
            if (texture && self->m_deps.reportFondUnavailable)
                self->m_deps.reportFondUnavailable(texture->base, QStringLiteral("rendu"));
            paint(std::move(resources));
            return;
        }
        // report is copied out of m_deps so that fallBack never touches the renderer.
        auto report = self->m_deps.reportFondUnavailable;
        const auto fallBack = [texture, report] {
            qWarning().noquote() << QStringLiteral("%1 texture de fond indisponible (« %2 ») → repli sur l'aplat %3")
                                        .arg(QString::fromLatin1(RENDER_LOG_TAG), texture->base, texture->couleur);
            if (report)
                report(texture->base, QStringLiteral("rendu"));
        };
        whenSettled(self->m_deps.loadTexture(texture->base, texture->couleur, RENDER_TEXTURE_WIDTH), self.data(),
            [resources, paint, fallBack](QImage image) mutable {
                // A null image is still stored and painted; paintCanvasBackground then draws the
                // flat colour, so here the fallback is only logged and reported.
                if (image.isNull())
                    fallBack();
                resources.backgroundTexture = std::move(image);
                paint(std::move(resources));
            },
            [resources, paint, fallBack](std::exception_ptr) {
                // A failed fetch paints with the resources as they were, with no texture.
                fallBack();
                paint(resources);
            });
    };
    // A font preparation failure (under Exiger) goes straight to fail, so neither the texture
    // fetch nor the paint is attempted.
    if (m_deps.prepareFonts)
        whenSettled(m_deps.prepareFonts(layout, polices), this, afterFonts, fail);
    else
        afterFonts();
    return result;
}

QFuture<QImage> LayoutRenderer::renderToCanvas(const Template& layout, const RenderOptions& options)
{
    // layout and options are captured by value, so the caller's objects may go before the pool
    // runs the work.
    return start<QImage>(layout, options.polices, [layout, options](const RenderResources& resources) {
        return renderLayoutImage(layout, options, resources);
    });
}

QFuture<QByteArray> LayoutRenderer::renderToBlob(const Template& layout, const RenderOptions& options)
{
    return start<QByteArray>(layout, options.polices, [layout, options](const RenderResources& resources) {
        return encodeRender(renderLayoutImage(layout, options, resources), options);
    });
}

QFuture<QByteArray> LayoutRenderer::renderThumbnail(const Template& layout, int longestSide, PolitiquePolices polices)
{
    return start<QByteArray>(layout, polices, [layout, longestSide](const RenderResources& resources) {
        QByteArray png = encodePng(renderThumbnailImage(layout, longestSide, resources));
        // renderThumbnailImage already throws when no image can be made; this check covers an
        // encoder that produced nothing.
        if (png.isEmpty())
            throw RenderError(ERROR_NO_THUMBNAIL_CONTEXT);
        return png;
    });
}

void useRenderFonts(LayoutRenderer::Dependencies& dependencies, RenderFonts& fonts, FontFaceSet& faces)
{
    // The render's policy is passed on unchanged, so Tolerer and Exiger reach RenderFonts as the
    // caller chose them; both lambdas capture by reference.
    dependencies.prepareFonts = [&fonts](const Template& layout, PolitiquePolices polices) {
        return fonts.prepareRenderFonts(layout, polices);
    };
    dependencies.fontFamilies = [&faces](const QString& family) { return faces.qtFamilies(family); };
}

} // namespace vellumo

#include "moc_Renderer.cpp"
