/*
 * Checks that CSS colour text is parsed into RGBA channels and written back, and that the contrast
 * helpers pick black or white text and overlay for a background. A single table of accepted forms
 * is run twice: once as is, and once under a locale whose decimal separator is a comma. The
 * contrast cases show that only three- or six-digit hex, with or without '#', is measured against
 * the half-brightness threshold. Anything else counts as light.
 */
#include "core/ColorContrast.h"
#include "core/CssColor.h"

#include "support/CommaDecimalLocale.h"

#include <gtest/gtest.h>

using namespace vellumo;

namespace {

void expectEveryFormParsed()
{
    // Out-of-range channels are clamped and fractions rounded: 300 becomes 255, -5 becomes 0, 12.6
    // becomes 13. In "hsl(120deg 100% 25%)", 25% lightness gives 0.5 × 255 = 127.5, which rounds
    // to 128. A hue of -120 wraps round to 240, which is blue.
    const struct { const char* text; Rgba expected; } cases[] = {
        {"#fff", {255, 255, 255, 1}},
        {"#ABC", {0xAA, 0xBB, 0xCC, 1}},
        {"#f008", {255, 0, 0, 0x88 / 255.0}},
        {"#3b82f6", {0x3b, 0x82, 0xf6, 1}},
        {"#8b5cf633", {0x8b, 0x5c, 0xf6, 0x33 / 255.0}},
        {"  #FFFFFF  ", {255, 255, 255, 1}},
        {"rgb(255, 0, 0)", {255, 0, 0, 1}},
        {"rgba(0,0,0,0.5)", {0, 0, 0, 0.5}},
        {"rgba(10, 20, 30, 50%)", {10, 20, 30, 0.5}},
        {"rgb(100% 0% 0% / 0.25)", {255, 0, 0, 0.25}},
        {"rgb(300, -5, 12.6)", {255, 0, 13, 1}},
        {"hsl(0, 100%, 50%)", {255, 0, 0, 1}},
        {"hsl(120deg 100% 25%)", {0, 128, 0, 1}},
        {"hsla(240, 100%, 50%, 0.3)", {0, 0, 255, 0.3}},
        {"hsl(-120, 100%, 50%)", {0, 0, 255, 1}},
        {"RebeccaPurple", {0x66, 0x33, 0x99, 1}},
        {"white", {255, 255, 255, 1}},
        {"transparent", {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const auto got = parseCssColor(c.text);
        // A parse failure stops this helper at that case, because the optional cannot be read.
        ASSERT_TRUE(got.has_value()) << c.text;
        EXPECT_EQ(got->r, c.expected.r) << c.text;
        EXPECT_EQ(got->g, c.expected.g) << c.text;
        EXPECT_EQ(got->b, c.expected.b) << c.text;
        // Alpha can come from a division such as 0x88 / 255, so it is compared with a tolerance;
        // channels must match exactly.
        EXPECT_NEAR(got->a, c.expected.a, 1e-9) << c.text;
    }
}

} // namespace

TEST(CssColor, ParsesEveryForm)
{
    expectEveryFormParsed();
}

// A French or German session gives the C library a comma for decimals;
// CSS keeps its point ("rgba(0,0,0,0.5)" is the default shadow colour).
TEST(CssColor, ReadsAndWritesThePointUnderACommaDecimalLocale)
{
    const test::CommaDecimalLocale comma;
    // Some machines have no comma-decimal locale, so the test skips instead of passing without
    // exercising it.
    if (!comma.active())
        GTEST_SKIP() << "no locale with a decimal comma could be set up";
    expectEveryFormParsed();
    EXPECT_EQ(toCssText({0, 0, 0, 0.5}), "rgba(0, 0, 0, 0.5)");
}

TEST(CssColor, RefusesWhatIsNotAColour)
{
    // These cover bad hex digit counts, non-hex digits, wrong argument counts, unresolved
    // variables, a missing parenthesis, a unit on the hue, and a fourth space-separated value
    // without a slash.
    for (const char* text : {"", "#", "#12", "#12345", "#1234567", "#ggg", "rgb(1,2)", "rgb(1,2,3,4,5)",
             "notacolour", "var(--accent)", "rgb 1 2 3", "hsl(10px, 1%, 1%)", "rgb(1 2 3 4)"})
        EXPECT_FALSE(parseCssColor(text).has_value()) << text;
}

TEST(CssColor, WritesHexAndRgba)
{
    EXPECT_EQ(toHexRgb({255, 107, 107, 1}), "#ff6b6b");
    EXPECT_EQ(toCssText({0, 0, 0, 0.5}), "rgba(0, 0, 0, 0.5)");
    // Full alpha is written as six-digit hex; any other alpha is written as rgba().
    EXPECT_EQ(toCssText({1, 2, 3, 1}), "#010203");
}

TEST(ColorContrast, JudgesHexColoursAndTreatsTheRestAsLight)
{
    const struct { const char* colour; bool light; } cases[] = {
        {"#ffffff", true},
        {"#000000", false},
        {"#222", false},
        {"222", false},
        {"#FFF", true},
        {"#808080", true},      // 0.502 is above the half
        {"#7f7f7f", false},
        {"#3b82f6", false},
        {"#ff6b6b", true},
        {"", true},             // absent
        {"transparent", true},
        {"black", true},        // not hex
        {"rgb(0,0,0)", true},
        {"#00000080", true},    // eight digits are not judged
        {"#zz0000", true},
    };
    for (const auto& c : cases) {
        // Each case checks that all three helpers agree: a light background gets black text and a
        // dark overlay.
        EXPECT_EQ(isLightColour(c.colour), c.light) << c.colour;
        EXPECT_EQ(contrastTextColor(c.colour), c.light ? "#000000" : "#ffffff") << c.colour;
        EXPECT_EQ(contrastOverlay(c.colour), c.light ? "rgba(0, 0, 0, 0.15)" : "rgba(255, 255, 255, 0.15)") << c.colour;
    }
}
