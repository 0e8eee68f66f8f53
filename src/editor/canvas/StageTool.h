#pragma once

// A mode that takes the stage over for a while (cropping an image, picking
// a colour): while active it sees the stage's pointer, wheel and key events
// before the stage's own gestures, and paints above the selection frames in
// widget pixels. Handlers answer true when they used the event.

#include "document/Element.h"
#include "editor/canvas/StageTransform.h"

#include <QPainter>

#include <string>

class QKeyEvent;
class QMouseEvent;
class QWheelEvent;

namespace vellumo {

class StageTool
{
public:
    virtual ~StageTool() = default;

    virtual bool isActive() const = 0;
    // Whether the tool holds this element now: the stage shows no frame for
    // it and gives it no click, drag, resize or rotation.
    virtual bool holdsElement(const std::string& id) const { return false; }
    // Whether the tool paints this element itself now (the stage leaves it out).
    virtual bool drawsElement(const std::string& id) const { return false; }

    virtual void paint(QPainter& painter, const StageTransform& view) {}
    virtual bool mousePress(QMouseEvent* event, const StageTransform& view) { return false; }
    virtual bool mouseMove(QMouseEvent* event, const StageTransform& view) { return false; }
    virtual bool mouseRelease(QMouseEvent* event, const StageTransform& view) { return false; }
    virtual bool wheel(QWheelEvent* event, const StageTransform& view) { return false; }
    virtual bool keyPress(QKeyEvent* event) { return false; }
    // Asked even while inactive: a double-click reached this editable
    // element (before the stage opens a text for editing).
    virtual bool elementDoubleClicked(const Element& element) { return false; }
};

} // namespace vellumo
