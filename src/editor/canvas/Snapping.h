#pragma once

// Snapping of a dragged or resized element, in canvas pixels. A drag pulls
// the box's edges and centre onto the grid, the margins, the canvas centre
// and the edges and centres of other elements, then onto equal spacings
// between other elements; a resize pulls only its moving edges, onto the
// canvas centre, the margins and the grid. Every candidate must be strictly
// nearer than SNAP_THRESHOLD and than the best one found so far on its axis;
// each candidate that wins adds its line, so a line beaten later still shows.
//
// Only the first SNAP_TARGET_COUNT elements of the document are looked at,
// so a move costs the same in any document.

#include "editor/canvas/ResizeMath.h"
#include "editor/canvas/StageGestures.h"
#include "editor/state/SnapOverlay.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <string>
#include <vector>

namespace vellumo {

class SelectionModel;
class TemplateModel;
struct Template;

inline constexpr double SNAP_THRESHOLD = 10;
inline constexpr int SNAP_TARGET_COUNT = 20;

// What a box snaps against.
struct SnapContext
{
    double canvasWidth = 0;
    double canvasHeight = 0;
    // Only when the canvas has snapToGrid and showGrid.
    std::optional<double> gridSpacing;
    // Only when the canvas has showMargins.
    std::optional<double> marginSize;
    // The other elements' boxes, in document order.
    std::vector<QRectF> others;
};

// The context of moving `movingId` in `doc`: the first SNAP_TARGET_COUNT
// elements of the document without the moving one (hidden and locked ones
// count), those whose box is not a finite number left out.
SnapContext snapContext(const Template& doc, const std::string& movingId);

struct DragSnapResult
{
    QPointF position;
    std::vector<SnapLine> lines;   // in the order found, not de-duplicated
    std::vector<GapGuide> gaps;
};
DragSnapResult snapFn(const SnapContext& context, QSizeF size, QPointF proposed);

struct ResizeSnapResult
{
    QRectF box;
    std::vector<SnapLine> lines;
};
ResizeSnapResult snapResizeFn(const SnapContext& context, ResizeHandle handle, const QRectF& box);

struct EqualGaps
{
    std::optional<double> x;
    std::optional<double> y;
    std::vector<GapGuide> guides;
};
// The box placed at the same spacing as a pair of other elements (A before
// B in the list, B right of or below A); a later matching pair overrides an
// earlier one.
EqualGaps findEqualGaps(const QRectF& box, const std::vector<QRectF>& others);

// Keeps the first line of each type and rounded position.
std::vector<SnapLine> dedupeSnapLines(const std::vector<SnapLine>& lines);

// The stage's snapping: each call reports its lines (de-duplicated) and gap
// guides through the selection model's snap overlay.
DragSnap makeDragSnap(const TemplateModel& templates, const SelectionModel& selection);
ResizeSnap makeResizeSnap(const TemplateModel& templates, const SelectionModel& selection);

} // namespace vellumo
