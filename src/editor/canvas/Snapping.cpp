/*
 * Turns a proposed drag position or resize box into a snapped one. snapContext gathers the canvas
 * size, grid, margins and the other boxes. snapFn runs each axis through Axis in a fixed order
 * (grid, margins, canvas centre, other boxes), then lets findEqualGaps on the snapped box override
 * either coordinate. snapResizeFn uses nearestLine for the moving edges only. The make* callbacks
 * rebuild the context on every call from the current template and push de-duplicated lines to the
 * selection's overlay; they capture both models by reference, so the models must outlive them.
 */
#include "editor/canvas/Snapping.h"

#include "document/Template.h"
#include "editor/state/SelectionModel.h"
#include "editor/state/TemplateModel.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

namespace vellumo {

namespace {

// False when any coordinate or size is NaN or infinite; such boxes never become targets.
bool snappingFinite(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

// One axis of a drag: the box's three points (start edge, centre, end edge)
// and the best candidate so far.
struct Axis
{
    // The SnapLine type every winning offer on this axis pushes.
    SnapLine::Type type;
    double start;      // the proposed start edge
    double size;
    // The caller must set this to `start`, so that an axis where nothing wins keeps its proposed
    // edge.
    double snapped;    // the start edge reached so far
    // Starting at the threshold means only candidates strictly nearer than SNAP_THRESHOLD can win.
    double best = SNAP_THRESHOLD;

    // Tries the box's point at `offset` from its start edge against `target`.
    void offer(double offset, double target, std::vector<SnapLine>& lines)
    {
        // Example: start 95, size 40. Offset 0 against target 100 gives distance 5 and wins, so
        // snapped becomes 100. Offset 40 against target 140 also gives 5, but 5 is not below 5, so
        // the earlier win stands.
        const double distance = std::abs(start + offset - target);
        // Written as a negation so that a NaN distance is rejected as well.
        if (!(distance < best))
            return;
        best = distance;
        // Moves the start edge so that the point at `offset` lands exactly on `target`.
        snapped = target - offset;
        lines.push_back(SnapLine{type, target});
    }
    void offerEach(double target, std::vector<SnapLine>& lines)
    {
        offer(0, target, lines);
        offer(size / 2, target, lines);
        offer(size, target, lines);
    }
    void offerGrid(double spacing, std::vector<SnapLine>& lines)
    {
        // Each point is tried against its own nearest grid multiple. With spacing 50, start 73 and
        // size 30, the points 73, 88 and 103 meet targets 50, 100 and 100 at distances 23, 12 and
        // 3. Only the end edge wins, giving snapped 70.
        for (const double offset : {0.0, size / 2, size})
            offer(offset, std::round((start + offset) / spacing) * spacing, lines);
    }
};

// The nearest candidate strictly within the threshold, the earlier on ties.
std::optional<double> nearestLine(double edge, double centre, std::optional<double> margin, double extent,
                                  std::optional<double> grid)
{
    // Unlike Axis, this snaps a single edge and has no other-element targets. The earliest
    // candidate wins ties: centre, then the near margin, the far margin, the grid.
    std::optional<double> found;
    double best = SNAP_THRESHOLD;
    const auto offer = [&](double target) {
        const double distance = std::abs(edge - target);
        if (distance < best) {
            best = distance;
            found = target;
        }
    };
    offer(centre);
    if (margin) {
        offer(*margin);
        offer(extent - *margin);
    }
    if (grid)
        offer(std::round(edge / *grid) * *grid);
    return found;
}

// Unlike std::round, halves always go up: 2.5 gives 3 and -2.5 gives -2.
double roundHalfUp(double v)
{
    return std::floor(v + 0.5);
}

} // namespace

SnapContext snapContext(const Template& doc, const std::string& movingId)
{
    SnapContext context;
    context.canvasWidth = doc.canvas.width();
    context.canvasHeight = doc.canvas.height();
    // The grid is offered only when both flags are on. Without a stored spacing, 50 is used.
    if (doc.canvas.isTrue("snapToGrid") && doc.canvas.isTrue("showGrid")) {
        const double spacing = doc.canvas.numberOr("gridSpacing", 50);
        // A zero, negative or non-finite spacing leaves the grid off, which also keeps offerGrid
        // from dividing by zero.
        if (spacing > 0 && std::isfinite(spacing))
            context.gridSpacing = spacing;
    }
    if (doc.canvas.isTrue("showMargins") && std::isfinite(doc.canvas.marginSize()))
        context.marginSize = doc.canvas.marginSize();
    // The cap counts the moving element too: if it is among the first SNAP_TARGET_COUNT, one fewer
    // other box is kept.
    const std::size_t count = std::min<std::size_t>(doc.elements.size(), SNAP_TARGET_COUNT);
    context.others.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const Element& e = doc.elements[i];
        if (e.id() == movingId)
            continue;
        const QRectF box(e.x(), e.y(), e.width(), e.height());
        if (snappingFinite(box))
            context.others.push_back(box);
    }
    return context;
}

DragSnapResult snapFn(const SnapContext& context, QSizeF size, QPointF proposed)
{
    DragSnapResult result{proposed, {}, {}};
    // Any non-finite input returns the proposed position unchanged, with no lines and no gaps.
    if (!std::isfinite(proposed.x()) || !std::isfinite(proposed.y()) || !std::isfinite(size.width())
        || !std::isfinite(size.height()))
        return result;
    Axis ax{SnapLine::Type::Vertical, proposed.x(), size.width(), proposed.x()};
    Axis ay{SnapLine::Type::Horizontal, proposed.y(), size.height(), proposed.y()};
    auto& lines = result.lines;

    // Order matters: on equal distance, the candidate offered first keeps the win.
    if (context.gridSpacing) {
        ax.offerGrid(*context.gridSpacing, lines);
        ay.offerGrid(*context.gridSpacing, lines);
    }
    if (const auto m = context.marginSize) {
        // Margins pull only the start edge to the near margin and the end edge to the far one,
        // never the centre.
        ax.offer(0, *m, lines);
        ax.offer(ax.size, context.canvasWidth - *m, lines);
        ay.offer(0, *m, lines);
        ay.offer(ay.size, context.canvasHeight - *m, lines);
    }
    if (std::isfinite(context.canvasWidth))
        ax.offerEach(context.canvasWidth / 2, lines);
    if (std::isfinite(context.canvasHeight))
        ay.offerEach(context.canvasHeight / 2, lines);
    // Each of the other box's three lines meets each of the moving box's three points: nine offers
    // per axis per box.
    for (const QRectF& other : context.others) {
        for (const double target : {other.left(), other.right(), other.center().x()})
            ax.offerEach(target, lines);
        for (const double target : {other.top(), other.bottom(), other.center().y()})
            ay.offerEach(target, lines);
    }

    // Gaps are measured from the box already snapped to lines. A gap match replaces that axis's
    // position, but the lines found for it stay in the result.
    EqualGaps gaps = findEqualGaps(QRectF(ax.snapped, ay.snapped, ax.size, ay.size), context.others);
    result.position = QPointF(gaps.x.value_or(ax.snapped), gaps.y.value_or(ay.snapped));
    result.gaps = std::move(gaps.guides);
    return result;
}

EqualGaps findEqualGaps(const QRectF& box, const std::vector<QRectF>& others)
{
    EqualGaps found;
    for (std::size_t i = 0; i < others.size(); ++i) {
        const QRectF& a = others[i];
        for (std::size_t j = i + 1; j < others.size(); ++j) {
            const QRectF& b = others[j];
            // Positive only when b lies wholly to the right of a; overlapping or reversed pairs
            // give no horizontal spacing.
            const double gx = b.left() - a.right();
            if (gx > 0) {
                // Drawn across the middle of the three boxes' vertical extent.
                const double cross = (std::max({a.bottom(), b.bottom(), box.bottom()})
                                      + std::min({a.top(), b.top(), box.top()})) / 2;
                // Box after b at a's spacing. Example: a spans 0–50 and b spans 70–120, so gx is
                // 20. A box left edge at 145 is 5 off 140, which is under the threshold, so x
                // becomes 140.
                if (std::abs(box.left() - b.right() - gx) < SNAP_THRESHOLD) {
                    found.x = b.right() + gx;
                    found.guides.push_back({GapGuide::Axis::Horizontal, cross, a.right(), b.left(), gx});
                    found.guides.push_back({GapGuide::Axis::Horizontal, cross, b.right(), *found.x, gx});
                }
                // Box before a, with its right edge gx short of a's left edge.
                if (std::abs(a.left() - box.right() - gx) < SNAP_THRESHOLD) {
                    // The start edge that puts the box's right edge exactly gx before a.
                    found.x = a.left() - box.width() - gx;
                    found.guides.push_back({GapGuide::Axis::Horizontal, cross, *found.x + box.width(), a.left(), gx});
                    found.guides.push_back({GapGuide::Axis::Horizontal, cross, a.right(), b.left(), gx});
                }
            }
            const double gy = b.top() - a.bottom();
            if (gy > 0) {
                // The midpoint of the three boxes' combined horizontal extent, where the vertical
                // gap guides are drawn.
                const double cross = (std::max({a.right(), b.right(), box.right()})
                                      + std::min({a.left(), b.left(), box.left()})) / 2;
                if (std::abs(box.top() - b.bottom() - gy) < SNAP_THRESHOLD) {
                    found.y = b.bottom() + gy;
                    found.guides.push_back({GapGuide::Axis::Vertical, cross, a.bottom(), b.top(), gy});
                    found.guides.push_back({GapGuide::Axis::Vertical, cross, b.bottom(), *found.y, gy});
                }
                if (std::abs(a.top() - box.bottom() - gy) < SNAP_THRESHOLD) {
                    found.y = a.top() - box.height() - gy;
                    found.guides.push_back({GapGuide::Axis::Vertical, cross, *found.y + box.height(), a.top(), gy});
                    found.guides.push_back({GapGuide::Axis::Vertical, cross, a.bottom(), b.top(), gy});
                }
            }
        }
    }
    return found;
}

ResizeSnapResult snapResizeFn(const SnapContext& context, ResizeHandle handle, const QRectF& box)
{
    ResizeSnapResult result{box, {}};
    if (!snappingFinite(box))
        return result;
    const double w = context.canvasWidth, h = context.canvasHeight;
    const auto snapX = [&](double edge) { return nearestLine(edge, w / 2, context.marginSize, w, context.gridSpacing); };
    const auto snapY = [&](double edge) { return nearestLine(edge, h / 2, context.marginSize, h, context.gridSpacing); };
    QRectF& r = result.box;
    // The else means that a handle moving both the left and the right edge snaps only the left
    // one.
    if (movesLeftEdge(handle)) {
        if (const auto target = snapX(box.left())) {
            r.setLeft(*target);   // the right edge stays
            result.lines.push_back({SnapLine::Type::Vertical, *target});
        }
    } else if (movesRightEdge(handle)) {
        if (const auto target = snapX(box.right())) {
            // setWidth keeps the left edge fixed and brings the right edge onto the target.
            r.setWidth(*target - r.x());
            result.lines.push_back({SnapLine::Type::Vertical, *target});
        }
    }
    if (movesTopEdge(handle)) {
        if (const auto target = snapY(box.top())) {
            // setTop keeps the bottom edge where it was, like setLeft above.
            r.setTop(*target);
            result.lines.push_back({SnapLine::Type::Horizontal, *target});
        }
    } else if (movesBottomEdge(handle)) {
        if (const auto target = snapY(box.bottom())) {
            // setHeight keeps the top edge fixed and brings the bottom edge onto the target.
            r.setHeight(*target - r.y());
            result.lines.push_back({SnapLine::Type::Horizontal, *target});
        }
    }
    return result;
}

std::vector<SnapLine> dedupeSnapLines(const std::vector<SnapLine>& lines)
{
    std::vector<SnapLine> kept;
    std::set<std::pair<SnapLine::Type, double>> seen;
    for (const SnapLine& line : lines)
        if (seen.emplace(line.type, roundHalfUp(line.position)).second)
            kept.push_back(line);
    return kept;
}

DragSnap makeDragSnap(const TemplateModel& templates, const SelectionModel& selection)
{
    return [&templates, &selection](const Element& moving, QPointF proposed) {
        const SnapContext context = snapContext(templates.currentTemplate(), moving.id());
        DragSnapResult r = snapFn(context, QSizeF(moving.width(), moving.height()), proposed);
        selection.updateSnapOverlay(dedupeSnapLines(r.lines), r.gaps);
        return r.position;
    };
}

ResizeSnap makeResizeSnap(const TemplateModel& templates, const SelectionModel& selection)
{
    return [&templates, &selection](ResizeHandle handle, const Element& resized, const QRectF& proposed) {
        const SnapContext context = snapContext(templates.currentTemplate(), resized.id());
        ResizeSnapResult r = snapResizeFn(context, handle, proposed);
        // A resize reports no gap guides, only its lines.
        selection.updateSnapOverlay(dedupeSnapLines(r.lines), {});
        return r.box;
    };
}

} // namespace vellumo
