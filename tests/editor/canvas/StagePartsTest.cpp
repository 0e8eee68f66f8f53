// The stage's parts driven without the stage: the routing of input through
// the tools over it, the frame kept under a widget over it, the areas of a
// frame, the records it paints besides the document's, the pictures it
// decodes and the background raster it keeps.

#include "StageFixtures.h"

#include "editor/canvas/StageChromePainter.h"
#include "editor/canvas/StageDecodes.h"
#include "editor/canvas/StageExtents.h"
#include "editor/canvas/StageFrameAreas.h"
#include "editor/canvas/StageFrameCache.h"
#include "editor/canvas/StageImages.h"
#include "editor/canvas/StageToolStack.h"
#include "editor/canvas/StageZoomLayer.h"

#include <QBuffer>
#include <QImageWriter>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace vellumo;
using namespace vellumo::test;

namespace {

// A tool that notes, in a log shared with the others, what reached it.
struct PartsFakeTool : StageTool
{
    PartsFakeTool(std::string name, std::vector<std::string>& log) : name(std::move(name)), log(log) {}

    bool isActive() const override { return active; }
    bool holdsElement(const std::string& id) const override { return id == held; }
    bool drawsElement(const std::string& id) const override { return id == held; }
    void paint(QPainter&, const StageTransform&) override { log.push_back(name + ":paint"); }
    bool mousePress(QMouseEvent*, const StageTransform&) override { return note("press"); }
    bool wheel(QWheelEvent*, const StageTransform&) override { return note("wheel"); }
    bool keyPress(QKeyEvent*) override { return note("key"); }
    bool elementDoubleClicked(const Element&) override { return note("double"); }

    bool note(const char* what)
    {
        log.push_back(name + ":" + what);
        return takes;
    }

    std::string name;
    std::vector<std::string>& log;
    bool active = true;
    bool takes = false;
    std::string held;
};

QMouseEvent partsPress()
{
    return QMouseEvent(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, {});
}

} // namespace

