// What the editor stage paints with: the shared paint context and
// background, the area an element can reach, the stage look of photo zones,
// kept image compositions and drawing bounded by the clip.

#include "RenderFixtures.h"

#include "render/ElementPainter.h"
#include "render/PaintExtent.h"
#include "render/Renderer.h"
#include "render/StyleFunctions.h"
#include "support/ImageCompare.h"

#include <QPainter>

#include <cmath>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

using namespace vellumo;
using namespace vellumo::test;

namespace {

// A premultiplied ARGB image cleared to full transparency, so any pixel with alpha above zero
// afterwards was painted by the code under test; inkOf and the opacity counts rely on that
// starting state.
QImage blank(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The smallest rectangle holding every pixel that is not fully transparent.
QRect inkOf(const QImage& image)
{
    // Starts as a null rectangle; uniting it with each inked 1x1 pixel grows it, so an image with
    // no inked pixel yields an empty rectangle, which the callers assert against.
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        // Scanlines are read as QRgb words, which fits the 32-bit formats blank() creates; qAlpha
        // of a premultiplied pixel is still its alpha.
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) > 0)
                ink |= QRect(x, y, 1, 1);
    }
    return ink;
}

// Parses the JSON record and builds an Element from it; a malformed string fails the test through
// whatever Json::parse throws.
Element elementOf(const std::string& json)
{
    return Element(Json::parse(json));
}

// A picture with detail, so that a misplaced composition shows.
std::string stripesUrl(int w, int h)
{
    // Alternating blue and amber cells 7 px wide and 5 px tall: pixel (7,0) is blue since 7/7 +
    // 0/5 = 1 is odd, and (7,5) is amber since 1 + 1 = 2 is even.
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelColor(x, y, (x / 7 + y / 5) % 2 ? QColor("#1d4ed8") : QColor("#fbbf24"));
    return pngUrl(image);
}

} // namespace

// Paints the layout the way the stage does, background first and then each element of paintOrder
// through one shared context, and requires the result to equal renderLayoutImage pixel for pixel.
TEST(PaintContext, StagePaintingThroughItEqualsTheRender)
{
    // A dark canvas: a text without colour must come out white both ways.
    const Template layout = makeLayout(240, 160, R"("backgroundColor":"#1e293b")",
        R"([{"id":"t","type":"text","x":10,"y":10,"width":220,"height":60,"content":"Salut","fontSize":40,"zIndex":2},
            {"id":"s","type":"shape","shapeType":"ellipse","x":60,"y":80,"width":100,"height":60,"zIndex":1,
             "backgroundColor":"#f97316","shadowEnabled":true},
            {"id":"h","type":"shape","x":0,"y":0,"width":240,"height":160,"zIndex":3,"hidden":true}])");
    // An empty option set, so the reference render uses the default options.
    const QImage rendered = renderLayoutImage(layout, {});

    QImage staged = blank(240, 160);
    QPainter painter(&staged);
    // The exact comparison below only holds if the stage painter uses the same hints as the render
    // path.
    painter.setRenderHint(QPainter::Antialiasing);
    paintCanvasBackground(painter, layout.canvas, QRectF(0, 0, 240, 160));
    // The context is derived from the layout: on this dark background its default text colour is
    // white, which is what the colourless text is drawn in.
    const ElementPaintContext context = makePaintContext(layout);
    EXPECT_EQ(context.defaultTextColor, QColor(Qt::white));
    // paintOrder leaves out the hidden element h and orders by zIndex, so the ellipse (zIndex 1)
    // comes before the text (zIndex 2): two entries, s first.
    const auto order = paintOrder(layout);
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0]->id(), "s");
    for (const Element* e : order)
        paintElement(painter, *e, context);
    painter.end();
    // Zero difference: the stage path and the renderer share every drawing step for these
    // elements.
    EXPECT_EQ(largestDifference(rendered, staged), 0);
}

