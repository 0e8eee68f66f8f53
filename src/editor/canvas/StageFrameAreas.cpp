#include "editor/canvas/StageFrameAreas.h"

#include "document/PrintFormats.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vellumo {

StageFrameAreas stageFrameAreas(const StageTransform& view, const Canvas& canvas, const QRect& shown)
{
    StageFrameAreas a;
    a.view = view;
    a.dpr = view.devicePixelRatio;
    a.scale = view.deviceScale();
    a.origin = (view.origin * a.dpr).toPoint();
    const double w = std::isfinite(canvas.width()) ? std::max(0.0, canvas.width()) : 0;
    const double h = std::isfinite(canvas.height()) ? std::max(0.0, canvas.height()) : 0;
    a.canvas = QRect(0, 0, int(std::ceil(w * a.scale)), int(std::ceil(h * a.scale)));

    const QRectF shownDevice(QPointF(shown.topLeft()) * a.dpr - QPointF(a.origin), QSizeF(shown.size()) * a.dpr);
    a.visible = shownDevice.toAlignedRect() & a.canvas;
    a.shownCanvas = QRectF(QPointF(a.visible.topLeft()) / a.scale, QSizeF(a.visible.size()) / a.scale);

    if (const auto mirroring = twoCutMirroring(canvas)) {
        const bool vertical = mirroring->firstHalf.width() < w;
        if (vertical) {
            const int split = int(std::lround(mirroring->secondHalf.left() * a.scale));
            a.work = QRect(0, 0, split, a.canvas.height()) & a.visible;
            a.copy = QRect(split, 0, a.canvas.width() - split, a.canvas.height()) & a.visible;
        } else {
            const int split = int(std::lround(mirroring->secondHalf.top() * a.scale));
            a.work = QRect(0, 0, a.canvas.width(), split) & a.visible;
            a.copy = QRect(0, split, a.canvas.width(), a.canvas.height() - split) & a.visible;
        }
        a.shift = (mirroring->shift * a.scale).toPoint();
    } else {
        a.work = a.visible;
    }
    return a;
}

StageFrameAreas stageFrameAreasAt(const StageFrameAreas& areas, const Canvas& canvas, double scale)
{
    if (scale == areas.scale || !(scale > 0))
        return areas;
    StageTransform view = areas.view;
    view.zoom = scale / areas.dpr;
    const QRectF shown(view.toScreen(areas.shownCanvas.topLeft()), areas.shownCanvas.size() * view.zoom);
    return stageFrameAreas(view, canvas, shown.toAlignedRect());
}

void blitRaster(QPainter& painter, const QImage& image, const QRect& covered, double rasterScale, double scale,
                QPoint at)
{
    if (image.isNull())
        return;
    if (rasterScale == scale) {
        painter.drawImage(at + covered.topLeft(), image);
        return;
    }
    // Another zoom's raster while this zoom's is built. A smooth scaled
    // draw leaves Qt's fast blends for its span fills, which hand a fill of
    // more than about one and a half bands of rows to Qt's own pool and wait
    // for it: on a few cores busy building rasters, each wake-up costs more
    // than the fill, and a frame laying a thousand such pictures stalls. So
    // a tall draw goes band by band, each too short to be split.
    const double f = scale / rasterScale;
    const QRectF target(QPointF(at) + QPointF(covered.topLeft()) * f, QSizeF(covered.size()) * f);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QTransform toDevice = painter.deviceTransform();
    // Only the rows that can show are laid.
    QRect rows = toDevice.mapRect(target).toAlignedRect();
    if (const QPaintDevice* device = painter.device())
        rows &= QRect(0, 0, device->width() * device->devicePixelRatio(), device->height() * device->devicePixelRatio());
    if (painter.hasClipping())
        rows &= toDevice.mapRect(painter.clipBoundingRect()).toAlignedRect();
    if (rows.height() <= FILL_BAND_ROWS * 3 / 2 || toDevice.type() > QTransform::TxScale) {
        painter.drawImage(target, image);
    } else {
        // Bands of whole device rows, which the engine rounds back exactly.
        const QTransform fromDevice = toDevice.inverted();
        for (int top = rows.top(); top <= rows.bottom(); top += FILL_BAND_ROWS) {
            const QRect band(rows.left(), top, rows.width(), std::min(FILL_BAND_ROWS, rows.bottom() + 1 - top));
            painter.save();
            painter.setClipRect(fromDevice.mapRect(QRectF(band)), Qt::IntersectClip);
            painter.drawImage(target, image);
            painter.restore();
        }
    }
    painter.restore();
}

bool scaledCovers(const QRect& covered, double from, const QRect& needed, double to, double maxEnlargement)
{
    if (covered.isEmpty() || !(from > 0) || to > from * maxEnlargement)
        return false;
    const double f = to / from;
    const QRectF scaled(QPointF(covered.topLeft()) * f, QSizeF(covered.size()) * f);
    return scaled.adjusted(-2, -2, 2, 2).contains(QRectF(needed));
}

std::optional<QRectF> stretchedOnto(const QRect& covered, double fromScale, const QRectF& from, const QRectF& to,
                                    double toScale)
{
    if (!(from.width() > 0) || !(from.height() > 0) || !(to.width() > 0) || !(to.height() > 0) || !(fromScale > 0)
        || !(toScale > 0))
        return std::nullopt;
    const double fx = to.width() / from.width(), fy = to.height() / from.height();
    const QRectF canvas(QPointF(covered.topLeft()) / fromScale, QSizeF(covered.size()) / fromScale);
    const QRectF onto(to.x() + (canvas.left() - from.x()) * fx, to.y() + (canvas.top() - from.y()) * fy,
                      canvas.width() * fx, canvas.height() * fy);
    if (!onto.isValid())
        return std::nullopt;
    return QRectF(onto.topLeft() * toScale, onto.size() * toScale);
}

} // namespace vellumo
