#pragma once

// Small plane geometry shared by the stage and the document operations.

#include <QPointF>

namespace vellumo {

// How much of a dragged box must stay inside its area.
inline constexpr double CLAMP_POPUP_MARGIN = 24;

// A box position kept so that at least `margin` pixels of the box stay inside
// an area of areaWidth x areaHeight, each axis on its own. When box and area
// are too small for that, the position is the middle of the two limits.
QPointF clampPopup(double x, double y, double width, double height, double areaWidth, double areaHeight,
                   double margin = CLAMP_POPUP_MARGIN);

// The vector turned clockwise on screen (y down) by `degrees`.
QPointF rotateVector(double x, double y, double degrees);

// min(max(value, low), high): `high` wins when the range is empty.
inline double clampRange(double value, double low, double high)
{
    return value < low ? (low > high ? high : low) : (value > high ? high : value);
}

} // namespace vellumo
