// A few whole layouts compared with reference renders kept beside the tests.
// Each reference was checked by eye once; the comparison allows for small
// differences of anti-aliasing and glyph rasterising. To make a reference
// again after an intended change, run with VELLUMO_UPDATE_REFERENCES=1 and
// look at the new file before committing it.

#include "RenderFixtures.h"

#include "render/Renderer.h"

#include <QDir>
#include <QImageReader>

#include <gtest/gtest.h>

using namespace vellumo;
using namespace vellumo::test;

namespace {

// Builds the reference PNG path from the test data folder the build passes as VELLUMO_TEST_DATA,
// so "shapes" resolves to that folder's shapes.png. The same name is used both for reading a
// reference and for writing a new one.
QString referencePath(const char* name)
{
    return QStringLiteral(VELLUMO_TEST_DATA "/") + QString::fromLatin1(name) + QStringLiteral(".png");
}

// Share of pixels whose largest channel difference (alpha included) is above
// `threshold`, and the mean difference over all channels.
struct Difference
{
    // A fraction in 0..1 of all pixels, not a count, so one limit holds for any layout size.
    double outliers = 0;
    // The average absolute channel difference on the 0..255 scale, taken over width × height × 4
    // values.
    double mean = 0;
};

// Both images are converted to non-premultiplied ARGB32 so each QRgb reads straight channels. The
// loops use the size of x, so the caller must pass images of equal size; expectMatchesReference
// asserts this before calling.
Difference compare(const QImage& a, const QImage& b, int threshold)
{
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    long long over = 0;
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const int d[4] = {std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                              std::abs(qBlue(p[col]) - qBlue(q[col])), std::abs(qAlpha(p[col]) - qAlpha(q[col]))};
            sum += d[0] + d[1] + d[2] + d[3];
            // A pixel counts once, by its worst channel. A difference of 50 in red alone is an
            // outlier at threshold 48, while differences of 30 in all four channels are not,
            // though they add 120 to the sum.
            if (*std::max_element(d, d + 4) > threshold)
                ++over;
        }
    }
    // For a 480 × 320 render there are 153600 pixels, so the limits in expectMatchesReference
    // allow fewer than 768 outlier pixels and a total difference under 921600.
    const double pixels = double(x.width()) * x.height();
    return {double(over) / pixels, sum / (pixels * 4)};
}

// With VELLUMO_UPDATE_REFERENCES set, the render is written as the new reference and the check is
// skipped. Otherwise the reference is read back and must have the same size and stay within the
// outlier and mean limits.
void expectMatchesReference(const QImage& rendered, const char* name)
{
    const QString path = referencePath(name);
    if (qEnvironmentVariableIsSet("VELLUMO_UPDATE_REFERENCES")) {
        QDir().mkpath(QStringLiteral(VELLUMO_TEST_DATA));
        ASSERT_TRUE(rendered.save(path)) << path.toStdString();
        // GTEST_SKIP and the ASSERT macros return only from this helper. A test that calls it
        // twice, like PhotoZonesOverPictures, therefore writes both of its references in one run.
        GTEST_SKIP() << "reference written: " << path.toStdString();
    }
    QImageReader reader(path);
    const QImage reference = reader.read();
    // QImageReader gives a null image for an absent or unreadable file, so a reference that was
    // never generated fails here instead of being compared.
    ASSERT_FALSE(reference.isNull()) << "missing reference " << path.toStdString();
    ASSERT_EQ(rendered.size(), reference.size());
    // A tolerance of 48 out of 255 per channel lets anti-aliased edges and glyph rasterising vary,
    // while the two limits below bound how much of the image may differ.
    const Difference diff = compare(rendered, reference, 48);
    EXPECT_LT(diff.outliers, 0.005) << name;
    EXPECT_LT(diff.mean, 1.5) << name;
}

} // namespace

