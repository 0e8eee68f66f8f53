/*
 * While active, an event filter on the application sees every mouse press and calls the callback
 * for those landing outside the element or its overlays; the filter never consumes an event.
 */
#include "kit/ClickOutside.h"

#include "kit/OverlayHost.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace vellumo {

ClickOutside::ClickOutside(QWidget* element, std::function<void()> onOutside)
    : QObject(element)
    , m_element(element)
    , m_onOutside(std::move(onOutside))
{
}

void ClickOutside::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    if (active)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

void ClickOutside::setCallback(std::function<void()> onOutside)
{
    m_onOutside = std::move(onOutside);
}

bool ClickOutside::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::MouseButtonPress || !m_element)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return false;
    // A press that no widget takes travels up the parents as copies of one
    // event; judge it once, on the widget it landed on.
    const auto* press = static_cast<const QMouseEvent*>(event);
    // The same timestamp and global position mark the same press moving up to a parent, already
    // judged.
    if (press->timestamp() == m_lastTimestamp && press->globalPosition() == m_lastGlobal)
        return false;
    m_lastTimestamp = press->timestamp();
    m_lastGlobal = press->globalPosition();
    if (OverlayHost::isInside(widget, m_element))
        return false;
    // Copied so the callback may replace itself through setCallback while it runs.
    const auto callback = m_onOutside;
    if (callback)
        callback();
    return false;
}

} // namespace vellumo

#include "moc_ClickOutside.cpp"
