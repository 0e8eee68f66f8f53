// What the stage shows: the elements as renders draw them, the two-cut
// mirror, zone numbers and outlines, preview photos, texture backgrounds,
// snapping guides, bad and huge boxes, and rasters kept per record.

#include "ReferenceRender.h"
#include "StageFixtures.h"

#include "config/CapabilitySet.h"
#include "config/ConfigRecord.h"
#include "editor/canvas/ElementRasters.h"
#include "editor/canvas/SelectionFrame.h"
#include "kit/NoticeSignals.h"
#include "render/DuotoneTexture.h"
#include "render/PhotoZoneDrawing.h"
#include "support/FakeHttpServer.h"

#include <QBuffer>
#include <QImageWriter>
#include <QProcessEnvironment>
#include <QScreen>
#include <QSemaphore>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace vellumo;
using namespace vellumo::test;

namespace {

std::string pngUrl(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return "data:image/png;base64," + bytes.toBase64().toStdString();
}

std::string solidUrl(int w, int h, QColor colour)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    return pngUrl(image);
}

std::string stripesUrl(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelColor(x, y, (x / 7 + y / 5) % 2 ? QColor("#1d4ed8") : QColor("#fbbf24"));
    return pngUrl(image);
}

CanvasStage::Dependencies plainFonts()
{
    CanvasStage::Dependencies deps;
    deps.fontFamilies = defaultQtFamilies;
    return deps;
}

// The canvas as the stage shows it, at the stage's zoom (device ratio 1).
QImage canvasShot(StageBench& b)
{
    b.stage->settle();
    const QImage shot = b.stage->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QSize size = QSize(int(b.doc().canvas.width()), int(b.doc().canvas.height())) * b.stage->zoom();
    return shot.copy(QRect(b.stage->view().origin.toPoint(), size));
}

QColor canvasPixel(const QImage& shot, const StageBench& b, double x, double y)
{
    return shot.pixelColor(int(x * b.stage->zoom()), int(y * b.stage->zoom()));
}

bool near(QColor a, QColor b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// Pixels differing by more than `tolerance` in a channel, the rounded
// corners of the stage's canvas left out.
int differingPixels(const QImage& a, const QImage& b, int tolerance)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const bool corner = (x < 4 || x >= a.width() - 4) && (y < 4 || y >= a.height() - 4);
            if (corner)
                continue;
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance
                || std::abs(qBlue(p) - qBlue(q)) > tolerance || std::abs(qAlpha(p) - qAlpha(q)) > tolerance)
                ++count;
        }
    return count;
}

} // namespace

TEST(StagePainting, ElementsShowAsRendersDrawThemAtEveryZoom)
{
    const std::string stripes = stripesUrl(120, 80);
    const Template layout = stageLayout(600, 400, R"("backgroundColor":"#1e293b")", R"([
        {"id":"photo","type":"image","x":-40,"y":-30,"width":360,"height":240,"zIndex":1,"src":")" + stripes + R"(",
         "objectFit":"cover","shadowEnabled":true,"shadowBlur":12,"colorAdjust":{"hue":40}},
        {"id":"title","type":"text","x":40,"y":250,"width":520,"height":90,"zIndex":5,"content":"Julie & Thomas 21st",
         "fontSize":44,"strokeWidth":2,"strokeColor":"#7c2d12","letterSpacing":-2,"superscriptOrdinals":true},
        {"id":"star","type":"shape","shapeType":"star","x":420,"y":30,"width":140,"height":140,"zIndex":3,
         "backgroundColor":"#fde047","borderWidth":6,"borderColor":"#ffffff","shadowEnabled":true,"rotation":12},
        {"id":"rect","type":"shape","x":360,"y":200,"width":200,"height":60,"zIndex":2,"borderRadius":12,
         "backgroundFill":"presque-plat","backgroundColor":"#22c55e"},
        {"id":"wave","type":"shape","shapeType":"line","lineStyle":"wavy","x":20,"y":350,"width":560,"height":12,
         "zIndex":4,"backgroundColor":"#f472b6"},
        {"id":"emoji","type":"emoji","emoji":"🎉","x":300,"y":20,"width":90,"height":90,"zIndex":6,"opacity":0.8}
    ])");
    for (double zoom : {0.5, 2.0}) {
        SCOPED_TRACE(zoom);
        StageBench b(layout, zoom, plainFonts());
        const QImage shot = canvasShot(b);

        const QImage reference = referenceRender(layout, zoom);
        ASSERT_EQ(reference.size(), shot.size());

        // Rasters sit on whole device pixels, as the render's pixels do:
        // only antialiasing rounding may differ.
        EXPECT_LT(differingPixels(shot, reference, 6), shot.width() * shot.height() / 500);
    }
}

