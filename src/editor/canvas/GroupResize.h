#pragma once

// Resizing a multi-selection through its primary element: every member is
// scaled by the primary's change of size about one edge of the selection's
// bounding box.

#include "editor/state/SelectionModel.h"

#include <QRectF>
#include <QSizeF>

#include <optional>
#include <vector>

namespace vellumo {

// Within this many pixels the primary's edge counts as unmoved.
inline constexpr double GROUP_ANCHOR_TOLERANCE = 0.5;

// The smallest rectangle holding every (unrotated) box.
QRectF groupBounds(const std::vector<QRectF>& boxes);

// The scale and anchor of a group resize whose primary went from
// `primaryStart` to `primaryNow`, the selection's boxes spanning `bounds`:
// the anchor is the bounds' left (top) edge while the primary's x (y) has
// not moved, else its right (bottom) edge. Empty when the primary had no
// width or no height.
std::optional<ResizeGroupState> groupResizeState(const QRectF& primaryStart, const QRectF& primaryNow,
                                                 const QRectF& bounds);

// A member's box under the group resize, each size floored at the member's
// own resize minimum.
QRectF groupScaledBox(const QRectF& box, const ResizeGroupState& state, QSizeF minimum);

} // namespace vellumo
