#pragma once

// The mouse on the stage, without the widget: click and Shift-click
// selection, the marquee, dragging one element or a group, resizing by a
// handle (a group through its primary element), rotating. A gesture shows
// itself live (liveBox) and writes the document once, when it ends, so that
// one gesture is one undo step and the document is edited only then.
//
// Positions come in widget pixels and go through the stage's transform.

#include "editor/canvas/ResizeMath.h"
#include "editor/canvas/SelectionFrame.h"
#include "editor/canvas/StageTransform.h"

#include <QObject>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

namespace vellumo {

class SelectionModel;
class TemplateModel;
struct Template;

// Pulls a dragged element's proposed position onto guides (after the
// 24-pixel clamp); answers the position to use.
using DragSnap = std::function<QPointF(const Element& moving, QPointF proposed)>;
// Pulls the moving edges of a single element's resized box onto guides.
using ResizeSnap = std::function<QRectF(ResizeHandle handle, const Element& resized, const QRectF& proposed)>;

// Where and how an element shows while a gesture moves it.
struct LiveBox
{
    QRectF box;
    double rotation = 0;
};

class StageGestures
{
public:
    struct Pointer
    {
        QPointF screen;
        Qt::KeyboardModifiers modifiers;
    };

    StageGestures(TemplateModel& templates, SelectionModel& selection);
    ~StageGestures();
    StageGestures(const StageGestures&) = delete;
    StageGestures& operator=(const StageGestures&) = delete;

    void setView(const StageTransform& view) { m_view = view; }
    const StageTransform& view() const { return m_view; }
    // Elements that take no click, drag, resize or rotation for now (an
    // image being cropped, a text being edited).
    void setDisabled(std::function<bool(const std::string& id)> disabled) { m_disabled = std::move(disabled); }
    void setSnapping(DragSnap drag, ResizeSnap resize);
    // Called whenever what the stage shows changed during a gesture.
    void setChanged(std::function<void()> changed) { m_changed = std::move(changed); }
    // Called with the element a double-click reached, once its click is done.
    void setDoubleClicked(std::function<void(const std::string& id)> doubleClicked)
    {
        m_doubleClicked = std::move(doubleClicked);
    }

    void press(const Pointer& pointer);
    // The second press of a double-click: a press, then a double-click on
    // the element it reaches once it is released.
    void doublePress(const Pointer& pointer);
    void move(const Pointer& pointer);
    void release(const Pointer& pointer);
    // Drops the gesture without writing anything (the stage lost the mouse,
    // the document was replaced).
    void cancel();
    // The document changed: a gesture whose element is gone is dropped.
    void documentChanged();

    bool inGesture() const { return !std::holds_alternative<std::monostate>(m_gesture); }
    bool isDragging() const;
    // A single element resized with its ratio kept, for the "1:1" badge;
    // `shiftHeld` is Shift's state now.
    std::optional<std::string> ratioBadgeElement(bool shiftHeld) const;

    // How `element` shows now: moved, resized or turned by this gesture or
    // the group's; empty when it shows as stored.
    std::optional<LiveBox> liveBox(const Element& element) const;
    // Whether `element` takes part in a gesture (the active look).
    bool isActive(const Element& element) const;
    // Whether any element may take part in one now: without, liveBox() and
    // isActive() answer nothing for every element.
    bool movesAny() const;
    // The move of a group drag under way (canvas pixels), before each
    // element is kept on the canvas.
    std::optional<QPointF> groupDragDelta() const;
    // The marquee being drawn, in canvas pixels.
    std::optional<QRectF> marquee() const;

    struct Frame
    {
        const Element* element;
        SelectionFrame frame;
    };
    // The frames of the selected elements shown now (none during a
    // gesture), bottom first, pointing into the current document.
    std::vector<Frame> selectionFrames() const;

    // The cursor over `screen` when no gesture runs.
    Qt::CursorShape cursorAt(QPointF screen) const;

private:
    struct Pending
    {
        std::string id;   // the element pressed on; empty for the canvas or outside it
    };
    struct Drag
    {
        std::string id;
        QPointF pointerStart;
        QPointF start;
        QPointF position;
        QSizeF size;
        bool group = false;
        bool moved = false;
    };
    struct Resize
    {
        std::string id;
        ResizeHandle handle;
        QPointF pointerStart;
        QRectF start;
        QRectF box;
        bool lock = false;
        bool keptRatio = false;
        bool group = false;
        bool moved = false;
        bool voided = false;   // a group whose primary has no area
        QRectF bounds;
        std::vector<std::pair<std::string, QRectF>> members;
    };
    struct Rotate
    {
        std::string id;
        QPointF centre;
        double startAngle = 0;
        double start = 0;
        double rotation = 0;
        bool moved = false;
    };
    struct Marquee
    {
        QPointF startScreen;
        QPointF startCanvas;
        std::optional<QRectF> rect;
    };
    using Gesture = std::variant<std::monostate, Pending, Drag, Resize, Rotate, Marquee>;

    const Template& document() const;
    // Whether `id` is selected, looked up in a set made once per selection:
    // every element of a frame asks, and thousands may be selected.
    bool selected(const std::string& id) const;
    bool disabled(const std::string& id) const;
    bool editable(const Element& element) const;
    void notify() const;
    void moveDrag(Drag& drag, const Pointer& pointer);
    void moveResize(Resize& resize, const Pointer& pointer);
    void endDrag(const Drag& drag);
    void endResize(const Resize& resize);
    void endRotate(const Rotate& rotate);
    // The click that follows a release on `id` (empty: on the canvas or outside).
    void click(const std::string& id, Qt::KeyboardModifiers modifiers);
    std::string releasedOn(const std::string& pressedId, const Pointer& pointer) const;

    TemplateModel& m_templates;
    SelectionModel& m_selection;
    StageTransform m_view;
    std::function<bool(const std::string&)> m_disabled;
    DragSnap m_snapDrag;
    ResizeSnap m_snapResize;
    std::function<void()> m_changed;
    std::function<void(const std::string&)> m_doubleClicked;
    Gesture m_gesture;
    bool m_doublePending = false;
    mutable std::optional<std::unordered_set<std::string>> m_selected;
    QMetaObject::Connection m_selectionChanged;
};

} // namespace vellumo
