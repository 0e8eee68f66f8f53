#pragma once

// The tools laid over the stage (StageTool) and the routing of input to
// them: active tools see the pointer, wheel and key events before the
// stage's own gestures, the last added first, and paint over the stage in
// the order they were added. The stack does not own its tools.

#include "editor/canvas/StageTool.h"

#include <string>
#include <vector>

namespace vellumo {

class StageToolStack
{
public:
    // False when the tool was already there (or null).
    bool add(StageTool* tool);
    void remove(StageTool* tool);

    // The active tools, the last added first.
    std::vector<StageTool*> active() const;
    bool anyActive() const;

    // Whether an active tool took the mouse event (then accepted).
    bool takesMouse(QMouseEvent* event, bool (StageTool::*handler)(QMouseEvent*, const StageTransform&),
                    const StageTransform& view) const;
    bool takesWheel(QWheelEvent* event, const StageTransform& view) const;
    bool takesKey(QKeyEvent* event) const;
    // Asked of every tool, active or not, the last added first.
    bool takesDoubleClick(const Element& element) const;

    // An active tool holds the element, or paints it itself.
    bool holds(const std::string& id) const;
    bool draws(const std::string& id) const;

    // Each active tool paints, the first added first (the last on top).
    void paint(QPainter& painter, const StageTransform& view) const;

private:
    std::vector<StageTool*> m_tools;
};

} // namespace vellumo
