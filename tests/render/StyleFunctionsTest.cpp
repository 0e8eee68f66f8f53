/*
 * Checks the renderer's pure style helpers by giving them fixed numbers or small JSON elements and
 * comparing exact outputs. The helpers cover geometry (wave samples, polygons, corner radii), SVG
 * and CSS text, dash and wavy-line sizing, shadows, colour filters and placeholder icons. Each
 * test stands alone. The SVG test runs one lambda twice: first under the default locale, then
 * under a scoped decimal-comma locale.
 */
#include "render/StyleFunctions.h"

#include "support/CommaDecimalLocale.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vellumo;

namespace {

// Wraps a JSON literal as an Element so each case states only the keys it exercises; keys left out
// take the defaults the expectations rely on.
Element el(const char* json)
{
    return Element(Json::parse(json));
}

} // namespace

TEST(StyleFunctions, WavePointsStepThroughTheWaveAndEndAtTheLength)
{
    // Wavelength 16 is sampled every 2 px, so x = 0 … 18 come from the steps and one more point
    // lands exactly on 20; x = 4 is a quarter of 16, and x = 12 is three quarters, the trough.
    const auto points = wavePoints(20, 3, 16);   // steps of 2
    ASSERT_EQ(points.size(), 11);                 // x = 0, 2, … 18, then 20
    EXPECT_DOUBLE_EQ(points[2].x(), 4);
    EXPECT_NEAR(points[2].y(), 3, 1e-12);         // a quarter wave: the crest
    EXPECT_NEAR(points[6].y(), -3, 1e-12);
    EXPECT_DOUBLE_EQ(points.last().x(), 20);
    EXPECT_NEAR(points.last().y(), 3 * std::sin(2 * M_PI * 20 / 16), 1e-12);

    // The samples per wave are floored and at least one.
    EXPECT_EQ(wavePoints(32, 1, 16, 2.9).size(), 5);   // 0, 8, 16, 24, 32
    // Zero samples per wave is raised to one, giving one sample per 16 px wave: 0, 16, 32.
    EXPECT_EQ(wavePoints(32, 1, 16, 0).size(), 3);     // 0, 16, 32

    // An empty or negative length, or a zero or negative wavelength, gives a flat two-point line
    // whose end is clamped at zero, so -5 ends at (0, 0).
    for (const auto& [length, wavelength] : {std::pair{0.0, 16.0}, {-5.0, 16.0}, {30.0, 0.0}, {30.0, -1.0}}) {
        const auto flat = wavePoints(length, 4, wavelength);
        ASSERT_EQ(flat.size(), 2) << length << " " << wavelength;
        EXPECT_EQ(flat[0], QPointF(0, 0));
        EXPECT_EQ(flat[1], QPointF(std::max(0.0, length), 0));
    }
}

TEST(StyleFunctions, SvgTextsOfPoints)
{
    // Path text always has two decimals, while points text trims trailing zeros and writes -0.001
    // as 0 rather than -0.
    const auto expectSvgTexts = [](const char* mode) {
        const QVector<QPointF> points{{0, 0}, {10.006, -2.5}, {33.333, 100}};
        EXPECT_EQ(pointsToSvgPath(points), "M 0.00 0.00 L 10.01 -2.50 L 33.33 100.00") << mode;
        EXPECT_EQ(svgPointsAttr(points), "0,0 10.01,-2.5 33.33,100") << mode;
        EXPECT_EQ(pointsToSvgPath({}), "") << mode;
        EXPECT_EQ(svgPointsAttr({{-0.001, 1.10}}), "0,1.1") << mode;
    };
    expectSvgTexts("C locale");
    // A French or German session must not write decimal commas into SVG.
    const vellumo::test::CommaDecimalLocale comma;
    // A skip instead of a failure keeps the C-locale pass meaningful on machines without such a
    // locale.
    if (!comma.active())
        GTEST_SKIP() << "no locale with a decimal comma could be set up";
    expectSvgTexts("decimal comma");
}

TEST(StyleFunctions, DashPatternsAndWavyLines)
{
    EXPECT_EQ(dashPattern("dashed", 4), (QVector<double>{8, 4}));
    EXPECT_EQ(dashPattern("dotted", 4), (QVector<double>{4, 4}));
    EXPECT_EQ(dashPattern("dotted", 0.2), (QVector<double>{1, 1}));   // never below one pixel
    EXPECT_TRUE(dashPattern("solid", 4).isEmpty());
    EXPECT_TRUE(dashPattern("double", 4).isEmpty());
    EXPECT_TRUE(dashPattern("wavy", 4).isEmpty());

    // The last three cases check the floor at thickness 1 and the rounding of fractional values.
    const struct { double thickness; WavyLineParams expected; } cases[] = {
        {4, {1, 1.5, 16}},
        {20, {5, 7.5, 40}},
        {1, {1, 0, 16}},
        {0, {1, 0, 16}},       // thickness floored at 1
        {6, {2, 2, 16}},       // round(1.5) = 2
    };
    for (const auto& c : cases)
        EXPECT_EQ(wavyLineParams(c.thickness), c.expected) << c.thickness;
}

