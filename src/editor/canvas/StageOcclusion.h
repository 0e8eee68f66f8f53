#pragma once

// Which elements of a crowded stack cannot show in a frame because opaque
// boxes above them cover every pixel they paint. A layout of elements piled
// over one another hides most of them (of 10,000 pasted copies, a few
// hundred show): their shared pictures leave them out, so that a zoom or a
// drop paints only what can be seen. The picture stays exact: a pixel under
// fully opaque paint is the same whatever lay under it.
//
// The cover is tracked pixel for pixel, so that what hides what does not
// change when everything moves alike by whole pixels (a drop, its undo and
// redo): the pictures laid at the new place stay exact. Elements cover one
// another only when laid at the same offset: a drag of everything keeps
// what it hides, and what a partial drag moves neither hides nor is hidden
// by what stays, so that the pictures of what stays do not change at each
// step of the drag. Only the part of the canvas a frame's pictures cover is
// tracked; an element reaching beyond it counts as showing.

#include <QPoint>
#include <QRect>
#include <QRectF>

#include <optional>
#include <vector>

namespace vellumo {

class StageOcclusion
{
public:
    // Beyond this many offsets in one frame (elements moved apart by a
    // gesture), the elements of the others are neither hidden nor hiding.
    static constexpr std::size_t MAX_OFFSETS = 4;

    struct Item
    {
        // Canvas pixels where the element paints (its paint extent at the
        // frame's scale).
        QRectF extent;
        // Canvas pixels its paint covers opaquely (stageOpaqueArea).
        std::optional<QRectF> opaque;
        // Device pixels it is laid away from its place.
        QPoint offset;
        // Neither hidden nor hiding (a box being resized, a text edited).
        bool apart = false;
        // Hides what lies below it with `opaque` and is never hidden itself
        // (the place an element covered before it went elsewhere).
        bool coverOnly = false;
    };

    // For `items`, bottom first, on a canvas of `canvas` device pixels (its
    // corner at 0, 0) painted at `scale` device pixels per canvas pixel,
    // whether each is hidden: nothing it paints lies on the canvas outside
    // the opaque areas of the items above it at its offset. `tracked` is
    // the part of the canvas (device pixels, for items laid at their
    // place) whose cover is tracked.
    static std::vector<char> hidden(const std::vector<Item>& items, const QRect& canvas, double scale,
                                    const QRect& tracked);
    // The device pixels `opaque` (canvas pixels) covers fully at `scale`,
    // less one on each side for the antialiased edge.
    static QRect opaquePixels(const QRectF& opaque, double scale);
    // The device pixels `extent` (canvas pixels) touches at `scale`.
    static QRect touchedPixels(const QRectF& extent, double scale);
};

} // namespace vellumo