// Draws each shape type on a 480 × 320 canvas in zIndex order, with fills, a gradient, dashed,
// dotted and double borders, shadows, opacity and rotation, followed by the line styles.
TEST(ReferenceRender, Shapes)
{
    const Template t = makeLayout(480, 320, R"("backgroundColor":"#f4f1ea")", R"json([
        {"id":"r","type":"shape","shapeType":"rectangle","x":20,"y":20,"width":120,"height":80,"zIndex":1,
         "borderRadius":16,"backgroundGradient":{"type":"linear","from":"#ff6b6b","to":"#3b82f6","angle":90},
         "borderWidth":6,"borderStyle":"dashed","borderColor":"#1d4ed8"},
        {"id":"e","type":"shape","shapeType":"ellipse","x":170,"y":20,"width":120,"height":80,"zIndex":2,
         "backgroundColor":"#fbbf24","borderWidth":5,"borderStyle":"dotted","borderColor":"#92400e"},
        {"id":"s","type":"shape","shapeType":"star","x":320,"y":10,"width":120,"height":110,"zIndex":3,
         "backgroundColor":"#fde047","borderWidth":6,"borderColor":"#ffffff","shadowEnabled":true,
         "shadowOffsetX":6,"shadowOffsetY":6,"shadowBlur":10,"shadowColor":"rgba(0,0,0,0.45)"},
        {"id":"t","type":"shape","shapeType":"triangle","x":20,"y":130,"width":100,"height":80,"zIndex":4,
         "backgroundColor":"#10b981","rotation":15},
        {"id":"d","type":"shape","shapeType":"diamond","x":150,"y":130,"width":90,"height":90,"zIndex":5,
         "backgroundColor":"#a78bfa","borderWidth":9,"borderStyle":"double","borderColor":"#4c1d95"},
        {"id":"q","type":"shape","shapeType":"rectangle","x":270,"y":140,"width":80,"height":60,"zIndex":6,
         "backgroundColor":"#f472b6","borderWidth":9,"borderStyle":"double","borderColor":"#831843","opacity":0.8,
         "shadowEnabled":true},
        {"id":"c","type":"shape","shapeType":"ellipse","x":380,"y":140,"width":70,"height":70,"zIndex":7,
         "backgroundFill":"presque-plat","backgroundColor":"#808080"},
        {"id":"l1","type":"shape","shapeType":"line","x":20,"y":240,"width":200,"height":4,"zIndex":8},
        {"id":"l2","type":"shape","shapeType":"line","x":20,"y":256,"width":200,"height":4,"zIndex":9,"lineStyle":"dashed","backgroundColor":"#dc2626"},
        {"id":"l3","type":"shape","shapeType":"line","x":20,"y":272,"width":200,"height":4,"zIndex":10,"lineStyle":"dotted","backgroundColor":"#2563eb"},
        {"id":"l4","type":"shape","shapeType":"line","x":20,"y":284,"width":200,"height":16,"zIndex":11,"lineStyle":"wavy","backgroundColor":"#059669"},
        {"id":"l5","type":"shape","shapeType":"line","x":260,"y":270,"width":180,"height":8,"zIndex":12,"rotation":-20,"backgroundColor":"#111827"}])json");
    // An empty RenderOptions leaves every render option at the renderer's default.
    expectMatchesReference(renderLayoutImage(t, {}), "shapes");
}

// Covers text alignment, weight, style, decoration, stroke, letter spacing, shadow, ordinal
// superscripts, emoji sequences, wrapping, vertical alignment and rotation, plus one emoji element
// with a border and a shadow.
TEST(ReferenceRender, Text)
{
    const Template t = makeLayout(480, 360, R"("backgroundColor":"#ffffff")", R"json([
        {"id":"a","type":"text","x":10,"y":10,"width":220,"height":70,"zIndex":1,"content":"Left aligned\ntwo lines",
         "fontFamily":"Arial","fontSize":22,"textAlign":"left","verticalAlign":"top","color":"#111827"},
        {"id":"b","type":"text","x":250,"y":10,"width":220,"height":70,"zIndex":2,"content":"Bold italic right",
         "fontFamily":"Arial","fontSize":22,"fontWeight":"bold","fontStyle":"italic","textAlign":"right","color":"#7c3aed",
         "textDecoration":"underline"},
        {"id":"c","type":"text","x":10,"y":90,"width":460,"height":70,"zIndex":3,"content":"STROKED SPACED",
         "fontFamily":"Arial","fontSize":40,"fontWeight":"bold","color":"#fde047","strokeColor":"#b45309","strokeWidth":3,
         "letterSpacing":6,"shadowEnabled":true,"shadowOffsetX":3,"shadowOffsetY":3,"shadowBlur":4},
        {"id":"d","type":"text","x":10,"y":170,"width":220,"height":60,"zIndex":4,"content":"the 21ST and 2nd",
         "fontFamily":"Georgia, serif","fontSize":28,"superscriptOrdinals":true,"color":"#0f172a","textDecoration":"line-through"},
        {"id":"e","type":"text","x":250,"y":170,"width":220,"height":60,"zIndex":5,"content":"Fête 🎉 👨‍👩‍👧 🇫🇷",
         "fontFamily":"Arial","fontSize":26,"color":"#be123c","backgroundColor":"#fee2e2","borderWidth":3,
         "borderColor":"#be123c","borderStyle":"dashed"},
        {"id":"f","type":"text","x":10,"y":240,"width":140,"height":110,"zIndex":6,"content":"Wrapped words in a narrow box",
         "fontFamily":"Times New Roman","fontSize":20,"color":"#1e3a8a","verticalAlign":"bottom","letterSpacing":-1},
        {"id":"g","type":"emoji","x":170,"y":245,"width":100,"height":100,"zIndex":7,"emoji":"🥳","borderWidth":4,
         "borderColor":"#f59e0b","shadowEnabled":true},
        {"id":"h","type":"text","x":290,"y":250,"width":180,"height":90,"zIndex":8,"content":"Tilted","rotation":-12,
         "fontFamily":"Arial","fontSize":36,"superscript":true,"color":"#047857","borderWidth":6,"borderStyle":"double",
         "borderColor":"#047857"}])json");
    expectMatchesReference(renderLayoutImage(t, {}), "text");
}