TEST(StagePainting, ATextThatDoesNotFitIsCutToItsBoxOnTheStageAndInRenders)
{
    // Two wrapped lines of 72 px in an 80 px box: half a line would stick
    // out above and below.
    const struct
    {
        const char* name;
        std::string extra;
        double rotation;
    } cases[] = {
        {"plain", "", 0},
        {"stroked, underlined, with a border", R"(,"strokeColor":"#dc2626","strokeWidth":6,"textDecoration":"underline",
            "borderWidth":6,"borderColor":"#2563eb")", 0},
        {"turned", "", 30},
        {"top aligned", R"(,"verticalAlign":"top")", 0},
    };
    const QRectF box(100, 160, 400, 80);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Template layout = stageLayout(600, 400, R"("backgroundColor":"#ffffff")",
            R"([{"id":"t","type":"text","x":100,"y":160,"width":400,"height":80,"fontSize":48,"color":"#000000",
                 "content":"Bonne fête Camille","rotation":)" + std::to_string(c.rotation) + c.extra + "}]");
        const Element& text = layout.elements.front();
        ASSERT_EQ(layoutText(TextStyle::of(text), box, text.borderWidth(),
                             QtTextFace(defaultQtFamilies("Arial"), false, false)).lines.size(), 2u);

        for (double zoom : {1.0, 0.5}) {
            SCOPED_TRACE(zoom);
            StageBench b(layout, zoom, plainFonts());
            const struct
            {
                const char* what;
                QImage image;
            } pictures[] = {{"stage", canvasShot(b)}, {"render", referenceRender(layout, zoom)}};
            const QTransform toLocal = QTransform()
                                           .translate(box.center().x(), box.center().y())
                                           .rotate(c.rotation)
                                           .translate(-box.center().x(), -box.center().y())
                                           .inverted();
            // Antialiased edges of the box may tint the pixel beside them.
            const QRectF allowed = box.adjusted(-1.5 / zoom, -1.5 / zoom, 1.5 / zoom, 1.5 / zoom);
            for (const auto& picture : pictures) {
                SCOPED_TRACE(picture.what);
                int outside = 0, inked = 0;
                for (int y = 0; y < picture.image.height(); ++y)
                    for (int x = 0; x < picture.image.width(); ++x) {
                        // The stage rounds the canvas's corners.
                        const int w = picture.image.width(), h = picture.image.height();
                        if ((x < 4 || x >= w - 4) && (y < 4 || y >= h - 4))
                            continue;
                        const QPointF local = toLocal.map(QPointF((x + 0.5) / zoom, (y + 0.5) / zoom));
                        const QColor colour = picture.image.pixelColor(x, y);
                        const bool white = near(colour, Qt::white, 2);
                        if (!allowed.contains(local))
                            outside += !white;
                        else
                            inked += colour.lightness() < 60;
                    }
                EXPECT_EQ(outside, 0);
                EXPECT_GT(inked, 100);
            }
        }
    }
}

TEST(StagePainting, AMirroredSheetShowsThePalerCopyAndClipsTheWorkHalf)
{
    const Template layout = stageLayout(1200, 1800,
        R"("backgroundColor":"#ffffff","twoCutEnabled":true,"twoCutMirror":true,"marginSize":10)", R"([
        {"id":"bar","type":"shape","x":100,"y":900,"width":600,"height":200,"backgroundColor":"#ff0000"},
        {"id":"gone","type":"shape","x":100,"y":1300,"width":200,"height":200,"backgroundColor":"#0000ff","hidden":true}
    ])");
    StageBench b(layout, 0.5);
    const QImage shot = canvasShot(b);
    const QColor red = canvasPixel(shot, b, 150, 1000);
    EXPECT_TRUE(near(red, QColor(255, 0, 0), 2)) << red.name().toStdString();
    // Past the cut, neither the element nor its copy (which starts at 690).
    const QColor between = canvasPixel(shot, b, 650, 1000);
    EXPECT_GT(between.green(), 200);
    // The copy: red at 0.85 over white, under the copy half's 4 % tint.
    const QColor copy = canvasPixel(shot, b, 720, 1000);
    EXPECT_NEAR(copy.red(), 245, 4);
    EXPECT_NEAR(copy.green(), 37, 4);
    // Hidden elements are in neither half.
    EXPECT_GT(canvasPixel(shot, b, 200, 1400).red(), 200);
    EXPECT_GT(canvasPixel(shot, b, 790, 1400).red(), 200);
}

TEST(StagePainting, ZonesAreNumberedInDocumentOrderAndTheOutlineSwitchKeepsNumbers)
{
    const Template layout = stageLayout(400, 300, R"("backgroundColor":"#ffffff","showZoneOutline":false)", R"([
        {"id":"z1","type":"photo_zone","x":0,"y":0,"width":100,"height":100,"hidden":true},
        {"id":"z2","type":"photo_zone","x":100,"y":50,"width":200,"height":200,"backgroundColor":"#3b82f6"}
    ])");
    StageBench b(layout, 1, plainFonts());
    const QImage shot = canvasShot(b);

    const auto reference = [&](int number, bool outline) {
        QImage image(shot.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        StageZoneLook look;
        look.number = number;
        look.outline = outline;
        look.families = defaultQtFamilies(QStringLiteral("sans-serif"));
        drawStagePhotoZone(p, b.element("z2"), look);
        return image;
    };
    EXPECT_LT(differingPixels(shot, reference(2, false), 8), 20);
    EXPECT_GT(differingPixels(shot, reference(1, false), 8), 100);
    EXPECT_GT(differingPixels(shot, reference(2, true), 8), 100);
}

