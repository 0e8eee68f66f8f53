/*
 * Tests the pure rules behind the panels, with no widgets involved. NumberRules turns typed text
 * into the value a field writes and formats stored numbers for display. ElementRules computes
 * replacement and background patches, corner relinking, text decoration toggles, preview upload
 * sizes and the font wheel list. CanvasRules reads the current format and builds patches for
 * format choices, the two-cut flags and custom sizes. Each test applies the returned patch with
 * `with` and checks the resulting element or canvas.
 */
#include "editor/panels/CanvasRules.h"
#include "editor/panels/ElementRules.h"
#include "editor/panels/NumberRules.h"

#include "PanelFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vellumo;
using namespace vellumo::test;

namespace {

// Wraps raw canvas fields so patches from CanvasRules can be applied to them directly.
Canvas canvasOf(Json fields)
{
    return Canvas(std::move(fields));
}

Element applied(const Element& e, const Patch& p)
{
    return e.with(p);
}

} // namespace

TEST(NumberRules, WhatATypedValueWrites)
{
    struct Case
    {
        const char* typed;
        NumberRule rule;
        std::optional<double> written;
    };
    // Each case runs the typed text through `numberToWrite` under one rule; an empty `written`
    // means the field must write nothing at all.
    const Case cases[] = {
        {"10", SIZE_RULE, 10.0},            // below the stepper's 50: written as typed
        {"  240 ", SIZE_RULE, 240.0},
        {"12,5", SIZE_RULE, 12.5},          // a decimal comma
        {"", SIZE_RULE, std::nullopt},      // emptied field: nothing, not NaN
        {"abc", SIZE_RULE, std::nullopt},
        {"nan", SIZE_RULE, std::nullopt},
        {"inf", SIZE_RULE, std::nullopt},
        {"0", SIZE_RULE, 1.0},              // a size never reaches 0
        {"-30", SIZE_RULE, 1.0},
        {"-5", NON_NEGATIVE_RULE, 0.0},     // border width, blur, radius
        {"10", NON_NEGATIVE_RULE, 10.0},
        {"-0", NON_NEGATIVE_RULE, 0.0},
        {"-45", ANY_NUMBER_RULE, -45.0},    // positions and rotations
        {"40", NumberRule {100}, 100.0},    // a custom canvas side
    };
    for (const Case& c : cases) {
        const auto written = numberToWrite(QString::fromUtf8(c.typed), c.rule);
        EXPECT_EQ(written, c.written) << c.typed;
        // Any zero result must be +0: "-0" under the non-negative rule would otherwise store a
        // signed zero.
        if (written && *written == 0) {
            EXPECT_FALSE(std::signbit(*written)) << c.typed << " is written as -0";
        }
    }
}

TEST(NumberRules, ShownText)
{
    // With rounding on, 99.6 shows as "100"; without it, decimals stay ("0.25") and whole numbers
    // drop the point ("8"); NaN shows as empty text.
    EXPECT_EQ(numberText(99.6, true), QStringLiteral("100"));
    EXPECT_EQ(numberText(0.25, false), QStringLiteral("0.25"));
    EXPECT_EQ(numberText(8, false), QStringLiteral("8"));
    EXPECT_EQ(numberText(std::numeric_limits<double>::quiet_NaN(), false), QString());
}

