/*
 * Tests the functions that carry a design onto another canvas: adaptToSize rescales every element
 * about its proportional centre, adaptToScreen keeps only pictures, and adaptToLayout swaps the
 * source's photo zones for a target layout's zones while remapping the other elements around the
 * zone band. Helpers build templates from JSON elements and compare boxes within 1e-6. The cases
 * check scale factors, background images grown to cover the canvas with 1 % to spare, zIndex
 * renumbering in placement order, and which canvas settings come from the source or the target.
 * Layout match quality and the work area of two-cut sheets are checked as well.
 */
#include "editor/state/FormatAdaptation.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vellumo;

namespace {

// Parses the JSON text and wraps it in an Element with no further checks.
Element element(const char* json)
{
    return Element(Json::parse(json));
}

// Every template gets the id "doc", so the tests can check that adaptation keeps the source's id.
Template makeTemplate(double w, double h, std::vector<Element> elements, Json canvasExtra = Json::object())
{
    Json canvas = {{"width", w}, {"height", h}, {"backgroundColor", "#ffffff"}};
    // Extra keys are written after the defaults, so a key given here overrides them, as
    // backgroundColor does in threeZoneDesign.
    for (auto it = canvasExtra.begin(); it != canvasExtra.end(); ++it)
        canvas[it.key()] = it.value();
    Template t;
    t.id = "doc";
    t.name = "Mariage";
    t.canvas = Canvas(canvas);
    t.elements = std::move(elements);
    return t;
}

// Null when no element has the id; the tests use this to check that an element was removed.
const Element* find(const Template& t, std::string_view id)
{
    return t.findElement(id);
}

void expectBox(const Element* e, double x, double y, double w, double h)
{
    // ASSERT_NE leaves only this helper on a null element; the calling test carries on.
    ASSERT_NE(e, nullptr);
    EXPECT_NEAR(e->x(), x, 1e-6) << e->id();
    EXPECT_NEAR(e->y(), y, 1e-6) << e->id();
    EXPECT_NEAR(e->width(), w, 1e-6) << e->id();
    EXPECT_NEAR(e->height(), h, 1e-6) << e->id();
}

std::vector<std::string> idsByZIndex(const Template& t)
{
    std::vector<const Element*> sorted;
    for (const Element& e : t.elements)
        sorted.push_back(&e);
    // A stable sort keeps list order among equal zIndex values, giving the stacking from bottom to
    // top.
    std::stable_sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->zIndex() < b->zIndex(); });
    std::vector<std::string> ids;
    for (auto* e : sorted)
        ids.push_back(e->id());
    return ids;
}

// A landscape 4x6 design: a background, a photo zone, a title in a folder and a logo.
Template landscapeDesign()
{
    // The background carries an extra custom field, the title is rotated and sits in a folder,
    // plain has no fontSize, and the canvas turns two-cut and grid snapping on.
    return makeTemplate(1800, 1200, {
        element(R"({"id":"bg","type":"image","x":0,"y":0,"width":1800,"height":1200,"zIndex":0,"src":"data:image/png;base64,AAAA","custom":1})"),
        element(R"({"id":"zone","type":"photo_zone","x":300,"y":200,"width":600,"height":400,"zIndex":1})"),
        element(R"({"id":"title","type":"text","x":900,"y":900,"width":600,"height":120,"zIndex":2,"fontSize":60,"rotation":12,"folderId":"f1"})"),
        element(R"({"id":"plain","type":"text","x":0,"y":0,"width":180,"height":120,"zIndex":3})"),
        element(R"({"id":"logo","type":"image","x":1500,"y":60,"width":180,"height":120,"zIndex":4,"src":"data:image/png;base64,BBBB"})"),
    }, {{"twoCutEnabled", true}, {"twoCutMirror", true}, {"snapToGrid", true}});
}

} // namespace

