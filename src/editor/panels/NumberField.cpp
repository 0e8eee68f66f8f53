#include "editor/panels/NumberField.h"

#include <QLineEdit>

#include <algorithm>

namespace vellumo {

NumberField::NumberField(NumberRule rule, QWidget* parent)
    : QAbstractSpinBox(parent)
    , m_rule(rule)
{
    setProperty("class", QStringLiteral("number-field"));
    setKeyboardTracking(false);
    setFocusPolicy(Qt::StrongFocus);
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
    if (!m_max || m_shown < *m_max)
        enabled |= StepUpEnabled;
    if (!m_min || m_shown > *m_min)
        enabled |= StepDownEnabled;
    return enabled;
}

void NumberField::stepBy(int steps)
{
    const double base = numberToWrite(lineEdit()->text(), ANY_NUMBER_RULE).value_or(m_shown);
    double next = base + steps * m_step;
    if (m_max)
        next = std::min(next, *m_max);
    if (m_min)
        next = std::max(next, *m_min);
    if (m_rule.atLeast)
        next = std::max(next, *m_rule.atLeast);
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
    m_edited = false;
    const auto value = numberToWrite(lineEdit()->text(), m_rule);
    if (!value) {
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