TEST(StyleFunctions, PolygonsInTheirBox)
{
    // Triangle apex at the top centre with its base on the bottom edge; diamond vertices at the
    // side midpoints, clockwise from the top.
    EXPECT_EQ(polygonPoints(ShapeType::Triangle, 100, 50), (QVector<QPointF>{{50, 0}, {0, 50}, {100, 50}}));
    EXPECT_EQ(polygonPoints(ShapeType::Diamond, 100, 50), (QVector<QPointF>{{50, 0}, {100, 25}, {50, 50}, {0, 25}}));
    EXPECT_TRUE(polygonPoints(ShapeType::Rectangle, 100, 50).isEmpty());
    EXPECT_TRUE(isPolygonShape(ShapeType::Star));
    EXPECT_FALSE(isPolygonShape(ShapeType::Ellipse));

    // A star in 200 x 100: outer radius 50, inner 20, centred, first point up.
    const auto star = polygonPoints(ShapeType::Star, 200, 100);
    // Outer radius is half the smaller side, 100 / 2 = 50; even indices lie on it and odd ones on
    // the inner radius, around the centre (100, 50).
    ASSERT_EQ(star.size(), 10);
    EXPECT_NEAR(star[0].x(), 100, 1e-9);
    EXPECT_NEAR(star[0].y(), 0, 1e-9);
    for (int k = 0; k < 10; ++k) {
        const double r = std::hypot(star[k].x() - 100, star[k].y() - 50);
        EXPECT_NEAR(r, k % 2 == 0 ? 50 : 20, 1e-9) << k;
    }
    // Screen y grows downward, so clockwise from the top moves right.
    EXPECT_GT(star[2].x(), 100);   // clockwise on screen: the next points go right
}

TEST(StyleFunctions, CornerRadiiLinkedOrPerCorner)
{
    // An unlinked element ignores borderRadius, and corners it does not set are 0; a linked one
    // ignores the per-corner keys.
    EXPECT_EQ(cornerRadiiOf(el(R"({"borderRadius":12})")), (CornerRadii{12, 12, 12, 12}));
    EXPECT_EQ(cornerRadiiOf(el(R"({"borderRadius":12,"borderRadiusLinked":true,"borderRadiusTopLeft":3})")),
              (CornerRadii{12, 12, 12, 12}));
    EXPECT_EQ(cornerRadiiOf(el(R"({"borderRadius":12,"borderRadiusLinked":false,"borderRadiusTopLeft":3,
                                  "borderRadiusBottomRight":9})")),
              (CornerRadii{3, 0, 9, 0}));
    // inset subtracts from every corner, clamped at zero: 3 - 4 gives 0, 5 - 4 gives 1.
    EXPECT_EQ((CornerRadii{3, 10, 0, 5}.inset(4)), (CornerRadii{0, 6, 0, 1}));
    EXPECT_FALSE(cornerRadiiOf(el("{}")).any());
}

TEST(StyleFunctions, ShadowOffsetFollowsFlipsAndRotation)
{
    // A flip negates its own axis and a 90 degree rotation turns (10, 0) into (0, 10); combined
    // with flipH this gives (0, -10).
    const struct { const char* json; QPointF expected; } cases[] = {
        {R"({"shadowEnabled":true})", {4, 4}},
        {R"({"shadowEnabled":true,"shadowOffsetX":10,"shadowOffsetY":0,"flipH":true})", {-10, 0}},
        {R"({"shadowEnabled":true,"shadowOffsetX":10,"shadowOffsetY":2,"flipV":true})", {10, -2}},
        {R"({"shadowEnabled":true,"shadowOffsetX":10,"shadowOffsetY":0,"rotation":90})", {0, 10}},
        {R"({"shadowEnabled":true,"shadowOffsetX":10,"shadowOffsetY":0,"rotation":90,"flipH":true})", {0, -10}},
    };
    for (const auto& c : cases) {
        const QPointF o = shadowOffsetFor(el(c.json));
        EXPECT_NEAR(o.x(), c.expected.x(), 1e-9) << c.json;
        EXPECT_NEAR(o.y(), c.expected.y(), 1e-9) << c.json;
    }
    const auto shadow = shadowOf(el(R"({"shadowEnabled":true})"));
    ASSERT_TRUE(shadow);
    EXPECT_EQ(shadow->blur, 8);
    EXPECT_EQ(shadow->color.rgba(), qRgba(0, 0, 0, 128));
    // Offsets without shadowEnabled give no shadow at all.
    EXPECT_FALSE(shadowOf(el(R"({"shadowOffsetX":3})")));
    // A colour that is not one casts nothing, rather than a leftover colour.
    EXPECT_FALSE(shadowOf(el(R"({"shadowEnabled":true,"shadowColor":"nope"})"))->isVisible());
}

TEST(StyleFunctions, ColourAdjustmentFilter)
{
    // Saturation and lightness become factors of 1 + value / 100: 50 gives 1.5, -20 gives 0.8,
    // -100 gives 0; zero adjustments are dropped.
    const auto filterOf = [](const char* json) { return colorFilterCss(colorAdjustFilter(colorAdjustOf(el(json)))); };
    EXPECT_EQ(filterOf(R"({"colorAdjust":{"hue":30,"saturation":50,"lightness":-20}})"),
              "hue-rotate(30deg) saturate(1.5) brightness(0.8)");
    EXPECT_EQ(filterOf(R"({"colorAdjust":{"saturation":-100}})"), "saturate(0)");
    EXPECT_EQ(filterOf(R"({"colorAdjust":{"hue":0,"saturation":0,"lightness":0}})"), "");
    EXPECT_EQ(filterOf("{}"), "");
    // No adjustment at all yields an empty filter list.
    EXPECT_TRUE(colorAdjustFilter(std::nullopt).empty());
}

TEST(StyleFunctions, PlaceholderIconByContentType)
{
    EXPECT_EQ(placeholderIconFor(ContentType::Video), PlaceholderIcon::Video);
    // Layout and Screen both fall back to the photo icon.
    EXPECT_EQ(placeholderIconFor(ContentType::Layout), PlaceholderIcon::Photo);
    EXPECT_EQ(placeholderIconFor(ContentType::Screen), PlaceholderIcon::Photo);
}