TEST(PaintExtent, HoldsEverythingTheElementPaints)
{
    const struct
    {
        const char* name;
        std::string json;
        QRectF exactly;   // when not empty: the extent expected at scale 1
    } cases[] = {
        {"plain rectangle", R"({"type":"shape","x":100,"y":120,"width":80,"height":40,"backgroundColor":"#000"})",
         QRectF(99, 119, 82, 42)},
        {"turned a quarter", R"({"type":"shape","x":100,"y":120,"width":80,"height":40,"rotation":90,"backgroundColor":"#000"})",
         QRectF(119, 99, 42, 82)},
        {"star with a thick border", R"({"type":"shape","shapeType":"star","x":100,"y":100,"width":100,"height":100,
            "backgroundColor":"#000","borderWidth":16,"borderColor":"#f00"})", QRectF(91, 91, 118, 118)},
        {"shadow to the lower right", R"({"type":"shape","x":100,"y":100,"width":60,"height":60,"backgroundColor":"#000",
            "shadowEnabled":true,"shadowOffsetX":20,"shadowOffsetY":10,"shadowBlur":8})", {}},
        {"turned shadowed image", R"({"type":"image","x":150,"y":150,"width":90,"height":50,"rotation":30,
            "shadowEnabled":true,"shadowBlur":20,"src":")" + solidPngUrl(9, 5, Qt::red) + R"("})", {}},
        {"wavy line with round caps", R"({"type":"shape","shapeType":"line","lineStyle":"wavy","x":100,"y":100,
            "width":200,"height":24,"backgroundColor":"#000"})", {}},
        {"line never casts a shadow", R"({"type":"shape","shapeType":"line","x":100,"y":100,"width":200,"height":6,
            "backgroundColor":"#000","shadowEnabled":true,"shadowBlur":30})", QRectF(99, 99, 202, 8)},
        {"text overflowing its box", R"({"type":"text","x":120,"y":200,"width":160,"height":20,"fontSize":30,
            "content":"one two three four five six","color":"#000","strokeColor":"#f00","strokeWidth":4})", {}},
        {"emoji", R"({"type":"emoji","x":200,"y":200,"width":60,"height":60,"emoji":"😀"})", {}},
        {"zone with a shadow", R"({"type":"photo_zone","x":120,"y":120,"width":100,"height":140,"borderWidth":6,
            "shadowEnabled":true})", {}},
    };
    // Placeholder style, so the zone case paints a fill rather than a see-through window and
    // leaves ink to measure.
    ElementPaintContext context;
    context.photoZoneStyle = PhotoZoneStyle::Placeholder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Element element = elementOf(c.json);
        const QRectF extent = paintExtent(element);
        ASSERT_FALSE(extent.isEmpty());
        // Exact extents carry a 1 px margin: the plain 80x40 rectangle at (100,120) gives
        // (99,119,82,42); the star with a 16 px border grows by 9 each side, half the border plus
        // the margin, giving (91,91,118,118).
        if (!c.exactly.isEmpty()) {
            EXPECT_EQ(extent, c.exactly);
        }
        for (const double scale : {1.0, 0.5, 2.0}) {
            // The image grows with the scale so the 500-unit area stays covered: 250 px at 0.5,
            // 1000 px at 2.
            QImage image = blank(int(500 * scale), int(500 * scale));
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.scale(scale, scale);
            paintElement(painter, element, context);
            painter.end();
            const QRect ink = inkOf(image);
            ASSERT_FALSE(ink.isEmpty()) << scale;
            // The extent is asked for at the painter's scale and mapped into device pixels the
            // same way, so ink and extent are compared in one space.
            const QRectF scaled = QTransform::fromScale(scale, scale).mapRect(paintExtent(element, scale));
            EXPECT_TRUE(scaled.contains(QRectF(ink))) << "scale " << scale << ": ink " << ink.x() << "," << ink.y() << " "
                                                       << ink.width() << "x" << ink.height();
        }
    }
}

// Invalid geometry or an unknown type gives an empty extent, while the valid 10x10 shape gives a
// non-empty one.
TEST(PaintExtent, NothingForBoxesThatCannotBeDrawn)
{
    const Element shape = elementOf(R"({"type":"shape","x":0,"y":0,"width":10,"height":10})");
    EXPECT_FALSE(paintExtent(shape).isEmpty());
    // Each variant changes one field of the valid shape through with(Patch), so an empty result is
    // due to that field alone: negative width, NaN x, infinite height, unknown type.
    const Element broken[] = {
        shape.with(Patch().set("width", -5)),
        shape.with(Patch().set("x", std::numeric_limits<double>::quiet_NaN())),
        shape.with(Patch().set("height", std::numeric_limits<double>::infinity())),
        shape.with(Patch().set("type", "gadget")),
    };
    for (const Element& e : broken)
        EXPECT_TRUE(paintExtent(e).isEmpty()) << e.toJson().dump();
}

