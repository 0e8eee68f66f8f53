/*
 * Judges a hex colour light or dark by weighted luminance, and both contrast helpers pick their
 * black or white variant from that single test.
 */
#include "core/ColorContrast.h"

#include "core/HexDigit.h"

#include <string>

namespace vellumo {

bool isLightColour(std::string_view colour)
{
    if (!colour.empty() && colour.front() == '#')
        colour.remove_prefix(1);
    std::string hex;
    if (colour.size() == 3) {
        for (char c : colour)
            hex.append(2, c);
    } else {
        hex = colour;
    }
    if (hex.size() != 6)
        return true;
    int channel[3];
    for (int i = 0; i < 3; ++i) {
        const int hi = hexDigitValue(hex[2 * i]);
        const int lo = hexDigitValue(hex[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return true;
        channel[i] = hi * 16 + lo;
    }
    // E.g. "#808080" has 128 in each channel, 128/255 ≈ 0.502, so light; "#777" expands to 119
    // each, ≈ 0.467, so dark.
    return (0.299 * channel[0] + 0.587 * channel[1] + 0.114 * channel[2]) / 255.0 > 0.5;
}

std::string_view contrastOverlay(std::string_view colour)
{
    return isLightColour(colour) ? "rgba(0, 0, 0, 0.15)" : "rgba(255, 255, 255, 0.15)";
}

std::string_view contrastTextColor(std::string_view colour)
{
    return isLightColour(colour) ? "#000000" : "#ffffff";
}

} // namespace vellumo
