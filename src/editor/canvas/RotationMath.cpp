/*
 * Computes rotation angles for the rotation handle: pointerAngle gives the pointer's direction,
 * and rotationFor adds the turn since the press to the start rotation, kept in [0, 360).
 */
#include "editor/canvas/RotationMath.h"

#include <cmath>
#include <numbers>

namespace vellumo {

double normalizeDegrees(double degrees)
{
    if (!std::isfinite(degrees))
        return 0;
    double d = std::fmod(degrees, 360.0);
    if (d < 0)
        d += 360;
    // fmod of a tiny negative value comes back as 360 after the addition.
    return d >= 360 ? 0 : d;
}

double pointerAngle(QPointF centre, QPointF pointer)
{
    return std::atan2(pointer.y() - centre.y(), pointer.x() - centre.x()) * 180 / std::numbers::pi;
}

double rotationFor(double startRotation, double startAngle, double angle, bool stepped)
{
    double rotation = normalizeDegrees(startRotation + (angle - startAngle));
    // Example: 52 degrees becomes round(3.47) * 15 = 45; 355 rounds to 360, which normalizes to 0.
    if (stepped)
        rotation = normalizeDegrees(std::round(rotation / ROTATION_STEP) * ROTATION_STEP);
    return rotation;
}

} // namespace vellumo