// The part of a box the stage's drawing claims to cover opaquely is fully
// opaque at every zoom (whatever lay under it cannot show), once its
// antialiased edge pixels are left aside; and no part is claimed where a
// box lets what lies under it show.
TEST(StageOpaqueArea, CoveredFullyWhereClaimedAndNothingWhereSeeThrough)
{
    // An empty optional means no opaque area may be claimed; otherwise the exact rectangle
    // stageOpaqueArea must return.
    const struct
    {
        const char* name;
        std::string json;
        std::optional<QRectF> area;
    } cases[] = {
        {"rectangle with a border", R"({"type":"shape","x":40.3,"y":30,"width":120,"height":70.6,
            "backgroundColor":"#3b82f6","borderColor":"#1d4ed880","borderWidth":3,"borderStyle":"dashed"})",
         QRectF(40.3, 30, 120, 70.6)},
        {"rectangle in the default colour with a shadow", R"({"type":"shape","x":40,"y":30,"width":120,"height":70,
            "shadowEnabled":true,"shadowBlur":12})", QRectF(40, 30, 120, 70)},
        {"rounded rectangle", R"({"type":"shape","x":40,"y":30,"width":120,"height":70,"borderRadius":20,
            "backgroundColor":"#000"})", QRectF(60, 50, 80, 30)},
        {"zone in its editing colour, bordered and rounded", R"({"type":"photo_zone","x":50,"y":40,"width":100,
            "height":80,"borderWidth":6,"borderColor":"#fff","borderRadiusLinked":false,"borderRadiusTopLeft":4,
            "borderRadiusBottomRight":10})", QRectF(60, 50, 80, 60)},
        {"zone of its own opaque colour", R"j({"type":"photo_zone","x":50,"y":40,"width":100,"height":80,
            "backgroundColor":"rgb(0, 128, 0)"})j", QRectF(50, 40, 100, 80)},
        {"half see-through rectangle", R"({"type":"shape","x":40,"y":30,"width":120,"height":70,"opacity":0.5})",
         std::nullopt},
        {"rectangle of a see-through colour", R"j({"type":"shape","x":40,"y":30,"width":120,"height":70,
            "backgroundColor":"rgba(0,0,0,0.5)"})j", std::nullopt},
        {"rectangle filled with a gradient", R"({"type":"shape","x":40,"y":30,"width":120,"height":70,
            "backgroundGradient":{"type":"linear","angle":90,"from":"#000","to":"#fff0"}})", std::nullopt},
        {"turned rectangle", R"({"type":"shape","x":40,"y":30,"width":120,"height":70,"rotation":15})", std::nullopt},
        {"ellipse", R"({"type":"shape","shapeType":"ellipse","x":40,"y":30,"width":120,"height":70})", std::nullopt},
        {"corners rounder than the box", R"({"type":"shape","x":40,"y":30,"width":120,"height":70,
            "borderRadius":40})", std::nullopt},
        {"zone of a see-through colour", R"({"type":"photo_zone","x":50,"y":40,"width":100,"height":80,
            "backgroundColor":"transparent"})", std::nullopt},
        {"text on its background", R"({"type":"text","x":40,"y":30,"width":120,"height":70,"content":"A",
            "backgroundColor":"#000"})", std::nullopt},
        {"emoji", R"({"type":"emoji","x":40,"y":30,"width":70,"height":70,"emoji":"😀"})", std::nullopt},
    };
    // Zones take a stage look carrying number 3, so the claimed zone areas are checked with the
    // number painted over them as well.
    ElementPaintContext context;
    context.stageZoneLook = [](const Element&) {
        StageZoneLook look;
        look.number = 3;
        return look;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Element element = elementOf(c.json);
        // The returned rectangle is in layout units, before any zoom.
        const std::optional<QRectF> area = stageOpaqueArea(element);
        ASSERT_EQ(area.has_value(), c.area.has_value());
        if (!area)
            continue;
        // Compared within 1e-9 because fractional positions such as 40.3 pass through arithmetic;
        // the rounded rectangle at (40,30) 120x70 with radius 20 claims only (60,50)-(140,80), the
        // box inset by the radius on every side.
        EXPECT_NEAR(area->left(), c.area->left(), 1e-9);
        EXPECT_NEAR(area->top(), c.area->top(), 1e-9);
        EXPECT_NEAR(area->right(), c.area->right(), 1e-9);
        EXPECT_NEAR(area->bottom(), c.area->bottom(), 1e-9);
        // 0.404 and 0.75 put box edges at fractional device positions, where antialiasing leaves
        // partial pixels that must fall only in the skipped ring.
        for (const double scale : {1.0, 0.404, 0.75, 2.0}) {
            QImage image = blank(int(220 * scale), int(160 * scale));
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.scale(scale, scale);
            paintElement(painter, element, context);
            painter.end();
            // Pixels whose square lies inside, less one each side.
            const int left = int(std::ceil(area->left() * scale)) + 1, top = int(std::ceil(area->top() * scale)) + 1;
            // For the first case at scale 1, left is ceil(40.3)+1 = 42 and right is floor(160.3)-1
            // = 159, so columns 42 to 158 are tested and the antialiased pixel inside each edge is
            // skipped.
            const int right = int(std::floor(area->right() * scale)) - 1;
            const int bottom = int(std::floor(area->bottom() * scale)) - 1;
            // Counts pixels with any transparency; a single one would let what lies under the box
            // show.
            int seeThrough = 0;
            for (int y = top; y < bottom; ++y)
                for (int x = left; x < right; ++x)
                    seeThrough += qAlpha(image.pixel(x, y)) != 255;
            EXPECT_EQ(seeThrough, 0) << "scale " << scale;
        }
    }
}

