/*
 * Unit tests of the colour rules behind the palette: what the hex field accepts, how a colour
 * becomes HSV and back, and where the palette opens beside its swatch. Each test runs a table or
 * list of inputs through one free function and compares with the expected result, naming the
 * failing input in the failure message.
 */
#include "controls/ColourRules.h"

#include <gtest/gtest.h>

using namespace vellumo;

TEST(ColourRules, HexFieldReadsThreeOrSixDigitsOnly)
{
    const struct
    {
        const char* typed;
        // An empty optional means the typed text is refused; three or six digits with an optional
        // single hash and surrounding spaces are read as lower-case six digits.
        std::optional<std::string> read;
    } cases[] = {
        {"FFF", "#ffffff"},
        {"  #AbC ", "#aabbcc"},
        {"#1a2B3c", "#1a2b3c"},
        {"12345", std::nullopt},
        {"##fff", std::nullopt},
        {"ggg", std::nullopt},
        {"#fff0", std::nullopt},
        {"", std::nullopt},
        {"rgb(1,2,3)", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normaliseHexInput(c.typed), c.read) << c.typed;
}

TEST(ColourRules, OnlyHexColoursAreReadOthersOpenOnBlack)
{
    for (const char* other : {"transparent", "rgba(255, 0, 0, 0.5)", "red", "", "#ff000080"}) {
        // Names, rgba(), the empty string and an eight-digit hex with alpha all read as black.
        const Hsv hsv = hsvFromColour(other);
        EXPECT_EQ(hexFromHsv(hsv), "#000000") << other;
    }
    const Hsv red = hsvFromColour("#ff0000");
    EXPECT_DOUBLE_EQ(red.h, 0);
    EXPECT_DOUBLE_EQ(red.s, 1);
    EXPECT_DOUBLE_EQ(red.v, 1);
    const Hsv blue = hsvFromColour("00f");
    EXPECT_DOUBLE_EQ(blue.h, 240);
}

TEST(ColourRules, HexAndHsvMakeTheRoundTrip)
{
    for (const char* hex : {"#000000", "#ffffff", "#e3a892", "#2e4a6b", "#7aa0c4", "#ff00ff", "#010203", "#808080"})
        EXPECT_EQ(hexFromHsv(hsvFromColour(hex)), hex);
    // Out-of-range values are clamped, never wrapped.
    EXPECT_EQ(hexFromHsv({0, 2, 2}), "#ff0000");
    // Hue 360 is expected to give the same red as hue 0.
    EXPECT_EQ(hexFromHsv({360, 1, 1}), "#ff0000");
}

TEST(ColourRules, PaletteOpensUnderItsSwatchOrAboveWhenShortOfRoom)
{
    const QSize window(1000, 700);
    const struct
    {
        QRect swatch;
        QPoint at;
    } cases[] = {
        {{100, 100, 28, 28}, {100, 134}},        // under: 6 px below the bottom
        {{100, 422, 28, 28}, {100, 456}},        // exactly 250 px of room: still under
        {{100, 500, 28, 28}, {100, 244}},        // short of room: 250 + 6 above
        {{100, 200, 28, 300}, {100, 8}},         // above, but never over the top margin
        {{980, 100, 28, 28}, {776, 134}},        // kept 8 px inside the right edge
        {{2, 100, 28, 28}, {8, 134}},            // and the left one
    };
    // In the 1000 by 700 window, a 28 px swatch at y 100 gives 100 + 28 + 6 = 134 below it; at y
    // 500 it goes above at 500 − 250 − 6 = 244; at x 980 it is pulled back to x 776 so its right
    // side stays 8 px inside the window.
    for (const auto& c : cases)
        EXPECT_EQ(palettePosition(c.swatch, window), c.at) << c.swatch.x() << "," << c.swatch.y();
}
