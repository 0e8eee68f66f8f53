#pragma once

// The arithmetic of the colour palette: the hex field's reading rule, the
// conversions between hex colours and hue, saturation and value, and where
// the palette opens next to its swatch. Pure functions, tested by tables.

#include <QRect>
#include <QSize>

#include <optional>
#include <string>
#include <string_view>

namespace vellumo {

struct Hsv
{
    double h = 0;  // 0..360
    double s = 0;  // 0..1
    double v = 0;  // 0..1
};

// The hex field's rule: blanks trimmed, one leading "#" dropped, lower case;
// what is left must be 3 or 6 hex digits (3 are doubled). Gives "#rrggbb".
std::optional<std::string> normaliseHexInput(std::string_view text);

// Only hex colours of 3 or 6 digits (with or without "#") are read; anything
// else (a name, "transparent", rgba()) reads as black.
Hsv hsvFromColour(std::string_view colour);
// "#rrggbb", channels rounded and clamped to 0..255.
std::string hexFromHsv(const Hsv& hsv);

inline constexpr int PALETTE_WIDTH = 216;
inline constexpr int PALETTE_HEIGHT_ALLOWANCE = 250;
inline constexpr int PALETTE_GAP = 6;
inline constexpr int PALETTE_MARGIN = 8;

// The palette's top-left corner in window coordinates: under the swatch, or
// above it when the room below the swatch is short; kept inside the window.
QPoint palettePosition(const QRect& swatch, const QSize& window);

} // namespace vellumo
