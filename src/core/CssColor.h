#pragma once

// The one CSS colour parser of the program. QColor's own parser reads
// "#rrggbbaa" as ARGB and must never see CSS text; convert with toQColor()
// (imaging/QtColor.h) instead.

#include <optional>
#include <string>
#include <string_view>

namespace vellumo {

struct Rgba
{
    int r = 0;       // 0..255
    int g = 0;
    int b = 0;
    double a = 1.0;  // 0..1

    bool operator==(const Rgba&) const = default;
};

// Reads "#rgb", "#rgba", "#rrggbb", "#rrggbbaa", "rgb()", "rgba()", "hsl()",
// "hsla()" (comma or space syntax, percentages, "/ alpha"), the CSS named
// colours and "transparent". Case and surrounding blanks are ignored.
std::optional<Rgba> parseCssColor(std::string_view text);

// "#rrggbb" in lower case (alpha ignored).
std::string toHexRgb(const Rgba& color);
// "#rrggbb" when opaque, else "rgba(r, g, b, a)".
std::string toCssText(const Rgba& color);

} // namespace vellumo