// Paints one zone record onto a 300x300 transparent image with a context whose stage look and
// preview photo are fixed by the test.
class StageZoneLookTest : public ::testing::Test
{
protected:
    // Both lambdas capture zoneLook and preview by reference; they are only called inside
    // paintElement, before paint returns, so the references stay live.
    QImage paint(const std::string& zoneJson, StageZoneLook zoneLook, ImagePtr preview = nullptr)
    {
        QImage image = blank(300, 300);
        QPainter painter(&image);
        ElementPaintContext context;
        context.stageZoneLook = [&](const Element&) { return zoneLook; };
        context.previewPhoto = [&](const Element&) { return preview; };
        paintElement(painter, elementOf(zoneJson), context);
        return image;
    }

    // Builds a look from a zone number, whether the dashed outline is shown, and the preview badge
    // text, empty by default.
    static StageZoneLook look(int number, bool outline, QString badge = {})
    {
        StageZoneLook l;
        l.number = number;
        l.outline = outline;
        l.previewBadge = std::move(badge);
        return l;
    }

    // A zone from (20,20) to (280,280) with no colour, border or photo of its own, so the stage
    // look decides its appearance.
    static constexpr const char* ZONE = R"({"type":"photo_zone","x":20,"y":20,"width":260,"height":260})";
};

TEST_F(StageZoneLookTest, ColourOutlineAndNumber)
{
    // Number 3 with the outline shown.
    const QImage numbered = paint(ZONE, look(3, true));
    // The zone colour when it names none, right inside its edge.
    EXPECT_TRUE(near(pixelAt(numbered, 22, 150), QColor("#ff6b6b"))) << describe(pixelAt(numbered, 22, 150));
    // A dash of the outline along the top, six pixels in.
    bool dash = false;
    // Row 26 is six pixels inside the top edge at 20; any pixel there lighter than 220 shows a
    // light dash over the zone colour.
    for (int x = 30; x < 60; ++x)
        dash |= pixelAt(numbered, x, 26).lightness() > 220;
    EXPECT_TRUE(dash);
    // The number is white in the middle of the zone.
    int white = 0;
    // The 80x80 centre square; more than 200 near-white pixels there show the number was drawn.
    for (int y = 110; y < 190; ++y)
        for (int x = 110; x < 190; ++x)
            white += pixelAt(numbered, x, y).lightness() > 240;
    EXPECT_GT(white, 200);

    // Without the outline the number stays; without a number the middle is plain.
    const QImage noOutline = paint(ZONE, look(3, false));
    // With the outline off, the same row holds only the zone colour.
    for (int x = 30; x < 60; ++x)
        EXPECT_TRUE(near(pixelAt(noOutline, x, 26), QColor("#ff6b6b"))) << x;
    // The centre 100x100 crops match exactly, so the number is drawn the same with or without the
    // outline.
    EXPECT_EQ(largestDifference(noOutline.copy(100, 100, 100, 100), numbered.copy(100, 100, 100, 100)), 0);
    // A zone naming its own colour, with number 0, shows that colour at its centre and nothing
    // over it.
    const QImage plain = paint(R"({"type":"photo_zone","x":20,"y":20,"width":260,"height":260,"backgroundColor":"#123456"})",
                               look(0, false));
    EXPECT_TRUE(near(pixelAt(plain, 150, 150), QColor("#123456")));
}

