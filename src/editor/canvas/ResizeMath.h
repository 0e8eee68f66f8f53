#pragma once

// Resizing one element by a handle of its selection frame, in canvas pixels
// and canvas axes (the element's rotation does not turn the handles' axes).

#include "document/Element.h"

#include <QRectF>
#include <QSizeF>

#include <optional>
#include <string_view>

namespace vellumo {

enum class ResizeHandle { NorthWest, North, NorthEast, East, SouthEast, South, SouthWest, West };
// "nw", "n", "ne", "e", "se", "s", "sw", "w".
std::string_view toString(ResizeHandle handle);
std::optional<ResizeHandle> resizeHandleFromString(std::string_view text);
bool isCornerHandle(ResizeHandle handle);
// Whether the handle moves the left (top) edge of the box.
bool movesLeftEdge(ResizeHandle handle);
bool movesTopEdge(ResizeHandle handle);
bool movesRightEdge(ResizeHandle handle);
bool movesBottomEdge(ResizeHandle handle);

// No resize makes an element smaller than this; a line may be thinner.
inline constexpr double MIN_RESIZE_SIDE = 10;
inline constexpr double MIN_LINE_LENGTH = 4;
inline constexpr double MIN_LINE_THICKNESS = 1;
QSizeF minimumResizeSize(const Element& element);

// The box after the pointer moved by (dx, dy) canvas pixels from where the
// handle was pressed on `start`. Corners change both sides; with
// `keepRatio` the side whose pointer delta is larger leads and the other
// follows the start box's ratio. Edges change one side and never keep the
// ratio. Sizes never go below `minimum`; the edge opposite the handle stays.
QRectF resizeBox(ResizeHandle handle, const QRectF& start, double dx, double dy, bool keepRatio, QSizeF minimum);

// `box` with each size floored at `minimum`, the edge opposite the handle
// kept in place (after snapping moved an edge).
QRectF floorResized(ResizeHandle handle, const QRectF& box, QSizeF minimum);

} // namespace vellumo
