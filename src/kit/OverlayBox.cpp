/*
 * Swallows every mouse press, release, double click and wheel turn the box receives, so none of
 * them propagates to the backdrop behind it.
 */
#include "kit/OverlayBox.h"

#include <QMouseEvent>
#include <QWheelEvent>

namespace vellumo {

OverlayBox::OverlayBox(QWidget* parent)
    : QFrame(parent)
{
    // Lets a style sheet paint the box's background.
    setAttribute(Qt::WA_StyledBackground);
    setFocusPolicy(Qt::ClickFocus);
}

void OverlayBox::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void OverlayBox::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void OverlayBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
}

void OverlayBox::wheelEvent(QWheelEvent* event)
{
    event->accept();
}

} // namespace vellumo

#include "moc_OverlayBox.cpp"