TEST_F(StageZoneLookTest, PreviewPhotoCoversTheInsideWithItsBadge)
{
    // A flat green photo; its uniform colour lets any point inside the zone be compared however
    // the photo is scaled or cropped to fit.
    QImage photo(50, 50, QImage::Format_ARGB32_Premultiplied);
    photo.fill(QColor("#22c55e"));
    const auto preview = std::make_shared<const QImage>(photo);
    const QImage shown = paint(R"({"type":"photo_zone","x":20,"y":20,"width":260,"height":260,"borderWidth":10,
                                   "borderColor":"#0000ff"})",
                               look(0, false, QStringLiteral("aperçu")), preview);
    // Inside the 10 px blue border the photo shows; x = 24 lies within the border band from 20 to
    // 30, which stays blue.
    EXPECT_TRUE(near(pixelAt(shown, 60, 200), QColor("#22c55e"))) << describe(pixelAt(shown, 60, 200));
    EXPECT_TRUE(near(pixelAt(shown, 24, 150), QColor("#0000ff")));
    // The badge darkens the top-right corner inside the border.
    EXPECT_LT(pixelAt(shown, 260, 50).lightness(), QColor("#22c55e").lightness() - 40);
    EXPECT_TRUE(near(pixelAt(shown, 60, 50), QColor("#22c55e")));
}

TEST(ImageCompositions, AKeptCompositionDrawsTheSamePixels)
{
    // The cache backs the loader, so each draw gets its decoded picture from it.
    ImageCache cache;
    const ImageLoader load = cacheLoader(cache);
    const Element image = elementOf(R"({"type":"image","x":30,"y":40,"width":200,"height":120,"rotation":12,
        "shadowEnabled":true,"shadowBlur":14,"overlayFill":"solid","overlayColor":"#ff0000","overlayOpacity":0.3,
        "colorAdjust":{"hue":40},"opacity":0.8,"src":")" + stripesUrl(100, 60) + R"("})");
    // Draws the element at a scale, composing afresh when kept is null or through the kept
    // compositions otherwise.
    const auto draw = [&](ImageCompositions* kept, double scale) {
        QImage out = blank(int(300 * scale), int(240 * scale));
        QPainter painter(&out);
        painter.scale(scale, scale);
        drawImageElement(painter, image, load, kept);
        return out;
    };
    ImageCompositions kept;
    for (const double scale : {1.0, 0.5}) {
        const QImage direct = draw(nullptr, scale);
        const QImage first = draw(&kept, scale);
        // The first draw through kept stores a composition for this scale; the byte count must
        // stay the same after the repeat draw, showing the stored one was reused.
        const qsizetype bytes = kept.bytes();
        EXPECT_GT(bytes, 0);
        // Loads the picture at the box size in device pixels, 200x120 at scale 1 and 100x60 at
        // 0.5, to look the composition up with the picture the draw used.
        const ImagePtr picture = load(image.src(), QSize(int(std::ceil(200 * scale)), int(std::ceil(120 * scale))));
        EXPECT_TRUE(kept.find(image, picture, scale, QRect(0, 0, 10, 10)));
        const QImage second = draw(&kept, scale);
        EXPECT_EQ(kept.bytes(), bytes);
        // Reuse must be pixel-exact against both a fresh composition and the first kept draw.
        EXPECT_EQ(largestDifference(direct, first), 0);
        EXPECT_EQ(largestDifference(first, second), 0);
    }
    // An edited record (same contents, new identity) is composed anew.
    const qsizetype before = kept.bytes();
    // Setting x to the value it already has still yields a new record, which the kept compositions
    // treat as a different key.
    const Element edited = image.with(Patch().set("x", 30));
    QImage out = blank(300, 240);
    QPainter painter(&out);
    drawImageElement(painter, edited, load, &kept);
    painter.end();
    EXPECT_GT(kept.bytes(), before);

    // A cap of 1000 bytes, below the 96000 bytes even a bare 200x120 image at four bytes per pixel
    // needs, so nothing can be stored.
    ImageCompositions tiny(1000);
    draw(&tiny, 1);
    EXPECT_EQ(tiny.bytes(), 0) << "a composition larger than the cap is not kept";
}

