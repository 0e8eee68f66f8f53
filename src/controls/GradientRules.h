#pragma once

// The gradient dialog's rules over a stored gradient record: defaults,
// switching between linear and radial, swapping the colours, reading a
// number that may be absent or not a number, and the angle's wrap. Each
// answer keeps the record's other fields in place and writes only what
// changed.

#include "core/Json.h"

#include <string>
#include <string_view>

namespace vellumo {

inline constexpr double DEFAULT_GRADIENT_ANGLE = 90;
inline constexpr double DEFAULT_RADIAL_CX = 0.5;
inline constexpr double DEFAULT_RADIAL_CY = 0.45;
inline constexpr double DEFAULT_RADIAL_RADIUS = 0.9;

// Linear at 90 degrees, from `colour` to white: a background that has none.
Json defaultGradient(const std::string& colour);

bool isRadialGradient(const Json& gradient);

// The member as a finite number, else `fallback`.
double gradientNumber(const Json& gradient, std::string_view key, double fallback);
std::string gradientColour(const Json& gradient, std::string_view key);

// Linear: the angle kept when already linear, else 90. Radial: centre and
// radius kept when already radial and set, else the defaults.
Json withGradientType(const Json& gradient, bool radial);

Json withColoursSwapped(const Json& gradient);

// Any typed angle into 0..359 (modulo 360, a negative result plus 360).
double normaliseAngle(double typed);

// `record` with `key` set (an existing key keeps its place).
Json withMember(Json record, std::string_view key, Json value);

} // namespace vellumo
