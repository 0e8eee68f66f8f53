/*
 * Keeps a dragged box partly inside its area one axis at a time, and turns a vector by the
 * standard rotation formula after converting degrees to radians.
 */
#include "editor/state/Geometry.h"

#include <cmath>
#include <numbers>

namespace vellumo {

namespace {

double clampAxis(double position, double size, double length, double margin)
{
    // With width 100, area 800 and margin 24, x may run from -76 to 776, which leaves 24 pixels of
    // the box in view at either end.
    const double lowest = margin - size;
    const double highest = length - margin;
    if (highest < lowest)
        return (lowest + highest) / 2;
    return clampRange(position, lowest, highest);
}

} // namespace

QPointF clampPopup(double x, double y, double width, double height, double areaWidth, double areaHeight, double margin)
{
    return {clampAxis(x, width, areaWidth, margin), clampAxis(y, height, areaHeight, margin)};
}

QPointF rotateVector(double x, double y, double degrees)
{
    const double a = degrees * std::numbers::pi / 180.0;
    const double c = std::cos(a);
    const double s = std::sin(a);
    return {x * c - y * s, x * s + y * c};
}

} // namespace vellumo
