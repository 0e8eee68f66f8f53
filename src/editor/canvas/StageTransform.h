#pragma once

// The one mapping between canvas pixels and the stage widget's pixels: every
// hit test, handle, guide and cursor of the stage goes through it. The
// canvas's top-left corner sits at `origin` (widget pixels) and one canvas
// pixel spans `zoom` widget pixels; the widget's device pixel ratio scales
// rasters only.

#include <QPointF>
#include <QRectF>
#include <QTransform>

namespace vellumo {

struct StageTransform
{
    double zoom = 1;
    QPointF origin;
    double devicePixelRatio = 1;

    QPointF toScreen(QPointF canvas) const { return origin + canvas * zoom; }
    QPointF toCanvas(QPointF screen) const { return (screen - origin) / zoom; }
    QRectF toScreen(const QRectF& canvas) const
    {
        return QRectF(toScreen(canvas.topLeft()), canvas.size() * zoom);
    }
    QRectF toCanvas(const QRectF& screen) const
    {
        return QRectF(toCanvas(screen.topLeft()), screen.size() / zoom);
    }
    // Canvas pixels to widget pixels, for a painter on the widget.
    QTransform canvasToScreen() const
    {
        return QTransform(zoom, 0, 0, zoom, origin.x(), origin.y());
    }
    // Device pixels per canvas pixel: the scale rasters are painted at.
    double deviceScale() const { return zoom * devicePixelRatio; }

    bool operator==(const StageTransform&) const = default;
};

} // namespace vellumo