TEST(FormatAdaptation, BackgroundLikeImages)
{
    // An explicit isBackground flag is enough even at 100 x 100; otherwise the image must cover at
    // least 85 % of the canvas area: 1700 x 1080 is exactly 85 % of 1800 x 1200, while a height of
    // 1079 falls just under. Zones and shapes never count, even at full canvas.
    const struct { const char* json; bool background; } cases[] = {
        {R"({"type":"image","x":0,"y":0,"width":100,"height":100,"isBackground":true})", true},
        {R"({"type":"image","x":0,"y":0,"width":1700,"height":1080})", true},    // 85 % of 1800 x 1200
        {R"({"type":"image","x":0,"y":0,"width":1700,"height":1079})", false},
        {R"({"type":"photo_zone","x":0,"y":0,"width":1800,"height":1200})", false},
        {R"({"type":"shape","x":0,"y":0,"width":1800,"height":1200})", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isBackgroundLike(element(c.json), 1800, 1200), c.background) << c.json;
}

TEST(FormatAdaptation, AdaptToSizeTurnsALandscapeDesignUpright)
{
    const Template source = landscapeDesign();
    const Template result = adaptToSize(source, {1200, 1800});

    // The geometric mean of 2/3 and 3/2 is 1: sizes stay, centres keep their fractions.
    // zone: centre (600, 400) of 1800 x 1200 is (1/3, 1/3), so (400, 600) of 1200 x 1800.
    expectBox(find(result, "zone"), 400 - 300, 600 - 200, 600, 400);
    // title: centre (1200, 960) is (2/3, 0.8), so (800, 1440).
    expectBox(find(result, "title"), 800 - 300, 1440 - 60, 600, 120);
    EXPECT_EQ(find(result, "title")->numberOr("fontSize", 0), 60);
    EXPECT_EQ(find(result, "title")->rotation(), 12);
    // The full-canvas image covers the new canvas with 1 % to spare: x 1.5 x 1.01.
    expectBox(find(result, "bg"), (1200 - 2727) / 2.0, (1800 - 1818) / 2.0, 2727, 1818);
    // Unknown element properties survive the adaptation unchanged.
    EXPECT_EQ(find(result, "bg")->numberOr("custom", 0), 1);

    // Folder membership is removed and the result keeps no folder list.
    EXPECT_FALSE(find(result, "title")->has("folderId"));
    EXPECT_FALSE(result.folders.has_value());
    EXPECT_EQ(result.id, "doc");
    // Without a content type in the options the result is a layout.
    EXPECT_EQ(result.contentType, ContentType::Layout);
    EXPECT_EQ(result.canvas.width(), 1200);
    EXPECT_EQ(result.canvas.height(), 1800);
    // twoCutEnabled is written as an explicit false, yet grid snapping is kept from the source.
    EXPECT_EQ(result.canvas.get("twoCutEnabled")->get<bool>(), false);
    EXPECT_EQ(result.canvas.twoCutMirror(), false);
    EXPECT_TRUE(result.canvas.isTrue("snapToGrid"));
    // The source is left alone.
    EXPECT_EQ(source.canvas.width(), 1800);
    EXPECT_TRUE(source.elements[2].has("folderId"));
}

TEST(FormatAdaptation, AdaptToSizeScalesByTheGeometricMean)
{
    Template source = landscapeDesign();
    // twoCutMirror is removed here to show that an absent key is not filled in by the adaptation.
    source.canvas = source.canvas.with(Patch().unset("twoCutMirror"));
    std::vector<std::pair<double, double>> resolverCanvases;
    // Halving both sides makes the geometric mean of the axis ratios 0.5, the scale for every size
    // below.
    AdaptOptions options{900, 600};
    options.contentType = ContentType::Video;
    options.twoCutEnabled = true;
    options.resolveBackground = [&](const Element* bg, const Template& target) -> std::optional<Element> {
        resolverCanvases.emplace_back(target.canvas.width(), target.canvas.height());
        // The variant of this background for the target: a 3:2 piece.
        return bg->with(Patch().set("width", 300).set("height", 200).setSource("src", ImageSource::make("data:image/png;base64,CCCC")));
    };
    const Template result = adaptToSize(source, options);

    // The zone's 300, 200, 600, 400 halves on every value.
    expectBox(find(result, "zone"), 150, 100, 300, 200);
    // Font sizes scale too: 60 x 0.5 = 30.
    EXPECT_EQ(find(result, "title")->numberOr("fontSize", 0), 30);
    EXPECT_EQ(find(result, "plain")->numberOr("fontSize", 0), 24);   // absent counts as 48
    // Elements without a font size are not given one.
    EXPECT_FALSE(find(result, "logo")->has("fontSize"));
    // The resolver is asked once, for the background only, and sees the target canvas size.
    ASSERT_EQ(resolverCanvases.size(), 1u);
    EXPECT_EQ(resolverCanvases[0], std::make_pair(900.0, 600.0));
    // The resolver's 300 x 200 answer is not kept as is: it is scaled to cover 900 x 600 with 1 %
    // to spare, giving 909 x 606, and centred.
    expectBox(find(result, "bg"), (900 - 909) / 2.0, (600 - 606) / 2.0, 909, 606);
    // The resolver's image source is kept.
    EXPECT_EQ(find(result, "bg")->src()->toText(), "data:image/png;base64,CCCC");

    EXPECT_EQ(result.contentType, ContentType::Video);
    EXPECT_TRUE(result.canvas.twoCutEnabled());
    EXPECT_FALSE(result.canvas.has("twoCutMirror"));   // absent stays absent
}

TEST(FormatAdaptation, AdaptToScreenKeepsNoZonesNorTexts)
{
    const Template result = adaptToScreen(landscapeDesign(), {1920, 1080});
    // The photo zone and both texts are dropped; only the two images remain.
    EXPECT_EQ(idsByZIndex(result), (std::vector<std::string>{"bg", "logo"}));
    EXPECT_EQ(result.contentType, ContentType::Screen);
    AdaptOptions video{1080, 1920};
    video.contentType = ContentType::Video;
    // A content type given in the options replaces the default Screen.
    EXPECT_EQ(adaptToScreen(landscapeDesign(), video).contentType, ContentType::Video);
}

TEST(FormatAdaptation, LayoutMatchQuality)
{
    using D = LayoutDescriptor;
    // The descriptors differ only in their last value in the first six cases: a gap of up to 0.02
    // is Exact, 0.10 is Proche, 0.15 is Eloigne, and a missing value on either side is Proche. A
    // differing flag makes the match Eloigne whatever the value.
    const struct { D a, b; LayoutMatch expected; } cases[] = {
        {{true, false, 0.80}, {true, false, 0.81}, LayoutMatch::Exact},
        {{true, false, 0.80}, {true, false, 0.82}, LayoutMatch::Exact},
        {{true, false, 0.80}, {true, false, 0.90}, LayoutMatch::Proche},
        {{true, false, 0.80}, {true, false, 0.95}, LayoutMatch::Eloigne},
        {{true, false, 0.80}, {true, false, std::nullopt}, LayoutMatch::Proche},
        {{true, false, std::nullopt}, {true, false, std::nullopt}, LayoutMatch::Proche},
        {{true, false, 0.80}, {false, false, 0.80}, LayoutMatch::Eloigne},
        {{true, true, 0.80}, {true, false, 0.80}, LayoutMatch::Eloigne},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toString(layoutMatchQuality(c.a, c.b)), toString(c.expected))
            << c.a.ligneBasse.value_or(-1) << " / " << c.b.ligneBasse.value_or(-1);
}

namespace {

// A portrait strip design with three stacked zones, listed out of stacking
// order on purpose: background, a band along the bottom, the zones, a title,
// a logo and a frame line down the left edge (a horizontal line turned 90°).
Template threeZoneDesign()
{
    // Elements are listed out of zIndex order, so the tests can tell list order from stacking
    // order; vline is centred at (2, 900).
    Template t = makeTemplate(1200, 1800, {
        element(R"({"id":"title","type":"text","x":100,"y":30,"width":1000,"height":80,"zIndex":5,"fontSize":60,"folderId":"f"})"),
        element(R"({"id":"z2","type":"photo_zone","x":100,"y":600,"width":1000,"height":400,"zIndex":3,"backgroundColor":"#123456","borderWidth":6,"borderColor":"#ffffff","shadowEnabled":true,"borderRadius":3})"),
        element(R"({"id":"bg","type":"image","x":0,"y":0,"width":1200,"height":1800,"zIndex":0,"isBackground":true,"src":"data:image/png;base64,AAAA"})"),
        element(R"({"id":"z1","type":"photo_zone","x":100,"y":150,"width":1000,"height":400,"zIndex":2,"backgroundColor":"#00ff00"})"),
        element(R"({"id":"footer","type":"shape","shapeType":"rectangle","x":0,"y":1700,"width":1200,"height":100,"zIndex":1})"),
        element(R"({"id":"z3","type":"photo_zone","x":100,"y":1050,"width":1000,"height":400,"zIndex":4})"),
        element(R"({"id":"logo","type":"image","x":500,"y":1550,"width":200,"height":100,"zIndex":6,"src":"data:image/png;base64,BBBB"})"),
        element(R"({"id":"vline","type":"shape","shapeType":"line","x":-898,"y":898,"width":1800,"height":4,"rotation":450,"zIndex":7})"),
    }, {{"backgroundColor", "#fdf6e3"}, {"backgroundFill", "solid"}});
    // The single folder holds the title, so the results can be checked for dropped folders.
    t.folders = std::vector<Folder>{Folder(Json::parse(R"({"id":"f","name":"Titres","zIndex":5})"))};
    return t;
}

Element zone(const char* id, double x, double y, double w, double h)
{
    // Target zones carry their own colour and a corner radius of 20, so the tests can see which
    // style comes from the source.
    Json j = {{"id", id}, {"type", "photo_zone"}, {"x", x}, {"y", y}, {"width", w}, {"height", h},
              {"zIndex", 0}, {"backgroundColor", "#ff6b6b"}, {"borderRadius", 20}};
    return Element(j);
}

struct LayoutCase
{
    const char* family;
    Template target;
    // Expected boxes: background, footer band, title, logo, frame line.
    double bg[4], footer[4], title[4], logo[4], vline[4];
    double fontSize;
};

} // namespace

TEST(FormatAdaptation, AdaptToLayoutOntoEachLayoutFamily)
{
    const Template source = threeZoneDesign();
    // The background always covers its target with 1 %: 1200 x 1800 grows to 1212 x 1818 at
    // offsets -6, -9, and on a 1800 x 1200 target it grows by 1.5 x 1.01 to 1818 x 2727, centred
    // at y (1200 - 2727) / 2 = -763.5. In these cases the title and its font follow the target's
    // width over 1200: x 1.5 gives 1500 wide and 90, the strip's 600 gives 500 and 30.
    const LayoutCase cases[] = {
        {"portrait, three zones", makeTemplate(1200, 1800, {zone("t1", 60, 100, 1080, 500), zone("t2", 60, 650, 1080, 500), zone("t3", 60, 1200, 1080, 500)}),
         {-6, -9, 1212, 1818}, {0, 1740.816326530612, 1200, 59.18367346938794}, {100, 8.222222222222221, 1000, 80},
         {500, 1708.1632653061224, 200, 100}, {-898, 898, 1800, 4}, 60},
        {"landscape, two zones", makeTemplate(1800, 1200, {zone("t1", 100, 100, 750, 900), zone("t2", 950, 100, 750, 900)}),
         {-9, -763.5, 1818, 2727}, {0, 1103.0612244897957, 1800, 96.9387755102041}, {150, -9.444444444444443, 1500, 120},
         {750, 1030.6122448979593, 300, 150}, {-597, 597, 1200, 6}, 90},
        {"square, one zone", makeTemplate(1800, 1800, {zone("t1", 150, 150, 1500, 1200)}),
         {-9, -463.5, 1818, 2727}, {0, 1662.2448979591836, 1800, 137.75510204081638}, {150, 12.333333333333329, 1500, 120},
         {750, 1472.4489795918366, 300, 150}, {-897, 897, 1800, 6}, 90},
        {"two-cut strip, zones in the left half",
         makeTemplate(1200, 1800, {zone("t1", 40, 100, 520, 380), zone("t2", 40, 560, 520, 380), zone("t3", 40, 1020, 520, 380)},
                      {{"twoCutEnabled", true}, {"twoCutMirror", true}}),
         // Sizes at the strip's scale (600 / 1200): the title stays inside the strip.
         {-6, -9, 1212, 1818}, {0, 1713.2653061224487, 600, 86.734693877551308}, {50, 25.888888888888886, 500, 40},
         {250, 1532.6530612244896, 100, 50}, {-899, 899, 1800, 2}, 30},
        {"two-cut landscape sheet, zones in the top half",
         makeTemplate(1800, 1200, {zone("t1", 100, 40, 760, 520), zone("t2", 940, 40, 760, 520)}, {{"twoCutEnabled", true}}),
         // Sizes at the strip's height scale (600 / 1800); the zone band taken
         // within the strip, so the footer band lies below the zones (at 560).
         {-9, -763.5, 1818, 2727}, {0, 579.18367346938794, 1800, 20.816326530612173}, {733.33333333333337, 5.6444444444444457, 333.33333333333331, 26.666666666666664},
         {866.66666666666663, 565.17006802721096, 66.666666666666657, 33.333333333333329}, {-297, 297, 600, 6}, 20},
    };
    for (const LayoutCase& c : cases) {
        // Failures are labelled with the family name.
        SCOPED_TRACE(c.family);
        const Template result = adaptToLayout(source, c.target);
        expectBox(find(result, "bg"), c.bg[0], c.bg[1], c.bg[2], c.bg[3]);
        expectBox(find(result, "footer"), c.footer[0], c.footer[1], c.footer[2], c.footer[3]);
        expectBox(find(result, "title"), c.title[0], c.title[1], c.title[2], c.title[3]);
        expectBox(find(result, "logo"), c.logo[0], c.logo[1], c.logo[2], c.logo[3]);
        expectBox(find(result, "vline"), c.vline[0], c.vline[1], c.vline[2], c.vline[3]);
        EXPECT_NEAR(find(result, "title")->numberOr("fontSize", 0), c.fontSize, 1e-9);

        // The target's zones, where they were, dressed like the source's first
        // zone in list order (z2), whatever its stacking.
        std::vector<std::string> expectedOrder{"bg", "footer"};
        for (const Element& z : c.target.elements) {
            const Element* placed = find(result, z.id());
            // Each target zone keeps its own box exactly.
            expectBox(placed, z.x(), z.y(), z.width(), z.height());
            EXPECT_EQ(placed->stringOr("backgroundColor", ""), "#123456");
            EXPECT_EQ(placed->numberOr("borderWidth", 0), 6);
            EXPECT_TRUE(placed->shadowEnabled());
            // The corner radius stays the target's 20 and not z2's 3, although colour, border and
            // shadow come from z2.
            EXPECT_EQ(placed->numberOr("borderRadius", 0), 20);
            expectedOrder.push_back(z.id());
        }
        for (const char* id : {"title", "logo", "vline"})
            expectedOrder.emplace_back(id);
        // The source zones are gone; zIndex runs from 0 in placement order.
        EXPECT_EQ(idsByZIndex(result), expectedOrder);
        for (size_t i = 0; i < expectedOrder.size(); ++i)
            EXPECT_EQ(find(result, expectedOrder[i])->zIndex(), double(i));

        EXPECT_EQ(result.id, "doc");
        EXPECT_EQ(result.canvas.width(), c.target.canvas.width());
        EXPECT_EQ(result.canvas.twoCutEnabled(), c.target.canvas.twoCutEnabled());
        // Colour and fill come from the source canvas, while size and two-cut come from the
        // target.
        EXPECT_EQ(result.canvas.backgroundColor(), "#fdf6e3");
        EXPECT_EQ(result.canvas.stringOr("backgroundFill", ""), "solid");
        EXPECT_FALSE(find(result, "title")->has("folderId"));
        EXPECT_FALSE(result.folders.has_value());
    }
}

TEST(FormatAdaptation, AdaptToLayoutEdgeCases)
{
    const Template source = threeZoneDesign();

    // Without zones on either side the vertical mapping is the identity and
    // the target's zones (none here) add nothing.
    const Template blank = makeTemplate(1200, 1800, {}, {{"backgroundGradient", {{"type", "linear"}}}});
    const Template onBlank = adaptToLayout(source, blank);
    // With no zones and the same canvas size, the footer keeps its place at 1700.
    expectBox(find(onBlank, "footer"), 0, 1700, 1200, 100);
    expectBox(find(onBlank, "title"), 100, 30, 1000, 80);
    // The source's zones are removed even though the target brings none.
    EXPECT_FALSE(find(onBlank, "z1"));
    EXPECT_FALSE(onBlank.canvas.has("backgroundGradient"));   // the source's background, absent included

    // A source without zones: the target's zones go on top.
    Template noZones = source;
    std::erase_if(noZones.elements, [](const Element& e) { return e.is(ElementType::PhotoZone); });
    const Template target = makeTemplate(1200, 1800, {zone("t1", 60, 100, 1080, 500)});
    const Template zonesOnTop = adaptToLayout(noZones, target);
    // With no source zones to stand in for, the target's zones are stacked above everything else.
    EXPECT_EQ(idsByZIndex(zonesOnTop).back(), "t1");
    EXPECT_EQ(find(zonesOnTop, "t1")->stringOr("backgroundColor", ""), "#ff6b6b");   // nothing to copy

    // The resolver sees the whole target, and its answer replaces the background;
    // without a source background it is still asked, with nothing.
    std::vector<bool> askedWithBackground;
    const BackgroundResolver resolver = [&](const Element* bg, const Template& t) -> std::optional<Element> {
        askedWithBackground.push_back(bg != nullptr);
        EXPECT_EQ(t.elements.size(), 1u);
        // The answer is 600 x 900 with zIndex 9, so the checks below can see it scaled and
        // renumbered.
        return element(R"({"id":"variant","type":"image","x":0,"y":0,"width":600,"height":900,"zIndex":9})");
    };
    const Template resolved = adaptToLayout(source, target, resolver);
    // Scaled to cover the 1200 x 1800 target with 1 %: 1212 x 1818, centred.
    expectBox(find(resolved, "variant"), -6, -9, 1212, 1818);
    // The answer takes the background's place at the bottom, and the source background is gone.
    EXPECT_EQ(find(resolved, "variant")->zIndex(), 0);
    EXPECT_FALSE(find(resolved, "bg"));
    Template withoutBackground = source;
    std::erase_if(withoutBackground.elements, [](const Element& e) { return e.id() == "bg"; });
    // Without a source background the resolver is called with null, and its answer is still
    // placed.
    EXPECT_TRUE(find(adaptToLayout(withoutBackground, target, resolver), "variant"));
    EXPECT_EQ(askedWithBackground, (std::vector<bool>{true, false}));
    // With neither a background nor a resolver, the footer band is lowest.
    EXPECT_EQ(idsByZIndex(adaptToLayout(withoutBackground, target)).front(), "footer");
}

TEST(FormatAdaptation, WorkAreaOfTwoCutTargets)
{
    // A two-cut sheet whose zones all lie in one half of its shorter side works in that half only:
    // 1200 wide splits at 600 into left or right, 1200 high into top or bottom. Not two-cut, no
    // zones, or zones in both halves give the whole sheet.
    const struct { const char* what; double w, h; bool twoCut; std::vector<Element> zones; QRectF expected; } cases[] = {
        {"not two-cut", 1200, 1800, false, {zone("a", 40, 100, 520, 380)}, {0, 0, 1200, 1800}},
        {"two-cut without zones", 1200, 1800, true, {}, {0, 0, 1200, 1800}},
        {"left half", 1200, 1800, true, {zone("a", 40, 100, 520, 380)}, {0, 0, 600, 1800}},
        {"right half", 1200, 1800, true, {zone("a", 640, 100, 520, 380)}, {600, 0, 600, 1800}},
        {"bottom half", 1800, 1200, true, {zone("a", 100, 700, 1600, 400)}, {0, 600, 1800, 600}},
        {"zones over the whole sheet", 1200, 1800, true, {zone("a", 40, 100, 520, 380), zone("b", 640, 1300, 520, 380)}, {0, 0, 1200, 1800}},
    };
    for (const auto& c : cases) {
        const Template t = makeTemplate(c.w, c.h, c.zones, {{"twoCutEnabled", c.twoCut}});
        // QRectF equality is exact, so the halves must come out as whole values.
        EXPECT_EQ(layoutWorkArea(t), c.expected) << c.what;
    }
}
