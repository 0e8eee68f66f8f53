/*
 * Turns CSS colour text into an Rgba and writes an Rgba back as CSS text. parseCssColor
 * lower-cases and trims the text once, then dispatches on its shape: a leading '#' to parseHex,
 * "transparent" directly, anything with '(' through splitArgs and parseArg to the rgb or hsl
 * conversion, and anything else to a binary search of the named-colour table. Channels come out
 * clamped to 0..255 and alpha to 0..1, and any unreadable part empties the whole result. toCssText
 * falls back to toHexRgb for opaque colours.
 */
#include "core/CssColor.h"

#include "core/HexDigit.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace vellumo {

namespace {

// rgb packs the three channels as 0xRRGGBB; parseCssColor unpacks them with shifts.
struct NamedColor
{
    std::string_view name;
    unsigned rgb;
};

// Sorted by name for binary search.
constexpr NamedColor kNamedColors[] = {
    {"aliceblue", 0xf0f8ff},
    {"antiquewhite", 0xfaebd7},
    {"aqua", 0x00ffff},
    {"aquamarine", 0x7fffd4},
    {"azure", 0xf0ffff},
    {"beige", 0xf5f5dc},
    {"bisque", 0xffe4c4},
    {"black", 0x000000},
    {"blanchedalmond", 0xffebcd},
    {"blue", 0x0000ff},
    {"blueviolet", 0x8a2be2},
    {"brown", 0xa52a2a},
    {"burlywood", 0xdeb887},
    {"cadetblue", 0x5f9ea0},
    {"chartreuse", 0x7fff00},
    {"chocolate", 0xd2691e},
    {"coral", 0xff7f50},
    {"cornflowerblue", 0x6495ed},
    {"cornsilk", 0xfff8dc},
    {"crimson", 0xdc143c},
    {"cyan", 0x00ffff},
    {"darkblue", 0x00008b},
    {"darkcyan", 0x008b8b},
    {"darkgoldenrod", 0xb8860b},
    {"darkgray", 0xa9a9a9},
    {"darkgreen", 0x006400},
    {"darkgrey", 0xa9a9a9},
    {"darkkhaki", 0xbdb76b},
    {"darkmagenta", 0x8b008b},
    {"darkolivegreen", 0x556b2f},
    {"darkorange", 0xff8c00},
    {"darkorchid", 0x9932cc},
    {"darkred", 0x8b0000},
    {"darksalmon", 0xe9967a},
    {"darkseagreen", 0x8fbc8f},
    {"darkslateblue", 0x483d8b},
    {"darkslategray", 0x2f4f4f},
    {"darkslategrey", 0x2f4f4f},
    {"darkturquoise", 0x00ced1},
    {"darkviolet", 0x9400d3},
    {"deeppink", 0xff1493},
    {"deepskyblue", 0x00bfff},
    {"dimgray", 0x696969},
    {"dimgrey", 0x696969},
    {"dodgerblue", 0x1e90ff},
    {"firebrick", 0xb22222},
    {"floralwhite", 0xfffaf0},
    {"forestgreen", 0x228b22},
    {"fuchsia", 0xff00ff},
    {"gainsboro", 0xdcdcdc},
    {"ghostwhite", 0xf8f8ff},
    {"gold", 0xffd700},
    {"goldenrod", 0xdaa520},
    {"gray", 0x808080},
    {"green", 0x008000},
    {"greenyellow", 0xadff2f},
    {"grey", 0x808080},
    {"honeydew", 0xf0fff0},
    {"hotpink", 0xff69b4},
    {"indianred", 0xcd5c5c},
    {"indigo", 0x4b0082},
    {"ivory", 0xfffff0},
    {"khaki", 0xf0e68c},
    {"lavender", 0xe6e6fa},
    {"lavenderblush", 0xfff0f5},
    {"lawngreen", 0x7cfc00},
    {"lemonchiffon", 0xfffacd},
    {"lightblue", 0xadd8e6},
    {"lightcoral", 0xf08080},
    {"lightcyan", 0xe0ffff},
    {"lightgoldenrodyellow", 0xfafad2},
    {"lightgray", 0xd3d3d3},
    {"lightgreen", 0x90ee90},
    {"lightgrey", 0xd3d3d3},
    {"lightpink", 0xffb6c1},
    {"lightsalmon", 0xffa07a},
    {"lightseagreen", 0x20b2aa},
    {"lightskyblue", 0x87cefa},
    {"lightslategray", 0x778899},
    {"lightslategrey", 0x778899},
    {"lightsteelblue", 0xb0c4de},
    {"lightyellow", 0xffffe0},
    {"lime", 0x00ff00},
    {"limegreen", 0x32cd32},
    {"linen", 0xfaf0e6},
    {"magenta", 0xff00ff},
    {"maroon", 0x800000},
    {"mediumaquamarine", 0x66cdaa},
    {"mediumblue", 0x0000cd},
    {"mediumorchid", 0xba55d3},
    {"mediumpurple", 0x9370db},
    {"mediumseagreen", 0x3cb371},
    {"mediumslateblue", 0x7b68ee},
    {"mediumspringgreen", 0x00fa9a},
    {"mediumturquoise", 0x48d1cc},
    {"mediumvioletred", 0xc71585},
    {"midnightblue", 0x191970},
    {"mintcream", 0xf5fffa},
    {"mistyrose", 0xffe4e1},
    {"moccasin", 0xffe4b5},
    {"navajowhite", 0xffdead},
    {"navy", 0x000080},
    {"oldlace", 0xfdf5e6},
    {"olive", 0x808000},
    {"olivedrab", 0x6b8e23},
    {"orange", 0xffa500},
    {"orangered", 0xff4500},
    {"orchid", 0xda70d6},
    {"palegoldenrod", 0xeee8aa},
    {"palegreen", 0x98fb98},
    {"paleturquoise", 0xafeeee},
    {"palevioletred", 0xdb7093},
    {"papayawhip", 0xffefd5},
    {"peachpuff", 0xffdab9},
    {"peru", 0xcd853f},
    {"pink", 0xffc0cb},
    {"plum", 0xdda0dd},
    {"powderblue", 0xb0e0e6},
    {"purple", 0x800080},
    {"rebeccapurple", 0x663399},
    {"red", 0xff0000},
    {"rosybrown", 0xbc8f8f},
    {"royalblue", 0x4169e1},
    {"saddlebrown", 0x8b4513},
    {"salmon", 0xfa8072},
    {"sandybrown", 0xf4a460},
    {"seagreen", 0x2e8b57},
    {"seashell", 0xfff5ee},
    {"sienna", 0xa0522d},
    {"silver", 0xc0c0c0},
    {"skyblue", 0x87ceeb},
    {"slateblue", 0x6a5acd},
    {"slategray", 0x708090},
    {"slategrey", 0x708090},
    {"snow", 0xfffafa},
    {"springgreen", 0x00ff7f},
    {"steelblue", 0x4682b4},
    {"tan", 0xd2b48c},
    {"teal", 0x008080},
    {"thistle", 0xd8bfd8},
    {"tomato", 0xff6347},
    {"turquoise", 0x40e0d0},
    {"violet", 0xee82ee},
    {"wheat", 0xf5deb3},
    {"white", 0xffffff},
    {"whitesmoke", 0xf5f5f5},
    {"yellow", 0xffff00},
    {"yellowgreen", 0x9acd32}
};

// Trims whitespace as std::isspace sees it from both ends, then lower-cases the rest; an all-blank
// text gives an empty string.
std::string lowerTrimmed(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    std::string out(s.substr(b, e - b));
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::optional<Rgba> parseHex(std::string_view h)
{
    // Every character is checked first, so d() below never returns -1 and any length but 3, 4, 6
    // or 8 falls to the default.
    for (char c : h)
        if (hexDigitValue(c) < 0)
            return std::nullopt;
    const auto d = [&](size_t i) { return hexDigitValue(h[i]); };
    Rgba c;
    switch (h.size()) {
    case 3:
    case 4:
        // A short digit stands for itself doubled: d*17 equals d*16+d, so 'a' (10) gives 170.
        c.r = d(0) * 17; c.g = d(1) * 17; c.b = d(2) * 17;
        // The alpha digit scales the same way, then to 0..1: '8' gives 136/255 ≈ 0.533.
        if (h.size() == 4) c.a = d(3) * 17 / 255.0;
        return c;
    case 6:
    case 8:
        c.r = d(0) * 16 + d(1); c.g = d(2) * 16 + d(3); c.b = d(4) * 16 + d(5);
        if (h.size() == 8) c.a = (d(6) * 16 + d(7)) / 255.0;
        return c;
    default:
        return std::nullopt;
    }
}

// One function argument: the number, whether '%' followed it, and in unit whatever other text
// followed it, which the caller accepts or rejects.
struct Arg
{
    double value;
    bool percent;
    std::string unit;
};

// E.g. "50%" gives 50 with percent set and an empty unit; "0.5turn" gives 0.5 with unit "turn";
// "abc" gives nothing.
std::optional<Arg> parseArg(std::string_view s)
{
    if (s.empty())
        return std::nullopt;
    // from_chars reads the point whatever the C locale says (a French
    // session makes strtod stop at it); it takes no "+", which CSS allows.
    const bool plus = s.front() == '+';
    const char* begin = s.data() + (plus ? 1 : 0);
    const char* end = s.data() + s.size();
    double v = 0;
    const auto [stop, ec] = std::from_chars(begin, end, v);
    // After a skipped '+', from_chars would still read a '-', so "+-5" is rejected here; a lone
    // "+" fails in from_chars itself.
    if (ec != std::errc() || (plus && *begin == '-'))
        return std::nullopt;
    Arg a{v, false, std::string(stop, end)};
    if (a.unit == "%") {
        a.percent = true;
        a.unit.clear();
    }
    // from_chars also reads "inf" and "nan"; such values are refused.
    if (!std::isfinite(v))
        return std::nullopt;
    return a;
}

// Splits the inside of "fn(...)" into its arguments: commas, or blanks with an
// optional "/ alpha".
std::optional<std::vector<Arg>> splitArgs(std::string_view inner)
{
    std::string s(inner);
    std::vector<std::string> parts;
    // Comma syntax takes any count of parts here; parseCssColor enforces three or four. A '/' is
    // not split out in this syntax, so it lands in some value's unit, which the unit checks
    // reject.
    if (s.find(',') != std::string::npos) {
        size_t start = 0;
        while (true) {
            const size_t comma = s.find(',', start);
            // Each comma yields a part, so "1,,2" or a trailing comma leaves an empty part that
            // parseArg rejects.
            parts.push_back(lowerTrimmed(s.substr(start, comma - start)));
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
    } else {
        std::string cur;
        for (char c : s) {
            // A '/' ends the current value and also becomes a part of its own, so "30/50%" splits
            // like "30 / 50%".
            if (std::isspace(static_cast<unsigned char>(c)) || c == '/') {
                if (!cur.empty()) parts.push_back(cur);
                cur.clear();
                if (c == '/') parts.push_back("/");
            } else {
                cur += c;
            }
        }
        if (!cur.empty()) parts.push_back(cur);
        // "r g b / a": drop the slash, which must stand before the fourth value.
        const auto slash = std::find(parts.begin(), parts.end(), "/");
        if (slash != parts.end()) {
            // Exactly three values, or four with the slash before the fourth: "10 20 30 / 50%"
            // splits into 10, 20, 30, "/", 50% and keeps four values.
            if (slash - parts.begin() != 3 || parts.size() != 5)
                return std::nullopt;
            parts.erase(slash);
        } else if (parts.size() != 3) {
            return std::nullopt;
        }
    }
    std::vector<Arg> args;
    for (const std::string& p : parts) {
        auto a = parseArg(p);
        if (!a)
            return std::nullopt;
        args.push_back(*a);
    }
    return args;
}

// Clamps before rounding half away from zero: 300 gives 255, 127.5 gives 128, -4 gives 0.
int clampChannel(double v)
{
    return static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0)));
}