TEST(StagePainting, PreviewPhotosFollowTheSwitch)
{
    const Template layout = stageLayout(300, 300, R"("backgroundColor":"#ffffff")", R"([
        {"id":"z","type":"photo_zone","x":0,"y":0,"width":300,"height":300,"previewImage":")"
        + solidUrl(30, 30, QColor("#00ff00")) + R"("},
        {"id":"broken","type":"photo_zone","x":0,"y":0,"width":150,"height":150,"zIndex":2,
         "previewImage":"data:image/png;base64,bm90IGFuIGltYWdl"}
    ])");
    StageBench b(layout, 1, plainFonts());
    EXPECT_TRUE(near(canvasPixel(canvasShot(b), b, 40, 250), QColor(0, 255, 0), 3));
    // A photo that cannot be decoded leaves the zone's own colour.
    EXPECT_TRUE(near(canvasPixel(canvasShot(b), b, 20, 130), QColor("#ff6b6b"), 3));
    b.stage->setShowPreviews(false);
    EXPECT_TRUE(near(canvasPixel(canvasShot(b), b, 40, 250), QColor("#ff6b6b"), 3));
}

TEST(StagePainting, ATextureThatCannotBeHadShowsItsFlatColourAndOneNotice)
{
    FakeHttpServer catalogue;
    catalogue.setStatus("/prod/fonds/absent.png", 404);
    QProcessEnvironment env;
    env.insert(ConfigRecord::CATALOGUE_URL_VARIABLE, catalogue.url("/prod/").toString());
    HttpClient http(std::make_shared<const CapabilitySet>(CapabilitySet::production(ConfigRecord::fromEnvironment(env))));
    NoticeSignals notices;
    DuotoneTextures textures(http, [&] { return QtFuture::makeReadyFuture(CatalogueAccess{catalogue.url("/prod/").toString(), {}}); }, notices);
    QStringList reports;
    QObject::connect(&notices, &NoticeSignals::fondUnavailable,
                     [&](const QString& base, const QString& motif, const QString& origine) {
                         reports.append(base + QLatin1Char('|') + motif + QLatin1Char('|') + origine);
                     });

    CanvasStage::Dependencies deps = plainFonts();
    deps.loadTexture = [&](const QString& path, const QString& tint, int width) {
        EXPECT_EQ(width, 1024);
        return textures.load(path, tint, width);
    };
    deps.reportFondUnavailable = [&](const QString& path, const QString& origine) {
        textures.reportUnavailable(path, origine);
    };
    const Template layout = stageLayout(200, 100,
        R"("backgroundFill":"fond","backgroundFond":{"type":"texture","base":"fonds/absent.png","couleur":"#336699"})",
        "[]");
    StageBench b(layout, 1, deps);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reports.isEmpty(); }, 10000));
    EXPECT_EQ(reports, QStringList{"fonds/absent.png|autre|ecran"});
    EXPECT_TRUE(near(canvasPixel(canvasShot(b), b, 100, 50), QColor("#336699"), 2));

    // Repaints and edits of something else do not ask again.
    b.templates.addText();
    canvasShot(b);
    QTest::qWait(50);
    EXPECT_EQ(reports.size(), 1);
    EXPECT_EQ(catalogue.requestCount("/prod/fonds/absent.png"), 1);
    b.history.undo();   // the new text stood over the pixel looked at below

    // Another tint is another texture: asked for, and reported again.
    b.templates.updateCanvas(Patch().set("backgroundFond",
        Json{{"type", "texture"}, {"base", "fonds/absent.png"}, {"couleur", "#993366"}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports.size() == 2; }, 10000));
    EXPECT_TRUE(near(canvasPixel(canvasShot(b), b, 100, 50), QColor("#993366"), 2));
}

