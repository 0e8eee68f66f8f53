/*
 * Checks the print format table and the rules built on it: lookup by id, matching a pixel size to
 * the first row within tolerance, orientation, and trimming a size suffix from labels. It also
 * covers two-cut direction and strip size, and the work area, mirroring and cut settings read from
 * a canvas record. sheet builds each canvas from a width, a height and a JSON object of extra
 * flags.
 */
#include "document/PrintFormats.h"

#include <gtest/gtest.h>

using namespace vellumo;

namespace {

// Copies every key of twoCut onto the record after width and height, so the extra object could
// also override them.
Canvas sheet(double w, double h, const char* twoCut)
{
    Json c = Json::object();
    jsonSet(c, "width", w);
    jsonSet(c, "height", h);
    const Json extra = Json::parse(twoCut);
    for (auto it = extra.begin(); it != extra.end(); ++it)
        jsonSet(c, it.key(), it.value());
    return Canvas(c);
}

} // namespace

TEST(PrintFormats, TableKeepsItsOrderAndStripRow)
{
    const char* ids[] = {"6x4", "6x2", "5x7", "3.5x5", "6x8", "6x9", "6x6", "5x5", "A4", "8x10", "8x12", "4.5x8",
        "screen-landscape", "screen-portrait", "video-story", "video-square", "video-landscape", "video-portrait"};
    // The table order matters, because findPrintFormat returns the first matching row.
    ASSERT_EQ(std::size(ids), PRINT_FORMATS.size());
    for (size_t i = 0; i < PRINT_FORMATS.size(); ++i)
        EXPECT_EQ(PRINT_FORMATS[i].id, ids[i]) << i;
    const PrintFormat* strip = printFormatById("6x2");
    ASSERT_TRUE(strip);
    EXPECT_TRUE(strip->isStrip);
    // The strip row points at its parent size and says which cut it uses.
    EXPECT_EQ(strip->parentFormat, "6x4");
    EXPECT_EQ(strip->stripCut, "short");
    EXPECT_EQ(strip->label, "printFormat.6x2");
    // Labels are "printFormat." plus the id, with the dot replaced by an underscore.
    EXPECT_EQ(printFormatById("3.5x5")->label, "printFormat.3_5x5");
    EXPECT_EQ(printFormatById("nope"), nullptr);
}

TEST(PrintFormats, FindsTheFirstRowWithinTolerance)
{
    // A row matches in either orientation when both sides are within 50 px: 1850×1250 is 50 off on
    // each side and matches 6x4, while 1851 is one pixel too far. Strip rows and the square video
    // row are never matched, and 1080×1350 matches no row.
    const struct { double w, h; const char* expected; } cases[] = {
        {1800, 1200, "6x4"},      // never the strip row of the same size
        {1200, 1800, "6x4"},
        {1850, 1250, "6x4"},      // 50 px on both sides is still a match
        {1851, 1200, nullptr},
        {1180, 1770, "6x4"},
        {2480, 3508, "A4"},
        {1080, 1920, "screen-landscape"},
        {1080, 1080, nullptr},    // the square video row is skipped
        {1080, 1350, nullptr},
        {1500, 1500, "5x5"},
        {1500, 2100, "5x7"},
    };
    for (const auto& c : cases) {
        const PrintFormat* f = findPrintFormat(c.w, c.h);
        if (!c.expected)
            EXPECT_EQ(f, nullptr) << c.w << "x" << c.h;
        else
            EXPECT_EQ(f ? f->id : "null", c.expected) << c.w << "x" << c.h;
    }
}

TEST(PrintFormats, OrientsRows)
{
    // Portrait puts the longer side as height and landscape as width; a square row is the same
    // either way.
    EXPECT_EQ(orientedSize(*printFormatById("6x6"), Orientation::Portrait), QSizeF(1800, 1800));
    EXPECT_EQ(orientedSize(*printFormatById("5x7"), Orientation::Portrait), QSizeF(1500, 2100));
    EXPECT_EQ(orientedSize(*printFormatById("5x7"), Orientation::Landscape), QSizeF(2100, 1500));
}

