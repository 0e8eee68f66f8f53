/*
 * Maps resize handles to and from short names and computes the box a handle drag produces. Each
 * handle is classified by the edges it moves; resizeBox and floorResized use those predicates to
 * set the new width and height, then shift the origin only when the left or top edge moves, so the
 * edge opposite the handle stays put. minimumResizeSize supplies the floor both apply.
 */
#include "editor/canvas/ResizeMath.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vellumo {

namespace {

// Each handle appears once, so the two linear lookups below are inverses of each other.
constexpr std::array<std::pair<ResizeHandle, std::string_view>, 8> NAMES = {{
    {ResizeHandle::NorthWest, "nw"},
    {ResizeHandle::North, "n"},
    {ResizeHandle::NorthEast, "ne"},
    {ResizeHandle::East, "e"},
    {ResizeHandle::SouthEast, "se"},
    {ResizeHandle::South, "s"},
    {ResizeHandle::SouthWest, "sw"},
    {ResizeHandle::West, "w"},
}};

} // namespace

std::string_view toString(ResizeHandle handle)
{
    for (const auto& [h, name] : NAMES)
        if (h == handle)
            return name;
    // Reached only for a value outside the table, which then reads as "se".
    return "se";
}

std::optional<ResizeHandle> resizeHandleFromString(std::string_view text)
{
    for (const auto& [h, name] : NAMES)
        if (name == text)
            return h;
    // Unknown or empty text gives none.
    return std::nullopt;
}

bool isCornerHandle(ResizeHandle handle)
{
    return handle == ResizeHandle::NorthWest || handle == ResizeHandle::NorthEast || handle == ResizeHandle::SouthEast
        || handle == ResizeHandle::SouthWest;
}

bool movesLeftEdge(ResizeHandle handle)
{
    return handle == ResizeHandle::NorthWest || handle == ResizeHandle::SouthWest || handle == ResizeHandle::West;
}

bool movesTopEdge(ResizeHandle handle)
{
    return handle == ResizeHandle::NorthWest || handle == ResizeHandle::NorthEast || handle == ResizeHandle::North;
}

bool movesRightEdge(ResizeHandle handle)
{
    return handle == ResizeHandle::NorthEast || handle == ResizeHandle::SouthEast || handle == ResizeHandle::East;
}

bool movesBottomEdge(ResizeHandle handle)
{
    return handle == ResizeHandle::SouthWest || handle == ResizeHandle::SouthEast || handle == ResizeHandle::South;
}

QSizeF minimumResizeSize(const Element& element)
{
    if (element.is(ElementType::Shape) && element.stringOr("shapeType", "") == "line")
        return QSizeF(MIN_LINE_LENGTH, MIN_LINE_THICKNESS);
    return QSizeF(MIN_RESIZE_SIDE, MIN_RESIZE_SIDE);
}

QRectF resizeBox(ResizeHandle handle, const QRectF& start, double dx, double dy, bool keepRatio, QSizeF minimum)
{
    const double x0 = start.x(), y0 = start.y(), w0 = start.width(), h0 = start.height();
    double width = w0, height = h0;
    // No handle moves both opposite edges, so an edge handle leaves the other side at its start
    // size.
    if (movesRightEdge(handle))
        width = w0 + dx;
    else if (movesLeftEdge(handle))
        width = w0 - dx;
    if (movesBottomEdge(handle))
        height = h0 + dy;
    else if (movesTopEdge(handle))
        height = h0 - dy;
    // The floor applies before the ratio, so a lead side already at the minimum drives the other.
    width = std::max(width, minimum.width());
    height = std::max(height, minimum.height());

    // A ratio needs two sides to compare; a flat box keeps none.
    if (keepRatio && isCornerHandle(handle) && w0 > 0 && h0 > 0) {
        const double ratio = w0 / h0;
        // Example: start 100 x 50 (ratio 2), south-east drag dx 30, dy 5: width 130 leads, height
        // becomes 65.
        if (std::abs(dx) > std::abs(dy))
            height = width / ratio;
        else
            width = height * ratio;
        // Flooring again can break the ratio when the following side falls below its minimum.
        width = std::max(width, minimum.width());
        height = std::max(height, minimum.height());
    }
    // Example: north-west, x0 0, w0 100, new width 130 gives x -30, so the right edge stays at
    // 100.
    const double x = movesLeftEdge(handle) ? x0 + w0 - width : x0;
    const double y = movesTopEdge(handle) ? y0 + h0 - height : y0;
    return QRectF(x, y, width, height);
}

QRectF floorResized(ResizeHandle handle, const QRectF& box, QSizeF minimum)
{
    const double width = std::max(box.width(), minimum.width());
    const double height = std::max(box.height(), minimum.height());
    // Same anchoring as resizeBox, applied to a box that snapping has already moved.
    const double x = movesLeftEdge(handle) ? box.x() + box.width() - width : box.x();
    const double y = movesTopEdge(handle) ? box.y() + box.height() - height : box.y();
    return QRectF(x, y, width, height);
}

} // namespace vellumo
