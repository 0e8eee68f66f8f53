#pragma once

// Turning an element by its rotation handle.

#include <QPointF>

namespace vellumo {

// With Shift the rotation moves in steps of this many degrees.
inline constexpr double ROTATION_STEP = 15;

// `degrees` brought into [0, 360).
double normalizeDegrees(double degrees);

// The direction from `centre` to `pointer` in degrees (atan2, y down).
double pointerAngle(QPointF centre, QPointF pointer);

// The rotation after the pointer turned from `startAngle` to `angle` about
// the element's centre: in [0, 360), rounded to the nearest step with Shift.
double rotationFor(double startRotation, double startAngle, double angle, bool stepped);

} // namespace vellumo
