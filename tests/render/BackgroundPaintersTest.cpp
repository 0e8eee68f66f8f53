/*
 * These tests check the background helpers used for canvases and overlays. The colour helpers only
 * work on six-digit hex colours. The checks cover the CSS text written for gradients and for each
 * background pattern, the line a gradient's angle follows across a box, and which gradient a
 * canvas or overlay ends up with. paintFond is checked by its pixels. paint() draws a background
 * over a whole transparent image. runsOf() counts bands of one colour along a row or column, and
 * near() compares pixels with the blends that over() works out.
 */
#include "render/BackgroundPainters.h"
#include "render/GradientStyles.h"

#include "document/Canvas.h"
#include "support/CommaDecimalLocale.h"
#include "document/Element.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using namespace vellumo;

namespace {

Json fond(const char* json)
{
    // Parses the JSON text with the library's parser.
    return Json::parse(json);
}

QImage paint(const char* fondJson, int width = 800, int height = 600)
{
    // Starts fully transparent, so pixels the painter leaves alone read as alpha 0.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintFond(painter, fond(fondJson), QRectF(0, 0, width, height));
    painter.end();
    return image;
}

// Runs of pixels of `colour` (give or take blending's rounding) along a row
// or a column.
int runsOf(const QImage& image, QRgb colour, int fixed, bool alongRow)
{
    // A run starts each time a matching pixel follows a non-matching one, so white, black, white,
    // black along a row gives 2 runs of white. Red, green and blue may differ by up to 2, but
    // alpha must be exact.
    int runs = 0;
    bool inside = false;
    const int length = alongRow ? image.width() : image.height();
    for (int i = 0; i < length; ++i) {
        const QRgb p = alongRow ? image.pixel(i, fixed) : image.pixel(fixed, i);
        const bool match = std::abs(qRed(p) - qRed(colour)) <= 2 && std::abs(qGreen(p) - qGreen(colour)) <= 2
            && std::abs(qBlue(p) - qBlue(colour)) <= 2 && qAlpha(p) == qAlpha(colour);
        if (match && !inside)
            ++runs;
        inside = match;
    }
    return runs;
}

// Channels within one step of each other (gradients and blending round).
::testing::AssertionResult near(QRgb actual, QRgb expected, int tolerance = 1)
{
    // The largest difference across the four channels decides the result; a failure prints both
    // colours as #AARRGGBB.
    const int d = std::max({std::abs(qRed(actual) - qRed(expected)), std::abs(qGreen(actual) - qGreen(expected)),
        std::abs(qBlue(actual) - qBlue(expected)), std::abs(qAlpha(actual) - qAlpha(expected))});
    if (d <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << QColor::fromRgba(actual).name(QColor::HexArgb).toStdString() << " instead of "
                                         << QColor::fromRgba(expected).name(QColor::HexArgb).toStdString();
}

QRgb over(QRgb top, double alpha, QRgb base)
{
    // Each channel is rounded on its own, and the result is opaque. over(red, 0.55, white) gives
    // green and blue 255 × 0.45 = 114.75, which rounds to 115, so the colour is (255, 115, 115).
    const auto mix = [alpha](int t, int b) { return int(std::lround(t * alpha + b * (1 - alpha))); };
    return qRgb(mix(qRed(top), qRed(base)), mix(qGreen(top), qGreen(base)), mix(qBlue(top), qBlue(base)));
}

} // namespace

TEST(ColourHelpers, LightenDarkenAndAlphaOnlyTouchSixDigitHex)
{
    const struct
    {
        const char* colour;
        double t;
        const char* lighter;
        const char* darker;
        const char* alpha; // at 0.5
    } cases[] = {
        {"#808080", 0.04, "#858585", "#7b7b7b", "rgba(128, 128, 128, 0.5)"},
        {"  E3A892 ", 0.86, "#fbf3f0", "#201814", "rgba(227, 168, 146, 0.5)"},
        {"#000000", 1, "#ffffff", "#000000", "rgba(0, 0, 0, 0.5)"},
        {"#abc", 0.5, "#abc", "#abc", "#abc"},
        {"transparent", 0.5, "transparent", "transparent", "transparent"},
        {"rgb(1,2,3)", 0.5, "rgb(1,2,3)", "rgb(1,2,3)", "rgb(1,2,3)"},
        {"#gg0000", 0.5, "#gg0000", "#gg0000", "#gg0000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lightenColor(c.colour, c.t), c.lighter) << c.colour;
        EXPECT_EQ(darkenColor(c.colour, c.t), c.darker) << c.colour;
        EXPECT_EQ(colorWithAlpha(c.colour, 0.5), c.alpha) << c.colour;
    }
}

TEST(GradientStyles, CssForms)
{
    Gradient linear;
    linear.from = "#ff0000";
    linear.to = "#0000ff";
    linear.angle = 45;
    EXPECT_EQ(gradientCss(linear), "linear-gradient(45deg, #ff0000, #0000ff)");
    linear.angle.reset();
    // With no angle the linear form writes 180deg.
    EXPECT_EQ(linearGradientCss(linear), "linear-gradient(180deg, #ff0000, #0000ff)");

    // cx 0.333 is written as 33.30%, and the centre's height defaults to 45%. The radius never
    // appears in the CSS, so 2 and 0.9 give the same text.
    Gradient radial = Gradient::fromJson(Json::parse(R"({"type":"radial","from":"#fff","to":"#000","cx":0.333,"radius":2})"));
    EXPECT_EQ(gradientCss(radial), "radial-gradient(circle farthest-side at 33.30% 45.00%, #fff 0%, #000 100%)");
    radial.radius = 0.9;
    EXPECT_EQ(gradientCss(radial), "radial-gradient(circle farthest-side at 33.30% 45.00%, #fff 0%, #000 100%)");

    // A French or German session must not write decimal commas into CSS.
    const vellumo::test::CommaDecimalLocale comma;
    // The comma locale holds only for this scope, and the CSS must still use decimal points under
    // it; the test is skipped where no such locale can be set.
    if (!comma.active())
        GTEST_SKIP() << "no locale with a decimal comma could be set up";
    EXPECT_EQ(gradientCss(radial), "radial-gradient(circle farthest-side at 33.30% 45.00%, #fff 0%, #000 100%)");
}

TEST(GradientStyles, GradientLineFollowsTheCssAngle)
{
    // Angle 0 runs from the bottom edge to the top and 90 from left to right through the middle;
    // at 45 in a square the line goes from one corner to the opposite one.
    const struct
    {
        double angle, width, height;
        GradientLine line;
    } cases[] = {
        {0, 200, 100, {100, 100, 100, 0}},
        {90, 200, 100, {0, 50, 200, 50}},
        {180, 200, 100, {100, 0, 100, 100}},
        {45, 100, 100, {0, 100, 100, 0}},
    };
    for (const auto& c : cases) {
        const GradientLine l = gradientLine(c.angle, c.width, c.height);
        EXPECT_NEAR(l.x0, c.line.x0, 1e-9) << c.angle;
        EXPECT_NEAR(l.y0, c.line.y0, 1e-9) << c.angle;
        EXPECT_NEAR(l.x1, c.line.x1, 1e-9) << c.angle;
        EXPECT_NEAR(l.y1, c.line.y1, 1e-9) << c.angle;
    }
    // Offset by the box.
    Gradient g;
    g.angle = 90;
    // The line is offset by the box's corner, so at 90 degrees it runs at y = 20 + 100 / 2 = 70
    // from x 10 to x 210.
    const QLinearGradient q = createLinearCanvasGradient(g, QRectF(10, 20, 200, 100));
    EXPECT_EQ(q.start(), QPointF(10, 70));
    EXPECT_EQ(q.finalStop(), QPointF(210, 70));
}

TEST(GradientStyles, WhichGradientFillsACanvasShapeOrOverlay)
{
    const struct
    {
        const char* record;
        const char* effective; // gradientCss, or "" for none
    } cases[] = {
        {R"({"backgroundGradient":{"type":"linear","from":"#111111","to":"#222222","angle":90}})",
            "linear-gradient(90deg, #111111, #222222)"},
        {R"({"backgroundFill":"gradient","backgroundGradient":{"from":"#111111","to":"#222222","angle":0}})",
            "linear-gradient(0deg, #111111, #222222)"},
        {R"({"backgroundFill":"solid","backgroundGradient":{"from":"#111111","to":"#222222"}})", ""},
        {R"({"backgroundFill":"gradient"})", ""},
        {R"({"backgroundColor":"#808080"})", ""},
        {R"({"backgroundFill":"presque-plat","backgroundColor":"#808080","backgroundGradient":{"from":"#1","to":"#2"}})",
            "radial-gradient(circle farthest-side at 50.00% 45.00%, #858585 0%, #7b7b7b 100%)"},
        {R"({"backgroundFill":"presque-plat"})", ""},
    };
    for (const auto& c : cases) {
        const Canvas canvas(Json::parse(c.record));
        const auto g = effectiveBackgroundGradient(canvas);
        EXPECT_EQ(g ? gradientCss(*g) : "", c.effective) << c.record;
    }
    // backgroundGradientOf does not derive the presque-plat halo that effectiveBackgroundGradient
    // gives for the same record.
    EXPECT_FALSE(backgroundGradientOf(Canvas(Json::parse(R"({"backgroundFill":"presque-plat","backgroundColor":"#808080"})"))));

    const struct
    {
        const char* record;
        std::optional<std::string> css;
    } overlays[] = {
        {R"({"overlayFill":"gradient","overlayGradient":{"type":"radial","from":"#000","to":"#fff","angle":30}})",
            "linear-gradient(30deg, #000, #fff)"},
        {R"({"overlayFill":"gradient","overlayColor":"#ff0000"})", std::nullopt},
        {R"json({"overlayFill":"solid","overlayColor":"rgba(0,0,0,0.4)"})json", "rgba(0,0,0,0.4)"},
        {R"({"overlayFill":"solid"})", std::nullopt},
        {R"({"overlayColor":"#ff0000"})", std::nullopt},
    };
    for (const auto& c : overlays)
        EXPECT_EQ(overlayCss(Element(Json::parse(c.record))), c.css) << c.record;
}

TEST(FondCss, EveryPattern)
{
    const struct
    {
        const char* fond;
        const char* css;
    } cases[] = {
        {R"({"type":"rayures","from":"#ffffff","to":"#000000","nb":0})",
            "repeating-linear-gradient(90deg, #ffffff 0% 6.25%, #000000 6.25% 12.5%)"},
        {R"({"type":"rayures","from":"#ffffff","to":"#000000","nb":3,"angle":45})",
            "repeating-linear-gradient(45deg, #ffffff 0% 16.667%, #000000 16.667% 33.333%)"},
        {R"({"type":"carreaux","from":"#e3a892","to":"#fbeee9","nb":6})",
            "repeating-linear-gradient(0deg, transparent 0% 5.556%, color-mix(in srgb, #e3a892 55%, transparent) 5.556% 11.111%, transparent 11.111% 16.667%), "
            "repeating-linear-gradient(90deg, transparent 0% 5.556%, color-mix(in srgb, #e3a892 55%, transparent) 5.556% 11.111%, transparent 11.111% 16.667%), #fbeee9"},
        {R"({"type":"carreaux","from":"#e3a892","to":"#fbeee9","nb":-1})",
            "repeating-linear-gradient(0deg, transparent 0% 5.556%, color-mix(in srgb, #e3a892 55%, transparent) 5.556% 11.111%, transparent 11.111% 16.667%), "
            "repeating-linear-gradient(90deg, transparent 0% 5.556%, color-mix(in srgb, #e3a892 55%, transparent) 5.556% 11.111%, transparent 11.111% 16.667%), #fbeee9"},
        {R"({"type":"aura","couleur":"#e3a892","intensite":2,"base":"#ffffff"})",
            "radial-gradient(72% 66% at 100% 0%, color-mix(in srgb, #e3a892 100%, transparent), transparent 60%), "
            "radial-gradient(72% 66% at 0% 100%, color-mix(in srgb, #e3a892 87.9%, transparent), transparent 60%), "
            "radial-gradient(46% 46% at 50% 48%, color-mix(in srgb, #ffffff 80%, transparent), transparent 62%), #ffffff"},
        {R"({"type":"aura","couleur":"#e3a892","intensite":"0.2"})",
            "radial-gradient(72% 66% at 100% 0%, color-mix(in srgb, #e3a892 66%, transparent), transparent 60%), "
            "radial-gradient(72% 66% at 0% 100%, color-mix(in srgb, #e3a892 58.014%, transparent), transparent 60%), "
            "radial-gradient(46% 46% at 50% 48%, color-mix(in srgb, #ffffff 80%, transparent), transparent 62%), #fbf3f0"},
        {R"({"type":"presque-plat","couleur":"#808080"})",
            "radial-gradient(circle farthest-side at 50.00% 45.00%, #858585 0%, #7b7b7b 100%)"},
        {R"({"type":"presque-plat","couleur":"transparent"})",
            "radial-gradient(circle farthest-side at 50.00% 45.00%, transparent 0%, transparent 100%)"},
        {R"({"type":"presque-plat","couleur":"#abc"})",
            "radial-gradient(circle farthest-side at 50.00% 45.00%, #abc 0%, #abc 100%)"},
        {R"({"type":"degrade","mode":"linear","from":"#111111","to":"#222222"})", "linear-gradient(90deg, #111111, #222222)"},
        {R"({"type":"degrade","mode":"radial","from":"#111111","to":"#222222","cx":0.25,"radius":3})",
            "radial-gradient(circle farthest-side at 25.00% 45.00%, #111111 0%, #222222 100%)"},
        {R"({"type":"texture","base":"fonds/lin.jpg","couleur":"#c0ffee"})", "#c0ffee"},
        {R"({"type":"nouveau","couleur":"#c0ffee"})", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fondCss(Json::parse(c.fond)), c.css) << c.fond;
}

TEST(PaintFond, StripesRepeatNbTimesAcrossTheGradientLine)
{
    const QRgb white = qRgb(255, 255, 255);
    // No count: 8 stripes of `from` across the width (angle 90: vertical stripes).
    const QImage eight = paint(R"({"type":"rayures","from":"#ffffff","to":"#000000","nb":0})");
    // 800 / 8 = 100 px per stripe pair across row 300; column 100 stays inside one white stripe
    // from top to bottom.
    EXPECT_EQ(runsOf(eight, white, 300, true), 8);
    EXPECT_EQ(runsOf(eight, white, 100, false), 1); // a stripe runs from top to bottom
    const QImage three = paint(R"({"type":"rayures","from":"#ffffff","to":"#000000","nb":3})", 600, 600);
    // 600 px with nb 3 gives three white stripes.
    EXPECT_EQ(runsOf(three, white, 300, true), 3);
    // At 0 degrees the stripes lie across the height.
    const QImage across = paint(R"({"type":"rayures","from":"#ffffff","to":"#000000","nb":4,"angle":0})");
    EXPECT_EQ(runsOf(across, white, 300, false), 4);
    // The corner pixel is exactly one of the two colours, with no blend between them.
    EXPECT_EQ(three.pixel(0, 0) == white || three.pixel(0, 0) == qRgb(0, 0, 0), true);
}

TEST(PaintFond, ChecksHaveNbBandsEachWayAtTheirAlpha)
{
    const QImage image = paint(R"({"type":"carreaux","from":"#ff0000","to":"#ffffff","nb":6})", 600, 600);
    // Red at 0.55 over white, (255, 115, 115).
    const QRgb band = over(qRgb(255, 0, 0), 0.55, qRgb(255, 255, 255));
    // Column 0 meets only the horizontal bands; row 0 only the vertical ones.
    EXPECT_EQ(runsOf(image, band, 0, false), 6);
    EXPECT_EQ(runsOf(image, band, 0, true), 6);
    // Bands are 1/3 of a 100-px cell, centred: rows 33 to 66.
    EXPECT_TRUE(near(image.pixel(0, 50), band));
    EXPECT_TRUE(near(image.pixel(0, 20), qRgb(255, 255, 255)));
    // Crossings are painted twice.
    EXPECT_TRUE(near(image.pixel(50, 50), over(qRgb(255, 0, 0), 0.55, band)));
}

TEST(PaintFond, AuraIntensityIsClampedAndDefaulted)
{
    const QRgb base = qRgb(255, 255, 255);
    // Intensity 2 clamps to 1, so the top-right corner is pure blue and the bottom-left shows the
    // second glow at 0.879.
    const QImage full = paint(R"({"type":"aura","couleur":"#0000ff","intensite":2,"base":"#ffffff"})", 400, 300);
    EXPECT_TRUE(near(full.pixel(399, 0), qRgb(0, 0, 255), 2));
    EXPECT_TRUE(near(full.pixel(0, 299), over(qRgb(0, 0, 255), 0.879, base), 2));
    // Text that is not a number falls back to 0.66, the same as the "0.2" case in the CSS test.
    const QImage text = paint(R"({"type":"aura","couleur":"#0000ff","intensite":"fort","base":"#ffffff"})", 400, 300);
    EXPECT_TRUE(near(text.pixel(399, 0), over(qRgb(0, 0, 255), 0.66, base), 2));
    // No base: the colour lightened by 0.86 shows where neither glow reaches.
    const QImage noBase = paint(R"({"type":"aura","couleur":"#0000ff","intensite":0})", 400, 300);
    // Blue lightened by 0.86: red and green are 255 × 0.86 = 219.3, which rounds to 219, and blue
    // stays 255.
    EXPECT_TRUE(near(noBase.pixel(200, 150), qRgb(219, 219, 255)));
}

TEST(PaintFond, NearFlatHaloAndTheRadiusOnlyRendersSee)
{
    // From #858585 at (0.5, 0.45) to #7b7b7b at 0.9 x the longer side.
    const QImage halo = paint(R"({"type":"presque-plat","couleur":"#808080"})", 1000, 400);
    const auto grey = [](double distance) {
        // The grey moves linearly from 0x85 to 0x7b over 900 px, which is 0.9 of the 1000-px
        // width, and stays at 0x7b beyond that.
        const int v = int(std::lround(0x85 + (0x7b - 0x85) * std::min(1.0, distance / 900)));
        return qRgb(v, v, v);
    };
    EXPECT_TRUE(near(halo.pixel(500, 180), grey(0)));
    // The centre is (500, 180), since 0.45 × 400 = 180; 450 px away is halfway, 133 − 10 × 0.5 =
    // 128.
    EXPECT_TRUE(near(halo.pixel(950, 180), grey(450)));
    // The bottom-left corner is about 546 px from the centre, so the grey there is close to 0x7b.
    EXPECT_TRUE(near(halo.pixel(0, 399), grey(std::hypot(500, 219))));

    const char* narrow = R"({"type":"degrade","mode":"radial","from":"#ffffff","to":"#000000"})";
    const char* wide = R"({"type":"degrade","mode":"radial","from":"#ffffff","to":"#000000","radius":2})";
    // The CSS is the same for both, but painting uses the radius: 0.9 × 100 = 90 px by default and
    // 2 × 100 = 200 px for the wide one. With d ≈ 72.9, that gives about 48 and 162.
    EXPECT_EQ(fondCss(Json::parse(narrow)), fondCss(Json::parse(wide)));
    const double d = std::hypot(49, 54); // (99, 99) from (50, 45)
    const auto white = [d](double radius) {
        const int v = int(std::lround(255 * (1 - d / radius)));
        return qRgb(v, v, v);
    };
    EXPECT_TRUE(near(paint(narrow, 100, 100).pixel(99, 99), white(90), 2));
    EXPECT_TRUE(near(paint(wide, 100, 100).pixel(99, 99), white(200), 2));
}

TEST(PaintFond, FlatFillsAndWhatPaintsNothing)
{
    const QImage texture = paint(R"({"type":"texture","base":"fonds/lin.jpg","couleur":"#c0ffee"})", 10, 10);
    // A texture paints only its couleur, flat.
    EXPECT_EQ(texture.pixel(5, 5), qRgb(0xc0, 0xff, 0xee));
    const QImage linear = paint(R"({"type":"degrade","mode":"linear","from":"#000000","to":"#ffffff"})", 101, 10);
    // Angle 90 by default: black at the left edge and white at the right, within 3.
    EXPECT_TRUE(near(linear.pixel(0, 5), qRgb(0, 0, 0), 3));
    EXPECT_TRUE(near(linear.pixel(100, 5), qRgb(255, 255, 255), 3));
    // An unknown type, and a texture whose colour does not parse, leave the image untouched.
    for (const char* nothing : {R"({"type":"nouveau","couleur":"#c0ffee"})", R"({"type":"texture","couleur":"pas une couleur"})"})
        EXPECT_EQ(paint(nothing, 10, 10).pixel(5, 5), qRgba(0, 0, 0, 0)) << nothing;

    // Painted only inside its box, whatever the painter was clipped to before.
    QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The box runs from 5 to 15, so pixels outside it stay transparent and the centre is opaque.
    paintFond(painter, fond(R"({"type":"rayures","from":"#ffffff","to":"#000000"})"), QRectF(5, 5, 10, 10));
    painter.end();
    EXPECT_EQ(image.pixel(2, 2), qRgba(0, 0, 0, 0));
    EXPECT_EQ(image.pixel(17, 17), qRgba(0, 0, 0, 0));
    EXPECT_EQ(qAlpha(image.pixel(10, 10)), 255);
}