TEST(StagePainting, ALoadOvertakenByAnotherTintIsDropped)
{
    std::vector<std::pair<QString, std::shared_ptr<QPromise<QImage>>>> loads;
    CanvasStage::Dependencies deps = plainFonts();
    deps.loadTexture = [&](const QString&, const QString& tint, int) {
        auto promise = std::make_shared<QPromise<QImage>>();
        promise->start();
        loads.emplace_back(tint, promise);
        return promise->future();
    };
    int reports = 0;
    deps.reportFondUnavailable = [&](const QString&, const QString&) { ++reports; };
    const auto fond = [](const char* tint) {
        return Json{{"type", "texture"}, {"base", "fonds/lin.png"}, {"couleur", tint}};
    };
    Template layout = stageLayout(100, 100, R"("backgroundFill":"fond")", "[]");
    layout.canvas = layout.canvas.with(Patch().set("backgroundFond", fond("#ff0000")));
    StageBench b(layout, 1, deps);
    b.templates.updateCanvas(Patch().set("backgroundFond", fond("#0000ff")));
    ASSERT_EQ(loads.size(), 2u);

    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    loads[0].second->addResult(red);
    loads[0].second->finish();
    QTest::qWait(20);
    EXPECT_TRUE(near(canvasPixel(canvasShot(b), b, 50, 50), QColor("#0000ff"), 2));   // the flat blue meanwhile
    QImage blue(8, 8, QImage::Format_RGB32);
    blue.fill(QColor("#0000cc"));
    loads[1].second->addResult(blue);
    loads[1].second->finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return near(canvasPixel(canvasShot(b), b, 50, 50), QColor("#0000cc"), 2); }, 5000));
    EXPECT_EQ(reports, 0);
}

TEST(StagePainting, BadBoxesDrawNothingAndHugeOnesTheirVisiblePart)
{
    // A wave ten million pixels long and a shadowed, filtered picture a
    // million wide: only what shows is computed, or this would take minutes.
    const Template layout = stageLayout(400, 300, R"("backgroundColor":"#ffffff")", R"([
        {"id":"nan","type":"shape","x":0,"y":0,"width":"wide","height":100,"backgroundColor":"#000000"},
        {"id":"negative","type":"shape","x":0,"y":0,"width":-100,"height":100,"backgroundColor":"#000000"},
        {"id":"unknown","type":"sticker","x":0,"y":0,"width":100,"height":100,"backgroundColor":"#000000"},
        {"id":"wave","type":"shape","shapeType":"line","lineStyle":"wavy","x":-5000000,"y":200,"width":10000000,
         "height":20,"backgroundColor":"#000000","zIndex":2},
        {"id":"huge","type":"image","x":-500000,"y":-500000,"width":1000000,"height":1000000,"zIndex":1,
         "src":")" + stripesUrl(64, 64) + R"(","shadowEnabled":true,"shadowBlur":30,"colorAdjust":{"saturation":50}}
    ])");
    StageBench b(layout, 2, plainFonts());
    const QImage shot = canvasShot(b);
    bool dark = false;
    for (int y = 190; y < 230; ++y)
        dark = dark || canvasPixel(shot, b, 200, y).lightness() < 60;
    EXPECT_TRUE(dark);
    EXPECT_TRUE(canvasPixel(shot, b, 50, 50).saturation() > 0);   // the picture, not black
    b.click({50, 50});
    EXPECT_EQ(b.selected(), std::vector<std::string>{"huge"});
    EXPECT_LT(b.stage->rasters().bytes(), qsizetype(64) << 20);
}

TEST(StagePainting, SnapGuidesShowDuringTheGestureOnly)
{
    StageBench b(stageLayout(400, 300, R"("backgroundColor":"#ffffff")",
                             R"([{"id":"a","type":"shape","x":20,"y":20,"width":40,"height":40}])"), 1);
    b.stage->setSnapping(
        [&](const Element&, QPointF p) {
            b.selection.updateSnapOverlay({SnapLine{SnapLine::Type::Vertical, 300}}, {});
            return p;
        },
        {});
    const auto guideShows = [&] {
        const QImage shot = canvasShot(b);
        const QColor c = canvasPixel(shot, b, 300, 250);
        return c.blue() > c.green() + 40;
    };
    b.click({40, 40});
    b.press({40, 40});
    b.moveTo({60, 50});
    EXPECT_TRUE(guideShows());
    b.release({60, 50});
    EXPECT_FALSE(guideShows());
}

