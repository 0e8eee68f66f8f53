/*
 * Reads colours under the hex field's rule, converts them to and from hue, saturation and value,
 * and places the palette next to its swatch. hsvFromColour first passes its input through
 * normaliseHexInput, so anything that rule rejects becomes black, and only then splits the
 * channels. hexFromHsv clamps each input before converting and always writes lower-case "#rrggbb".
 * The functions share no state and can be called in any order.
 */
#include "controls/ColourRules.h"

#include "core/HexDigit.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace vellumo {

namespace {

std::string_view trimmed(std::string_view text)
{
    auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::optional<std::string> normaliseHexInput(std::string_view text)
{
    text = trimmed(text);
    if (!text.empty() && text.front() == '#')
        text.remove_prefix(1);
    // The length is checked after trimming and dropping the "#", so "  #ABC " is left with "ABC"
    // and passes as three digits. A second "#" is not a hex digit, so "##abc" fails here.
    if ((text.size() != 3 && text.size() != 6) || !std::all_of(text.begin(), text.end(), [](char c) { return hexDigitValue(c) >= 0; }))
        return std::nullopt;
    std::string out = "#";
    for (char c : text) {
        const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        out += lower;
        // The short form doubles each digit: "ABC" gives "#aabbcc".
        if (text.size() == 3)
            out += lower;
    }
    return out;
}

Hsv hsvFromColour(std::string_view colour)
{
    const std::optional<std::string> hex = normaliseHexInput(colour);
    if (!hex)
        return {};
    // normaliseHexInput only returns "#" followed by six hex digits, and that string is what gets
    // split into channels here.
    const std::array<int, 3> rgb = *sixHexDigits(*hex);
    const double r = rgb[0] / 255.0, g = rgb[1] / 255.0, b = rgb[2] / 255.0;
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    const double d = max - min;
    Hsv out;
    out.v = max;
    // Black (max 0) gets saturation 0 instead of a division by zero.
    out.s = max > 0 ? d / max : 0;
    // A grey has d 0, so its hue stays 0.
    if (d > 0) {
        double h;
        // Red is tested first. For "#ff00ff", r equals the max, (g - b) / d is -1, fmod keeps -1,
        // times 60 gives -60, and 360 is added, giving 300.
        if (max == r)
            h = std::fmod((g - b) / d, 6.0);
        else if (max == g)
            h = (b - r) / d + 2;
        else
            h = (r - g) / d + 4;
        h *= 60;
        out.h = h < 0 ? h + 360 : h;
    }
    return out;
}

std::string hexFromHsv(const Hsv& hsv)
{
    // A hue of 360 is allowed: fmod(6, 6) is 0, so 360 paints the same as 0.
    const double h = std::clamp(hsv.h, 0.0, 360.0);
    const double s = std::clamp(hsv.s, 0.0, 1.0);
    const double v = std::clamp(hsv.v, 0.0, 1.0);
    const double c = v * s;
    const double hp = std::fmod(h / 60.0, 6.0);
    const double x = c * (1 - std::fabs(std::fmod(hp, 2.0) - 1));
    double r = 0, g = 0, b = 0;
    if (hp < 1) { r = c; g = x; }
    else if (hp < 2) { r = x; g = c; }
    else if (hp < 3) { g = c; b = x; }
    else if (hp < 4) { g = x; b = c; }
    else if (hp < 5) { r = x; b = c; }
    else { r = c; b = x; }
    const double m = v - c;
    static const char* digits = "0123456789abcdef";
    std::string out = "#";
    for (double ch : {r + m, g + m, b + m}) {
        // For h 0, s 1 and v 1: c is 1, hp is 0, x is 0, m is 0, which gives channels 255, 0, 0
        // and "#ff0000".
        const int n = std::clamp(static_cast<int>(std::lround(ch * 255)), 0, 255);
        out += digits[n / 16];
        out += digits[n % 16];
    }
    return out;
}

QPoint palettePosition(const QRect& swatch, const QSize& window)
{
    const int swatchBottom = swatch.y() + swatch.height();
    int top = swatchBottom + PALETTE_GAP;
    // With a window 600 high and a swatch at y 400 that is 22 high, 422 + 250 exceeds 600, so top
    // is max(8, 400 - 250 - 6) = 144.
    if (swatchBottom + PALETTE_HEIGHT_ALLOWANCE > window.height())
        top = std::max(PALETTE_MARGIN, swatch.y() - PALETTE_HEIGHT_ALLOWANCE - PALETTE_GAP);
    const int right = window.width() - PALETTE_WIDTH - PALETTE_MARGIN;
    // When the window is narrower than the palette plus a margin, right falls below PALETTE_MARGIN
    // and the max pins the left edge to the margin.
    const int left = std::max(PALETTE_MARGIN, std::min(swatch.x(), right));
    return {left, top};
}

} // namespace vellumo