// "50%" gives 0.5; a plain 1.5 is clamped to 1.
double alphaOf(const Arg& a)
{
    const double v = a.percent ? a.value / 100.0 : a.value;
    return std::clamp(v, 0.0, 1.0);
}

// One channel of the HSL to RGB conversion: t, a hue shifted by at most a third, is wrapped once
// into 0..1, then read off a ramp that rises from p to q, holds at q and falls back to p.
double hueToRgb(double p, double q, double t)
{
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1.0 / 6) return p + (q - p) * 6 * t;
    if (t < 1.0 / 2) return q;
    if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
}

} // namespace

std::optional<Rgba> parseCssColor(std::string_view text)
{
    // Lower-cased and trimmed once, so "  RED " finds "red" and function names and units compare
    // in lower case.
    const std::string s = lowerTrimmed(text);
    if (s.empty())
        return std::nullopt;
    // A lone "#" leaves an empty digit string, which parseHex rejects by length.
    if (s[0] == '#')
        return parseHex(std::string_view(s).substr(1));
    if (s == "transparent")
        return Rgba{0, 0, 0, 0.0};

    const size_t open = s.find('(');
    if (open != std::string::npos) {
        // The text must end with the closing parenthesis, so trailing text such as "rgb(1,2,3) x"
        // is refused.
        if (s.back() != ')')
            return std::nullopt;
        // Trimmed again, so "rgb (1,2,3)" still reads the name "rgb".
        const std::string fn = lowerTrimmed(std::string_view(s).substr(0, open));
        // The arguments are everything between the first '(' and the final ')'.
        const auto args = splitArgs(std::string_view(s).substr(open + 1, s.size() - open - 2));
        if (!args || (args->size() != 3 && args->size() != 4))
            return std::nullopt;
        const auto& v = *args;
        Rgba c;
        if (fn == "rgb" || fn == "rgba") {
            for (int i = 0; i < 3; ++i) {
                if (!v[i].unit.empty())
                    return std::nullopt;
                // A percentage maps onto 0..255: 50% gives 127.5, rounded to 128.
                const double ch = v[i].percent ? v[i].value * 255.0 / 100.0 : v[i].value;
                (i == 0 ? c.r : i == 1 ? c.g : c.b) = clampChannel(ch);
            }
        } else if (fn == "hsl" || fn == "hsla") {
            // Hue in degrees: 0.5turn gives 180, 100grad gives 90, a bare number or "deg" is taken
            // as is, and any other unit rejects the colour.
            double h = v[0].value;
            if (v[0].unit == "rad") h = h * 180.0 / M_PI;
            else if (v[0].unit == "turn") h *= 360.0;
            else if (v[0].unit == "grad") h *= 0.9;
            else if (!v[0].unit.empty() && v[0].unit != "deg") return std::nullopt;
            if (!v[1].unit.empty() || !v[2].unit.empty())
                return std::nullopt;
            // fmod keeps the sign, so -30 becomes 330 after the correction and 480 becomes 120.
            h = std::fmod(h, 360.0);
            if (h < 0) h += 360.0;
            // Saturation and lightness are taken as percentages whether or not '%' was written: 50
            // and 50% both give 0.5.
            const double sat = std::clamp(v[1].value / 100.0, 0.0, 1.0);
            const double lig = std::clamp(v[2].value / 100.0, 0.0, 1.0);
            double r, g, b;
            // No saturation means grey: all three channels equal the lightness.
            if (sat == 0) {
                r = g = b = lig;
            } else {
                // E.g. hsl(120, 100%, 50%): q = 0.5+1-0.5 = 1, p = 0, hk = 1/3; red reads t = 2/3
                // and gives p = 0, green reads 1/3 and gives q = 1, blue reads 0 and gives 0, so
                // the result is (0, 255, 0).
                const double q = lig < 0.5 ? lig * (1 + sat) : lig + sat - lig * sat;
                const double p = 2 * lig - q;
                const double hk = h / 360.0;
                r = hueToRgb(p, q, hk + 1.0 / 3);
                g = hueToRgb(p, q, hk);
                b = hueToRgb(p, q, hk - 1.0 / 3);
            }
            c.r = clampChannel(r * 255.0);
            c.g = clampChannel(g * 255.0);
            c.b = clampChannel(b * 255.0);
        } else {
            return std::nullopt;
        }
        // Without a fourth value the alpha stays at Rgba's default of 1.
        if (v.size() == 4) {
            if (!v[3].unit.empty())
                return std::nullopt;
            c.a = alphaOf(v[3]);
        }
        return c;
    }

    // A binary search over names compared byte by byte; it relies on kNamedColors staying sorted
    // that way, or lookups miss.
    const auto it = std::lower_bound(std::begin(kNamedColors), std::end(kNamedColors), s,
        [](const NamedColor& n, const std::string& key) { return n.name < key; });
    if (it != std::end(kNamedColors) && it->name == s)
        return Rgba{int(it->rgb >> 16 & 0xFF), int(it->rgb >> 8 & 0xFF), int(it->rgb & 0xFF), 1.0};
    return std::nullopt;
}

std::string toHexRgb(const Rgba& c)
{
    char buf[8];
    // Each channel is masked to two hex digits, so "#" plus six digits and the terminator fit the
    // 8-byte buffer.
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r & 0xFF, c.g & 0xFF, c.b & 0xFF);
    return buf;
}

std::string toCssText(const Rgba& c)
{
    // Any alpha of 1 or more is written as plain hex; otherwise e.g. {255, 0, 0, 0.5} gives
    // "rgba(255, 0, 0, 0.5)".
    if (c.a >= 1.0)
        return toHexRgb(c);
    // "%g" without the C locale's decimal comma.
    char alpha[32];
    // General format with six significant digits, as "%g" gives: 0.5 writes "0.5" and 1/3 writes
    // "0.333333".
    const auto written = std::to_chars(alpha, alpha + sizeof alpha, c.a, std::chars_format::general, 6);
    return "rgba(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ", "
        + std::string(alpha, written.ptr) + ")";
}

} // namespace vellumo
