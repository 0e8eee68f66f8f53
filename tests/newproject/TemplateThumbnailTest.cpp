// The schematic of an index entry: half layouts, turned zones, corners and
// the cut line, its size in a gallery cell, and how it compares with a
// render of the document itself (both kept as contact sheets in the build
// folder, tests/newproject/contact/).

#include "NewProjectTestSupport.h"

#include "newproject/TemplateCatalog.h"
#include "newproject/TemplateRegistry.h"
#include "newproject/TemplateSchematic.h"
#include "render/Renderer.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace vellumo;
using vellumo::test::catalogEntry;
using vellumo::test::settle;

namespace {

TemplateCatalogEntry synthetic(int width, int height, std::string orientation, std::vector<TemplateZone> zones)
{
    TemplateCatalogEntry e;
    e.id = "synthetic";
    e.width = width;
    e.height = height;
    e.orientation = std::move(orientation);
    e.zones = std::move(zones);
    e.photoCount = static_cast<int>(e.zones.size());
    return e;
}

TemplateZone zone(double x, double y, double w, double h, double rotation = 0)
{
    TemplateZone z;
    z.x = x;
    z.y = y;
    z.w = w;
    z.h = h;
    z.rotation = rotation;
    return z;
}

QImage paint(const TemplateCatalogEntry& e, QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    paintTemplateThumbnail(p, e, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

bool isWhite(QRgb c)
{
    return qRed(c) > 245 && qGreen(c) > 245 && qBlue(c) > 245;
}

} // namespace

TEST(TemplateThumbnail, StripShowsOneStripWithoutCut)
{
    const auto& strip = catalogEntry("2x6-3photos-A");
    const TemplateSchematic s = templateSchematic(strip);
    EXPECT_EQ(s.viewBox, QRectF(0, 0, 600, 1800));
    EXPECT_EQ(s.canvas, QRectF(0, 0, 600, 1800));
    EXPECT_EQ(s.zones.size(), 3u);
    EXPECT_FALSE(s.cutLine.has_value());
    EXPECT_EQ(templateThumbnailSize(strip), QSize(60, 180));
    EXPECT_TRUE(isHalfLayout(strip));

    // A strip laid out wide keeps its top half, and only the zones in it.
    const auto wide = [] {
        auto e = synthetic(1800, 1200, "strip", {zone(0.05, 0.05, 0.9, 0.4), zone(0.05, 0.55, 0.9, 0.4)});
        e.twoCutEnabled = true;
        return e;
    }();
    const TemplateSchematic top = templateSchematic(wide);
    EXPECT_EQ(top.viewBox, QRectF(0, 0, 1800, 600));
    ASSERT_EQ(top.zones.size(), 1u);
    EXPECT_EQ(top.zones[0].rect.top(), 60);
    EXPECT_FALSE(top.cutLine.has_value());
}

TEST(TemplateThumbnail, HalfOrientationsOfCollections)
{
    const std::vector<TemplateZone> zones = {zone(0.05, 0.05, 0.4, 0.4), zone(0.55, 0.05, 0.4, 0.4),
        zone(0.05, 0.55, 0.4, 0.4)};
    const TemplateSchematic left = templateSchematic(synthetic(1200, 1800, "half-portrait", zones));
    EXPECT_EQ(left.canvas, QRectF(0, 0, 600, 1800));
    EXPECT_EQ(left.zones.size(), 2u); // the right-hand zone is dropped
    const TemplateSchematic top = templateSchematic(synthetic(1200, 1800, "half-landscape", zones));
    EXPECT_EQ(top.canvas, QRectF(0, 0, 1200, 900));
    EXPECT_EQ(top.zones.size(), 2u); // the lower zone is dropped
}

TEST(TemplateThumbnail, SizesInAGalleryCell)
{
    struct Case
    {
        const char* id;
        int maxWidth;
        int maxHeight;
        QSize expected;
    };
    for (const Case& c : std::initializer_list<Case>{{"4x6-1photo-C", 150, 180, {120, 180}},
             {"6x4-1photo-C", 150, 180, {150, 100}}, {"square-B", 150, 180, {150, 150}},
             {"story-A", 150, 180, {101, 180}}, {"7x5-1photo-A", 150, 180, {150, 107}},
             {"landscape-A", 100, 100, {100, 56}}, {"3,5x5-1photo-A", 150, 180, {126, 180}}}) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(templateThumbnailSize(catalogEntry(c.id), c.maxWidth, c.maxHeight), c.expected);
    }
}

// None of the built-in turned zones reaches past its canvas, so only a
// synthetic entry shows the view box growing to keep the corners visible.
TEST(TemplateThumbnail, TurnedCornersStayInView)
{
    for (const auto& e : TEMPLATE_CATALOG) {
        const TemplateSchematic s = templateSchematic(e);
        EXPECT_EQ(s.viewBox, s.canvas) << e.id;
    }
    const auto tilted = synthetic(1200, 1800, "portrait", {zone(0, 0, 1, 0.5, 350)});
    const TemplateSchematic s = templateSchematic(tilted);
    EXPECT_LT(s.viewBox.left(), 0);
    EXPECT_LT(s.viewBox.top(), 0);
    EXPECT_GT(s.viewBox.right(), 1200);
    EXPECT_TRUE(s.viewBox.contains(QRectF(0, 0, 1200, 1800)));
    EXPECT_NE(templateThumbnailSize(tilted), templateThumbnailSize(catalogEntry("4x6-1photo-A")));
}

TEST(TemplateThumbnail, Corners)
{
    // VH-B: rounded on top only.
    const auto vhb = templateSchematic(catalogEntry("landscape-B")).zones.at(0).corners;
    EXPECT_NEAR(vhb[0].width(), 47, 1e-9);
    EXPECT_NEAR(vhb[1].width(), 47, 1e-9);
    EXPECT_EQ(vhb[2], QSizeF(0, 0));
    EXPECT_EQ(vhb[3], QSizeF(0, 0));
    // VC-C's 540 px is held to half of its 1020 px sides: a circle.
    const auto circle = templateSchematic(catalogEntry("square-C")).zones.at(0);
    EXPECT_DOUBLE_EQ(circle.corners[0].width(), circle.rect.width() / 2);
    EXPECT_DOUBLE_EQ(circle.corners[0].height(), circle.rect.height() / 2);
    // Without a radius: 2.5 % of the (half) canvas's shorter side.
    EXPECT_EQ(templateSchematic(synthetic(1200, 1800, "portrait", {zone(0.1, 0.1, 0.5, 0.5)})).zones[0].corners[0],
        QSizeF(30, 30));
    EXPECT_EQ(templateSchematic(synthetic(1200, 1800, "strip", {zone(0.1, 0.1, 0.3, 0.3)})).zones[0].corners[0],
        QSizeF(15, 15));
    // Each corner of a `radii` zone is held to half the shorter side on its own.
    TemplateZone wide = zone(0, 0, 0.5, 0.1); // 600 x 180 px
    wide.radii = std::array<double, 4>{0.25, 0.05, 0, 0}; // 300 and 60 px
    const auto corners = templateSchematic(synthetic(1200, 1800, "portrait", {wide})).zones[0].corners;
    EXPECT_EQ(corners[0], QSizeF(90, 90));
    EXPECT_EQ(corners[1], QSizeF(60, 60));
    EXPECT_EQ(corners[2], QSizeF(0, 0));
}

TEST(TemplateThumbnail, CutLineOfAWholeTwoCutSheet)
{
    auto sheet = synthetic(1200, 1800, "portrait", {zone(0.1, 0.1, 0.3, 0.3)});
    sheet.twoCutEnabled = true;
    TemplateSchematic s = templateSchematic(sheet);
    ASSERT_TRUE(s.cutLine.has_value());
    EXPECT_EQ(*s.cutLine, QLineF(600, 0, 600, 1800));
    EXPECT_DOUBLE_EQ(s.cutWidth, 9.6);
    EXPECT_DOUBLE_EQ(s.cutDash, 30);
    EXPECT_DOUBLE_EQ(s.cutGap, 18);

    sheet.width = 1800;
    sheet.height = 1200;
    sheet.orientation = "landscape";
    s = templateSchematic(sheet);
    ASSERT_TRUE(s.cutLine.has_value());
    EXPECT_EQ(*s.cutLine, QLineF(0, 600, 1800, 600));
}

TEST(TemplateThumbnail, PaintsZonesOverTheBackground)
{
    const auto& circle = catalogEntry("square-C");
    const QImage image = paint(circle, templateThumbnailSize(circle));
    EXPECT_EQ(image.size(), QSize(150, 150));
    EXPECT_EQ(QColor(image.pixel(75, 75)), QColor(0xE2, 0xE2, 0xDC));
    EXPECT_TRUE(isWhite(image.pixel(10, 10))); // outside the circle
    EXPECT_EQ(QColor(image.pixel(1, 75)), QColor(Qt::white));
}

// Every schematic beside a render of its document: each zone's centre is a
// placeholder in both, so the index and the documents draw the same layout.
TEST(TemplateThumbnail, SchematicsAgreeWithDocumentRenders)
{
    constexpr int cell = 190;
    constexpr int columns = 10;
    const int rows = (static_cast<int>(TEMPLATE_CATALOG.size()) + columns - 1) / columns;
    QImage schematics(columns * cell, rows * cell, QImage::Format_ARGB32_Premultiplied);
    QImage renders(schematics.size(), QImage::Format_ARGB32_Premultiplied);
    schematics.fill(QColor(0x30, 0x30, 0x30));
    renders.fill(QColor(0x30, 0x30, 0x30));
    QPainter sp(&schematics);
    QPainter rp(&renders);

    for (size_t i = 0; i < TEMPLATE_CATALOG.size(); ++i) {
        const auto& e = TEMPLATE_CATALOG[i];
        SCOPED_TRACE(e.id);
        const QPoint origin(static_cast<int>(i % columns) * cell + 5, static_cast<int>(i / columns) * cell + 5);

        const QSize size = templateThumbnailSize(e, 180, 180);
        const QImage schematic = paint(e, size);
        sp.drawImage(origin, schematic);

        QFuture<ProjectFile> load = loadBuiltinTemplate(e);
        ASSERT_TRUE(settle(load));
        const QImage render = renderThumbnailImage(projectFileToTemplate(load.result()), 180);
        ASSERT_FALSE(render.isNull());
        rp.drawImage(origin, render);

        // Sample a little off the centre, clear of the render's pictogram.
        const QRectF canvas = templateSchematic(e).canvas;
        for (const auto& z : e.zones) {
            const double fx = z.x + z.w * 0.3;
            const double fy = z.y + z.h * 0.3;
            if (fx * e.width > canvas.right() || fy * e.height > canvas.bottom())
                continue; // the mirrored half of a strip is not in the schematic
            const QPoint inSchematic(int(fx * e.width / canvas.width() * size.width()),
                int(fy * e.height / canvas.height() * size.height()));
            const QPoint inRender(int(fx * render.width()), int(fy * render.height()));
            EXPECT_FALSE(isWhite(schematic.pixel(inSchematic)));
            EXPECT_FALSE(isWhite(render.pixel(inRender)));
        }
    }
    sp.end();
    rp.end();
    const QString folder = QStringLiteral(VELLUMO_TEST_OUTPUT_DIR "/contact");
    QDir().mkpath(folder);
    schematics.save(folder + QStringLiteral("/schematics.png"));
    renders.save(folder + QStringLiteral("/documents.png"));

    // Close-ups of the shapes worth a look: schematic above, render below.
    const char* closeUps[] = {"landscape-B", "square-C", "4x6-3photos-D", "2x6-3photos-A"};
    QImage sheet(4 * 420, 2 * 420, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(0x30, 0x30, 0x30));
    QPainter cp(&sheet);
    for (int i = 0; i < 4; ++i) {
        const auto& e = catalogEntry(closeUps[i]);
        cp.drawImage(QPoint(i * 420 + 10, 10), paint(e, templateThumbnailSize(e, 400, 400)));
        QFuture<ProjectFile> load = loadBuiltinTemplate(e);
        ASSERT_TRUE(settle(load));
        cp.drawImage(QPoint(i * 420 + 10, 430), renderThumbnailImage(projectFileToTemplate(load.result()), 400));
    }
    cp.end();
    sheet.save(folder + QStringLiteral("/close-ups.png"));
}
