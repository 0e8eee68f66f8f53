/*
 * Holds one zoom factor and routes every change through setZoom, which clamps it and emits
 * zoomChanged only when the value moves. Buttons step along ZOOM_STEPS, the wheel sums deltas into
 * notches, and refitting follows the container and canvas sizes.
 */
#include "editor/canvas/ZoomModel.h"

#include <algorithm>
#include <cmath>

namespace vellumo {

namespace {

bool hasRoom(QSizeF size)
{
    return std::isfinite(size.width()) && std::isfinite(size.height()) && size.width() > 0 && size.height() > 0;
}

} // namespace

ZoomModel::ZoomModel(QObject* parent)
    : QObject(parent)
{
}

int ZoomModel::zoomPercentage() const
{
    return int(std::lround(m_zoom * 100));
}

void ZoomModel::setZoom(double zoom)
{
    // NaN would pass clamp unchanged, so it is dropped.
    if (std::isnan(zoom))
        return;
    zoom = std::clamp(zoom, MIN_ZOOM, MAX_ZOOM);
    if (zoom == m_zoom)
        return;
    m_zoom = zoom;
    emit zoomChanged(m_zoom);
}

void ZoomModel::zoomIn()
{
    // From 0.8 the next step above is 1, from 1 it is 1.5.
    const auto next = std::upper_bound(ZOOM_STEPS.begin(), ZOOM_STEPS.end(), m_zoom);
    setZoom(next == ZOOM_STEPS.end() ? ZOOM_STEPS.back() : *next);
}

void ZoomModel::zoomOut()
{
    // The step before the first one at or above the zoom: from 1 or 0.8 this gives 0.75.
    const auto atOrAbove = std::lower_bound(ZOOM_STEPS.begin(), ZOOM_STEPS.end(), m_zoom);
    setZoom(atOrAbove == ZOOM_STEPS.begin() ? ZOOM_STEPS.front() : *(atOrAbove - 1));
}

double ZoomModel::fitZoom(QSizeF container, QSizeF canvas)
{
    const QSizeF available(container.width() - FIT_MARGIN, container.height() - FIT_MARGIN);
    if (!hasRoom(available) || !hasRoom(canvas))
        return 1;
    // 880x680 around a 1600x1200 canvas leaves 800x600, so min(0.5, 0.5, 1) = 0.5.
    return std::min({available.width() / canvas.width(), available.height() / canvas.height(), 1.0});
}

void ZoomModel::fitToView()
{
    setZoom(fitZoom(m_container, m_canvas));
}

void ZoomModel::setContainerSize(QSizeF size)
{
    m_container = size;
    refitIfNeeded();
}

void ZoomModel::setCanvasSize(QSizeF size)
{
    m_canvas = size;
    refitIfNeeded();
}

void ZoomModel::refitIfNeeded()
{
    // A container not yet laid out (a few pixels, nothing inside the
    // margins) has no size to fit to yet.
    if (!hasRoom(QSizeF(m_container.width() - FIT_MARGIN, m_container.height() - FIT_MARGIN))
        || (m_fitted && m_canvas == m_lastFitted))
        return;
    m_fitted = true;
    m_lastFitted = m_canvas;
    fitToView();
}

bool ZoomModel::wheel(int angleDelta)
{
    if (angleDelta == 0)
        return false;
    // Reversing direction drops the leftover instead of cancelling part of it.
    if ((angleDelta > 0) != (m_wheelRest > 0) && m_wheelRest != 0)
        m_wheelRest = 0;
    m_wheelRest += angleDelta;
    // Truncates toward zero: a rest of 250 makes 2 notches and keeps 10.
    const int notches = m_wheelRest / WHEEL_NOTCH;
    if (notches == 0)
        return false;
    m_wheelRest -= notches * WHEEL_NOTCH;
    const double before = m_zoom;
    // Rounded so that notches land on whole percentages, not 0.7499999.
    setZoom(std::round((m_zoom + notches * WHEEL_STEP) * 1e6) / 1e6);
    return m_zoom != before;
}

} // namespace vellumo

#include "moc_ZoomModel.cpp"