// Renders one layout twice, once with default options and once with placeholder photo zones
// showing the video icon. The images, zone borders and the star above them are the same in both,
// so the two references differ only in how the zones are drawn.
TEST(ReferenceRender, PhotoZonesOverPictures)
{
    // A smooth picture, so that a colour change shows.
    QImage picture(96, 64, QImage::Format_ARGB32);
    // Every channel stays in range: at x = 95, y = 63 the pixel is (250, 216, 105). Neighbours
    // differ by at most 2 per channel, so a hue or overlay change shows as a shift rather than an
    // edge.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(60 + x * 2, 90 + y * 2, 200 - x));
    // The same data URL feeds both the cover background and the colour-adjusted image.
    const std::string src = pngUrl(picture);
    const std::string elements = R"json([
        {"id":"bg","type":"image","x":0,"y":0,"width":480,"height":320,"zIndex":1,"objectFit":"cover","src":")json" + src + R"json("},
        {"id":"adj","type":"image","x":20,"y":200,"width":120,"height":100,"zIndex":2,"colorAdjust":{"hue":90,"saturation":40,"lightness":-10},
         "overlayFill":"gradient","overlayGradient":{"type":"linear","from":"rgba(255,255,255,0)","to":"#ff3366","angle":180},
         "overlayOpacity":0.6,"shadowEnabled":true,"shadowBlur":12,"rotation":8,"src":")json" + src + R"json("},
        {"id":"z1","type":"photo_zone","x":30,"y":30,"width":160,"height":140,"zIndex":3,"borderWidth":8,"borderColor":"#ffffff",
         "borderRadiusLinked":false,"borderRadiusTopLeft":40,"borderRadiusBottomRight":20,"shadowEnabled":true,"shadowBlur":14,
         "shadowOffsetX":5,"shadowOffsetY":8},
        {"id":"z2","type":"photo_zone","x":220,"y":40,"width":110,"height":110,"zIndex":4,"borderWidth":9,"borderStyle":"double",
         "borderColor":"#fde047","rotation":10,"borderRadius":55},
        {"id":"z3","type":"photo_zone","x":350,"y":40,"width":110,"height":150,"zIndex":5,"borderWidth":4,"borderStyle":"dashed",
         "borderColor":"#111827"},
        {"id":"z4","type":"photo_zone","x":180,"y":190,"width":120,"height":110,"zIndex":6},
        {"id":"ornament","type":"shape","shapeType":"star","x":100,"y":120,"width":60,"height":60,"zIndex":7,"backgroundColor":"#f59e0b","opacity":0.7}])json";
    // The template is built once and reused for both option sets below.
    Template t = makeLayout(480, 320, R"("backgroundColor":"#000000")", elements);
    RenderOptions transparent;
    expectMatchesReference(renderLayoutImage(t, transparent), "zones-transparent");
    RenderOptions placeholder;
    placeholder.photoZoneStyle = PhotoZoneStyle::Placeholder;
    placeholder.placeholderIcon = PlaceholderIcon::Video;
    expectMatchesReference(renderLayoutImage(t, placeholder), "zones-placeholder");
}
