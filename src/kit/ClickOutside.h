#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>

#include <functional>

class QWidget;

namespace vellumo {

// Calls back when, while active, a mouse press lands outside `element`.
// Presses inside overlays opened for the element (OverlayHost's owner) count
// as inside, as if the overlay were part of it.
class ClickOutside : public QObject
{
    Q_OBJECT
public:
    ClickOutside(QWidget* element, std::function<void()> onOutside);

    void setActive(bool active);
    bool isActive() const { return m_active; }
    void setCallback(std::function<void()> onOutside);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_element;
    std::function<void()> m_onOutside;
    bool m_active = false;
    quint64 m_lastTimestamp = 0;
    QPointF m_lastGlobal;
};

} // namespace vellumo