// The rings of a moved multi-selection are drawn in one pass: each must
// land as alone, whatever the boxes before it turned or where the painter
// was shifted to (a kept frame is painted shifted).
TEST(StageChrome, RingsDrawnTogetherLandAsEachAlone)
{
    const FrameColours colours{QColor(139, 92, 246), QColor(139, 92, 246, 90)};
    const std::vector<SelectionFrame::Ringed> boxes = {
        {QRectF(20.3, 30.6, 40, 25), 0},    {QRectF(35.5, 40.2, 30.7, 18.1), 30},
        {QRectF(50.25, 35.75, 22, 40), 0},  {QRectF(10, 70, 90.4, 12.6), -90},
        {QRectF(62.6, 18.4, 15.2, 15.2), 0}, {QRectF(70, 60, 0.4, 30), 0},
    };
    for (const QPoint shift : {QPoint(0, 0), QPoint(-7, 5)}) {
        const auto draw = [&](bool together) {
            QImage image(140, 120, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.translate(shift);
            if (together) {
                SelectionFrame::paintRings(painter, boxes, colours);
            } else {
                for (const SelectionFrame::Ringed& b : boxes)
                    SelectionFrame::paintRings(painter, b.screenBox, b.rotation, colours);
            }
            // The painter is left as it was found.
            EXPECT_EQ(painter.worldTransform(), QTransform::fromTranslate(shift.x(), shift.y()));
            EXPECT_FALSE(painter.testRenderHint(QPainter::Antialiasing));
            return image;
        };
        const QImage alone = draw(false), together = draw(true);
        EXPECT_NE(alone.pixel(20 + shift.x() - 2, 40 + shift.y()), qRgb(255, 255, 255));
        EXPECT_EQ(together, alone) << "shifted by " << shift.x() << "," << shift.y();
    }
}

TEST(StageRasters, AnEditRepaintsOnlyTheElementItChanged)
{
    StageBench b(stageLayout(400, 300, R"("backgroundColor":"#ffffff")", R"([
        {"id":"a","type":"shape","x":20,"y":20,"width":100,"height":100,"backgroundColor":"#ff0000","shadowEnabled":true},
        {"id":"b","type":"shape","x":200,"y":20,"width":100,"height":100,"backgroundColor":"#00ff00"}
    ])"), 1);
    canvasShot(b);
    ElementRasters& rasters = b.stage->rasters();
    const qint64 before = rasters.kept("a")->image.cacheKey();
    const Element recordBefore = b.element("a");
    b.templates.updateElement("b", Patch().set("backgroundColor", "#0000ff"));
    const QImage shot = canvasShot(b);
    EXPECT_EQ(rasters.kept("a")->image.cacheKey(), before);
    EXPECT_TRUE(rasters.kept("a")->record.identical(recordBefore));
    EXPECT_TRUE(near(canvasPixel(shot, b, 250, 70), QColor(0, 0, 255), 2));

    // A drag moves the kept raster rather than painting the element again.
    b.click({70, 70});
    b.press({70, 70});
    b.moveTo({90, 80});
    const QImage moving = canvasShot(b);
    EXPECT_EQ(rasters.kept("a")->image.cacheKey(), before);
    EXPECT_TRUE(near(canvasPixel(moving, b, 130, 110), QColor(255, 0, 0), 2));
    b.release({90, 80});
}

// A move (a drag let go, its undo) shows the picture before at the new
// place in the frame of the edit, and the one painted there replaces it
// once built; the last box of a resize, stored, keeps the picture its last
// step painted.
TEST(StageRasters, AMoveShowsThePictureBeforeMovedAndAResizeKeepsItsLastPicture)
{
    StageBench b(stageLayout(400, 300, R"("backgroundColor":"#ffffff")", R"([
        {"id":"a","type":"shape","x":20,"y":20,"width":100,"height":100,"backgroundColor":"#ff0000","shadowEnabled":true}
    ])"), 1);
    canvasShot(b);
    ElementRasters& rasters = b.stage->rasters();
    const qint64 before = rasters.kept("a")->image.cacheKey();

    b.templates.updateElement("a", Patch().set("x", 220).set("y", 120));
    const QImage moved = b.stage->grab().toImage();
    const QPoint origin = b.stage->view().origin.toPoint();
    EXPECT_EQ(rasters.kept("a")->image.cacheKey(), before);
    EXPECT_TRUE(near(moved.pixelColor(origin + QPoint(270, 170)), QColor(255, 0, 0), 2));
    EXPECT_TRUE(near(moved.pixelColor(origin + QPoint(70, 70)), QColor(255, 255, 255), 2));
    const QImage settled = canvasShot(b);
    EXPECT_TRUE(rasters.kept("a")->record.identical(b.element("a")));
    EXPECT_EQ(differingPixels(settled, moved.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                           .copy(QRect(origin, settled.size())), 2), 0);

    b.selection.setSelectedElementIds({"a"});
    const QPoint corner = SelectionFrame(QRectF(220, 120, 100, 100), 0, true, true)
                              .handleCentre(ResizeHandle::SouthEast, b.stage->view())
                              .toPoint();
    b.pressScreen(corner);
    b.moveScreen(corner + QPoint(20, 10));
    b.moveScreen(corner + QPoint(40, 20));
    b.stage->grab();
    const qint64 lastStep = rasters.kept("a")->image.cacheKey();
    b.releaseScreen(corner + QPoint(40, 20));
    ASSERT_EQ(b.element("a").width(), 140);
    b.stage->grab();
    EXPECT_EQ(rasters.kept("a")->image.cacheKey(), lastStep);
    EXPECT_TRUE(rasters.kept("a")->record.identical(b.element("a")));
}

TEST(StageRasters, AZoomShowsTheOldRastersScaledUntilTheNewOnesAreBuilt)
{
    StageBench b(stageLayout(400, 300, R"("backgroundColor":"#ffffff")", R"([
        {"id":"a","type":"shape","x":20,"y":20,"width":100,"height":100,"backgroundColor":"#ff0000"}
    ])"), 1);
    canvasShot(b);
    b.stage->setZoom(2);
    b.stage->grab();   // the first frame at the new zoom
    EXPECT_EQ(b.stage->rasters().kept("a")->scale, 1);
    b.stage->settle();
    EXPECT_EQ(b.stage->rasters().kept("a")->scale, 2);
    EXPECT_TRUE(near(canvasPixel(canvasShot(b), b, 70, 70), QColor(255, 0, 0), 2));
}

// Wheel notches and slider moves come faster than elements can be painted:
// the steps of a gesture show the pictures of the zoom before, enlarged up
// to a limit, and the elements are painted at the zoom the gesture rests
// on without anyone asking.
TEST(StageRasters, AZoomGesturePaintsTheElementsOnceItRests)
{
    StageBench b(stageLayout(400, 300, R"("backgroundColor":"#ffffff")", R"([
        {"id":"a","type":"shape","x":20,"y":20,"width":100,"height":100,"backgroundColor":"#ff0000"},
        {"id":"t","type":"text","x":150,"y":150,"width":200,"height":60,"content":"Merci","fontSize":40}
    ])"), 1, plainFonts());
    canvasShot(b);
    const auto shownAt = [&](double x, double y) {
        const QImage shot = b.stage->grab().toImage();
        return shot.pixelColor((b.stage->view().origin + QPointF(x, y) * b.stage->zoom()).toPoint());
    };
    for (double zoom : {1.1, 1.2, 1.3, 1.4}) {
        b.stage->setZoom(zoom);
        EXPECT_TRUE(near(shownAt(70, 70), QColor(255, 0, 0), 2)) << "the old picture shows, scaled, at " << zoom;
    }
    EXPECT_TRUE(b.stage->isZooming());
    EXPECT_FALSE(b.stage->isSettled());
    for (const char* id : {"a", "t"}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(b.stage->rasters().isBuilding(id)) << "painted for a zoom the gesture went past";
        EXPECT_EQ(b.stage->rasters().kept(id)->scale, 1);
    }

    // Twice the size of the pictures: too blurred to wait for the end.
    b.stage->setZoom(2);
    b.stage->grab();
    EXPECT_TRUE(b.stage->rasters().isBuilding("a"));

    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            b.stage->grab();
            return !b.stage->isZooming() && b.stage->rasters().kept("a")->scale == 2
                && b.stage->rasters().kept("t")->scale == 2;
        },
        5000));
    EXPECT_TRUE(near(shownAt(70, 70), QColor(255, 0, 0), 2));
}