// A colour drag makes a new record at every step; each step filters the
// picture as laid by the step before without changing it, so every step
// draws what a composition from scratch draws, the first hue again included.
TEST(ImageCompositions, ColourStepsReuseTheLaidPictureWithoutAlteringIt)
{
    ImageCache cache;
    const ImageLoader load = cacheLoader(cache);
    const std::string src = stripesUrl(100, 60);
    // Builds a new record per hue, with saturation 20 and optionally a 40 % blue overlay, so each
    // step of a drag is a fresh Element.
    const auto withHue = [&](int hue, bool overlay) {
        return elementOf(R"({"type":"image","x":30,"y":40,"width":200,"height":120,"colorAdjust":{"hue":)"
            + std::to_string(hue) + R"(,"saturation":20})"
            + (overlay ? R"(,"overlayFill":"solid","overlayColor":"#0000ff","overlayOpacity":0.4)" : "")
            + R"(,"src":")" + src + R"("})");
    };
    const auto draw = [&load](const Element& e, ImageCompositions* kept) {
        QImage out = blank(300, 240);
        QPainter painter(&out);
        drawImageElement(painter, e, load, kept);
        return out;
    };
    for (const bool overlay : {false, true}) {
        ImageCompositions kept;
        // The hue returns to 0 last, so the final step filters a picture last laid for 180 and
        // checks that earlier filtering left the shared picture unchanged.
        for (const int hue : {0, 60, 180, 0}) {
            const Element step = withHue(hue, overlay);
            // Each kept draw must equal a draw composed from scratch for the same record.
            EXPECT_EQ(largestDifference(draw(step, &kept), draw(step, nullptr)), 0) << hue << " overlay " << overlay;
        }
    }
}

TEST(ImageCompositions, ComposedOnlyWhereTheClipShows)
{
    ImageCache cache;
    const ImageLoader load = cacheLoader(cache);
    // A shadowed picture far larger than what is shown: the composition kept
    // covers the clip and the shadow's reach, not the whole box.
    const Element huge = elementOf(R"({"type":"image","x":0,"y":0,"width":8000,"height":6000,"shadowEnabled":true,
        "shadowBlur":10,"src":")" + stripesUrl(80, 60) + R"("})");
    ImageCompositions kept;
    QImage clipped = blank(400, 300);
    {
        QPainter painter(&clipped);
        // The clip is 200x150 device pixels; translating by (-2000,-1500) shows a part deep inside
        // the 8000x6000 box.
        painter.setClipRect(QRect(100, 50, 200, 150));
        painter.translate(-2000, -1500);
        drawImageElement(painter, huge, load, &kept);
    }
    EXPECT_GT(kept.bytes(), 0);
    // The bound is twice 260x210 pixels at four bytes, the clip widened by 30 px each side, far
    // below the 192 million bytes of the whole box.
    EXPECT_LT(kept.bytes(), qsizetype(2 * 260 * 210 * 4));

    // The pixels match the same part of an unclipped draw.
    const Element small = elementOf(R"({"type":"image","x":10,"y":10,"width":200,"height":150,"shadowEnabled":true,
        "shadowOffsetX":12,"shadowBlur":10,"colorAdjust":{"saturation":-50},"src":")" + stripesUrl(80, 60) + R"("})");
    // Unclipped reference draw of a smaller shadowed, desaturated picture, with no kept
    // compositions.
    QImage whole = blank(240, 190);
    {
        QPainter painter(&whole);
        drawImageElement(painter, small, load);
    }
    QImage part = blank(240, 190);
    {
        QPainter painter(&part);
        // Clipping to 80x80 at (150,100) must give the same pixels there, within one level.
        painter.setClipRect(QRect(150, 100, 80, 80));
        drawImageElement(painter, small, load);
    }
    EXPECT_LE(largestDifference(whole.copy(150, 100, 80, 80), part.copy(150, 100, 80, 80)), 1);
    // The ink box intersected with the strip left of the clip must be empty: nothing is drawn
    // outside the clip.
    EXPECT_EQ(inkOf(part) & QRect(0, 0, 150, 190), QRect());
}

