#include "render/ImageDrawing.h"

#include "imaging/ImageDecoder.h"

#include "document/Gradient.h"
#include "imaging/QtColor.h"
#include "render/ColorMatrix.h"
#include "render/GradientStyles.h"
#include "render/ParallelRows.h"
#include "render/Shadow.h"
#include "render/StyleFunctions.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <mutex>

namespace vellumo {

namespace {

// Below this share of its size an image is scaled down by area first:
// bilinear sampling alone skips pixels and shimmers.
constexpr double PRESCALE_BELOW = 0.5;

bool usable(const QRectF& r)
{
    return r.width() > 0 && r.height() > 0 && std::isfinite(r.width()) && std::isfinite(r.height())
        && std::isfinite(r.x()) && std::isfinite(r.y());
}

// The source rectangle kept inside the image, the target cut in proportion,
// as a 2D context does with a source rectangle that overhangs its image.
std::optional<FittedImage> clipToImage(const FittedImage& f, QSizeF imageSize)
{
    const QRectF bounds(QPointF(0, 0), imageSize);
    const QRectF source = f.source & bounds;
    if (!usable(source) || !usable(f.source))
        return std::nullopt;
    const double sx = f.target.width() / f.source.width();
    const double sy = f.target.height() / f.source.height();
    const QRectF target(f.target.x() + (source.x() - f.source.x()) * sx, f.target.y() + (source.y() - f.source.y()) * sy,
                        source.width() * sx, source.height() * sy);
    return FittedImage{source, target};
}

std::optional<Gradient> overlayGradientOf(const Element& image)
{
    const Json* g = image.get("overlayGradient");
    if (!jsonIsObject(g))
        return std::nullopt;
    return Gradient::fromJson(*g);
}

// The overlay's paint: a gradient for "gradient" with an overlayGradient,
// overlayColor (absent black) for "solid"; none otherwise.
std::optional<QBrush> overlayBrush(const Element& image, const QRectF& over)
{
    const auto fill = image.string("overlayFill");
    if (fill == std::string("gradient")) {
        if (const auto g = overlayGradientOf(image))
            return QBrush(createLinearCanvasGradient(*g, over));
        return std::nullopt;
    }
    if (fill == std::string("solid") && image.has("overlayColor"))
        return QBrush(paintColour(image.stringOr("overlayColor", "#000000")));
    return std::nullopt;
}

} // namespace

QImage halveImage(const QImage& input)
{
    QImage image = input;
    if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = std::max(1, image.width() / 2), h = std::max(1, image.height() / 2);
    QImage out(w, h, image.format());
    if (out.isNull())
        return image;
    const int lastX = image.width() - 1, lastY = image.height() - 1;
    forEachRowBand(h, w, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const auto* a = reinterpret_cast<const QRgb*>(image.constScanLine(std::min(2 * y, lastY)));
            const auto* b = reinterpret_cast<const QRgb*>(image.constScanLine(std::min(2 * y + 1, lastY)));
            auto* o = reinterpret_cast<QRgb*>(out.scanLine(y));
            // Channel by channel, rounded; premultiplied values average
            // correctly. Two channels at a time in 16-bit lanes (four
            // bytes sum to at most ten bits), which the compiler vectorises.
            constexpr quint32 LOW = 0x00ff00ffu, ROUND = 0x00020002u;
            const auto mean = [](QRgb p0, QRgb p1, QRgb p2, QRgb p3) {
                const quint32 rb = (p0 & LOW) + (p1 & LOW) + (p2 & LOW) + (p3 & LOW) + ROUND;
                const quint32 ag = ((p0 >> 8) & LOW) + ((p1 >> 8) & LOW) + ((p2 >> 8) & LOW) + ((p3 >> 8) & LOW) + ROUND;
                return QRgb(((rb >> 2) & LOW) | (((ag >> 2) & LOW) << 8));
            };
            const int inside = lastX >= 1 ? w : 0;   // columns whose both sources exist
            for (int x = 0; x < inside; ++x)
                o[x] = mean(a[2 * x], a[2 * x + 1], b[2 * x], b[2 * x + 1]);
            for (int x = inside; x < w; ++x) {
                const int x0 = std::min(2 * x, lastX), x1 = std::min(2 * x + 1, lastX);
                o[x] = mean(a[x0], a[x1], b[x0], b[x1]);
            }
        }
    });
    return out;
}

