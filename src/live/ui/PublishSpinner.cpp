/*
 * Draws a fixed-size waiting ring with an accent-coloured quarter arc that turns around it. A
 * looping QVariantAnimation drives the angle from 0 to 360, and each new value triggers a repaint.
 * The animation runs only between the show and hide events, so a hidden spinner costs no timer.
 */
#include "live/ui/PublishSpinner.h"

#include "kit/Theme.h"

#include <QPainter>

namespace vellumo {

PublishSpinner::PublishSpinner(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(SIZE, SIZE);
    m_turn.setStartValue(0.0);
    m_turn.setEndValue(360.0);
    m_turn.setDuration(TURN_MS);
    // A loop count of -1 repeats forever, so the arc keeps turning until hideEvent stops the
    // animation.
    m_turn.setLoopCount(-1);
    connect(&m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_angle = v.toReal();
        update();
    });
}

void PublishSpinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_turn.start();
}

void PublishSpinner::hideEvent(QHideEvent* event)
{
    m_turn.stop();
    QWidget::hideEvent(event);
}

void PublishSpinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 3-pixel inset keeps the 3-pixel pen, which straddles the ellipse's outline, inside the
    // widget's rectangle.
    const QRectF ring = QRectF(rect()).adjusted(3, 3, -3, -3);
    p.setPen(QPen(Theme::color(QStringLiteral("--border-hover")), 3));
    p.drawEllipse(ring);
    // The arc starts at 12 o'clock and spans a quarter turn clockwise. A growing m_angle moves its
    // start clockwise: at an angle of 90 the start is at 3 o'clock.
    p.setPen(QPen(Theme::color(QStringLiteral("--accent-primary")), 3, Qt::SolidLine, Qt::RoundCap));
    // Qt counts sixteenths of a degree, anticlockwise.
    p.drawArc(ring, int(-m_angle * 16) + 90 * 16, -90 * 16);
}

} // namespace vellumo

#include "moc_PublishSpinner.cpp"