// The steps of a zoom gesture lay one picture of the canvas, scaled: what
// they show matches what the stage shows once the gesture rests at that
// zoom, grid included, and an edit during the gesture shows at the next
// step.
TEST(StageRasters, AZoomGestureShowsWhatTheStageShowsAtRest)
{
    StageBench b(stageLayout(400, 300, R"("backgroundColor":"#f1f5f9","showGrid":true,"gridSpacing":40)", R"([
        {"id":"a","type":"shape","x":20,"y":20,"width":100,"height":100,"backgroundColor":"#ff0000"},
        {"id":"s","type":"shape","x":260,"y":40,"width":120,"height":200,"backgroundColor":"#0f766e","rotation":20},
        {"id":"t","type":"text","x":130,"y":180,"width":200,"height":60,"content":"Merci","fontSize":40}
    ])"), 1, plainFonts());
    canvasShot(b);
    const auto shownNow = [&] {
        const QImage shot = b.stage->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QSize size = QSize(int(b.doc().canvas.width()), int(b.doc().canvas.height())) * b.stage->zoom();
        return shot.copy(QRect(b.stage->view().origin.toPoint(), size));
    };
    for (double zoom : {1.1, 1.3, 1.45, 0.8}) {
        SCOPED_TRACE(zoom);
        b.stage->setZoom(zoom);
        ASSERT_TRUE(b.stage->isZooming());
        const QImage during = shownNow();
        const QImage atRest = canvasShot(b);
        ASSERT_EQ(during.size(), atRest.size());
        // Scaled pictures blur edges a little; a picture laid at the wrong
        // place or not at all differs everywhere.
        EXPECT_LT(differingPixels(during, atRest, 60), during.width() * during.height() / 50);
    }

    b.stage->setZoom(1.2);
    b.stage->grab();
    b.templates.updateElement("a", Patch().set("backgroundColor", "#1d4ed8"));
    ASSERT_TRUE(b.stage->isZooming());
    const QImage edited = shownNow();
    EXPECT_TRUE(near(canvasPixel(edited, b, 70, 70), QColor("#1d4ed8"), 2));
}