std::optional<Crop> cropOf(const Element& image)
{
    const std::optional<QRectF> c = image.crop();
    if (!c)
        return std::nullopt;
    return Crop{c->x(), c->y(), c->width(), c->height()};
}

std::optional<FittedImage> fitImage(QSizeF imageSize, const QRectF& box, ObjectFit fit, const std::optional<Crop>& crop)
{
    const double iw = imageSize.width(), ih = imageSize.height();
    if (!(iw > 0) || !(ih > 0) || !usable(box))
        return std::nullopt;
    if (crop) {
        const FittedImage f{QRectF(crop->x * iw, crop->y * ih, crop->width * iw, crop->height * ih), box};
        return clipToImage(f, imageSize);
    }
    switch (fit) {
    case ObjectFit::Contain: {
        const double s = std::min(box.width() / iw, box.height() / ih);
        const QSizeF drawn(iw * s, ih * s);
        return FittedImage{QRectF(0, 0, iw, ih),
                           QRectF(box.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn)};
    }
    case ObjectFit::Cover: {
        // Scaled to fill and clipped to the box: the same as showing the
        // centred part of the source that has the box's proportions.
        const double s = std::max(box.width() / iw, box.height() / ih);
        const QSizeF shown(box.width() / s, box.height() / s);
        return FittedImage{QRectF(QPointF((iw - shown.width()) / 2, (ih - shown.height()) / 2), shown), box};
    }
    case ObjectFit::Fill:
        break;
    }
    return FittedImage{QRectF(0, 0, iw, ih), box};
}

void drawImageFitted(QPainter& painter, const QImage& image, const QRectF& box, ObjectFit fit,
                     const std::optional<Crop>& crop, ImageCache* reductions)
{
    if (image.isNull())
        return;
    const auto fitted = fitImage(image.size(), box, fit, crop);
    if (!fitted)
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double scale = deviceScale(painter);
    const double sx = fitted->target.width() * scale / fitted->source.width();
    const double sy = fitted->target.height() * scale / fitted->source.height();
    if (sx < PRESCALE_BELOW && sy < PRESCALE_BELOW) {
        const QRect sourcePixels = fitted->source.toAlignedRect() & image.rect();
        // Halve while still at least twice the drawn size, then let the
        // painter's bilinear sampling do the rest.
        const double wantW = sourcePixels.width() * sx, wantH = sourcePixels.height() * sy;
        int halvings = 0;
        for (int w = sourcePixels.width(), h = sourcePixels.height(); w / 2 >= wantW && h / 2 >= wantH && w >= 2 && h >= 2;
             w /= 2, h /= 2)
            ++halvings;
        // Reduced copies are kept in the image cache with the pictures, so
        // that the next render of the same layout (the thumbnail after every
        // save, the stage zoomed out) need not reduce them again; each
        // halving starts from the one before.
        QImage reduced = reductions ? reductions->reduced(image.cacheKey(), sourcePixels, halvings) : QImage();
        if (reduced.isNull()) {
            int done = halvings - 1;
            for (; reductions && done > 0 && reduced.isNull(); --done)
                reduced = reductions->reduced(image.cacheKey(), sourcePixels, done);
            if (reduced.isNull()) {
                reduced = sourcePixels == image.rect() ? image : image.copy(sourcePixels);
                done = 0;
            } else {
                ++done;
            }
            while (done < halvings) {
                reduced = halveImage(reduced);
                ++done;
                if (reductions)
                    reductions->keepReduced(image.cacheKey(), sourcePixels, done, reduced);
            }
        }
        const double rx = reduced.width() / double(sourcePixels.width());
        const double ry = reduced.height() / double(sourcePixels.height());
        const QRectF source((fitted->source.x() - sourcePixels.x()) * rx, (fitted->source.y() - sourcePixels.y()) * ry,
                            fitted->source.width() * rx, fitted->source.height() * ry);
        painter.drawImage(fitted->target, reduced, source);
    } else {
        painter.drawImage(fitted->target, image, fitted->source);
    }
    painter.restore();
}

ImagePtr decodeForPaint(const ImageSourcePtr& source, const ImageNeed& need)
{
    if (!source)
        return nullptr;
    try {
        QImage decoded = decodeImageFor(*source, need);
        if (decoded.isNull())
            return nullptr;
        return std::make_shared<const QImage>(std::move(decoded));
    } catch (...) {
        // An allocation failure inside a decoder reads as an undecodable image.
        return nullptr;
    }
}