TEST(ElementRules, ReplacementKeepsTheLargestCentredBoxOfTheNewRatio)
{
    const QRectF old(100, 100, 400, 200);
    ImageOptions wide;
    wide.originalWidth = 1000;
    wide.originalHeight = 1000;
    // A square source in a 400 x 200 box: the largest centred square is 200 x 200, so x = 100 +
    // (400 - 200) / 2 = 200 and y stays 100.
    EXPECT_EQ(replacementBox(old, wide), QRectF(200, 100, 200, 200));

    ImageOptions cropped = wide;  // visible part 1000 x 250: 4 to 1
    cropped.crop = QRectF(0, 0, 1, 0.25);
    // The crop's 0.25 height makes the visible part 4 to 1, so the box becomes 400 x 100 with y =
    // 100 + (200 - 100) / 2 = 150.
    EXPECT_EQ(replacementBox(old, cropped), QRectF(100, 150, 400, 100));

    // A zero, negative, NaN or infinite source side gives no usable ratio, so the old box is kept
    // unchanged.
    for (double bad : {0.0, -10.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        ImageOptions broken = wide;
        broken.originalHeight = bad;
        EXPECT_EQ(replacementBox(old, broken), old) << bad;
    }
}

TEST(ElementRules, ReplacementPatchWritesThePieceAndDropsTheAdjustment)
{
    const Element image(record("i", "image", 0, 0, 200, 100,
        Json {{"colorAdjust", {{"hue", 30}}}, {"tintable", false}, {"catalogElementId", "old"}}));
    ImageOptions piece;
    piece.src = ImageSource::make("data:image/png;base64,AAAA");
    piece.originalWidth = 50;
    piece.originalHeight = 50;
    piece.catalogElementId = "new";
    // A 50 x 50 piece into a 200 x 100 image: the largest centred square is 100 x 100, so x = (200
    // - 100) / 2 = 50.
    const Element after = applied(image, replacementPatch(image, piece));
    EXPECT_EQ(after.x(), 50);
    EXPECT_EQ(after.width(), 100);
    EXPECT_EQ(after.height(), 100);
    EXPECT_FALSE(after.has("colorAdjust"));
    EXPECT_FALSE(after.has("tintable"));  // the new piece may be tinted
    EXPECT_FALSE(after.has("crop"));
    EXPECT_EQ(after.stringOr("catalogElementId", ""), "new");
    EXPECT_EQ(after.src()->toText(), "data:image/png;base64,AAAA");

    // An explicit `tintable = false` on the piece is written, unlike the old element's flag, which
    // is dropped.
    piece.tintable = false;
    EXPECT_TRUE(applied(image, replacementPatch(image, piece)).isFalse("tintable"));
}

TEST(ElementRules, BackgroundImageTakesTheWorkAreaAndGoesUnder)
{
    // A mirrored two-cut strip: the designer works in the first half.
    Template strip = document({record("a", "text", 0, 0, 100, 100, Json {{"zIndex", 1}}),
                                  record("i", "image", 500, 500, 300, 200, Json {{"zIndex", 2}, {"folderId", "f"}, {"crop", {{"x", 0.1}}}})},
        Json {{"width", 1800}, {"height", 1200}, {"twoCutEnabled", true}, {"twoCutMirror", true}});
    // The first change is the image itself; any further ones move other elements out of the level
    // it takes.
    const auto changes = backgroundImageChanges(strip, "i");
    ASSERT_FALSE(changes.empty());
    const QRectF half = twoCutWorkArea(strip.canvas);
    // With mirrored two-cut on, the work area is only part of the 1800 x 1200 sheet, so it differs
    // from the full canvas.
    EXPECT_LT(half.width() * half.height(), 1800.0 * 1200.0);
    const Element after = strip.findElement("i")->with(changes.front().second);
    EXPECT_EQ(QRectF(after.x(), after.y(), after.width(), after.height()), half);
    EXPECT_TRUE(after.isBackground());
    EXPECT_EQ(after.stringOr("objectFit", ""), "cover");
    EXPECT_FALSE(after.has("folderId"));
    EXPECT_FALSE(after.has("crop"));
    // The text sat at level 1, where the background goes: it moves up.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1].first, "a");

    // The text at level 5 is clear of the level the background takes, so only the image changes;
    // an unknown id yields no changes.
    Template roomy = document({record("a", "text", 0, 0, 10, 10, Json {{"zIndex", 5}}), record("i", "image", 0, 0, 10, 10, Json {{"zIndex", 6}})});
    EXPECT_EQ(backgroundImageChanges(roomy, "i").size(), 1u);
    EXPECT_TRUE(backgroundImageChanges(roomy, "missing").empty());
}

TEST(ElementRules, RelinkingCornersWritesTheCommonRadiusThenTheLink)
{
    const Element zone(record("z", "photo_zone", 0, 0, 200, 200,
        Json {{"borderRadius", 15}, {"borderRadiusLinked", false}, {"borderRadiusTopLeft", 10}, {"borderRadiusTopRight", 20},
            {"borderRadiusBottomLeft", 30}, {"borderRadiusBottomRight", 40}}));
    // All four corners take the shared `borderRadius` value of 15, whatever they held before, and
    // the link flag turns on.
    const Element after = applied(zone, relinkCornersPatch(zone));
    for (const char* key : {"borderRadius", "borderRadiusTopLeft", "borderRadiusTopRight", "borderRadiusBottomLeft", "borderRadiusBottomRight"})
        EXPECT_EQ(after.numberOr(key, -1), 15) << key;
    EXPECT_TRUE(after.isTrue("borderRadiusLinked"));

    const Element bare(record("z", "photo_zone", 0, 0, 200, 200, Json {{"borderRadiusLinked", false}}));
    // With no `borderRadius` stored, relinking writes 0 to the corners.
    EXPECT_EQ(applied(bare, relinkCornersPatch(bare)).numberOr("borderRadiusTopLeft", -1), 0);
}

TEST(ElementRules, DecorationsToggleOneAndKeepTheOther)
{
    struct Case
    {
        const char* stored;
        const char* toggled;
        const char* result;
    };
    const Case cases[] = {
        {"none", "underline", "underline"},
        {"underline", "line-through", "underline line-through"},
        {"underline line-through", "underline", "line-through"},
        {"line-through", "line-through", "none"},
        {"", "line-through", "line-through"},
    };
    // Each decoration is toggled independently of the other: "none" or an empty value counts as no
    // decoration, and removing the last one writes "none".
    for (const Case& c : cases)
        EXPECT_EQ(toggledDecoration(c.stored, c.toggled), c.result) << c.stored << " / " << c.toggled;
}

TEST(ElementRules, PreviewUploadSize)
{
    // The longest side is brought down to 1600 while keeping the ratio: 4000 x 3000 gives 1600 x
    // 1200, and 1000 x 3333 gives 1000 * 1600 / 3333, about 480, by 1600.
    EXPECT_EQ(previewUploadSize({4000, 3000}), QSize(1600, 1200));
    EXPECT_EQ(previewUploadSize({1000, 3333}), QSize(480, 1600));
    EXPECT_EQ(previewUploadSize({800, 600}), QSize(800, 600));  // never enlarged
}

TEST(ElementRules, FontWheelListEndsWithTheImportedFamilies)
{
    // Built-in families come first, starting with Arial, and the imported ones are appended at the
    // end.
    const QStringList list = fontWheelFamilies({QStringLiteral("Ma Police")});
    EXPECT_EQ(list.front(), QStringLiteral("Arial"));
    EXPECT_EQ(list.back(), QStringLiteral("Ma Police"));
}

TEST(CanvasRules, CurrentFormat)
{
    struct Case
    {
        ContentType type;
        Json canvas;
        const char* value;
    };
    // A stored `printFormat` wins. Otherwise a layout is matched by size in either orientation,
    // and 1210 x 1790 still reads as 6x4. A screen must match exactly, so being 1 px off 1080 x
    // 1920 gives "custom".
    const Case cases[] = {
        {ContentType::Layout, {{"width", 1800}, {"height", 1200}, {"printFormat", "6x2"}}, "6x2"},
        {ContentType::Layout, {{"width", 1210}, {"height", 1790}}, "6x4"},       // by size, either way
        {ContentType::Layout, {{"width", 999}, {"height", 333}}, "custom"},
        {ContentType::Screen, {{"width", 1080}, {"height", 1920}}, "screen-portrait"},
        {ContentType::Screen, {{"width", 1081}, {"height", 1920}}, "custom"},    // exact sizes only
        {ContentType::Video, {{"width", 1080}, {"height", 1080}}, "video-square"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(currentFormatValue(document({}, c.canvas, c.type)), c.value) << c.canvas.dump();
}

TEST(CanvasRules, ChoosingTheStripOnALandscapeSheetSetsBothTwoCutFlags)
{
    const Template sheet = document({}, Json {{"width", 1800}, {"height", 1200}, {"printFormat", "6x4"}});
    // On a landscape 6x4 sheet the 6x2 strip keeps the 1800 x 1200 size and only turns on both
    // two-cut flags.
    const Canvas strip = sheet.canvas.with(formatChoicePatch(sheet, "6x2"));
    EXPECT_EQ(strip.width(), 1800);
    EXPECT_EQ(strip.height(), 1200);
    EXPECT_TRUE(strip.twoCutEnabled());
    EXPECT_EQ(strip.twoCutMirror(), true);
    EXPECT_EQ(strip.printFormat(), "6x2");

    // Unticking "Coupe double" then gives the sheet back its format.
    const Canvas off = strip.with(twoCutPatch(false, "6x2"));
    EXPECT_EQ(off.printFormat(), "6x4");
    EXPECT_FALSE(off.twoCutEnabled());
    EXPECT_EQ(off.twoCutMirror(), false);
    EXPECT_EQ(off.with(twoCutPatch(true, "6x4")).printFormat(), "6x2");

    const Template portrait = document({}, Json {{"width", 1200}, {"height", 1800}});
    // A4 sets its own pixel size, 2480 x 3508, and leaves two-cut off.
    const Canvas a4 = portrait.canvas.with(formatChoicePatch(portrait, "A4"));
    EXPECT_EQ(a4.width(), 2480);
    EXPECT_EQ(a4.height(), 3508);
    EXPECT_FALSE(a4.twoCutEnabled());

    const Template screen = document({}, Json {{"width", 800}, {"height", 600}}, ContentType::Screen);
    // Screen formats write only the size; no two-cut key appears on the canvas.
    const Canvas s = screen.canvas.with(formatChoicePatch(screen, "screen-landscape"));
    EXPECT_EQ(s.width(), 1920);
    EXPECT_FALSE(s.has("twoCutEnabled"));

    // Choosing "custom" only relabels the format and keeps the current size.
    const Canvas custom = sheet.canvas.with(formatChoicePatch(sheet, "custom"));
    EXPECT_EQ(custom.printFormat(), "custom");
    EXPECT_EQ(custom.width(), 1800);
}

TEST(CanvasRules, CustomSizeIsClampedAndFindsItsFormat)
{
    const Canvas c = canvasOf({{"width", 1000}, {"height", 1200}, {"printFormat", "custom"}});
    // A 40 px width is raised to the 100 px minimum and stays "custom".
    const Canvas small = c.with(customSizePatch(c, true, 40));
    EXPECT_EQ(small.width(), 100);
    EXPECT_EQ(small.printFormat(), "custom");
    // A width of 1800 with the existing height of 1200 matches a known size, so the format becomes
    // 6x4 by itself.
    const Canvas matched = c.with(customSizePatch(c, true, 1800));
    EXPECT_EQ(matched.printFormat(), "6x4");
}
