/*
 * Paints each distinct rounded box once into an antialiased premultiplied image, kept in m_images
 * under its Look, and then copies that image unscaled onto a whole device pixel. The key holds
 * size, sub-pixel offset, pixel ratio, radius, pen and fill, so a change in any of them paints a
 * new image.
 */
#include "imaging/RoundedBoxCache.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vellumo {

namespace {

// Looks beyond this many are unusual (a pill per text width): start over.
constexpr int MAX_LOOKS = 64;
// Room around the box for an outline wider than the inset.
constexpr qreal MARGIN = 2;

void paintBox(QPainter& p, const QRectF& box, qreal radius, const QPen& pen, const QColor& fill)
{
    if (fill.isValid()) {
        QPainterPath path;
        path.addRoundedRect(box, radius, radius);
        p.fillPath(path, fill);
    }
    if (pen.style() != Qt::NoPen) {
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, radius, radius);
    }
}

} // namespace

size_t qHash(const RoundedBoxCache::Look& look, size_t seed)
{
    return qHashMulti(seed, look.size.width(), look.size.height(), look.offset.x(), look.offset.y(), look.ratio,
        look.radius, look.pen, look.penWidth, look.fill);
}

void RoundedBoxCache::draw(QPainter& p, const QRectF& box, qreal radius, const QPen& pen, const QColor& fill, qreal inset)
{
    const QRectF shape = box.adjusted(inset, inset, -inset, -inset);
    const QTransform& t = p.transform();
    // Beyond translation the cached pixels would need resampling, and without a device there is no
    // pixel ratio to key on, so the box is painted directly.
    if (t.type() > QTransform::TxTranslate || !p.device()) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        paintBox(p, shape, radius, pen, fill);
        p.restore();
        return;
    }
    const qreal ratio = p.device()->devicePixelRatio();
    // The image starts on a whole device pixel; the box keeps its place
    // inside it to the pixel's fraction.
    const QPointF origin = shape.topLeft() + QPointF(t.dx(), t.dy()) - QPointF(MARGIN, MARGIN);
    // Example at ratio 2: origin x 10.3 gives floor(20.6) / 2 = corner 10.0, so offset x is 0.3
    // plus the margin, 2.3.
    const QPointF corner(std::floor(origin.x() * ratio) / ratio, std::floor(origin.y() * ratio) / ratio);
    const QPointF offset = origin - corner + QPointF(MARGIN, MARGIN);
    const bool outlined = pen.style() != Qt::NoPen;
    // Without an outline the pen's colour and width are zeroed, so every NoPen draw of the same
    // box shares one image.
    const Look key {shape.size(), offset, ratio, radius, outlined ? pen.color().rgba() : 0, outlined ? pen.widthF() : 0,
        fill.isValid() ? fill.rgba() : 0};
    auto it = m_images.constFind(key);
    if (it == m_images.constEnd()) {
        if (m_images.size() >= MAX_LOOKS)
            m_images.clear();
        // Width 50 at offset 2.3 and ratio 2 gives ceil((2.3 + 50 + 2) * 2) = 109 pixels.
        QImage image(int(std::ceil((offset.x() + shape.width() + MARGIN) * ratio)),
            int(std::ceil((offset.y() + shape.height() + MARGIN) * ratio)), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter q(&image);
        q.setRenderHint(QPainter::Antialiasing);
        paintBox(q, QRectF(offset, shape.size()), radius, pen, fill);
        q.end();
        it = m_images.insert(key, image);
    }
    // The translation is taken back off because the painter adds it again, which puts the image's
    // top left on the device-pixel corner.
    drawUnscaled(p, corner - QPointF(t.dx(), t.dy()), *it);
}

void drawUnscaled(QPainter& p, const QPointF& at, const QImage& image)
{
    const bool smooth = p.testRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(at, image);
    p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

} // namespace vellumo