// A crowded layout is measured over several frames when one frame would
// hold the window too long: the frames that follow come by themselves, and
// settle() still gets everything in one go. Every element of the grid ends
// up drawn either way.
TEST(StageRasters, ACrowdedLayoutIsDrawnWholeOverTheFramesThatFollow)
{
    constexpr int side = 100;   // side × side squares, 10 canvas pixels apart
    std::string elements = "[";
    for (int row = 0; row < side; ++row)
        for (int column = 0; column < side; ++column)
            elements += (elements.size() > 1 ? "," : "") + QStringLiteral(
                R"({"id":"e%1","type":"shape","x":%2,"y":%3,"width":8,"height":8,"backgroundColor":"#ff0000"})")
                .arg(row * side + column).arg(column * 10 + 1).arg(row * 10 + 1).toStdString();
    elements += "]";
    const auto missing = [](StageBench& b) {
        const QImage shot = b.stage->grab().toImage();
        std::vector<int> left;
        for (int i = 0; i < side * side; ++i) {
            const QPointF centre((i % side) * 10 + 5, (i / side) * 10 + 5);
            if (!near(shot.pixelColor((b.stage->view().origin + centre * b.stage->zoom()).toPoint()), Qt::red, 8))
                left.push_back(i);
        }
        return left;
    };
    for (const bool settled : {true, false}) {
        SCOPED_TRACE(settled ? "settle()" : "the event loop");
        StageBench b(stageLayout(side * 10, side * 10, R"("backgroundColor":"#ffffff")", elements), 1);
        if (settled)
            b.stage->settle();
        else
            EXPECT_TRUE(QTest::qWaitFor([&] { return b.stage->isSettled(); }, 20000));
        const std::vector<int> left = missing(b);
        EXPECT_TRUE(left.empty()) << left.size() << " squares not drawn, the first e" << (left.empty() ? -1 : left[0]);
    }
}

// While the pipette's scene lies over the stage, what the loupe repaints of
// itself is copied from the stage's last frame; a change of the stage in the
// meantime is painted, never hidden behind that copy.
TEST(StageRasters, AKeptFrameServesOnlyWhatAWidgetOverTheStageMarked)
{
    StageBench b(stageLayout(400, 300, R"("backgroundColor":"#ffffff")", R"([
        {"id":"a","type":"shape","x":20,"y":20,"width":100,"height":100,"backgroundColor":"#ff0000"}
    ])"), 1);
    b.stage->settle();
    b.stage->setKeepFrame(true);
    b.stage->repaint();
    const auto screen = [&] {
        return b.stage->screen()->grabWindow(b.stage->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    };
    const QRect marked(b.at(40, 40), QSize(60, 60));
    const QImage before = screen();

    // A marked repaint: the same pixels as the frame painted whole.
    b.stage->markUnchanged(QRegion(marked));
    b.stage->repaint(marked);
    const QImage copied = screen();
    EXPECT_EQ(copied.copy(marked), before.copy(marked));
    EXPECT_TRUE(near(copied.pixelColor(marked.center()), QColor(255, 0, 0), 2));

    // The element turns blue while the loupe marks its own area.
    b.templates.updateElement("a", Patch().set("backgroundColor", "#0000ff"));
    b.stage->markUnchanged(QRegion(marked));
    b.stage->repaint(marked);
    EXPECT_TRUE(near(screen().pixelColor(marked.center()), QColor(0, 0, 255), 2));
}

// The stage's rasters go while their last builds finish on the pool: the
// builds' hand-back must not reach the object being destroyed (it did, about
// one run in ten under load, and crashed the next test).
TEST(StageRasters, GoingAwayWhileBuildsFinishLeavesNothingBehind)
{
    const ElementRasters::Painter quick = [](const Element&, double, const QRect& covered, bool* complete) {
        QImage image(covered.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::red);
        *complete = true;
        return image;
    };
    const Element a(Json::parse(R"({"id":"a","type":"shape"})"));
    QObject survivor;
    int ready = 0;
    for (int round = 0; round < 200; ++round) {
        auto* rasters = new ElementRasters(&survivor);
        QObject::connect(rasters, &ElementRasters::rasterReady, &survivor, [&ready] { ++ready; });
        for (const char* id : {"a", "b", "c", "d"})
            rasters->buildLater(id, a, 1, 0, QRect(0, 0, 8, 8), quick);
        delete rasters;
    }
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ready, 0);
}

TEST(StageRasters, TheByteCapDropsTheOldestAndLateOrIncompleteBuildsAreDropped)
{
    const auto filled = [](QColor colour) {
        return ElementRasters::Painter([colour](const Element&, double, const QRect& covered, bool* complete) {
            QImage image(covered.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(colour);
            *complete = true;
            return image;
        });
    };
    const Element a(Json::parse(R"({"id":"a","type":"shape"})"));
    const Element b(Json::parse(R"({"id":"b","type":"shape"})"));
    const Element c(Json::parse(R"({"id":"c","type":"shape"})"));
    const QRect tile(0, 0, 256, 256);   // 256 KiB each

    ElementRasters rasters;
    rasters.setCapacityBytes(600 << 10);
    rasters.beginFrame();
    rasters.build("a", a, 1, 0, tile, filled(Qt::red));
    rasters.beginFrame();
    rasters.build("b", b, 1, 0, tile, filled(Qt::green));
    rasters.beginFrame();
    rasters.kept("b");
    rasters.build("c", c, 1, 0, tile, filled(Qt::blue));
    // "a" was drawn longest ago: it went to make room.
    EXPECT_FALSE(rasters.kept("a"));
    EXPECT_TRUE(rasters.kept("b"));
    EXPECT_TRUE(rasters.kept("c"));
    EXPECT_LE(rasters.bytes(), 600 << 10);

    // Larger than the whole cap: kept while frames draw it, dropped once
    // one ends without it.
    const ElementRasters::Raster* huge = rasters.build("a", a, 1, 0, QRect(0, 0, 512, 512), filled(Qt::red));
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->image.size(), QSize(512, 512));
    rasters.endFrame();
    rasters.beginFrame();
    EXPECT_TRUE(rasters.kept("a"));
    rasters.endFrame();
    rasters.beginFrame();
    rasters.endFrame();
    EXPECT_FALSE(rasters.kept("a"));
    EXPECT_LE(rasters.bytes(), 600 << 10);

    // A build on the pool overtaken by one made at once for a newer record.
    const Element newer = b.with(Patch().set("x", 5));
    rasters.buildLater("b", b, 2, 0, tile, filled(Qt::yellow));
    rasters.build("b", newer, 1, 0, tile, filled(Qt::cyan));
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents(&rasters, QEvent::MetaCall);
    ASSERT_TRUE(rasters.kept("b"));
    EXPECT_TRUE(rasters.kept("b")->record.identical(newer));
    EXPECT_EQ(rasters.kept("b")->image.pixelColor(0, 0), QColor(Qt::cyan));

    // A build that missed a picture which came while it ran is not kept.
    auto missing = std::make_shared<QPromise<void>>();
    missing->start();
    QFuture<void> gate = missing->future();
    rasters.buildLater("c", c.with(Patch().set("x", 1)), 1, 0, tile,
                       [gate](const Element&, double, const QRect& covered, bool* complete) mutable {
                           gate.waitForFinished();
                           QImage image(covered.size(), QImage::Format_ARGB32_Premultiplied);
                           image.fill(Qt::magenta);
                           *complete = false;
                           return image;
                       });
    rasters.dropIncomplete();   // the picture came
    missing->finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rasters.isBuilding("c"); }, 5000));
    EXPECT_FALSE(rasters.kept("c") && rasters.kept("c")->image.pixelColor(0, 0) == QColor(Qt::magenta));

    // A build from the pool with no room beside what the frame drew is
    // kept all the same, and told once: dropped, the frame it brings would
    // ask for it again, and again (a crowded layout kept two cores busy
    // that way, and never showed the top of its stack).
    int ready = 0;
    QObject::connect(&rasters, &ElementRasters::rasterReady, [&ready] { ++ready; });
    rasters.beginFrame();
    rasters.build("b", b, 1, 0, tile, filled(Qt::green));
    rasters.build("c", c, 1, 0, tile, filled(Qt::blue));
    rasters.buildLater("a", a, 1, 0, tile, filled(Qt::red));
    rasters.endFrame();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rasters.isBuilding("a"); }, 5000));
    EXPECT_EQ(ready, 1);
    rasters.beginFrame();
    for (const char* id : {"a", "b", "c"})
        EXPECT_TRUE(rasters.kept(id)) << id;
    rasters.endFrame();
    EXPECT_GT(rasters.bytes(), 600 << 10);
    // The next frame draws less: the cap holds again.
    rasters.beginFrame();
    rasters.kept("a");
    rasters.endFrame();
    EXPECT_TRUE(rasters.kept("a"));
    EXPECT_LE(rasters.bytes(), 600 << 10);
    EXPECT_EQ(ready, 1);
}

