#pragma once

// What the stage draws over the elements: the grid, the margins and the
// two-cut layer in canvas units (they scale with the zoom), the marquee and
// the snapping guides in screen pixels.

#include "document/Canvas.h"
#include "editor/canvas/StageTransform.h"
#include "editor/state/SnapOverlay.h"

#include <QPainter>
#include <QRectF>
#include <QString>

#include <vector>

namespace vellumo {

// Beyond this many lines across the shown area a grid is too dense to be
// seen as lines and is left out.
inline constexpr int MAX_GRID_LINES = 4000;

// The canvas's grid (when showGrid): lines every gridSpacing (absent 50)
// pixels, in gridColor or a contrast of the background, 0.5 wide; only those
// crossing `shown` (canvas pixels). The painter maps canvas pixels.
void paintGrid(QPainter& painter, const Canvas& canvas, const QRectF& shown);

// The margins (when showMargins): dashed, inset by marginSize.
void paintMargins(QPainter& painter, const Canvas& canvas);

// The two-cut layer (when twoCutEnabled): with the mirror on, the tinted copy
// half and the two labels; always the cut line, dark under light.
void paintCutLayer(QPainter& painter, const Canvas& canvas, const QString& workLabel, const QString& copyLabel,
                   const QStringList& families);

// The marquee rectangle (canvas pixels) with a one-pixel outline on screen.
// The painter maps widget pixels.
void paintMarquee(QPainter& painter, const StageTransform& view, const QRectF& rect);

// The snapping guides: lines across the canvas and equal-gap guides with
// their labels, in widget pixels.
void paintSnapGuides(QPainter& painter, const StageTransform& view, const Canvas& canvas,
                     const std::vector<SnapLine>& lines, const std::vector<GapGuide>& guides);

} // namespace vellumo