ImageLoader cacheLoader(ImageCache& cache)
{
    // A cache owned by a shared_ptr lives as long as the loader.
    return [&cache, keep = cache.weak_from_this().lock()](const ImageSourcePtr& source, const ImageNeed& need) {
        return cache.decode(source, need);
    };
}

ImageNeed imageNeedFor(const Element& image, QSizeF box)
{
    // Sides past this are no need a picture can meet (a crop of almost
    // nothing): the decode is never larger than the picture anyway.
    constexpr double LARGEST_SIDE = 1 << 30;
    const auto side = [&](double length) {
        return std::isfinite(length) ? int(std::clamp(std::ceil(length), 1.0, LARGEST_SIDE)) : 1;
    };
    if (const std::optional<Crop> crop = cropOf(image); crop && crop->width > 0 && crop->height > 0)
        return ImageNeed(QSize(side(box.width() / crop->width), side(box.height() / crop->height)),
                         Qt::IgnoreAspectRatio);
    const QSize shown(side(box.width()), side(box.height()));
    switch (image.effectiveFit()) {
    case ObjectFit::Contain:
        return ImageNeed(shown, Qt::KeepAspectRatio);
    case ObjectFit::Cover:
        return ImageNeed(shown, Qt::KeepAspectRatioByExpanding);
    case ObjectFit::Fill:
        break;
    }
    return ImageNeed(shown, Qt::IgnoreAspectRatio);
}

ImageCompositions::ImageCompositions(qsizetype capacityBytes)
    : m_capacity(capacityBytes)
{
}

void ImageCompositions::clear()
{
    std::lock_guard lock(m_mutex);
    m_entries.clear();
    m_bytes = 0;
    m_laid = QImage();
    m_laidKey = {};
}

QImage ImageCompositions::laidPicture(const LaidKey& key) const
{
    std::lock_guard lock(m_mutex);
    return key == m_laidKey ? m_laid : QImage();
}

void ImageCompositions::keepLaidPicture(const LaidKey& key, const QImage& laid)
{
    if (laid.sizeInBytes() > m_capacity / 4)
        return;
    std::lock_guard lock(m_mutex);
    m_laidKey = key;
    m_laid = laid;
}

qsizetype ImageCompositions::bytes() const
{
    std::lock_guard lock(m_mutex);
    return m_bytes;
}

std::optional<ImageCompositions::Composition> ImageCompositions::find(const Element& image, const ImagePtr& picture,
                                                                      double scale, const QRect& needed)
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->record.identical(image) && it->picture == picture && it->scale == scale
            && it->composition.covered.contains(needed)) {
            m_entries.splice(m_entries.begin(), m_entries, it);
            return it->composition;
        }
    }
    return std::nullopt;
}

void ImageCompositions::insert(const Element& image, const ImagePtr& picture, double scale, Composition composition)
{
    const qsizetype cost = composition.bytes();
    if (cost > m_capacity)
        return;
    std::lock_guard lock(m_mutex);
    // A composition of the same element at the same scale replaces the older
    // one: it was made for the part now asked for.
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->record.identical(image) && it->picture == picture && it->scale == scale) {
            m_bytes -= it->composition.bytes();
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
    m_entries.push_front({image, picture, scale, std::move(composition)});
    m_bytes += cost;
    while (m_bytes > m_capacity && !m_entries.empty()) {
        m_bytes -= m_entries.back().composition.bytes();
        m_entries.pop_back();
    }
}

