/*
 * Takes every press and wheel turn so nothing beneath reacts, and reports a click only for a left
 * press and release both on it.
 */
#include "kit/Backdrop.h"

#include <QMouseEvent>
#include <QWheelEvent>

namespace vellumo {

Backdrop::Backdrop(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground);
}

void Backdrop::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void Backdrop::mouseReleaseEvent(QMouseEvent* event)
{
    // A release outside the rect, or one after a press elsewhere, is no click.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (click)
        backdropClicked();
}

void Backdrop::wheelEvent(QWheelEvent* event)
{
    event->accept();
}

} // namespace vellumo

#include "moc_Backdrop.cpp"