// Input goes to the active tools, the last added first, until one takes it;
// painting goes the other way, so the last added is on top.
TEST(StageToolStack, ActiveToolsSeeInputLastAddedFirstAndPaintFirstAddedFirst)
{
    struct Case
    {
        const char* name;
        bool firstActive, secondActive;
        bool firstTakes, secondTakes;
        std::vector<std::string> pressLog;
        bool taken;
    };
    const Case cases[] = {
        {"both pass", true, true, false, false, {"b:press", "a:press"}, false},
        {"the last added takes it", true, true, true, true, {"b:press"}, true},
        {"the first added takes it", true, true, true, false, {"b:press", "a:press"}, true},
        {"an inactive tool is skipped", true, false, true, true, {"a:press"}, true},
        {"none active", false, false, true, true, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> log;
        PartsFakeTool a("a", log), b("b", log);
        a.active = c.firstActive, b.active = c.secondActive;
        a.takes = c.firstTakes, b.takes = c.secondTakes;
        StageToolStack stack;
        EXPECT_TRUE(stack.add(&a));
        EXPECT_TRUE(stack.add(&b));
        EXPECT_FALSE(stack.add(&a));   // once only
        EXPECT_FALSE(stack.add(nullptr));

        QMouseEvent press = partsPress();
        press.ignore();
        EXPECT_EQ(stack.takesMouse(&press, &StageTool::mousePress, StageTransform{}), c.taken);
        EXPECT_EQ(press.isAccepted(), c.taken);
        EXPECT_EQ(log, c.pressLog);
        EXPECT_EQ(stack.anyActive(), c.firstActive || c.secondActive);

        log.clear();
        QImage image(4, 4, QImage::Format_ARGB32);
        QPainter painter(&image);
        stack.paint(painter, StageTransform{});
        std::vector<std::string> painted;
        if (c.firstActive)
            painted.push_back("a:paint");
        if (c.secondActive)
            painted.push_back("b:paint");
        EXPECT_EQ(log, painted);
    }
}

// A double-click reaches tools even while inactive (the crop mode starts
// that way); holding and drawing an element count only while active; a
// removed tool sees nothing more.
TEST(StageToolStack, DoubleClicksReachInactiveToolsAndOnlyActiveOnesHoldElements)
{
    std::vector<std::string> log;
    PartsFakeTool a("a", log), b("b", log);
    a.held = "x";
    b.held = "y";
    b.active = false;
    StageToolStack stack;
    stack.add(&a);
    stack.add(&b);

    const Element element(Json::parse(R"({"id":"x","type":"shape","x":0,"y":0,"width":10,"height":10})"));
    EXPECT_FALSE(stack.takesDoubleClick(element));
    EXPECT_EQ(log, (std::vector<std::string>{"b:double", "a:double"}));
    EXPECT_TRUE(stack.holds("x"));
    EXPECT_TRUE(stack.draws("x"));
    EXPECT_FALSE(stack.holds("y"));
    EXPECT_FALSE(stack.draws("y"));

    log.clear();
    stack.remove(&a);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_FALSE(stack.takesKey(&key));
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(stack.holds("x"));
}

// The kept frame is copied only for a paint that the widget over the stage
// asked for wholly, and never for the whole stage nor at another device
// pixel ratio; the marks serve one paint only.
TEST(StageFrameCache, CopiesOnlyWhatWasMarkedUnchanged)
{
    const QRect shown(0, 0, 100, 80);
    struct Case
    {
        const char* name;
        QRegion marked;
        QRegion asked;
        double dpr;
        bool copied;
    };
    const Case cases[] = {
        {"the marked part", QRegion(10, 10, 20, 20), QRegion(10, 10, 20, 20), 1, true},
        {"within the marks", QRegion(10, 10, 20, 20), QRegion(15, 15, 5, 5), 1, true},
        {"beyond the marks", QRegion(10, 10, 20, 20), QRegion(10, 10, 30, 20), 1, false},
        {"nothing marked", QRegion(), QRegion(10, 10, 20, 20), 1, false},
        {"the whole stage marked", QRegion(shown), QRegion(10, 10, 20, 20), 1, false},
        {"another pixel ratio", QRegion(10, 10, 20, 20), QRegion(10, 10, 20, 20), 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StageFrameCache cache;
        cache.setWanted(true);
        QImage* frame = cache.frameFor(shown, 1);
        ASSERT_TRUE(frame);
        frame->fill(Qt::red);

        QImage target(shown.size(), QImage::Format_ARGB32_Premultiplied);
        target.fill(Qt::blue);
        QPainter painter(&target);
        cache.markUnchanged(c.marked);
        EXPECT_EQ(cache.paintKept(painter, c.asked, shown, c.dpr), c.copied);
        // The marks are used up.
        EXPECT_FALSE(cache.paintKept(painter, c.asked, shown, c.dpr));
        painter.end();
        const QPoint inside = c.asked.boundingRect().center();
        EXPECT_EQ(target.pixelColor(inside), c.copied ? QColor(Qt::red) : QColor(Qt::blue));
        EXPECT_EQ(target.pixelColor(95, 75), QColor(Qt::blue));
    }
}

TEST(StageFrameCache, NothingIsKeptUnlessWantedOrOnceForgotten)
{
    const QRect shown(0, 0, 50, 50);
    QImage target(shown.size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&target);

    StageFrameCache unwanted;
    unwanted.frameFor(shown, 1);
    unwanted.markUnchanged(QRegion(0, 0, 10, 10));
    EXPECT_FALSE(unwanted.paintKept(painter, QRegion(0, 0, 10, 10), shown, 1));

    StageFrameCache cache;
    cache.setWanted(true);
    cache.frameFor(shown, 1);
    cache.markUnchanged(QRegion(0, 0, 10, 10));
    cache.forget();
    cache.markUnchanged(QRegion(0, 0, 10, 10));
    EXPECT_FALSE(cache.paintKept(painter, QRegion(0, 0, 10, 10), shown, 1));

    // Switched off and on: the frame before is gone.
    cache.frameFor(shown, 1);
    cache.setWanted(false);
    cache.setWanted(true);
    cache.markUnchanged(QRegion(0, 0, 10, 10));
    EXPECT_FALSE(cache.paintKept(painter, QRegion(0, 0, 10, 10), shown, 1));
}

// What of the canvas shows, in device pixels, and how a mirrored sheet
// splits it into the half elements are drawn in and the paler copy.
TEST(StageFrameAreas, TheShownPartAndTheHalvesOfAMirroredSheet)
{
    const auto canvasOf = [](double w, double h, bool mirrored) {
        return stageLayout(w, h, mirrored ? R"("twoCutEnabled":true,"twoCutMirror":true,"marginSize":10)" : "", "[]")
            .canvas;
    };
    struct Case
    {
        const char* name;
        Canvas canvas;
        double zoom, dpr;
        QRect shown;   // widget pixels; the canvas's corner at 40, 40
        QRect visible, work;
        std::optional<QRect> copy;
    };
    const Case cases[] = {
        {"all of it", canvasOf(400, 300, false), 1, 1, QRect(0, 0, 480, 380), QRect(0, 0, 400, 300),
         QRect(0, 0, 400, 300), std::nullopt},
        {"scrolled and zoomed", canvasOf(400, 300, false), 2, 1, QRect(140, 40, 200, 100), QRect(100, 0, 200, 100),
         QRect(100, 0, 200, 100), std::nullopt},
        {"device pixels", canvasOf(400, 300, false), 0.5, 2, QRect(0, 0, 280, 230), QRect(0, 0, 400, 300),
         QRect(0, 0, 400, 300), std::nullopt},
        {"side by side", canvasOf(1200, 1800, true), 0.5, 1, QRect(0, 0, 680, 980), QRect(0, 0, 600, 900),
         QRect(0, 0, 300, 900), QRect(300, 0, 300, 900)},
        {"one above the other", canvasOf(1800, 1200, true), 0.5, 1, QRect(0, 0, 980, 680), QRect(0, 0, 900, 600),
         QRect(0, 0, 900, 300), QRect(0, 300, 900, 300)},
        {"only the copy shows", canvasOf(1200, 1800, true), 0.5, 1, QRect(400, 0, 200, 980),
         QRect(360, 0, 200, 900), QRect(), QRect(360, 0, 200, 900)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StageTransform view;
        view.zoom = c.zoom;
        view.devicePixelRatio = c.dpr;
        view.origin = QPointF(40, 40);
        const StageFrameAreas a = stageFrameAreas(view, c.canvas, c.shown);
        EXPECT_EQ(a.visible, c.visible);
        EXPECT_EQ(a.work.isEmpty() ? QRect() : a.work, c.work);
        EXPECT_EQ(a.copy, c.copy);
        EXPECT_EQ(a.origin, QPoint(int(40 * c.dpr), int(40 * c.dpr)));
        EXPECT_DOUBLE_EQ(a.scale, c.zoom * c.dpr);
    }
}

// The zoom layer paints the content at one zoom and lays it at another: a
// square painted at canvas pixels 100..200 lands where the frame's zoom
// puts those pixels, at device ratios 1 and 2, zooming in and out, and the
// picture stops serving once enlarged past the gesture's limit, zoomed out
// past the margin it was painted with, or at another device ratio.
TEST(StageZoomLayer, TheContentLandsWhereTheFramesZoomPutsIt)
{
    const Canvas canvas = stageLayout(400, 300, "", "[]").canvas;
    const auto areasAt = [&](double zoom, double dpr) {
        StageTransform view;
        view.zoom = zoom;
        view.devicePixelRatio = dpr;
        view.origin = QPointF(40, 40);
        return stageFrameAreas(view, canvas, QRect(0, 0, 400, 320));
    };
    const struct
    {
        double from, to, dpr;
        bool serves;
    } cases[] = {{1, 1.3, 1, true}, {1, 1.3, 2, true}, {1, 0.8, 2, true}, {0.5, 0.7, 1, true},
                 {2, 1.2, 2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to << " at ratio " << c.dpr);
        const StageFrameAreas painted = areasAt(c.from, c.dpr), shown = areasAt(c.to, c.dpr);
        StageZoomLayer layer;
        ASSERT_TRUE(layer.paint(painted, nullptr, [&](QPainter& painter, const QTransform& base) {
            painter.setWorldTransform(QTransform::fromScale(1 / painted.dpr, 1 / painted.dpr) * base);
            const double s = painted.scale;
            painter.fillRect(painted.canvas.translated(painted.origin), QColor(255, 255, 255));
            painter.fillRect(QRectF(QPointF(painted.origin) + QPointF(100, 100) * s, QSizeF(100, 100) * s),
                             QColor(0, 0, 255));
        }));
        EXPECT_EQ(layer.serves(shown, nullptr), c.serves);
        if (!c.serves)
            continue;

        // The frame in device pixels, as the stage lays it.
        QImage frame(QSize(400, 320) * c.dpr, QImage::Format_ARGB32_Premultiplied);
        frame.fill(Qt::black);
        QPainter painter(&frame);
        layer.lay(painter, shown);
        painter.end();
        const auto at = [&](double x, double y) {
            return frame.pixelColor((QPointF(shown.origin) + QPointF(x, y) * shown.scale).toPoint());
        };
        EXPECT_EQ(at(150, 150), QColor(0, 0, 255));
        EXPECT_EQ(at(104, 104), QColor(0, 0, 255));
        EXPECT_EQ(at(196, 196), QColor(0, 0, 255));
        EXPECT_EQ(at(96, 150), QColor(255, 255, 255));
        EXPECT_EQ(at(150, 204), QColor(255, 255, 255));
        // Outside the canvas nothing is laid.
        EXPECT_EQ(frame.pixelColor(QPoint(2, 2)), QColor(0, 0, 0));

        EXPECT_FALSE(layer.serves(areasAt(c.from * 1.6, c.dpr), nullptr)) << "enlarged past the limit";
        EXPECT_FALSE(layer.serves(areasAt(c.to, c.dpr == 1 ? 2 : 1), nullptr)) << "another device ratio";
        layer.forget();
        EXPECT_FALSE(layer.serves(shown, nullptr));
    }
}

// A picture of another zoom is laid in bands of rows (so that Qt keeps the
// fill on this thread): the bands meet exactly, with no row laid twice (a
// see-through row would darken) or missed, whatever the painter's scale and
// clip.
TEST(StageFrameAreas, AScaledPictureLaidInBandsIsThePictureLaidWhole)
{
    QImage picture(150, 230, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixelColor(x, y, QColor((x * 7) % 256, (y * 5) % 256, (x + y) % 256, 60 + (x * y) % 180));
    const struct
    {
        double rasterScale, scale, painterScale;
        QRect clip;
    } cases[] = {{1, 1.37, 1, {}}, {2, 1.1, 2, {}}, {1, 2.3, 1, QRect(20, 37, 300, 201)}, {1.5, 1, 1.5, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rasterScale << " to " << c.scale << " painter " << c.painterScale);
        const QRect covered(13, 7, picture.width(), picture.height());
        const auto lay = [&](bool banded) {
            QImage frame(700, 800, QImage::Format_ARGB32_Premultiplied);
            frame.fill(QColor(30, 60, 90));
            QPainter painter(&frame);
            painter.scale(c.painterScale, c.painterScale);
            if (!c.clip.isNull())
                painter.setClipRect(c.clip);
            if (banded) {
                blitRaster(painter, picture, covered, c.rasterScale, c.scale, QPoint(5, 9));
            } else {
                const double f = c.scale / c.rasterScale;
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.drawImage(QRectF(QPointF(5, 9) + QPointF(covered.topLeft()) * f, QSizeF(covered.size()) * f),
                                  picture);
            }
            return frame;
        };
        EXPECT_EQ(lay(true), lay(false));
    }
}

TEST(StageFrameAreas, AScaledPictureStandsInOnlyWhereItCoversAndIsNotBlownUp)
{
    const QRect covered(0, 0, 100, 100);
    EXPECT_TRUE(scaledCovers(covered, 1, QRect(0, 0, 120, 120), 1.2, 1.5));
    EXPECT_FALSE(scaledCovers(covered, 1, QRect(0, 0, 170, 170), 1.6, 1.5));   // enlarged too far
    EXPECT_FALSE(scaledCovers(covered, 1, QRect(0, 0, 140, 140), 1.2, 1.5));   // does not reach
    EXPECT_TRUE(scaledCovers(covered, 2, QRect(0, 0, 50, 50), 1, 1.5));        // zooming out
    EXPECT_FALSE(scaledCovers(QRect(), 1, QRect(0, 0, 10, 10), 1, 1.5));
    EXPECT_FALSE(scaledCovers(covered, 0, QRect(0, 0, 10, 10), 1, 1.5));
}

// The picture of a box laid over another box of the element (a resize
// undone, while the picture of the new box is built) lands where that box
// lies, its margins (a shadow) stretched with it.
TEST(StageFrameAreas, APictureOfOneBoxLaidOverAnother)
{
    struct Case
    {
        const char* name;
        QRect covered;
        double fromScale;
        QRectF from, to;
        double toScale;
        std::optional<QRectF> onto;
    };
    const Case cases[] = {
        {"the same box", QRect(90, 90, 120, 120), 1, {100, 100, 100, 100}, {100, 100, 100, 100}, 1,
         QRectF(90, 90, 120, 120)},
        {"twice as wide", QRect(90, 90, 120, 120), 1, {100, 100, 100, 100}, {100, 100, 200, 100}, 1,
         QRectF(80, 90, 240, 120)},
        {"moved and shrunk", QRect(100, 100, 100, 100), 1, {100, 100, 100, 100}, {300, 50, 50, 25}, 1,
         QRectF(300, 50, 50, 25)},
        {"painted at another scale", QRect(200, 200, 200, 200), 2, {100, 100, 100, 100}, {100, 100, 100, 100}, 1,
         QRectF(100, 100, 100, 100)},
        {"shown at another scale", QRect(100, 100, 100, 100), 1, {100, 100, 100, 100}, {0, 0, 50, 50}, 2,
         QRectF(0, 0, 100, 100)},
        {"an empty box", QRect(100, 100, 100, 100), 1, {100, 100, 0, 100}, {0, 0, 50, 50}, 1, std::nullopt},
        {"onto an empty box", QRect(100, 100, 100, 100), 1, {100, 100, 100, 100}, {0, 0, 50, 0}, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stretchedOnto(c.covered, c.fromScale, c.from, c.to, c.toScale), c.onto);
    }
}

// An extent follows its record, and its shadow's blur follows the scale;
// a gesture's box makes one record per box; an element gone is forgotten.
TEST(StageExtents, FollowTheRecordAndMakeOneLiveRecordPerBox)
{
    const FontFamilyResolver families = [](const QString& family) { return QStringList{family}; };
    const Template doc = stageLayout(400, 300, "", R"([
        {"id":"s","type":"shape","x":10,"y":10,"width":200,"height":40,"backgroundColor":"#ff0000",
         "shadowEnabled":true,"shadowBlur":20,"shadowOffsetX":0,"shadowOffsetY":0}
    ])");
    const Element shape = doc.elements.front();
    StageExtents extents;
    EXPECT_FALSE(extents.isMeasured("s"));
    const QRectF at1 = extents.extentOf(shape, 1, families);
    EXPECT_TRUE(extents.isMeasured("s"));
    EXPECT_TRUE(at1.contains(QRectF(10, 10, 200, 40)));
    EXPECT_LT(at1.left(), 0);   // the blur reaches out
    EXPECT_NE(extents.extentOf(shape, 4, families), at1);
    const Element moved = shape.with(Patch().set("x", 110));
    EXPECT_EQ(extents.extentOf(moved, 1, families), at1.translated(100, 0));

    const LiveBox box{QRectF(20, 20, 300, 60), 0};
    const Element live = extents.liveRecord(shape, box);
    EXPECT_EQ(live.width(), 300);
    EXPECT_EQ(live.rotation(), shape.rotation());
    EXPECT_TRUE(extents.isLive(live));
    EXPECT_FALSE(extents.isLive(shape));
    EXPECT_TRUE(extents.liveRecord(shape, box).identical(live));   // the same box: the same record
    const Element turned = extents.liveRecord(shape, LiveBox{box.box, 30});
    EXPECT_EQ(turned.rotation(), 30);
    EXPECT_FALSE(extents.isLive(live));

    const Element text = shape.with(Patch().set("type", "text").set("content", "Hello"));
    EXPECT_EQ(extents.editedBox(text).stringOr("content", "?"), "");
    EXPECT_EQ(extents.editedBox(text).width(), text.width());

    extents.keepOnly({});
    EXPECT_FALSE(extents.isMeasured("s"));
    EXPECT_FALSE(extents.isLive(turned));
}

namespace {

std::string partsPngUrl(QColor colour)
{
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return "data:image/png;base64," + bytes.toBase64().toStdString();
}

} // namespace

// Each picture a frame lacked is decoded once, however often it was asked
// for; an undecodable one is refused once and then drawn as absent without
// being asked for again.
TEST(StageDecodes, DecodesEachPictureOnceAndRefusesABrokenOneOnce)
{
    ImageCache cache;
    QThreadPool pool;
    const auto images = std::make_shared<StageImages>(cache);
    StageDecodes decodes(images, &pool);
    QSignalSpy arrived(&decodes, &StageDecodes::arrived);
    QSignalSpy refused(&decodes, &StageDecodes::imageRefused);

    const ImageSourcePtr good = ImageSource::make(partsPngUrl(Qt::green));
    const ImageSourcePtr broken = ImageSource::make("data:image/png;base64,bm90IGFuIGltYWdl");
    EXPECT_FALSE(images->lookup(good, QSize(8, 8)));
    EXPECT_FALSE(images->lookup(broken, QSize(8, 8)));
    decodes.start();
    EXPECT_TRUE(decodes.isDecoding());
    // Asked for again by the next frame while under way.
    images->lookup(ImageSource::make(partsPngUrl(Qt::green)), QSize(8, 8));
    decodes.start();
    decodes.finishAll();
    EXPECT_FALSE(decodes.isDecoding());
    EXPECT_EQ(arrived.count(), 2);
    EXPECT_TRUE(images->lookup(good, QSize(8, 8)));

    ASSERT_TRUE(refused.wait(5000));
    EXPECT_EQ(refused.count(), 1);
    // Broken now: not noted again.
    EXPECT_FALSE(images->lookup(broken, QSize(8, 8)));
    EXPECT_TRUE(images->takeRequests().empty());
    // The results the pool hands back later find nothing left to apply.
    QCoreApplication::processEvents();
    pool.waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(arrived.count(), 2);
}

TEST(StageDecodes, ADecodeEndingOnItsOwnIsReported)
{
    ImageCache cache;
    QThreadPool pool;
    const auto images = std::make_shared<StageImages>(cache);
    StageDecodes decodes(images, &pool);
    QSignalSpy arrived(&decodes, &StageDecodes::arrived);
    images->lookup(ImageSource::make(partsPngUrl(Qt::red)), QSize(8, 8));
    decodes.start();
    ASSERT_TRUE(arrived.wait(5000));
    EXPECT_FALSE(decodes.isDecoding());
}

// The canvas's background is painted once for the shown part and a margin,
// kept while scrolling within it, and during a zoom gesture stands in scaled
// until the gesture rests.
TEST(StageChromePainter, TheBackgroundRasterIsKeptUntilTheViewLeavesIt)
{
    const Canvas canvas = stageLayout(2000, 2000, R"("backgroundColor":"#336699")", "[]").canvas;
    const auto areasAt = [&](double zoom, QRect shown) {
        StageTransform view;
        view.zoom = zoom;
        return stageFrameAreas(view, canvas, shown);
    };
    QImage target(1000, 1000, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&target);
    StageChromePainter chrome;

    chrome.paintBackground(painter, canvas, QImage(), areasAt(1, QRect(0, 0, 400, 400)), false);
    EXPECT_EQ(chrome.backgroundPaints(), 1);
    EXPECT_EQ(target.pixelColor(200, 200), QColor("#336699"));
    chrome.paintBackground(painter, canvas, QImage(), areasAt(1, QRect(50, 50, 400, 400)), false);
    EXPECT_EQ(chrome.backgroundPaints(), 1);   // within the margin
    chrome.paintBackground(painter, canvas, QImage(), areasAt(1, QRect(900, 900, 400, 400)), false);
    EXPECT_EQ(chrome.backgroundPaints(), 2);   // scrolled past it

    chrome.paintBackground(painter, canvas, QImage(), areasAt(0.5, QRect(450, 450, 200, 200)), true);
    EXPECT_EQ(chrome.backgroundPaints(), 2);   // zooming: the old one, scaled
    chrome.paintBackground(painter, canvas, QImage(), areasAt(0.5, QRect(450, 450, 200, 200)), false);
    EXPECT_EQ(chrome.backgroundPaints(), 3);   // rested

    const Canvas other = stageLayout(2000, 2000, R"("backgroundColor":"#ff0000")", "[]").canvas;
    chrome.paintBackground(painter, other, QImage(), areasAt(0.5, QRect(450, 450, 200, 200)), false);
    EXPECT_EQ(chrome.backgroundPaints(), 4);
    painter.end();
    EXPECT_EQ(target.pixelColor(500, 500), QColor(Qt::red));
}