TEST(WavyLine, OnlyTheShownPartOfTheWaveIsComputed)
{
    // Ranges inside, partly before, partly after and wholly beyond the line, a line shorter than
    // one wavelength, and a range narrower than a pixel.
    const struct { double length, from, to; } cases[] = {
        {1000, 0, 1000}, {1000, 300, 420}, {1000, -50, 10}, {1000, 990, 2000}, {1000, 2000, 3000}, {17, 0, 5},
        {1000, 500.5, 500.6},
    };
    for (const auto& c : cases) {
        // The full point list for the length, the reference that the partial list must be a
        // contiguous run of.
        const QVector<QPointF> all = wavePoints(c.length, 5, 16);
        const QVector<QPointF> part = wavePointsBetween(c.length, 5, 16, c.from, c.to);
        ASSERT_FALSE(part.isEmpty()) << c.from << " " << c.to;
        // A run of the full wave...
        const qsizetype start = all.indexOf(part.front());
        ASSERT_GE(start, 0);
        EXPECT_EQ(part, all.mid(start, part.size()));
        // ...that spans the asked range wherever the wave has points.
        EXPECT_TRUE(part.front().x() <= std::max(0.0, c.from) || start == 0);
        // The run must reach the asked end or the line's end, whichever is nearer: for 990 to 2000
        // on a 1000-unit line the last point must lie at x of 1000 or more.
        EXPECT_TRUE(part.back().x() >= std::min(c.length, c.to));
    }
    // Two points a wavelength of 16 for the 600 pixels shown, not five million.
    EXPECT_LT(wavePointsBetween(1e7, 5, 16, 1000, 1600).size(), 310);

    // A line a million pixels long draws what a short one draws where both show.
    const auto draw = [](double width) {
        // The line starts 20 px left of the image, so only the stretch from 20 to 320 along it
        // shows in the 300 px image.
        const Element line = elementOf(R"({"type":"shape","shapeType":"line","lineStyle":"wavy","x":-20,"y":10,
            "width":)" + std::to_string(width) + R"(,"height":30,"backgroundColor":"#000"})");
        QImage out = blank(300, 50);
        QPainter painter(&out);
        paintElement(painter, line, ElementPaintContext{});
        return out;
    };
    // Identical pixels show the million-unit line uses the same wave points as the 400-unit one
    // wherever the view holds them.
    EXPECT_EQ(largestDifference(draw(1e6), draw(400)), 0);
}

// A large picture drawn small is reduced by halving; the reduced copies are
// kept in the cache the paint is given, so the next paint reuses them, and
// they draw what a paint without a cache draws.
TEST(ImageReductions, KeptInTheCacheGivenAndDrawnAlikeWithout)
{
    ImageCache cache;
    const Element image = elementOf(R"({"type":"image","x":0,"y":0,"width":100,"height":60,"src":")"
        + stripesUrl(800, 480) + R"("})");
    // Decoding first records the bytes of the full 800x480 picture alone, so any growth after
    // drawing is the reduced copies.
    ASSERT_TRUE(cache.decode(image.src()));
    const std::int64_t decoded = cache.usedBytes();
    const auto draw = [&](ImageCache* reductions) {
        QImage out = blank(100, 60);
        QPainter painter(&out);
        // The same cache serves as loader source and reduction store; passing nullptr for
        // reductions draws without keeping copies.
        drawImageElement(painter, image, cacheLoader(cache), nullptr, reductions);
        return out;
    };
    const QImage first = draw(&cache);
    const std::int64_t kept = cache.usedBytes();
    // The reduced copies made for the 100x60 box add to the cache's usage.
    EXPECT_GT(kept, decoded);
    EXPECT_EQ(largestDifference(draw(&cache), first), 0);
    // The second draw reuses the kept copies, so usage is unchanged.
    EXPECT_EQ(cache.usedBytes(), kept);
    // Without a reduction cache the draw is identical and stores nothing new.
    EXPECT_EQ(largestDifference(draw(nullptr), first), 0);
    EXPECT_EQ(cache.usedBytes(), kept);
}
