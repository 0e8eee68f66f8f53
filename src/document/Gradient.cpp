/*
 * Reads a stored gradient record, and derives the near-flat radial gradient of a single colour by
 * moving its channels towards white and black.
 */
#include "document/Gradient.h"

#include "core/HexDigit.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace vellumo {

namespace {

// Each channel moved `fraction` of the way to `target` (0 or 255), rounded.
std::string moveTowards(const std::array<int, 3>& rgb, int target, double fraction)
{
    // Room for '#', six hex digits and the terminator. With a fraction in [0, 1] each channel
    // stays within 0..255, so two digits suffice. Example: 100 moved towards 255 by 0.04 is 106.2,
    // rounded to 106 and written 6a.
    char buf[8];
    int c[3];
    for (size_t i = 0; i < 3; ++i)
        c[i] = static_cast<int>(std::round(rgb[i] + (target - rgb[i]) * fraction));
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c[0], c[1], c[2]);
    return buf;
}

} // namespace

Gradient Gradient::fromJson(const Json& record)
{
    Gradient g;
    g.type = jsonStringOr(record, "type", g.type);
    g.from = jsonStringOr(record, "from", "");
    g.to = jsonStringOr(record, "to", "");
    g.angle = jsonNumber(record, "angle");
    g.cx = jsonNumberOr(record, "cx", g.cx);
    g.cy = jsonNumberOr(record, "cy", g.cy);
    g.radius = jsonNumberOr(record, "radius", g.radius);
    return g;
}

Gradient presquePlatGradient(std::string_view colour)
{
    Gradient g;
    g.type = "radial";
    if (const auto rgb = sixHexDigits(colour)) {
        g.from = moveTowards(*rgb, 255, 0.04);
        g.to = moveTowards(*rgb, 0, 0.04);
    } else {
        g.from = std::string(colour);
        g.to = std::string(colour);
    }
    return g;
}

} // namespace vellumo
