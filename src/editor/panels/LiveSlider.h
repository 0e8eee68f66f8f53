#pragma once

// A slider of the panels with its value label. A drag shows each position
// live and writes once, on release; a step by key or by a click on the
// groove writes once. So one gesture makes one undo step.

#include <QWidget>

#include <functional>

class QLabel;
class QSlider;

namespace vellumo {

class LiveSlider : public QWidget
{
    Q_OBJECT
public:
    using ValueCallback = std::function<void(double)>;
    using Formatter = std::function<QString(double)>;

    LiveSlider(double minimum, double maximum, double step, Formatter format, QWidget* parent = nullptr);

    void setRange(double minimum, double maximum);
    // Shows a stored value; ignored while the handle is held.
    void showValue(double value);
    double value() const;
    void setOnLive(ValueCallback onLive) { m_onLive = std::move(onLive); }
    void setOnCommit(ValueCallback onCommit) { m_onCommit = std::move(onCommit); }

    QSlider* slider() const { return m_slider; }
    QLabel* valueLabel() const { return m_label; }

    // Shown as a rounded percentage of 0..1.
    static QString percent(double value);

private:
    int toTicks(double value) const;
    double fromTicks(int ticks) const;
    void moved(int ticks);
    void released();

    double m_min;
    double m_step;
    Formatter m_format;
    QSlider* m_slider;
    QLabel* m_label;
    bool m_movedSincePress = false;
    ValueCallback m_onLive;
    ValueCallback m_onCommit;
};

} // namespace vellumo
