#pragma once

// A number field of the panels. What is typed is written once, when editing
// ends, and only when the user edited it: showing another element writes
// nothing. Typed values pass through the field's NumberRule (a non-number
// is ignored, a floor applies) but not through the stepper limits, which
// bound only the arrows, the wheel and the step keys; each step writes once.

#include "editor/panels/NumberRules.h"

#include <QAbstractSpinBox>
#include <QLineEdit>

#include <functional>
#include <optional>

namespace vellumo {

class NumberField : public QAbstractSpinBox
{
    Q_OBJECT
public:
    explicit NumberField(NumberRule rule, QWidget* parent = nullptr);

    void setStepLimits(std::optional<double> minimum, std::optional<double> maximum, double step = 1);
    // Rounded display (positions, sizes, rotation).
    void setRounded(bool rounded) { m_rounded = rounded; }
    // Shows a stored value; a field being edited keeps what is typed.
    void showValue(double value);
    double shownValue() const { return m_shown; }
    void setOnCommit(std::function<void(double)> onCommit) { m_onCommit = std::move(onCommit); }
    // The text part (typing, tests).
    QLineEdit* editor() const { return lineEdit(); }

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;

protected:
    StepEnabled stepEnabled() const override;
    // The style sheet that gives the field its box leaves the stepper
    // buttons without arrows: they are drawn here, in the text colour,
    // paler when that way is closed.
    void paintEvent(QPaintEvent* event) override;

private:
    void finishEditing();
    void write(double value);

    NumberRule m_rule;
    std::optional<double> m_min;
    std::optional<double> m_max;
    double m_step = 1;
    bool m_rounded = false;
    bool m_edited = false;
    double m_shown = 0;
    std::function<void(double)> m_onCommit;
};

} // namespace vellumo
