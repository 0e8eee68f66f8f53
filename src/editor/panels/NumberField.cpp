/*
 * Implements a spin box whose text is parsed only when editing ends and whose arrows, wheel and
 * step keys step from the typed number or else from the value shown. m_edited is set only by user
 * typing; while it is set, showValue records the stored value but leaves the text alone.
 * finishEditing and stepBy both clear m_edited before writing, then show and commit the new value
 * through the commit callback. stepEnabled and paintEvent both judge the arrows against m_shown,
 * not the text.
 */
#include "editor/panels/NumberField.h"

#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSpinBox>

#include <algorithm>

namespace vellumo {

NumberField::NumberField(NumberRule rule, QWidget* parent)
    : QAbstractSpinBox(parent)
    , m_rule(rule)
{
    setProperty("class", QStringLiteral("number-field"));
    // Without tracking, typing emits no value per key; the value is read only in finishEditing.
    setKeyboardTracking(false);
    setFocusPolicy(Qt::StrongFocus);
    // textEdited fires only for user input, not for setText, so showing a value never marks the
    // field as edited.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { m_edited = true; });
    connect(this, &QAbstractSpinBox::editingFinished, this, &NumberField::finishEditing);
}

void NumberField::setStepLimits(std::optional<double> minimum, std::optional<double> maximum, double step)
{
    m_min = minimum;
    m_max = maximum;
    m_step = step;
}

void NumberField::showValue(double value)
{
    m_shown = value;
    // m_shown is updated first even when the typed text stays, so a rejected entry can fall back
    // to the latest stored value.
    if (m_edited)
        return;
    const QString text = numberText(value, m_rounded);
    if (lineEdit()->text() != text)
        lineEdit()->setText(text);
}

QValidator::State NumberField::validate(QString&, int&) const
{
    // Anything may be typed; what is not a number is ignored when editing ends.
    return QValidator::Acceptable;
}

QAbstractSpinBox::StepEnabled NumberField::stepEnabled() const
{
    StepEnabled enabled = StepNone;
    // An absent limit leaves that way open; with a maximum of 100 and 100 shown, the up arrow is
    // closed.
    if (!m_max || m_shown < *m_max)
        enabled |= StepUpEnabled;
    if (!m_min || m_shown > *m_min)
        enabled |= StepDownEnabled;
    return enabled;
}

void NumberField::paintEvent(QPaintEvent* event)
{
    QAbstractSpinBox::paintEvent(event);
    // Without a style sheet the style draws its own arrows.
    if (buttonSymbols() == NoButtons || !testAttribute(Qt::WA_StyleSheet))
        return;
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    const StepEnabled enabled = isEnabled() ? stepEnabled() : StepNone;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor text = palette().color(QPalette::Text);
    const auto arrow = [&](QStyle::SubControl part, bool up, bool open) {
        const QRectF button = style()->subControlRect(QStyle::CC_SpinBox, &option, part, this);
        if (button.width() < 5 || button.height() < 3)
            return;
        // The triangle is at most 4 px from centre to tip: a 12x8 button gives min(8, 12) / 2 = 4,
        // so half is 4 and the rise 2.4.
        const double half = std::min(4.0, std::min(button.width() - 4, 2 * (button.height() - 2)) / 2);
        const double rise = half * 0.6;
        const QPointF c = button.center();
        QColor colour = text;
        colour.setAlphaF(open ? 0.85 : 0.3);
        painter.setBrush(colour);
        // The base sits half the rise below the centre and the apex half the rise above it for the
        // up arrow; the signs flip for the down arrow.
        const QPointF points[] = {
            {c.x() - half, c.y() + (up ? rise : -rise) / 2},
            {c.x() + half, c.y() + (up ? rise : -rise) / 2},
            {c.x(), c.y() - (up ? rise : -rise) / 2},
        };
        painter.drawPolygon(points, 3);
    };
    arrow(QStyle::SC_SpinBoxUp, true, enabled & StepUpEnabled);
    arrow(QStyle::SC_SpinBoxDown, false, enabled & StepDownEnabled);
}

void NumberField::stepBy(int steps)
{
    // A number still being typed is the base of the step; a non-number falls back to the shown
    // value.
    const double base = numberToWrite(lineEdit()->text(), ANY_NUMBER_RULE).value_or(m_shown);
    double next = base + steps * m_step;
    if (m_max)
        next = std::min(next, *m_max);
    if (m_min)
        next = std::max(next, *m_min);
    // The field's floor is applied after the stepper limits, so it wins when the two disagree.
    if (m_rule.atLeast)
        next = std::max(next, *m_rule.atLeast);
    // Cleared before showValue, which would otherwise keep the typed text.
    m_edited = false;
    if (next == m_shown)
        return;
    showValue(next);
    write(next);
}

void NumberField::finishEditing()
{
    if (!m_edited)
        return;
    // Must be cleared before showValue below, which returns early while the field counts as
    // edited.
    m_edited = false;
    const auto value = numberToWrite(lineEdit()->text(), m_rule);
    if (!value) {
        // A non-number restores the text of the stored value and writes nothing.
        showValue(m_shown);
        return;
    }
    showValue(*value);
    write(*value);
}

void NumberField::write(double value)
{
    if (m_onCommit)
        m_onCommit(value);
}

} // namespace vellumo

#include "moc_NumberField.cpp"