namespace {

// What composing an image element needs, worked out once per draw.
struct CompositionPlan
{
    ImageCache* reductions = nullptr; // where reduced copies are kept
    QSizeF laid;          // canvas pixels the composition is laid over
    QSize grid;           // its full pixel size at the scale
    QPointF pixelsPerUnit;
    ObjectFit fit = ObjectFit::Fill;
    std::optional<Crop> crop;
    ColorFilter filter;
    std::optional<QBrush> overlay;
    double overlayOpacity = 1;
    std::optional<ShadowStyle> shadow;   // offset in the element's own frame
    double scale = 1;
};

QRect outward(const QRectF& r)
{
    const QPoint topLeft(int(std::floor(r.left())), int(std::floor(r.top())));
    const QPoint bottomRight(int(std::ceil(r.right())), int(std::ceil(r.bottom())));
    return QRect(topLeft, QSize(bottomRight.x() - topLeft.x(), bottomRight.y() - topLeft.y()));
}

// The picture drawn, filtered and overlaid over `area` of the grid. With
// `kept`, the picture as laid before its filter is taken from there when the
// same placement was made last, and left there for the next one.
QImage composePicture(const QImage& picture, const CompositionPlan& plan, const QRect& area, ImageCompositions* kept)
{
    const QRectF whole(QPointF(0, 0), plan.laid);
    const auto onGrid = [&](QPainter& p) {
        p.translate(-area.x(), -area.y());
        p.scale(plan.pixelsPerUnit.x(), plan.pixelsPerUnit.y());
    };
    ImageCompositions::LaidKey key;
    key.picture = picture.cacheKey();
    key.fit = int(plan.fit);
    if (plan.crop)
        key.crop = QRectF(plan.crop->x, plan.crop->y, plan.crop->width, plan.crop->height);
    key.laid = plan.laid;
    key.pixelsPerUnit = plan.pixelsPerUnit;
    key.area = area;
    QImage composed = kept ? kept->laidPicture(key) : QImage();
    if (composed.isNull()) {
        composed = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
        if (composed.isNull())
            return {};
        composed.fill(Qt::transparent);
        {
            QPainter p(&composed);
            p.setRenderHint(QPainter::Antialiasing);
            onGrid(p);
            drawImageFitted(p, picture, whole, plan.fit, plan.crop, plan.reductions);
        }
        // Kept only for a picture that a filter or an overlay changes next:
        // that is where a colour drag spends its time.
        if (kept && (!plan.filter.empty() || plan.overlay))
            kept->keepLaidPicture(key, composed);
    }
    // The kept picture is shared: filtering detaches this copy from it.
    applyColorFilter(composed, plan.filter);
    if (plan.overlay) {
        QPainter p(&composed);
        onGrid(p);
        p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        p.setOpacity(plan.overlayOpacity);
        p.fillRect(whole, *plan.overlay);
    }
    return composed;
}

// The composition over `needed` of the grid.
std::optional<ImageCompositions::Composition> compose(const QImage& picture, const CompositionPlan& plan,
                                                      const QRect& needed, ImageCompositions* kept)
{
    const QRect grid(QPoint(0, 0), plan.grid);
    ImageCompositions::Composition composition;
    composition.covered = needed;
    if (!plan.shadow) {
        const QRect area = needed & grid;
        if (!area.isEmpty()) {
            composition.picture = composePicture(picture, plan, area, kept);
            composition.pictureAt = area.topLeft();
        }
        return composition;
    }
    // The shadow seen in `needed` falls from the picture up to the blur's
    // reach away, back along the offset.
    ShadowStyle spreadOnly = *plan.shadow;
    spreadOnly.offset = QPointF();
    const int spread = int(std::ceil(shadowReach(spreadOnly, plan.scale))) + 1;
    const QPoint offset(int(std::lround(plan.shadow->offset.x() * plan.scale)),
                        int(std::lround(plan.shadow->offset.y() * plan.scale)));
    const QRect area = (needed | needed.translated(-offset).adjusted(-spread, -spread, spread, spread)) & grid;
    if (area.isEmpty())
        return composition;
    const QImage composed = composePicture(picture, plan, area, kept);
    if (composed.isNull())
        return std::nullopt;
    QPoint at;
    const QImage cast = castLayerShadow(composed, *plan.shadow, plan.scale, at);
    // Keep only what `needed` shows of each.
    const QRect shadowShown = QRect(area.topLeft() + at, cast.size()) & needed;
    if (!cast.isNull() && !shadowShown.isEmpty()) {
        composition.shadow = cast.copy(shadowShown.translated(-(area.topLeft() + at)));
        composition.shadowAt = shadowShown.topLeft();
    }
    const QRect pictureShown = area & needed;
    if (!pictureShown.isEmpty()) {
        composition.picture = pictureShown == area ? composed : composed.copy(pictureShown.translated(-area.topLeft()));
        composition.pictureAt = pictureShown.topLeft();
    }
    return composition;
}

} // namespace

