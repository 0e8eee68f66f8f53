#pragma once

// Paints what frames the document on the stage: the canvas's drop shadow,
// its background and its rounded corners. The shadow is drawn once around a
// small square and laid around the canvas in nine parts; the background is
// kept as one raster of the shown part (and a margin around it) until the
// canvas, the texture or the zoom changes. During a zoom gesture the raster
// of the zoom before serves, scaled, however far the gesture goes.

#include "document/Canvas.h"
#include "editor/canvas/StageFrameAreas.h"

#include <QImage>
#include <QRect>
#include <QRectF>

class QPainter;

namespace vellumo {

class StageChromePainter
{
public:
    // Around `canvasScreen` (widget pixels), outside it only.
    void paintShadow(QPainter& painter, const QRectF& canvasScreen, double dpr);
    // The canvas's background over the shown part; `painter` paints in the
    // widget's device pixels.
    void paintBackground(QPainter& painter, const Canvas& canvas, const QImage& texture,
                         const StageFrameAreas& areas, bool zooming);
    // The canvas's corners rounded off with the stage's own colour.
    void paintCorners(QPainter& painter, const QRectF& canvasScreen);

    // The background rasters painted so far (a new canvas, texture, zoom or
    // a part not covered yet each make one).
    int backgroundPaints() const { return m_backgroundPaints; }

private:
    struct BackgroundRaster
    {
        Canvas canvas;
        double scale = 0;
        qint64 texture = 0;
        QRect covered;
        QImage image;
    } m_background;
    int m_backgroundPaints = 0;
    // The canvas's drop shadow around a small square, cut in nine to be
    // laid around the canvas: by theme and device pixel ratio.
    struct FrameShadow
    {
        bool light = false;
        double dpr = 0;
        QImage image;
    } m_shadow;
};

} // namespace vellumo
