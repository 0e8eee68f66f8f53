/*
 * Wraps a QSlider of whole ticks so that it works in doubles from a minimum in fixed steps, with a
 * label showing the formatted value. A press clears a moved flag; each tick change while the
 * handle is held goes to the live callback, and the release then commits the final value once, and
 * only if the handle moved. A tick change without the handle held, by key or groove click, commits
 * at once. showValue and setRange move the slider with its signals blocked, so neither reports or
 * commits anything.
 */
#include "editor/panels/LiveSlider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

#include <cmath>

namespace vellumo {

LiveSlider::LiveSlider(double minimum, double maximum, double step, Formatter format, QWidget* parent)
    : QWidget(parent)
    , m_min(minimum)
    , m_step(step)
    , m_format(std::move(format))
    , m_slider(new QSlider(Qt::Horizontal, this))
    , m_label(new QLabel(this))
{
    setProperty("class", QStringLiteral("live-slider"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_slider, 1);
    layout->addWidget(m_label);
    // Keeps the label from changing width as values such as "5 %" and "100 %" alternate.
    m_label->setMinimumWidth(44);
    m_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // One tick per key press or groove click, so each such step commits one value.
    m_slider->setSingleStep(1);
    m_slider->setPageStep(1);
    setRange(minimum, maximum);
    connect(m_slider, &QSlider::valueChanged, this, &LiveSlider::moved);
    connect(m_slider, &QSlider::sliderPressed, this, [this] { m_movedSincePress = false; });
    connect(m_slider, &QSlider::sliderReleased, this, &LiveSlider::released);
}

int LiveSlider::toTicks(double value) const
{
    // Ticks count steps from the minimum: with minimum 0 and step 0.1, a value of 0.3 is tick 3.
    return int(std::lround((value - m_min) / m_step));
}

double LiveSlider::fromTicks(int ticks) const
{
    // Rounded so that 0.1 steps read 0.3, not 0.30000000000000004.
    const double v = m_min + ticks * m_step;
    return std::round(v * 1e6) / 1e6;
}

void LiveSlider::setRange(double minimum, double maximum)
{
    const QSignalBlocker block(m_slider);
    // Read before m_min changes, so the current value keeps its place under the new minimum.
    const double kept = value();
    m_min = minimum;
    // With minimum 0, maximum 1 and step 0.01 the slider runs over ticks 0..100; a maximum below
    // the minimum leaves a single tick.
    m_slider->setRange(0, std::max(0, toTicks(maximum)));
    m_slider->setValue(toTicks(kept));
}

void LiveSlider::showValue(double value)
{
    // The held handle keeps its position; a stored value shown meanwhile changes neither the
    // slider nor the label.
    if (m_slider->isSliderDown())
        return;
    const QSignalBlocker block(m_slider);
    m_slider->setValue(toTicks(value));
    m_label->setText(m_format ? m_format(value) : QString::number(value));
}

double LiveSlider::value() const
{
    return fromTicks(m_slider->value());
}

void LiveSlider::moved(int ticks)
{
    const double v = fromTicks(ticks);
    m_label->setText(m_format ? m_format(v) : QString::number(v));
    if (m_slider->isSliderDown()) {
        m_movedSincePress = true;
        if (m_onLive)
            m_onLive(v);
    } else if (m_onCommit) {
        m_onCommit(v);
    }
}

void LiveSlider::released()
{
    // A press and release with no movement writes nothing.
    if (!m_movedSincePress)
        return;
    m_movedSincePress = false;
    if (m_onCommit)
        m_onCommit(value());
}

QString LiveSlider::percent(double value)
{
    // 0.456 reads "46 %".
    return QStringLiteral("%1 %").arg(std::lround(value * 100));
}

} // namespace vellumo

#include "moc_LiveSlider.cpp"