void drawImageElement(QPainter& painter, const Element& element, const ImageLoader& load,
                      ImageCompositions* compositions, ImageCache* reductions)
{
    const QRectF box(element.x(), element.y(), element.width(), element.height());
    const double scale = deviceScale(painter);
    const ImagePtr image = load ? load(element.src(), imageNeedFor(element, box.size() * scale)) : nullptr;
    if (!image || image->isNull())
        return;

    painter.save();
    const double rotation = element.rotation();
    const QPointF centre = box.center();
    QTransform turn;   // rotation and flips about the centre
    if (rotation != 0 && std::isfinite(rotation))
        turn.rotate(rotation);
    if (const auto flip = flipScale(element))
        turn.scale(flip->x(), flip->y());
    if (!turn.isIdentity()) {
        painter.translate(centre);
        painter.setWorldTransform(turn * painter.worldTransform());
        painter.translate(-centre);
    }
    const double opacity = element.opacity();
    painter.setOpacity(painter.opacity() * (std::isfinite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 1.0));

    CompositionPlan plan;
    plan.reductions = reductions;
    plan.fit = element.effectiveFit();
    plan.crop = cropOf(element);
    plan.filter = colorAdjustFilter(colorAdjustOf(element));
    plan.shadow = shadowOf(element);
    // With an overlay or a shadow the composition is laid at its own
    // (rounded) size; a filtered image alone fills its box exactly.
    const QRectF ownSize(0, 0, std::max(1.0, std::round(box.width())), std::max(1.0, std::round(box.height())));
    plan.overlay = overlayBrush(element, ownSize);
    if (!plan.overlay && !plan.shadow && plan.filter.empty()) {
        drawImageFitted(painter, *image, box, plan.fit, plan.crop, reductions);
        painter.restore();
        return;
    }
    plan.laid = plan.overlay || plan.shadow ? ownSize.size() : box.size();
    plan.scale = scale;
    plan.grid = QSize(std::max(1, int(std::lround(plan.laid.width() * scale))),
                      std::max(1, int(std::lround(plan.laid.height() * scale))));
    plan.pixelsPerUnit = QPointF(plan.grid.width() / plan.laid.width(), plan.grid.height() / plan.laid.height());
    const double alpha = element.numberOr("overlayOpacity", 1);
    plan.overlayOpacity = std::isfinite(alpha) ? std::clamp(alpha, 0.0, 1.0) : 1.0;
    if (plan.shadow) {
        // Composed in the element's own frame, where the painter's turn does
        // not apply yet: take the turn off the offset, the painter puts it back.
        plan.shadow->offset = turn.inverted().map(plan.shadow->offset);
        if (!plan.shadow->isVisible())
            plan.shadow.reset();
    }

    // Only what the device and the clip leave visible is composed.
    bool invertible = false;
    const QTransform toCanvas = painter.worldTransform().inverted(&invertible);
    const QRectF visible = visibleDeviceRect(painter);
    if (!invertible || visible.isEmpty()) {
        painter.restore();
        return;
    }
    const QRectF visibleOwn = toCanvas.mapRect(visible).translated(-box.topLeft());
    const QRect needed = outward(QRectF(visibleOwn.x() * plan.pixelsPerUnit.x(), visibleOwn.y() * plan.pixelsPerUnit.y(),
                                        visibleOwn.width() * plan.pixelsPerUnit.x(),
                                        visibleOwn.height() * plan.pixelsPerUnit.y()))
                             .adjusted(-1, -1, 1, 1);

    std::optional<ImageCompositions::Composition> composition;
    if (compositions)
        composition = compositions->find(element, image, scale, needed);
    if (!composition) {
        composition = compose(*image, plan, needed, compositions);
        if (composition && compositions)
            compositions->insert(element, image, scale, *composition);
    }
    if (composition) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const auto lay = [&](const QImage& pixels, QPoint at) {
            if (pixels.isNull())
                return;
            painter.drawImage(QRectF(box.x() + at.x() / plan.pixelsPerUnit.x(), box.y() + at.y() / plan.pixelsPerUnit.y(),
                                     pixels.width() / plan.pixelsPerUnit.x(), pixels.height() / plan.pixelsPerUnit.y()),
                              pixels);
        };
        lay(composition->shadow, composition->shadowAt);
        lay(composition->picture, composition->pictureAt);
    }
    painter.restore();
}

} // namespace vellumo