TEST(PrintFormats, StripsTheSizeSuffix)
{
    // Only a trailing em dash followed by a size with the multiplication sign is removed, with
    // spaces around either being optional, and trailing spaces go too. A hyphen with a letter x is
    // left alone.
    const struct { const char* in; const char* out; } cases[] = {
        {"Écran paysage — 1920×1080", "Écran paysage"},
        {"Carré — 1080×1080", "Carré"},
        {"Story / Reel —1080 × 1920  ", "Story / Reel"},
        {"6×4", "6×4"},
        {"Paysage - 1920x1080", "Paysage - 1920x1080"},  // not the em dash and sign
    };
    for (const auto& c : cases)
        EXPECT_EQ(stripSizeSuffix(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(PrintFormats, TwoCutDirections)
{
    // Portrait and square sheets cut Vertical and landscape ones Horizontal, except the 5x7 size,
    // which goes the other way; 1250×1850 is within tolerance of a portrait 6x4.
    const struct { double w, h; TwoCutDirection expected; } cases[] = {
        {1200, 1800, TwoCutDirection::Vertical},
        {1800, 1200, TwoCutDirection::Horizontal},
        {1500, 2100, TwoCutDirection::Horizontal},   // a 5x7 halves its long side
        {2100, 1500, TwoCutDirection::Vertical},
        {1000, 1000, TwoCutDirection::Vertical},
        {2400, 1800, TwoCutDirection::Horizontal},
        {1250, 1850, TwoCutDirection::Vertical},
    };
    for (const auto& c : cases)
        EXPECT_EQ(twoCutDirection(c.w, c.h), c.expected) << c.w << "x" << c.h;
    // A 2-inch strip size is 6x4 in either orientation within 50 px: 1150 is 50 short of 1200 and
    // passes, while 1149 does not.
    EXPECT_TRUE(isTwoInchStripSize(1800, 1200));
    EXPECT_TRUE(isTwoInchStripSize(1150, 1850));
    EXPECT_FALSE(isTwoInchStripSize(1149, 1800));
}

TEST(PrintFormats, WorkAreaAndMirroringFollowTheMirrorFlag)
{
    // Mirroring needs twoCutEnabled and twoCutMirror both exactly true. The work area is then the
    // first half along the cut: 600 of 1200 wide for a portrait 6x4, and 600 of 1200 high for a
    // landscape one.
    const struct { double w, h; const char* flags; QRectF area; } cases[] = {
        {1200, 1800, R"({"twoCutEnabled":true})", QRectF(0, 0, 1200, 1800)},           // mirror absent
        {1200, 1800, R"({"twoCutEnabled":true,"twoCutMirror":false})", QRectF(0, 0, 1200, 1800)},
        {1200, 1800, R"({"twoCutEnabled":true,"twoCutMirror":true})", QRectF(0, 0, 600, 1800)},
        {1800, 1200, R"({"twoCutEnabled":true,"twoCutMirror":true})", QRectF(0, 0, 1800, 600)},
        {1800, 1200, R"({"twoCutMirror":true})", QRectF(0, 0, 1800, 1200)},            // not enabled
        {1800, 1200, R"({"twoCutEnabled":"true","twoCutMirror":true})", QRectF(0, 0, 1800, 1200)},
    };
    for (const auto& c : cases) {
        const Canvas canvas = sheet(c.w, c.h, c.flags);
        EXPECT_EQ(twoCutWorkArea(canvas), c.area) << c.flags;
        // twoCutMirroring gives a value exactly when the work area is smaller than the sheet.
        EXPECT_EQ(twoCutMirroring(canvas).has_value(), c.area.size() != QSizeF(c.w, c.h)) << c.flags;
        // Reading the flags never writes them.
        EXPECT_EQ(canvas.has("twoCutMirror"), std::string(c.flags).find("Mirror") != std::string::npos);
    }

    const auto vertical = twoCutMirroring(sheet(1200, 1800, R"({"twoCutEnabled":true,"twoCutMirror":true})"));
    ASSERT_TRUE(vertical);
    // The second half is the other 600 px, and the shift is the half size minus the margin: 600 -
    // 10 = 590 here, and 600 - 40 = 560 below.
    EXPECT_EQ(vertical->secondHalf, QRectF(600, 0, 600, 1800));
    EXPECT_EQ(vertical->shift, QPointF(590, 0));  // margin 10 when absent
    const auto horizontal = twoCutMirroring(sheet(1800, 1200, R"({"twoCutEnabled":true,"twoCutMirror":true,"marginSize":40})"));
    ASSERT_TRUE(horizontal);
    EXPECT_EQ(horizontal->secondHalf, QRectF(0, 600, 1800, 600));
    EXPECT_EQ(horizontal->shift, QPointF(0, 560));
}

TEST(PrintFormats, CutSettings)
{
    // Without two-cut the type is None. When enabled, a 6x4 size gives Cut2Inch, the 2100×1500
    // sheet gives Cut3_5Inch, and 1800×2400 gives None. The mode is Dissociated only when the cut
    // is enabled and twoCutMirror is exactly false, even where the type is None.
    const struct { double w, h; const char* flags; CutType type; CutCaptureMode mode; } cases[] = {
        {1200, 1800, "{}", CutType::None, CutCaptureMode::Duplicate},
        {1200, 1800, R"({"twoCutEnabled":true})", CutType::Cut2Inch, CutCaptureMode::Duplicate},
        {1800, 1200, R"({"twoCutEnabled":true,"twoCutMirror":true})", CutType::Cut2Inch, CutCaptureMode::Duplicate},
        {1800, 1200, R"({"twoCutEnabled":true,"twoCutMirror":false})", CutType::Cut2Inch, CutCaptureMode::Dissociated},
        {1800, 2400, R"({"twoCutEnabled":true,"twoCutMirror":false})", CutType::None, CutCaptureMode::Dissociated},
        {2100, 1500, R"({"twoCutEnabled":true})", CutType::Cut3_5Inch, CutCaptureMode::Duplicate},
        {2100, 1500, R"({"twoCutMirror":false})", CutType::None, CutCaptureMode::Duplicate},
    };
    for (const auto& c : cases) {
        const CutSettings s = cutSettings(sheet(c.w, c.h, c.flags));
        EXPECT_EQ(toString(s.cutType), toString(c.type)) << c.w << "x" << c.h << " " << c.flags;
        EXPECT_EQ(toString(s.cutCaptureMode), toString(c.mode)) << c.w << "x" << c.h << " " << c.flags;
    }
    // Enum strings round-trip through toString and fromString.
    EXPECT_EQ(toString(CutType::Cut3_5Inch), "cut_3_5inch");
    EXPECT_EQ(fromString<CutCaptureMode>("dissociated"), CutCaptureMode::Dissociated);
}
