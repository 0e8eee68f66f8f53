#pragma once

// "Taille des vignettes": a labelled slider from 100 to 150 % in steps of 5,
// its value shown as a percentage of the interface language.

#include <QWidget>

class QLabel;
class QSlider;

namespace vellumo {

class ThumbnailSizeSlider : public QWidget
{
    Q_OBJECT
public:
    explicit ThumbnailSizeSlider(int value, QWidget* parent = nullptr);

    int value() const;
    void setValue(int value);
    QSlider* slider() const { return m_slider; }

signals:
    void valueChanged(int value);

private:
    void showValue();

    QSlider* m_slider;
    QLabel* m_value;
};

} // namespace vellumo
