/*
 * Computes the geometry of a group resize. groupBounds takes the union of the members' boxes.
 * groupResizeState derives a scale and an anchor edge from how the primary box changed.
 * groupScaledBox maps each member's box about that anchor, with its own size floor.
 */
#include "editor/canvas/GroupResize.h"

#include <algorithm>
#include <cmath>

namespace vellumo {

QRectF groupBounds(const std::vector<QRectF>& boxes)
{
    // No boxes gives a null rectangle.
    if (boxes.empty())
        return {};
    double left = boxes.front().left(), top = boxes.front().top();
    double right = boxes.front().right(), bottom = boxes.front().bottom();
    for (const QRectF& b : boxes) {
        left = std::min(left, b.left());
        top = std::min(top, b.top());
        right = std::max(right, b.right());
        bottom = std::max(bottom, b.bottom());
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

std::optional<ResizeGroupState> groupResizeState(const QRectF& primaryStart, const QRectF& primaryNow,
                                                 const QRectF& bounds)
{
    // Written as !(x > 0) so a NaN width or height is refused along with zero, either of which
    // would spoil the division below.
    if (!(primaryStart.width() > 0) || !(primaryStart.height() > 0))
        return std::nullopt;
    ResizeGroupState state;
    state.scaleX = primaryNow.width() / primaryStart.width();
    state.scaleY = primaryNow.height() / primaryStart.height();
    // An unmoved left edge means the right edge was dragged, so the group grows from its left.
    // Example: x going from 100 to 100.3 anchors on bounds.left(), while x going from 100 to 90
    // anchors on bounds.right().
    state.anchorX = std::abs(primaryNow.x() - primaryStart.x()) <= GROUP_ANCHOR_TOLERANCE ? bounds.left() : bounds.right();
    state.anchorY = std::abs(primaryNow.y() - primaryStart.y()) <= GROUP_ANCHOR_TOLERANCE ? bounds.top() : bounds.bottom();
    return state;
}

QRectF groupScaledBox(const QRectF& box, const ResizeGroupState& state, QSizeF minimum)
{
    // Positions scale about the anchor, and sizes scale with a floor. Example: anchor 0, scale 2
    // and a box at x 10, width 5 give x 20, width 10.
    return QRectF(state.anchorX + (box.x() - state.anchorX) * state.scaleX,
                  state.anchorY + (box.y() - state.anchorY) * state.scaleY,
                  std::max(minimum.width(), box.width() * state.scaleX),
                  std::max(minimum.height(), box.height() * state.scaleY));
}

} // namespace vellumo
