#pragma once

// The zoom bar under the canvas, left to right: "Fit", "100%", a separator,
// "−", a slider from 10 to 300 %, the percentage and "+". It only shows the
// zoom it is given and reports what the user asks.

#include <QFrame>

class QLabel;
class QSlider;
class QToolButton;

namespace vellumo {

class ZoomControls : public QFrame
{
    Q_OBJECT

public:
    explicit ZoomControls(QWidget* parent = nullptr);

    // Shows `zoomLevel` on the slider and as a percentage.
    void showZoom(double zoomLevel, int zoomPercentage);

    QToolButton* fitButton() const { return m_fit; }
    QToolButton* resetButton() const { return m_reset; }
    QToolButton* zoomOutButton() const { return m_out; }
    QToolButton* zoomInButton() const { return m_in; }
    QSlider* slider() const { return m_slider; }
    QLabel* percentageLabel() const { return m_percentage; }

signals:
    void fitToViewRequested();
    void resetZoomRequested();
    void zoomOutRequested();
    void zoomInRequested();
    // The slider was moved: the zoom factor it asks for.
    void zoomRequested(double zoomLevel);

private:
    QToolButton* m_fit = nullptr;
    QToolButton* m_reset = nullptr;
    QToolButton* m_out = nullptr;
    QToolButton* m_in = nullptr;
    QSlider* m_slider = nullptr;
    QLabel* m_percentage = nullptr;
};

} // namespace vellumo
