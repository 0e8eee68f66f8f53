// The zoom, the viewport around the stage and the AI background invitation.

#include "support/Translations.h"
#include "StageFixtures.h"

#include "editor/canvas/CanvasViewport.h"
#include "editor/canvas/ElementRasters.h"
#include "editor/canvas/FondIAInvitation.h"
#include "editor/canvas/ZoomControls.h"
#include "editor/canvas/ZoomModel.h"
#include "kit/I18n.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>
#include <QSemaphore>
#include <QThreadPool>
#include <QWheelEvent>
#include <QtConcurrent>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>

namespace vellumo::test {
namespace {

// Invalid inputs that the zoom model must reject or clamp.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// The cases imply the steps 0.1, 0.25, 0.5, 0.75, 1, 1.5, 2 and 3. A value between two steps moves
// to the neighbouring step in each direction (0.37 goes in to 0.5 and out to 0.25), and the ends
// stay put (3 in stays 3, 0.1 out stays 0.1).
TEST(ZoomModel, StepsInAndOutThroughTheStepList)
{
    struct Case
    {
        double from, in, out;
    };
    for (const Case& c : {Case {0.37, 0.5, 0.25}, Case {1, 1.5, 0.75}, Case {0.4, 0.5, 0.25}, Case {3, 3, 2},
             Case {0.1, 0.25, 0.1}, Case {2.9, 3, 2}, Case {0.12, 0.25, 0.1}}) {
        ZoomModel zoom;
        zoom.setZoom(c.from);
        zoom.zoomIn();
        EXPECT_DOUBLE_EQ(zoom.zoomLevel(), c.in) << "in from " << c.from;
        zoom.setZoom(c.from);
        zoom.zoomOut();
        EXPECT_DOUBLE_EQ(zoom.zoomLevel(), c.out) << "out from " << c.from;
    }
}

// Zoom is clamped to 0.1..3. Infinity becomes 3 and negatives become 0.1. NaN is ignored and keeps
// 1.234, whose percentage rounds to 123.
TEST(ZoomModel, SetZoomStaysWithinTenAndThreeHundredPercent)
{
    ZoomModel zoom;
    for (const auto& [asked, kept] : {std::pair {5.0, 3.0}, {0.01, 0.1}, {-2.0, 0.1}, {Inf, 3.0}, {1.234, 1.234}}) {
        zoom.setZoom(asked);
        EXPECT_DOUBLE_EQ(zoom.zoomLevel(), kept) << asked;
    }
    zoom.setZoom(NaN);
    EXPECT_DOUBLE_EQ(zoom.zoomLevel(), 1.234);
    EXPECT_EQ(zoom.zoomPercentage(), 123);
    zoom.resetZoom();
    EXPECT_EQ(zoom.zoomPercentage(), 100);
}

// The fit zoom keeps a margin of 40 px on each side. For a 1000 x 800 container and a 1200 x 1800
// canvas, min(920/1200, 720/1800) = 0.4. A landscape 1800 x 1200 canvas gives 920/1800. A small
// canvas stays at 1 instead of enlarging, and empty, negative or non-finite sizes, or no room
// left, give 1.
TEST(ZoomModel, FitsTheCanvasInsideTheMarginsAndNeverEnlarges)
{
    struct Case
    {
        QSizeF container, canvas;
        double fit;
    };
    for (const Case& c : {
             Case {{1000, 800}, {1200, 1800}, 0.4},
             Case {{1000, 800}, {100, 100}, 1},
             Case {{1000, 800}, {1800, 1200}, 920.0 / 1800},
             Case {{80, 800}, {1200, 1800}, 1},   // no room left
             Case {{1000, 800}, {0, 1800}, 1},
             Case {{1000, 800}, {-1200, 1800}, 1},
             Case {{1000, 800}, {NaN, 1800}, 1},
             Case {{1000, 800}, {1200, Inf}, 1},
             Case {{NaN, 800}, {1200, 1800}, 1},
         }) {
        const double fit = ZoomModel::fitZoom(c.container, c.canvas);
        EXPECT_DOUBLE_EQ(fit, c.fit) << c.container.width() << "x" << c.container.height() << " / "
                                     << c.canvas.width() << "x" << c.canvas.height();
        // No input may make the fit return NaN.
        EXPECT_FALSE(std::isnan(fit));
    }
    // Far too large to fit at the smallest zoom: the smallest zoom.
    ZoomModel zoom;
    // 720 / 30000 is far below the smallest zoom, so the fit is clamped to 0.1.
    zoom.setCanvasSize({30000, 30000});
    zoom.setContainerSize({1000, 800});
    EXPECT_DOUBLE_EQ(zoom.zoomLevel(), 0.1);
}

TEST(ZoomModel, RefitsOnlyWhenTheCanvasSizeChanges)
{
    ZoomModel zoom;
    zoom.setCanvasSize({1200, 1800});
    EXPECT_DOUBLE_EQ(zoom.zoomLevel(), 1) << "no container yet";
    zoom.setContainerSize({100, 30});
    zoom.setZoom(0.5);
    zoom.setContainerSize({1000, 800});
    EXPECT_DOUBLE_EQ(zoom.zoomLevel(), 0.4) << "the container's first size with room fits, not a size before layout";

    // Zoom in from 0.4 gives 0.5. Neither a new container size nor a repeated, equal canvas size
    // refits.
    zoom.zoomIn();
    zoom.setContainerSize({1400, 900});
    zoom.setCanvasSize({1200, 1800});
    EXPECT_DOUBLE_EQ(zoom.zoomLevel(), 0.5) << "a resized window and the same canvas keep the user's zoom";

    zoom.setCanvasSize({1800, 1200});   // turned to landscape
    // A changed canvas size refits against the current 1400 x 900 container.
    EXPECT_DOUBLE_EQ(zoom.zoomLevel(), ZoomModel::fitZoom({1400, 900}, {1800, 1200}));
}

// A notch is 120 units and moves the zoom by 5 %: five notches down go 1, 0.95, 0.9, 0.85, 0.8,
// 0.75. wheel answers whether the zoom moved.
TEST(ZoomModel, WheelNotchesAddUpFromSmallDeltas)
{
    ZoomModel zoom;
    for (int i = 0; i < 5; ++i)
        zoom.wheel(-120);
    EXPECT_EQ(zoom.zoomPercentage(), 75) << "five notches down from 100 %";
    EXPECT_DOUBLE_EQ(zoom.zoomLevel(), 0.75);

    // A smooth wheel: eight events of 15 units are one notch, not eight.
    zoom.resetZoom();
    // Seven deltas of 15 give 105 units, which is short of a notch, so nothing moves until the
    // eighth reaches 120.
    for (int i = 0; i < 7; ++i)
        EXPECT_FALSE(zoom.wheel(15));
    EXPECT_DOUBLE_EQ(zoom.zoomLevel(), 1);
    EXPECT_TRUE(zoom.wheel(15));
    EXPECT_DOUBLE_EQ(zoom.zoomLevel(), 1.05);

    // A turn the other way does not first pay back what was left over.
    zoom.resetZoom();
    // The 100 units left over upward are discarded when the direction turns, so -120 is a full
    // notch down to 0.95.
    zoom.wheel(100);
    EXPECT_TRUE(zoom.wheel(-120));
    EXPECT_DOUBLE_EQ(zoom.zoomLevel(), 0.95);

    // One event of several notches, and the limits.
    zoom.wheel(240);
    EXPECT_DOUBLE_EQ(zoom.zoomLevel(), 1.05);
    for (int i = 0; i < 100; ++i)
        zoom.wheel(120);
    EXPECT_DOUBLE_EQ(zoom.zoomLevel(), 3);
    // At the 3 limit a notch is refused and wheel answers false.
    EXPECT_FALSE(zoom.wheel(120));
    for (int i = 0; i < 100; ++i)
        zoom.wheel(-120);
    EXPECT_DOUBLE_EQ(zoom.zoomLevel(), 0.1);
}

// A burst of zoom steps asks each element's raster at every step: only the
// last request of a still-waiting burst may be painted.
TEST(ZoomModel, ABurstOfStepsPaintsOnlyTheLastRasterOfEachElement)
{
    // A single-thread pool is held by a task waiting on the semaphore. The three builds below
    // therefore queue behind it, and all of them are requested before any can run.
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    QSemaphore gate;
    const QFuture<void> holder = QtConcurrent::run(&pool, [&gate] { gate.acquire(); });
    ElementRasters rasters;
    rasters.setPool(&pool);
    std::atomic<int> painted {0};
    std::atomic<double> lastScale {0};
    // Counts paints and keeps the last scale, using atomics because the painter runs on the pool
    // thread.
    const auto painter = [&](const Element&, double scale, const QRect& covered, bool*) {
        ++painted;
        lastScale = scale;
        QImage image(covered.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        return image;
    };
    const Element shape(Json {{"id", "a"}, {"type", "shape"}, {"width", 10}, {"height", 10}});
    // Three requests for the same element at rising scales, as a burst of zoom steps would make.
    for (double scale : {0.5, 0.55, 0.6})
        rasters.buildLater("a", shape, scale, 1, QRect(0, 0, 10, 10), painter);
    // Releasing the gate lets the queued builds run. Only the 0.6 request is painted, and it is
    // the raster that is kept.
    gate.release();
    rasters.waitForBuilds();
    EXPECT_EQ(painted.load(), 1);
    EXPECT_DOUBLE_EQ(lastScale.load(), 0.6);
    ASSERT_NE(rasters.kept("a"), nullptr);
    EXPECT_DOUBLE_EQ(rasters.kept("a")->scale, 0.6);
}

// A viewport over a portrait 4x6 sheet, sized 1000 x 800.
struct ViewportBench
{
    // The default layout is one 200 x 200 shape on a 1200 x 1800 sheet. Textures resolve at once
    // to a null image, the unavailable-background report does nothing, and opening the AI
    // background dialog defaults to a no-op.
    explicit ViewportBench(Template layout = stageLayout(1200, 1800, "", R"([
            {"id": "a", "type": "shape", "x": 100, "y": 100, "width": 200, "height": 200, "zIndex": 1}])"),
        std::function<void()> openFondIA = [] {})
        : history(std::move(layout), nullptr)
        , selection(nullptr)
        , templates(history, selection, nullptr)
        , crop(nullptr)
    {
        CanvasViewport::Options options;
        options.stage.loadTexture = [](const QString&, const QString&, int) { return QtFuture::makeReadyFuture(QImage()); };
        options.stage.reportFondUnavailable = [](const QString&, const QString&) {};
        options.openFondIA = std::move(openFondIA);
        // Resizing, showing and processing events let the viewport lay out and fit before any test
        // reads it.
        viewport = std::make_unique<CanvasViewport>(templates, selection, crop, std::move(options));
        viewport->resize(1000, 800);
        viewport->show();
        QCoreApplication::processEvents();
    }

    // The scroll area's viewport, which is where wheel events are sent.
    QWidget* view() const { return viewport->scrollArea()->viewport(); }
    // Sends a wheel turn to the scrolled view; answers whether it was taken.
    bool wheel(QPoint at, int delta, Qt::KeyboardModifiers mods)
    {
        // The wheel event carries the delta as a vertical angle delta with no pixel delta. It is
        // sent synchronously, so its accepted flag can be read right after.
        QWheelEvent event(at, view()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
            Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view(), &event);
        return event.isAccepted();
    }

    // Members are built in declaration order, so history and selection exist before templates,
    // which takes them, and the viewport comes last.
    HistoryModel history;
    SelectionModel selection;
    TemplateModel templates;
    CropModeModel crop;
    std::unique_ptr<CanvasViewport> viewport;
};

TEST(CanvasViewport, OpensFittedAndZoomsFromTheBar)
{
    ViewportBench bench;
    ZoomControls* bar = bench.viewport->zoomControls();
    // The height limits the portrait sheet: 800 less the margins and what
    // the bars need.
    const double fitted = ZoomModel::fitZoom(bench.viewport->fitRoom(), {1200, 1800});
    // The fit room keeps the full 1000 px width but is less than 800 px high, so the portrait
    // sheet's fit is limited by height.
    EXPECT_EQ(bench.viewport->fitRoom().width(), 1000);
    EXPECT_LT(bench.viewport->fitRoom().height(), 800);
    EXPECT_DOUBLE_EQ(bench.viewport->zoom().zoomLevel(), fitted);
    EXPECT_DOUBLE_EQ(bench.viewport->stage()->zoom(), fitted);
    EXPECT_EQ(bar->percentageLabel()->text(), QString::number(std::lround(fitted * 100)) + QLatin1Char('%'));

    // From the fit, which lies between 0.25 and 0.5, zoom in goes to 0.5 and then 0.75. The slider
    // and label show 75 as a percentage.
    QTest::mouseClick(bar->zoomInButton(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(bench.viewport->stage()->zoom(), 0.5);
    QTest::mouseClick(bar->zoomInButton(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(bench.viewport->stage()->zoom(), 0.75);
    EXPECT_EQ(bar->slider()->value(), 75);
    EXPECT_EQ(bar->percentageLabel()->text(), QStringLiteral("75%"));

    QTest::mouseClick(bar->fitButton(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(bench.viewport->stage()->zoom(), fitted);
    // From the fit, zoom out goes down to 0.25, reset goes to 1 and the slider's 150 sets 1.5.
    QTest::mouseClick(bar->zoomOutButton(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(bench.viewport->stage()->zoom(), 0.25);
    QTest::mouseClick(bar->resetButton(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(bench.viewport->stage()->zoom(), 1);
    bar->slider()->setValue(150);
    EXPECT_DOUBLE_EQ(bench.viewport->stage()->zoom(), 1.5);
}

TEST(CanvasViewport, ZoomKeepsTheCanvasPointUnderThePointerOrAtTheMiddle)
{
    ViewportBench bench;
    // At 100 % the 1200 x 1800 sheet is larger than the 1000 x 800 view, so both scroll bars exist
    // and the view can move to hold a point still.
    bench.viewport->zoom().resetZoom();   // 1200 x 1800 at 100 %: scrolls both ways
    const QPoint pointer(300, 250);
    const QPointF before = bench.viewport->canvasPointAt(pointer);
    // Ctrl with one notch up zooms to 1.05, and the canvas point under the pointer moves by at
    // most 1 px.
    EXPECT_TRUE(bench.wheel(pointer, 120, Qt::ControlModifier));
    EXPECT_DOUBLE_EQ(bench.viewport->stage()->zoom(), 1.05);
    const QPointF after = bench.viewport->canvasPointAt(pointer);
    EXPECT_NEAR(after.x(), before.x(), 1.0);
    EXPECT_NEAR(after.y(), before.y(), 1.0);

    // Meta counts as well; the bar keeps the middle of the view.
    EXPECT_TRUE(bench.wheel(pointer, -120, Qt::MetaModifier));
    EXPECT_DOUBLE_EQ(bench.viewport->stage()->zoom(), 1);
    // The zoom bar's buttons keep the canvas point at the view's middle, checked here on the step
    // from 1 to 1.5.
    const QPoint middle(bench.view()->width() / 2, bench.view()->height() / 2);
    const QPointF centre = bench.viewport->canvasPointAt(middle);
    QTest::mouseClick(bench.viewport->zoomControls()->zoomInButton(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(bench.viewport->stage()->zoom(), 1.5);
    EXPECT_NEAR(bench.viewport->canvasPointAt(middle).x(), centre.x(), 1.0);
    EXPECT_NEAR(bench.viewport->canvasPointAt(middle).y(), centre.y(), 1.0);
}

TEST(CanvasViewport, APlainWheelScrollsAndLeavesTheZoom)
{
    ViewportBench bench;
    bench.viewport->zoom().setZoom(2);
    QScrollBar* vertical = bench.viewport->scrollArea()->verticalScrollBar();
    vertical->setValue(0);
    // Without a modifier the wheel scrolls the view down and leaves the zoom at 2.
    bench.wheel(QPoint(200, 200), -120, Qt::NoModifier);
    EXPECT_DOUBLE_EQ(bench.viewport->zoom().zoomLevel(), 2);
    EXPECT_GT(vertical->value(), 0);
}

TEST(CanvasViewport, TheReserveBandFollowsOnlyACanvasTallerThanTheView)
{
    ViewportBench bench;
    // At the fit the sheet does not outgrow the view, so the band has no height. At 100 % it takes
    // RESERVE_BAND.
    EXPECT_EQ(bench.viewport->reserveBand()->height(), 0) << "fitted";
    bench.viewport->zoom().setZoom(1);
    EXPECT_EQ(bench.viewport->reserveBand()->height(), CanvasViewport::RESERVE_BAND);
    const QWidget* inner = bench.viewport->scrollArea()->widget();
    // The scrolled content is the sheet plus 80 px both ways, with the band added to the height.
    EXPECT_EQ(inner->height(), 1800 + 80 + CanvasViewport::RESERVE_BAND);
    EXPECT_EQ(inner->width(), 1200 + 80);
}

TEST(CanvasViewport, TheStageStillFillsTheViewAfterAnEdit)
{
    ViewportBench bench;
    const QSize view = bench.view()->size();
    ASSERT_EQ(bench.viewport->stage()->size(), view);
    const QPointF before = bench.viewport->canvasPointAt(QPointF(100, 100));
    // Adding a text leaves the stage at the view's size and the canvas point at (100, 100) in the
    // same place.
    bench.templates.addText();
    EXPECT_EQ(bench.viewport->stage()->size(), view);
    EXPECT_EQ(bench.viewport->canvasPointAt(QPointF(100, 100)), before) << "the canvas stays where it was";
}

TEST(CanvasViewport, APressOutsideTheCanvasClearsTheSelection)
{
    ViewportBench bench;
    bench.viewport->zoom().setZoom(1);
    bench.selection.setSelectedElementIds({"a"});
    QWidget* band = bench.viewport->reserveBand();
    // At 100 % the band is visible, and a press at its centre, outside the sheet, empties the
    // selection.
    QTest::mouseClick(bench.viewport->scrollArea()->widget(), Qt::LeftButton, {}, band->geometry().center());
    EXPECT_TRUE(bench.selection.selectedElementIds().empty());
}

TEST(CanvasViewport, ANewCanvasSizeRefits)
{
    ViewportBench bench;
    bench.viewport->zoom().setZoom(2);
    // Turning the sheet to landscape changes its size to 1800 x 1200, so the zoom refits from 2. A
    // background colour change keeps the size and the zoom.
    bench.templates.setOrientation(Orientation::Landscape);
    EXPECT_DOUBLE_EQ(bench.viewport->stage()->zoom(), ZoomModel::fitZoom(bench.viewport->fitRoom(), {1800, 1200}));
    bench.viewport->zoom().setZoom(2);
    bench.templates.updateCanvas(Patch().set("backgroundColor", "#ff0000"));
    EXPECT_DOUBLE_EQ(bench.viewport->stage()->zoom(), 2) << "an edit that keeps the size keeps the zoom";
}

TEST(CanvasViewport, AtTheFitNoBarCoversTheCanvasAndTheFitIsTheSameEachTime)
{
    // Each case sets the window size, the sheet size and whether the AI background invitation
    // should show.
    const struct
    {
        const char* name;
        QSize window;
        double width, height;
        bool invitation;
    } cases[] = {
        {"portrait sheet, invitation shown", {1000, 800}, 1200, 1800, true},
        {"portrait sheet, no invitation", {1000, 800}, 1200, 1800, false},
        {"landscape strip in a low window", {1400, 500}, 1800, 600, false},
        {"wide sheet in a narrow window", {600, 900}, 1800, 1200, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A layout with an AI background shows no invitation.
        const std::string generated = c.invitation ? "" : R"(,"genereParIA":true)";
        ViewportBench bench(stageLayout(c.width, c.height, "", R"([
            {"id":"a","type":"image","x":0,"y":0,"width":100,"height":100,"zIndex":1)" + generated + "}]"));
        bench.viewport->resize(c.window);
        QCoreApplication::processEvents();
        ASSERT_EQ(bench.viewport->invitation()->isVisible(), c.invitation);

        bench.viewport->zoom().fitToView();
        QCoreApplication::processEvents();
        const double fitted = bench.viewport->zoom().zoomLevel();
        // Returns the sheet's rectangle in viewport coordinates: the stage's screen rectangle,
        // moved by the stage's offset inside the viewport.
        const auto canvasOnScreen = [&] {
            CanvasStage* stage = bench.viewport->stage();
            const QRectF onStage = stage->view().toScreen(QRectF(0, 0, c.width, c.height));
            return QRectF(stage->mapTo(bench.viewport.get(), onStage.topLeft().toPoint()), onStage.size());
        };
        const QRectF canvas = canvasOnScreen();
        // The whole canvas shows, with neither bar over it (nor over the
        // margin guides inside it).
        EXPECT_TRUE(QRectF(bench.viewport->rect()).contains(canvas));
        EXPECT_FALSE(canvas.intersects(bench.viewport->zoomControls()->geometry()));
        if (c.invitation) {
            EXPECT_FALSE(canvas.intersects(bench.viewport->invitation()->geometry()));
        }

        // From any zoom, scroll bars showing or not, Fit comes back to the
        // same zoom and the same place.
        for (double from : {3.0, 1.0, 0.1, fitted}) {
            SCOPED_TRACE(from);
            bench.viewport->zoom().setZoom(from);
            QCoreApplication::processEvents();
            QTest::mouseClick(bench.viewport->zoomControls()->fitButton(), Qt::LeftButton);
            QCoreApplication::processEvents();
            EXPECT_DOUBLE_EQ(bench.viewport->zoom().zoomLevel(), fitted);
            EXPECT_EQ(canvasOnScreen(), canvas);
        }
    }
}

// A layout with a plain image and an empty screen both show the invitation, each with its own
// text. A video, or a layout with a generated image, shows none.
TEST(FondIAInvitation, ShowsForALayoutWithoutGeneratedBackground)
{
    struct Case
    {
        const char* name;
        ContentType type;
        const char* elements;
        bool shown;
        const char* textKey;
    };
    const char* plain = R"([{"id": "i", "type": "image", "zIndex": 1}])";
    const char* generated = R"([{"id": "i", "type": "image", "zIndex": 1, "genereParIA": true}])";
    for (const Case& c : {
             Case {"layout", ContentType::Layout, plain, true, "fondIA.invitation.masque"},
             Case {"screen", ContentType::Screen, "[]", true, "fondIA.invitation.ecran"},
             Case {"video", ContentType::Video, "[]", false, nullptr},
             Case {"generated", ContentType::Layout, generated, false, nullptr},
         }) {
        Template layout = stageLayout(1200, 1800, "", c.elements);
        layout.contentType = c.type;
        ViewportBench bench(std::move(layout));
        FondIAInvitation* invitation = bench.viewport->invitation();
        EXPECT_EQ(invitation->isVisible(), c.shown) << c.name;
        if (c.textKey) {
            EXPECT_EQ(invitation->textLabel()->text(), I18n::t(QLatin1String(c.textKey))) << c.name;
        }
    }
    Template layout = stageLayout(1200, 1800, "", "[]");
    // An empty open callback means there is no dialog to open, so the invitation stays hidden.
    ViewportBench unavailable(std::move(layout), {});
    EXPECT_FALSE(unavailable.viewport->invitation()->isVisible()) << "no AI background dialog";
}

// Its line is not cut off in another language, nor when the sheet becomes a
// screen.
TEST(FondIAInvitation, TakesTheWidthOfItsLineAsTheLineChanges)
{
    // The translations are shared across tests, so the current language is kept and restored at
    // the end.
    I18n& i18n = test::translations();
    const QString before = i18n.language();
    ViewportBench bench(stageLayout(1200, 1800, "", "[]"));
    FondIAInvitation* invitation = bench.viewport->invitation();
    ASSERT_TRUE(invitation->isVisible());
    // The invitation fits when its width is at least the width its size hint asks for.
    const auto fits = [invitation] { return invitation->width() >= invitation->sizeHint().width(); };
    for (const char* language : {"fr", "en", "de"}) {
        i18n.changeLanguage(QLatin1String(language));
        QCoreApplication::processEvents();
        EXPECT_TRUE(fits()) << language << ": " << invitation->width() << " for " << invitation->sizeHint().width();
    }
    Template screen = stageLayout(1080, 1920, "", "[]");
    screen.contentType = ContentType::Screen;
    // Replacing the sheet with a screen changes the line to the screen text, and the invitation
    // must widen or narrow to it.
    bench.templates.replaceTemplate(std::move(screen));
    QCoreApplication::processEvents();
    EXPECT_TRUE(fits()) << "screen: " << invitation->width() << " for " << invitation->sizeHint().width();
    i18n.changeLanguage(before);
}

// In a viewport narrower than its line (a small window, German), the line
// wraps within the room there is rather than being cut; with room, it
// keeps to one line.
TEST(FondIAInvitation, WrapsItsLineInANarrowViewport)
{
    I18n& i18n = test::translations();
    const QString before = i18n.language();
    ViewportBench bench(stageLayout(1200, 1800, "", "[]"));
    FondIAInvitation* invitation = bench.viewport->invitation();
    QLabel* text = invitation->textLabel();
    for (const char* language : {"fr", "de"}) {
        i18n.changeLanguage(QLatin1String(language));
        for (const int width : {1000, 700, 480}) {
            SCOPED_TRACE(testing::Message() << language << " at " << width << " px");
            bench.viewport->resize(width, 800);
            QCoreApplication::processEvents();
            ASSERT_TRUE(invitation->isVisible());
            // The room is the scroll area's width less OVERLAY_INSET on each side. The invitation
            // must stay inside it at every width.
            const QRect room = bench.viewport->scrollArea()->geometry().adjusted(
                CanvasViewport::OVERLAY_INSET, 0, -CanvasViewport::OVERLAY_INSET, 0);
            EXPECT_GE(invitation->x(), room.left());
            EXPECT_LE(invitation->geometry().right(), room.right());
            // Every word of the line shows: as wide as its longest word, as
            // tall as its lines at its width.
            EXPECT_LE(text->geometry().right(), invitation->contentsRect().right());
            // When wrapping, the label must be as tall as its text needs at its current width. On
            // one line, it must be as tall and as wide as its size hint.
            const int needed = text->wordWrap() ? text->heightForWidth(text->width()) : text->sizeHint().height();
            EXPECT_GE(text->height(), needed);
            if (!text->wordWrap()) {
                EXPECT_GE(text->width(), text->sizeHint().width());
            }
        }
        // Back at 1000 px the line fits again and stops wrapping.
        bench.viewport->resize(1000, 800);
        QCoreApplication::processEvents();
        EXPECT_FALSE(text->wordWrap()) << "one line with room";
    }
    i18n.changeLanguage(before);
}

TEST(FondIAInvitation, DismissedForThisDocumentOnlyAndGoneOnceGenerated)
{
    // Counts calls to the open callback made by the generate button.
    int opened = 0;
    ViewportBench bench(stageLayout(1200, 1800, "", "[]"), [&] { ++opened; });
    FondIAInvitation* invitation = bench.viewport->invitation();
    ASSERT_TRUE(invitation->isVisible());
    // Centred, 16 px under the top of the view.
    EXPECT_EQ(invitation->geometry().center().x(), bench.viewport->rect().center().x());
    EXPECT_EQ(invitation->y(), CanvasViewport::OVERLAY_INSET);

    // Its clicks stay inside it: the selection under it is kept.
    bench.selection.setSelectedElementIds({"x"});
    // A single click and a double click on the invitation leave the one selected id in place.
    QTest::mouseClick(invitation, Qt::LeftButton, {}, QPoint(4, 4));
    QTest::mouseDClick(invitation, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(bench.selection.selectedElementIds().size(), 1u);

    QTest::mouseClick(invitation->generateButton(), Qt::LeftButton);
    EXPECT_EQ(opened, 1);

    // Dismissing hides the invitation, and an edit of the same document does not bring it back. A
    // replaced document shows it again.
    QTest::mouseClick(invitation->dismissButton(), Qt::LeftButton);
    EXPECT_FALSE(invitation->isVisible());
    bench.templates.addText();
    EXPECT_FALSE(invitation->isVisible()) << "an edit is still the same document";

    bench.templates.replaceTemplate(stageLayout(1200, 1800, "", "[]"));
    EXPECT_TRUE(invitation->isVisible()) << "the next document invites again";

    // A 1 x 1 PNG.
    ASSERT_TRUE(bench.templates.poserFondIA(ImageSource::fromBase64("image/png",
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg=="), 4, 4));
    // Placing a generated background hides the invitation.
    EXPECT_FALSE(invitation->isVisible());
}

} // namespace
} // namespace vellumo::test
