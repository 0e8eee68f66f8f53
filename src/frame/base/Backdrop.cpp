/*
 * A layer that swallows mouse presses and wheel turns that reach it, reports a left click that
 * both starts and ends on it through backdropClicked, and centres a child box within a 16-pixel
 * margin.
 */
#include "frame/base/Backdrop.h"

#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>

namespace vellumo {

Backdrop::Backdrop(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground);
}

void Backdrop::mousePressEvent(QMouseEvent* event)
{
    // Only a left press is remembered, so a release after a right press is not a click.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void Backdrop::mouseReleaseEvent(QMouseEvent* event)
{
    // The release must also fall inside the backdrop, so dragging off before releasing cancels the
    // click.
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

void Backdrop::centreBox(QWidget* box, int maxWidth)
{
    // The width is the smaller of maxWidth and the backdrop width less 32: a 300-wide backdrop
    // with maxWidth 400 gives 268.
    const int width = std::max(0, std::min(maxWidth, this->width() - 32));
    const int height = box->hasHeightForWidth() ? box->heightForWidth(width) : box->sizeHint().height();
    // The height is at least the box's minimum hint, capped at the backdrop height less 32, and
    // the top stays at least 16 down.
    const int h = std::min(std::max(height, box->minimumSizeHint().height()), std::max(0, this->height() - 32));
    box->setGeometry((this->width() - width) / 2, std::max(16, (this->height() - h) / 2), width, h);
}

} // namespace vellumo
