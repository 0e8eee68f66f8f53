/*
 * Holds non-owning tool pointers in the order they were added and routes stage input to them. Each
 * take method walks active(), newest first, stops at the first tool whose handler returns true and
 * accepts the event, so later tools never see it. Painting runs in add order, so the newest tool
 * paints on top. holds() and draws() ask only active tools, while takesDoubleClick() asks all of
 * them.
 */
#include "editor/canvas/StageToolStack.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>

namespace vellumo {

bool StageToolStack::add(StageTool* tool)
{
    // Null and duplicates are refused, so each tool is stored at most once.
    if (!tool || std::find(m_tools.begin(), m_tools.end(), tool) != m_tools.end())
        return false;
    m_tools.push_back(tool);
    return true;
}

void StageToolStack::remove(StageTool* tool)
{
    // Removing a tool that is not in the stack does nothing.
    m_tools.erase(std::remove(m_tools.begin(), m_tools.end(), tool), m_tools.end());
}

std::vector<StageTool*> StageToolStack::active() const
{
    std::vector<StageTool*> tools;
    // The walk is reversed: with A, B, C added and only A and C active, the result is C, A.
    for (auto it = m_tools.rbegin(); it != m_tools.rend(); ++it)
        if ((*it)->isActive())
            tools.push_back(*it);
    return tools;
}

bool StageToolStack::anyActive() const
{
    return std::any_of(m_tools.begin(), m_tools.end(), [](StageTool* t) { return t->isActive(); });
}

bool StageToolStack::takesMouse(QMouseEvent* event, bool (StageTool::*handler)(QMouseEvent*, const StageTransform&),
                                const StageTransform& view) const
{
    // `handler` picks the method, for example &StageTool::mousePress.
    for (StageTool* tool : active())
        if ((tool->*handler)(event, view)) {
            event->accept();
            return true;
        }
    return false;
}

bool StageToolStack::takesWheel(QWheelEvent* event, const StageTransform& view) const
{
    for (StageTool* tool : active())
        if (tool->wheel(event, view)) {
            event->accept();
            return true;
        }
    return false;
}

bool StageToolStack::takesKey(QKeyEvent* event) const
{
    for (StageTool* tool : active())
        if (tool->keyPress(event)) {
            event->accept();
            return true;
        }
    return false;
}

bool StageToolStack::takesDoubleClick(const Element& element) const
{
    for (auto it = m_tools.rbegin(); it != m_tools.rend(); ++it)
        if ((*it)->elementDoubleClicked(element))
            return true;
    return false;
}

bool StageToolStack::holds(const std::string& id) const
{
    return std::any_of(m_tools.begin(), m_tools.end(), [&](StageTool* t) { return t->isActive() && t->holdsElement(id); });
}

bool StageToolStack::draws(const std::string& id) const
{
    return std::any_of(m_tools.begin(), m_tools.end(), [&](StageTool* t) { return t->isActive() && t->drawsElement(id); });
}

void StageToolStack::paint(QPainter& painter, const StageTransform& view) const
{
    // With A then C active, A paints first and C lands on top.
    for (StageTool* tool : m_tools)
        if (tool->isActive())
            tool->paint(painter, view);
}

} // namespace vellumo
