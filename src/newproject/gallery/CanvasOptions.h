#pragma once

// The "canvas" starting point of the galleries: a size chosen among the
// print formats (PrintCanvasOptions) or the screen and video presets
// (DigitalCanvasOptions), then turned or typed in pixels. The value changes
// only through the user; the page passes it back with setValue().

#include "newproject/BlankCanvasOptions.h"

#include <QWidget>

#include <functional>
#include <vector>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace vellumo {

class CanvasOptions : public QWidget
{
    Q_OBJECT
public:
    const BlankCanvas& value() const { return m_value; }
    void setValue(const BlankCanvas& value);

    QLineEdit* widthField() const { return m_width; }
    QLineEdit* heightField() const { return m_height; }
    QLabel* boundsLine() const { return m_bounds; }

signals:
    void valueChanged(const vellumo::BlankCanvas& value);

protected:
    explicit CanvasOptions(const BlankCanvas& value, QWidget* parent);
    // The orientation buttons, the size fields and the bounds line.
    void addSizeControls(QVBoxLayout* layout);
    void addHeading(QVBoxLayout* layout, const char* key);
    // A choice button, pressed when `pressed` holds for the value.
    QPushButton* addChoice(QWidget* parent, const QString& name, std::function<bool(const BlankCanvas&)> pressed,
        std::function<BlankCanvas(const BlankCanvas&)> choose);
    void change(const BlankCanvas& value);
    // Shows the value in every control.
    virtual void sync();

    BlankCanvas m_value;

private:
    struct Choice
    {
        QPushButton* button;
        std::function<bool(const BlankCanvas&)> pressed;
    };
    std::vector<Choice> m_choices;
    QLineEdit* m_width = nullptr;
    QLineEdit* m_height = nullptr;
    QLabel* m_bounds = nullptr;
};

class PrintCanvasOptions : public CanvasOptions
{
    Q_OBJECT
public:
    explicit PrintCanvasOptions(const BlankCanvas& value, QWidget* parent = nullptr);

protected:
    void sync() override;

private:
    // Format buttons are sized for the current orientation.
    std::vector<std::pair<QPushButton*, std::string_view>> m_formats;
};

class DigitalCanvasOptions : public CanvasOptions
{
    Q_OBJECT
public:
    DigitalCanvasOptions(DigitalCanvasKind kind, const BlankCanvas& value, QWidget* parent = nullptr);
};

} // namespace vellumo