// The pool drops the builds it had not started (it is shutting down): they
// end cancelled, so that the rasters, waiting for their builds as they go,
// are destroyed at once, and a stage still there asks for them again.
TEST(StageRasters, BuildsThePoolDroppedEndAndDoNotHoldTheRastersBack)
{
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    QSemaphore blocked, started;
    pool.start([&] {
        started.release();
        blocked.acquire();
    });
    started.acquire();   // the pool's one thread is taken
    const ElementRasters::Painter quick = [](const Element&, double, const QRect& covered, bool* complete) {
        QImage image(covered.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::red);
        *complete = true;
        return image;
    };
    const Element a(Json::parse(R"({"id":"a","type":"shape"})"));

    ElementRasters staying;
    staying.setPool(&pool);
    staying.buildLater("a", a, 1, 0, QRect(0, 0, 8, 8), quick);
    auto* going = new ElementRasters;
    going->setPool(&pool);
    for (const char* id : {"a", "b", "c"})
        going->buildLater(id, a, 1, 0, QRect(0, 0, 8, 8), quick);
    ASSERT_TRUE(staying.isBuildingAny());
    pool.clear();
    delete going;   // waits for its builds: they ended when dropped
    EXPECT_TRUE(QTest::qWaitFor([&] { return !staying.isBuildingAny(); }));
    EXPECT_EQ(staying.kept("a"), nullptr);
    blocked.release();
    pool.waitForDone();
}
