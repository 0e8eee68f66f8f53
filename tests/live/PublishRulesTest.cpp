/*
 * Checks how the photo zones of a template become clipped boxes and outlines, and how a two-cut
 * mirrored sheet doubles them. It also covers which zone layouts are reported as problems and when
 * zones are sent to the engine. Version comparison, mask file names, offered modes and events, and
 * decimal rounding are tested too. Templates are built from Json by the small helpers in the
 * anonymous namespace. Boxes are written left, top, right, bottom, as the locked zone case shows:
 * a 300 by 300 zone at (10, 20) gives {10, 20, 310, 320}.
 */
#include "live/PublishRules.h"

#include "LiveTestSupport.h"
#include "document/PrintFormats.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vellumo;

namespace {

// The template id is always "doc". Folders are set only when given, so without them `t.folders`
// stays an empty optional rather than an empty list.
Template layout(Json canvas, std::vector<Json> elements, std::optional<std::vector<Json>> folders = std::nullopt)
{
    Template t;
    t.id = "doc";
    t.canvas = Canvas(std::move(canvas));
    for (Json& e : elements)
        t.elements.emplace_back(std::move(e));
    if (folders) {
        t.folders.emplace();
        for (Json& f : *folders)
            t.folders->emplace_back(std::move(f));
    }
    return t;
}

// Extra keys overwrite the defaults one by one, so `{{"zIndex", 5}}` replaces the default 1. The
// static counter gives each zone a fresh id across every test in the process.
Json zone(double x, double y, double w, double h, Json extra = Json::object())
{
    static int counter = 0;
    Json e{{"id", "z" + std::to_string(++counter)}, {"type", "photo_zone"}, {"x", x}, {"y", y}, {"width", w},
        {"height", h}, {"zIndex", 1}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        e[it.key()] = it.value();
    return e;
}

const Json plainCanvas{{"width", 1200}, {"height", 1800}};
// A mirrored two-cut sheet with a 10-pixel margin: the copy of a zone is shifted by 600 - 10 =
// 590.
const Json mirroredSheet{{"width", 1200}, {"height", 1800}, {"twoCutEnabled", true}, {"twoCutMirror", true},
    {"marginSize", 10}};

// Only the zone boxes of the analysis are compared; whatever else analyserZones returns is ignored
// here.
std::vector<ZoneBox> boxes(const Template& t)
{
    return analyserZones(t).zones;
}

ZoneProblem problem(ZoneProblem::Type type)
{
    return ZoneProblem{type};
}

} // namespace

// The pierced pieces a layout gives, case by case.
TEST(PublishRules, PiecesOfPhotoZones)
{
    struct Case
    {
        const char* name;
        Template doc;
        std::vector<ZoneBox> expected;
    };
    // Hidden zones, and zones in hidden folders, give no piece, while locked zones still count. A
    // 160 border eats a 200-high zone, and a 20 border insets each side. Parts outside the canvas
    // are clipped. A 200 square turned 45° spans 200 ± 141.42, rounded to 59..341. On the mirrored
    // sheet, the box at 100..400 gets a copy at 690..990. Without a larger piece, both slivers of
    // a zone cut at 600 are kept. Pieces are sorted by area, and among equal areas the lower one
    // comes first.
    const std::vector<Case> cases = {
        {"no zone", layout(plainCanvas, {}), {}},
        {"hidden zone", layout(plainCanvas, {zone(0, 0, 300, 300, {{"hidden", true}})}), {}},
        {"zone in a hidden folder",
            layout(plainCanvas, {zone(0, 0, 300, 300, {{"folderId", "f"}})},
                std::vector<Json>{{{"id", "f"}, {"hidden", true}}}),
            {}},
        {"locked zone", layout(plainCanvas, {zone(10, 20, 300, 300, {{"locked", true}})}), {{10, 20, 310, 320}}},
        {"border eats the zone", layout(plainCanvas, {zone(0, 0, 300, 200, {{"borderWidth", 160}})}), {}},
        {"border insets the box", layout(plainCanvas, {zone(0, 0, 300, 200, {{"borderWidth", 20}})}),
            {{20, 20, 280, 180}}},
        {"partly outside", layout(plainCanvas, {zone(-100, 1700, 400, 400)}), {{0, 1700, 300, 1800}}},
        {"entirely outside", layout(plainCanvas, {zone(1300, 0, 400, 400)}), {}},
        {"turned 45 degrees", layout(plainCanvas, {zone(100, 100, 200, 200, {{"rotation", 45}})}),
            {{59, 59, 341, 341}}},
        {"mirrored sheet", layout(mirroredSheet, {zone(100, 100, 300, 400)}),
            {{690, 100, 990, 500}, {100, 100, 400, 500}}},
        {"two-cut without mirror", layout(Json{{"width", 1200}, {"height", 1800}, {"twoCutEnabled", true}},
                                      {zone(100, 100, 300, 400)}),
            {{100, 100, 400, 500}}},
        // Half 0 is cut at 600: its 10-pixel sliver goes while the copy
        // (shifted by 600 - 200) is a real window.
        {"straddling the middle",
            layout(Json{{"width", 1200}, {"height", 1800}, {"twoCutEnabled", true}, {"twoCutMirror", true},
                       {"marginSize", 200}},
                {zone(590, 100, 210, 400)}),
            {{990, 100, 1200, 500}}},
        {"small pieces are kept without a large one", layout(mirroredSheet, {zone(590, 100, 300, 400)}),
            {{1180, 100, 1200, 500}, {590, 100, 600, 500}}},
        {"largest first, lower first", layout(plainCanvas, {zone(0, 0, 200, 200), zone(0, 500, 200, 200),
                                                               zone(0, 1000, 300, 300)}),
            {{0, 1000, 300, 1300}, {0, 500, 200, 700}, {0, 0, 200, 200}}},
    };
    // Boxes are compared in order, so the sort order is part of every expectation.
    for (const Case& c : cases)
        EXPECT_EQ(boxes(c.doc), c.expected) << c.name;
}

TEST(PublishRules, RoundedCornersAreScaledToFit)
{
    // A radius of 150 on a 200-wide zone: factor 200/300, every radius 100.
    const auto pieces = geometrieDesZones(layout(plainCanvas, {zone(0, 0, 200, 400, {{"borderRadius", 150}})}));
    ASSERT_EQ(pieces.size(), 1u);
    // The outline samples each arc with 19 points at 5° steps. So point 18 ends the top-left arc
    // and point 19 starts the top-right one, both at the scaled radius 100.
    const auto& outline = pieces[0].reste;
    auto near = [](QPointF a, QPointF b) { return std::abs(a.x() - b.x()) < 1e-9 && std::abs(a.y() - b.y()) < 1e-9; };
    EXPECT_TRUE(near(outline.front(), {0, 100}));   // top-left arc starts at 180°
    EXPECT_TRUE(near(outline[18], {100, 0}));       // and ends at the top's middle
    EXPECT_TRUE(near(outline[19], {100, 0}));       // where the top-right arc starts
    EXPECT_TRUE(near(outline.back(), {0, 300}));    // bottom-left arc ends at 180°
    // The bounds stay the full zone box; rounding only shapes the outline.
    EXPECT_EQ(pieces[0].bornes, (ZoneBox{0, 0, 200, 400}));

    // Sharp corners turned by 45°: four points, the box encloses them.
    const auto turned = zonesDeclarees(layout(plainCanvas, {zone(100, 100, 200, 200, {{"rotation", 45}})}));
    ASSERT_EQ(turned.zones.size(), 1u);
    // Without a radius, no arc is sampled: the turned zone's contour is its four corners.
    EXPECT_EQ(turned.zones[0].contour.size(), 4u);
}

TEST(PublishRules, ZoneTextOfATurnedRoundedZone)
{
    // Only the top-left radius is set, since the radius is unlinked. After turning by 180° that
    // rounded corner shows at the bottom right, where the contour starts at (300, 130) and arcs to
    // (280, 150). The bounds are unchanged, points are rounded to two decimals, and aspect_ratio
    // is 200 / 100.
    const Template doc = layout(Json{{"width", 600}, {"height", 400}},
        {zone(100, 50, 200, 100, {{"rotation", 180}, {"borderRadiusLinked", false}, {"borderRadiusTopLeft", 20}})});
    const auto declared = zonesDeclarees(doc);
    EXPECT_EQ(maskZonesText(declared.zones).toStdString(),
        R"([{"bounds":[100,50,300,150],"width":200,"height":100,"aspect_ratio":2,"contour":[[300,130],[299.92,131.74],)"
        R"([299.7,133.47],[299.32,135.18],[298.79,136.84],[298.13,138.45],[297.32,140],[296.38,141.47],[295.32,142.86],)"
        R"([294.14,144.14],[292.86,145.32],[291.47,146.38],[290,147.32],[288.45,148.13],[286.84,148.79],[285.18,149.32],)"
        R"([283.47,149.7],[281.74,149.92],[280,150],[100,150],[100,50],[300,50]],"cadre":{"centre":[200,100],)"
        R"("largeur":200,"hauteur":100,"angle":-180},"empilement":0}])");
}

TEST(PublishRules, MirroredSheetStacksHalvesAndShiftsFrames)
{
    // Two zones; the lower one in the stack is drawn first in each half.
    const Template doc = layout(mirroredSheet, {zone(100, 100, 300, 400, {{"zIndex", 5}}),
                                                  zone(100, 1000, 200, 200, {{"zIndex", 2}})});
    const auto declared = zonesDeclarees(doc);
    // Two zones times two halves.
    ASSERT_EQ(declared.zones.size(), 4u);
    // Sorted by area then lower-right first: big copy, big, small copy, small.
    EXPECT_EQ(declared.zones[0].bounds, (ZoneBox{690, 100, 990, 500}));
    // Frame centre of the copy: ((690 + 990) / 2, (100 + 500) / 2) = (840, 300); the original's is
    // 250.
    EXPECT_EQ(declared.zones[0].cadre.centre, (MaskZonePoint{840, 300}));
    EXPECT_EQ(declared.zones[1].cadre.centre, (MaskZonePoint{250, 300}));
    std::vector<int> stacking;
    for (const auto& z : declared.zones)
        stacking.push_back(z.empilement);
    // In each half the zIndex 2 zone is drawn before the zIndex 5 one. Half 0 takes stack places 0
    // and 1, and the copied half takes 2 and 3.
    EXPECT_EQ(stacking, (std::vector<int>{3, 1, 2, 0}));

    // One zone on a mirrored sheet counts twice.
    const int count = int(analyserZones(layout(mirroredSheet, {zone(100, 100, 300, 400)})).zones.size());
    EXPECT_EQ(count, 2);
    // Two zones are accepted for PhotoIa and refused for every video-like mode.
    EXPECT_TRUE(nombreDeZonesAccepte(CaptureMode::PhotoIa, count));
    for (CaptureMode m : {CaptureMode::Gif, CaptureMode::Boomerang, CaptureMode::Video})
        EXPECT_FALSE(nombreDeZonesAccepte(m, count));
}

TEST(PublishRules, CutSettingsReadAnAbsentMirrorAsDuplicate)
{
    const Canvas canvas(Json{{"width", 1200}, {"height", 1800}, {"twoCutEnabled", true}});
    // twoCutEnabled with no twoCutMirror key reads as a 2-inch cut in duplicate mode.
    EXPECT_EQ(cutSettings(canvas), (CutSettings{CutType::Cut2Inch, CutCaptureMode::Duplicate}));
}

TEST(PublishRules, ProblemsOfZoneBoxes)
{
    using T = ZoneProblem::Type;
    // An empty list is itself a problem, of type Aucune.
    EXPECT_EQ(problemesDesZones({}), (std::vector<ZoneProblem>{problem(T::Aucune)}));

    // The first zone too small gets its own type, and later ones get TropPetite with their index;
    // both carry the offending bounds.
    ZoneProblem small1{T::Zone1TropPetite};
    small1.bornes = {0, 0, 199, 400};
    ZoneProblem small2{T::TropPetite};
    small2.index = 1;
    small2.bornes = {300, 0, 399, 500};
    EXPECT_EQ(problemesDesZones({{0, 0, 199, 400}, {300, 0, 399, 500}}), (std::vector<ZoneProblem>{small1, small2}));

    // Boxes sharing the edge x = 300 are reported as touching, by their two indices.
    ZoneProblem touching{T::SeTouchent};
    touching.a = 0;
    touching.b = 1;
    EXPECT_EQ(problemesDesZones({{0, 0, 300, 300}, {300, 0, 600, 300}}), (std::vector<ZoneProblem>{touching}));

    // Thirteen separate 250 squares; the count problem comes first and carries the count.
    std::vector<ZoneBox> thirteen;
    for (int i = 0; i < 13; ++i)
        thirteen.push_back({i * 300, 0, i * 300 + 250, 250});
    const auto many = problemesDesZones(thirteen);
    ASSERT_FALSE(many.empty());
    EXPECT_EQ(many[0].type, T::TropNombreuses);
    EXPECT_EQ(many[0].nombre, 13);
}

TEST(PublishRules, ZonesAreSentOnlyWhenSafeAndUnderstood)
{
    // Four zones per row, 300 apart, in rows 450 apart: the fourth row starts at 1350 and fits the
    // 1800-high canvas.
    std::vector<Json> thirteen;
    for (int i = 0; i < 13; ++i)
        thirteen.push_back(zone((i % 4) * 300, (i / 4) * 450, 250, 250));
    struct Case
    {
        const char* name;
        Template doc;
        std::optional<QString> version;
        bool sent;
    };
    // Zones need an engine of at least 0.9.38; an unknown version, no zone or thirteen zones keep
    // them back. Touching zones are still sent, so that problem does not block sending.
    const std::vector<Case> cases = {
        {"one zone", layout(plainCanvas, {zone(0, 0, 300, 300)}), QString("0.9.38"), true},
        {"old engine", layout(plainCanvas, {zone(0, 0, 300, 300)}), QString("0.9.37"), false},
        {"unknown version", layout(plainCanvas, {zone(0, 0, 300, 300)}), std::nullopt, false},
        {"no zone", layout(plainCanvas, {}), QString("1.0"), false},
        {"touching zones", layout(plainCanvas, {zone(0, 0, 300, 300), zone(300, 0, 300, 300)}), QString("1.0"), true},
        {"thirteen zones", layout(plainCanvas, thirteen), QString("1.0"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zonesPourMoteur(c.doc, c.version).has_value(), c.sent) << c.name;
}

TEST(PublishRules, VersionComparison)
{
    // Parts compare as numbers: a leading "v", leading zeros and extra trailing parts are
    // accepted, and 0.10 is above 0.9.
    for (const char* v : {"0.9.38", "v0.9.38", "0.10.0", "1.0", "0.9.38.0", "00.09.0038"})
        EXPECT_TRUE(versionAuMoins(QString(v), "0.9.38")) << v;
    // A suffix such as "-beta", a single-part version, empty text and a non-"v" prefix are all
    // refused.
    for (const char* v : {"0.9.37", "0.9.38-beta", "1", "", "x1.0", "0.9.37.9"})
        EXPECT_FALSE(versionAuMoins(QString(v), "0.9.38")) << v;
    EXPECT_FALSE(versionAuMoins(std::nullopt, "0.9.38"));
    // A part too long for a machine integer still compares as larger than 2.
    EXPECT_TRUE(versionAuMoins(QString("1.99999999999999999999"), "1.2"));
}

TEST(PublishRules, MaskFileName)
{
    // Characters other than plain letters and digits become underscores, and the fixed timestamp
    // is appended.
    EXPECT_EQ(nomFichierMasque(QString::fromUtf8("Fête d'été 2024"), 1700000000123),
        QString("mask_F_te_d__t__2024_1700000000123.png"));
    // A character outside the basic plane is two characters, and the name is cut at 40.
    EXPECT_EQ(nomFichierMasque(QString::fromUtf8("a😀b"), 5), QString("mask_a__b_5.png"));
    EXPECT_EQ(nomFichierMasque(QString(50, u'x'), 1), "mask_" + QString(40, u'x') + "_1.png");
}

TEST(PublishRules, ModesAndEventsOffered)
{
    // Keeps the modes in the order they are offered, so the comparison also checks that order.
    auto keys = [](const std::vector<PublishMode>& modes) {
        std::vector<CaptureMode> out;
        for (const auto& m : modes)
            out.push_back(m.mode);
        return out;
    };
    EXPECT_EQ(keys(modesPourContenu(ContentType::Video)),
        (std::vector<CaptureMode>{CaptureMode::Gif, CaptureMode::Boomerang, CaptureMode::Video}));
    EXPECT_EQ(modesPourContenu(ContentType::Screen).size(), 5u);
    // The video-mask hint is given for a layout published as Gif, not for a photo mode nor for
    // video content.
    EXPECT_TRUE(conseilMasqueVideo(ContentType::Layout, CaptureMode::Gif));
    EXPECT_FALSE(conseilMasqueVideo(ContentType::Layout, CaptureMode::PhotoIa));
    EXPECT_FALSE(conseilMasqueVideo(ContentType::Video, CaptureMode::Video));
    // PhotoNoAi takes up to 40 zones but needs at least one; PhotoIa refuses three.
    EXPECT_TRUE(nombreDeZonesAccepte(CaptureMode::PhotoNoAi, 40));
    EXPECT_FALSE(nombreDeZonesAccepte(CaptureMode::PhotoIa, 3));
    EXPECT_FALSE(nombreDeZonesAccepte(CaptureMode::PhotoNoAi, 0));

    LiveEvent ready, archived, bundled;
    ready.id = "a";
    ready.status = "ready";
    archived.id = "b";
    archived.status = "archived";
    bundled.id = "c";
    bundled.isBundled = true;
    // Archived events and bundled ones are not offered, so only the ready event remains.
    const auto offered = evenementsProposes({archived, ready, bundled});
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0].id, "a");
}

TEST(PublishRules, RoundingIsHalfUpWithoutNegativeZero)
{
    // Halves round upward: -2.5 gives -2.0, and 2.345 gives 2.35.
    EXPECT_EQ(arrondiDecimal(-2.5, 0), -2.0);
    EXPECT_EQ(arrondiDecimal(2.345, 2), 2.35);
    // -0.001 rounds to zero without a sign bit.
    EXPECT_FALSE(std::signbit(arrondiDecimal(-0.001, 2)));
}
