#pragma once

// The zoom of the editor's viewport: a factor kept within 0.1 .. 3, stepped
// by the zoom buttons through ZOOM_STEPS, fitted to the room the viewport
// gives the canvas, and turned by Ctrl+wheel.
//
// The fit happens by itself when the canvas's size differs from the size
// last fitted (another format, another orientation) and the first time the
// container has room inside the fit margins; a container that merely
// resizes keeps the zoom the user chose.

#include <QObject>
#include <QSizeF>

#include <array>

namespace vellumo {

inline constexpr std::array<double, 8> ZOOM_STEPS = {0.1, 0.25, 0.5, 0.75, 1, 1.5, 2, 3};

class ZoomModel : public QObject
{
    Q_OBJECT

public:
    static constexpr double MIN_ZOOM = 0.1;
    static constexpr double MAX_ZOOM = 3;
    // Kept free around the fitted canvas, in each direction.
    static constexpr double FIT_MARGIN = 80;
    // One wheel notch: 120 units of angle delta change the zoom by 0.05.
    static constexpr int WHEEL_NOTCH = 120;
    static constexpr double WHEEL_STEP = 0.05;

    explicit ZoomModel(QObject* parent = nullptr);

    double zoomLevel() const { return m_zoom; }
    int zoomPercentage() const;

    // Clamped to MIN_ZOOM .. MAX_ZOOM; a value that is not a number is ignored.
    void setZoom(double zoom);
    void zoomIn();
    void zoomOut();
    void fitToView();
    void resetZoom() { setZoom(1); }

    // The zoom that shows a `canvas` whole in a `container`, never above 1;
    // 1 when either gives no room or is not a finite size.
    static double fitZoom(QSizeF container, QSizeF canvas);

    // The viewport's inner size and the document's canvas size; each may
    // refit (see above).
    void setContainerSize(QSizeF size);
    void setCanvasSize(QSizeF size);

    // A Ctrl+wheel turn of `angleDelta` units (positive away from the user,
    // zooming in). Small deltas from smooth wheels and touchpads add up to
    // whole notches; a turn the other way starts afresh. True when the zoom
    // changed.
    bool wheel(int angleDelta);

signals:
    void zoomChanged(double zoom);

private:
    void refitIfNeeded();

    double m_zoom = 1;
    QSizeF m_container;
    QSizeF m_canvas;
    QSizeF m_lastFitted;
    bool m_fitted = false;
    int m_wheelRest = 0;
};

} // namespace vellumo
