#pragma once

// The frame around a selected element, drawn over the canvas in screen
// pixels whatever the zoom: two rings, the resize handles and the rotation
// handle, all turned with the element. Hairlines, light inside the accent
// ring and dark outside it and around the handles, keep them readable on
// any colour, the accent's own included. Also the rings alone (an element
// taking part in a gesture) and the "1:1" badge of a resize that keeps the
// ratio.

#include "editor/canvas/ResizeMath.h"
#include "editor/canvas/StageTransform.h"

#include <QColor>
#include <QPainter>
#include <QRectF>

#include <optional>
#include <vector>

namespace vellumo {

// Sizes in screen pixels.
inline constexpr double FRAME_ACCENT_RING = 3;
inline constexpr double FRAME_MUTED_RING = 7;
inline constexpr double HANDLE_SIZE = 12;
inline constexpr double HANDLE_BORDER = 2;
inline constexpr double ROTATE_HANDLE_SIZE = 20;
inline constexpr double ROTATE_HANDLE_STEM = 20;

struct FrameColours
{
    QColor accent;
    QColor muted;
};

// What a press on the frame reaches.
struct FramePart
{
    std::optional<ResizeHandle> resize;   // empty: the rotation handle
    bool isRotate() const { return !resize; }
};

class SelectionFrame
{
public:
    // `box` in canvas pixels, turned by `rotation` degrees about its centre.
    // Corner handles and the rotation handle come with `showHandles`, edge
    // handles only with `showEdgeHandles` too.
    SelectionFrame(const QRectF& box, double rotation, bool showHandles, bool showEdgeHandles);

    // The handles shown, in the order they are drawn.
    std::vector<ResizeHandle> resizeHandles() const;
    // A handle's centre in screen pixels.
    QPointF handleCentre(ResizeHandle handle, const StageTransform& view) const;
    QPointF rotateHandleCentre(const StageTransform& view) const;
    // The handle under `screen`, if any (handles drawn later win).
    std::optional<FramePart> partAt(QPointF screen, const StageTransform& view) const;

    void paint(QPainter& painter, const StageTransform& view, const FrameColours& colours) const;
    // Its handles alone (the rings drawn elsewhere), when it shows them.
    void paintHandles(QPainter& painter, const StageTransform& view, const FrameColours& colours) const;
    bool showsHandles() const { return m_showHandles; }
    QRectF box() const { return m_box; }
    double rotation() const { return m_rotation; }
    // The two rings around a box turned by `rotation`, in screen pixels.
    static void paintRings(QPainter& painter, const QRectF& screenBox, double rotation, const FrameColours& colours);
    struct Ringed
    {
        QRectF screenBox;
        double rotation = 0;
    };
    // The rings of many boxes, in their order, exactly as paintRings() one
    // by one would draw them, in one pass over the painter's state.
    static void paintRings(QPainter& painter, const std::vector<Ringed>& boxes, const FrameColours& colours);
    // The "1:1" badge in the top-right corner of a box.
    static void paintRatioBadge(QPainter& painter, const QRectF& screenBox, double rotation, const FrameColours& colours);

private:
    // From the frame's own axes (origin at the box centre, screen pixels,
    // unturned) to the widget's.
    QTransform localToScreen(const StageTransform& view) const;
    QPointF localHandlePoint(ResizeHandle handle, const StageTransform& view) const;

    QRectF m_box;
    double m_rotation;
    bool m_showHandles;
    bool m_showEdgeHandles;
};

} // namespace vellumo
