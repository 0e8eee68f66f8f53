#pragma once

// Where the canvas lies in one frame of the stage, and how a picture painted
// at one scale is laid at another. "Canvas device" pixels are canvas pixels
// times the device scale, the canvas's corner at 0, 0.

#include "document/Canvas.h"
#include "editor/canvas/StageTransform.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRectF>

#include <optional>

class QPainter;

namespace vellumo {

struct StageFrameAreas
{
    StageTransform view;
    double scale = 1;
    double dpr = 1;
    QPoint origin;          // the canvas's corner in the widget's device pixels
    QRect canvas;           // canvas device pixels
    QRect visible;          // the shown part of the canvas
    QRect work;             // the shown part where elements are drawn
    std::optional<QRect> copy;   // the shown part of a mirror copy
    QPoint shift;           // from the work half to the copy
    QRectF shownCanvas;     // the shown part in canvas pixels

    // What of an element drawn `offset` away from its place can show.
    QRect reach(QPoint offset) const
    {
        QRect r = work;
        if (copy)
            r |= copy->translated(-shift);
        return r.translated(-offset);
    }
};

// The areas of a frame showing `shown` (the widget's pixels on screen) of a
// stage laid out by `view`; a two-cut canvas splits into its work half and
// the copy.
StageFrameAreas stageFrameAreas(const StageTransform& view, const Canvas& canvas, const QRect& shown);

// The areas of a frame showing the same part of the canvas as `areas` with
// the canvas painted at `scale` (device pixels per canvas pixel).
StageFrameAreas stageFrameAreasAt(const StageFrameAreas& areas, const Canvas& canvas, double scale);

// Rows of device pixels Qt's raster engine fills on the calling thread; a
// span fill of more than about one and a half times this is split over Qt's
// own pool.
constexpr int FILL_BAND_ROWS = 64;

// A raster covering `covered` (device pixels at `rasterScale`) drawn at `at`
// in a frame painted at `scale`; another scale's raster is drawn scaled.
void blitRaster(QPainter& painter, const QImage& image, const QRect& covered, double rasterScale, double scale,
                QPoint at);

// Whether a picture covering `covered` at `from` can stand in for one at
// `to` during a zoom gesture: not enlarged beyond `maxEnlargement`, and
// covering `needed` (device pixels at `to`) but for the edge pixel that
// rounding leaves.
bool scaledCovers(const QRect& covered, double from, const QRect& needed, double to, double maxEnlargement);

// Where a picture covering `covered` (device pixels at `fromScale`) of an
// element whose box was `from` lands once that box is laid over `to`
// (canvas pixels), in device pixels at `toScale`; none when a box or a
// scale is empty.
std::optional<QRectF> stretchedOnto(const QRect& covered, double fromScale, const QRectF& from, const QRectF& to,
                                    double toScale);

} // namespace vellumo
