// The empty canvases offered for a new project: size bounds, print formats
// and the screen and video presets.

#include "newproject/BlankCanvasOptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace vellumo;

// The cases pin the accepted range: whole numbers from 100 to 6000 inclusive on each side. 99,
// 6001, a fractional side, NaN, zero and a negative width are all refused.
TEST(BlankCanvasOptions, SizeBounds)
{
    struct Case
    {
        double width;
        double height;
        bool valid;
    };
    // NaN compares false with every bound, so a check built only from range comparisons could let
    // it through. Listing it pins the refusal.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Case& c : std::initializer_list<Case>{{1200, 1800, true}, {100, 100, true}, {6000, 6000, true},
             {99, 1800, false}, {1200, 99, false}, {6001, 1200, false}, {1200, 6001, false}, {1200.5, 1800, false},
             {1200, 1800.5, false}, {nan, 1800, false}, {0, 0, false}, {-1200, 1800, false}}) {
        // std::to_string prints doubles with six decimals, so a failing row reads like
        // "1200.500000 x 1800.000000".
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_EQ(isValidCanvasSize(c.width, c.height), c.valid);
    }
    EXPECT_TRUE(isValidCanvasSize(DEFAULT_BLANK_CANVAS.width, DEFAULT_BLANK_CANVAS.height));
    // The default canvas is 1200 x 1800 without two-cut and must itself pass the size check.
    EXPECT_EQ(DEFAULT_BLANK_CANVAS, (BlankCanvas{1200, 1800, false}));
}

// There are twelve print formats per orientation, and landscape swaps the sides. For example, 6x4
// is 1200 x 1800 in portrait and 1800 x 1200 in landscape.
TEST(BlankCanvasOptions, PrintFormatsInTheChosenOrientation)
{
    const auto portrait = printBlankCanvases(Orientation::Portrait);
    const auto landscape = printBlankCanvases(Orientation::Landscape);
    ASSERT_EQ(portrait.size(), 12u);
    ASSERT_EQ(landscape.size(), 12u);
    EXPECT_EQ(portrait[0].formatId, "6x4");
    EXPECT_EQ(portrait[0].canvas, (BlankCanvas{1200, 1800, false}));
    EXPECT_EQ(landscape[0].canvas, (BlankCanvas{1800, 1200, false}));
    // Only 6x2 has two-cut enabled, and it shares 6x4's 1200 x 1800 canvas. Every format has a
    // non-empty label key. The list starts at 6x4 and ends at 4.5x8.
    for (const auto& option : portrait) {
        SCOPED_TRACE(std::string(option.formatId));
        EXPECT_EQ(option.canvas.twoCutEnabled, option.formatId == "6x2");
        EXPECT_FALSE(option.labelKey.empty());
        if (option.formatId == "6x6") {
            EXPECT_EQ(option.canvas, (BlankCanvas{1800, 1800, false}));
        }
        if (option.formatId == "5x7") {
            EXPECT_EQ(option.canvas, (BlankCanvas{1500, 2100, false}));
        }
        if (option.formatId == "6x2") {
            EXPECT_EQ(option.canvas, (BlankCanvas{1200, 1800, true}));
        }
    }
    EXPECT_EQ(portrait.back().formatId, "4.5x8");
}

TEST(BlankCanvasOptions, DigitalPresetsPerKind)
{
    // One expected preset: its id, pixel size and translation key.
    struct Row
    {
        std::string_view id;
        int width;
        int height;
        std::string_view label;
    };
    // Sizes are compared first, and ASSERT_EQ inside a lambda only returns from the lambda, so a
    // length mismatch skips the row checks. Rows are compared by position, which makes the preset
    // order part of what is tested.
    const auto check = [](const std::vector<DigitalCanvasPreset>& actual, std::initializer_list<Row> expected) {
        ASSERT_EQ(actual.size(), expected.size());
        size_t i = 0;
        for (const Row& row : expected) {
            SCOPED_TRACE(std::string(row.id));
            EXPECT_EQ(actual[i].id, row.id);
            EXPECT_EQ(actual[i].width, row.width);
            EXPECT_EQ(actual[i].height, row.height);
            EXPECT_EQ(actual[i].labelKey, row.label);
            ++i;
        }
    };
    // Six screen presets in this order. The two 4K entries are portrait and landscape of 3840 x
    // 2160.
    check(DIGITAL_CANVAS_PRESETS.of(DigitalCanvasKind::Screen),
        {{"screen-landscape", 1920, 1080, "screen.landscape"}, {"screen-portrait", 1080, 1920, "screen.portrait"},
            {"screen-4k", 3840, 2160, "digitalCanvas.uhdLandscape"},
            {"screen-4k-portrait", 2160, 3840, "digitalCanvas.uhdPortrait"},
            {"screen-720p", 1280, 720, "digitalCanvas.hd720"}, {"screen-4-3", 1024, 768, "digitalCanvas.screen43"}});
    // Six video presets. The 4K row reuses the screen list's uhdLandscape key, and the story row
    // comes first.
    check(DIGITAL_CANVAS_PRESETS.of(DigitalCanvasKind::Video),
        {{"video-story", 1080, 1920, "video.story"}, {"video-square", 1080, 1080, "video.square"},
            {"video-landscape", 1920, 1080, "video.landscape"}, {"video-portrait", 1080, 1350, "video.portrait"},
            {"video-4k", 3840, 2160, "digitalCanvas.uhdLandscape"},
            {"video-story-720", 720, 1280, "digitalCanvas.story720"}});

    // The defaults match the first row of each list: 1920 x 1080 for screens and 1080 x 1920 for
    // video.
    EXPECT_EQ(defaultDigitalCanvas(DigitalCanvasKind::Screen), (BlankCanvas{1920, 1080, false}));
    EXPECT_EQ(defaultDigitalCanvas(DigitalCanvasKind::Video), (BlankCanvas{1080, 1920, false}));
}

TEST(BlankCanvasOptions, PresetsRefuseAFormatTableWithoutARowTheyName)
{
    // The lookup hides only video-story and delegates every other id to printFormatById. The
    // builder must notice the one missing row.
    const FormatLookup withoutStory = [](std::string_view id) -> const PrintFormat* {
        return id == "video-story" ? nullptr : printFormatById(id);
    };
    // FAIL is reached only when nothing is thrown. Any exception other than std::logic_error
    // escapes the catch and fails the test with that exception.
    try {
        buildDigitalCanvasPresets(withoutStory);
        FAIL() << "expected a missing-row failure";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "[DigitalCanvasOptions] format déclaré absent : video-story");
    }
    // With no argument, the builder uses its own lookup, which must resolve every id it names.
    EXPECT_NO_THROW(buildDigitalCanvasPresets());
}
