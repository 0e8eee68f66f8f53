// The colour pipette: which pixel a pointer reads, its colour, where the
// loupe goes, and the overlay's life: render, pick, put down, document
// changes and failed renders.

#include "StageFixtures.h"

#include "editor/canvas/PipetteOverlay.h"
#include "editor/state/PipetteModel.h"
#include "kit/I18n.h"

#include <QLabel>
#include <QPainter>
#include <QPromise>

#include <gtest/gtest.h>

using namespace vellumo;
using namespace vellumo::test;

TEST(PipetteSampling, PixelUnderThePointer)
{
    const QRectF canvas(40, 40, 200, 150);   // a 400 x 300 layout at half size
    const QSize layout(400, 300);
    struct Case
    {
        QPointF point;
        std::optional<QPoint> pixel;
    };
    // The canvas is 200 by 150 for a 400 by 300 layout, so there are two layout pixels per canvas
    // unit, counted from (40, 40) and floored. For example, (140.2, 90.9) gives (200.4, 101.8),
    // which is pixel (200, 101). Points just left of or below the canvas give none.
    const Case cases[] = {
        {{40, 40}, QPoint(0, 0)},
        {{140.2, 90.9}, QPoint(200, 101)},
        // The far edges belong to the last column and row.
        {{240, 190}, QPoint(399, 299)},
        {{239.9, 100}, QPoint(399, 120)},
        {{39.9, 100}, std::nullopt},
        {{100, 190.1}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x() << "," << c.point.y());
        EXPECT_EQ(pipettePixel(c.point, canvas, layout), c.pixel);
    }
    EXPECT_EQ(pipettePixel({50, 50}, canvas, QSize()), std::nullopt);
}

TEST(PipetteSampling, ColourOfAPixel)
{
    QImage render(3, 1, QImage::Format_ARGB32);
    render.setPixelColor(0, 0, QColor(0, 0, 0, 0));
    render.setPixelColor(1, 0, QColor(0xab, 0x0c, 0xef));
    render.setPixelColor(2, 0, QColor(0x12, 0x34, 0x56, 1));
    // A fully transparent pixel has no colour, and an opaque one reads as lowercase #rrggbb. Alpha
    // 1 still has a colour. x 3 is past the 3-pixel width and gives none.
    EXPECT_EQ(pipetteColour(render, {0, 0}), std::nullopt);
    EXPECT_EQ(pipetteColour(render, {1, 0}), "#ab0cef");
    EXPECT_TRUE(pipetteColour(render, {2, 0}).has_value());
    EXPECT_EQ(pipetteColour(render, {3, 0}), std::nullopt);
}

TEST(PipetteSampling, LoupeFlipsAwayFromTheWindowEdges)
{
    const QSizeF window(800, 600);
    struct Case
    {
        const char* name;
        QPointF pointer;
        QPointF topLeft;
    };
    // The loupe sits 22 past the pointer on both axes; it is 132 wide and 162 tall with its
    // 30-high reading. At x 700, 700 + 22 + 132 passes 800, so it flips left to 700 - 22 - 132 =
    // 546. At y 430, 430 + 22 + 162 passes 600, so it goes up to 246.
    const Case cases[] = {
        {"room everywhere", {100, 100}, {122, 122}},
        {"right edge", {700, 100}, {546, 122}},
        // The loupe fits below but its reading does not.
        {"bottom edge", {100, 430}, {100 + 22, 430 - 22 - 132 - 30}},
        {"bottom-right corner", {790, 590}, {790 - 154, 590 - 184}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(loupePosition(c.pointer, window), c.topLeft);
    }
}

// The loupe enlarges each of the 11 x 11 pixels to a 12-pixel cell without
// smoothing and shows checks where the render ends.
TEST(PipetteSampling, TheLoupeEnlargesThePixelsAroundTheSample)
{
    QImage render(20, 20, QImage::Format_ARGB32);
    render.fill(QColor(0, 0, 255));
    render.setPixelColor(1, 1, QColor(255, 0, 0));
    render.setPixelColor(0, 1, QColor(0, 255, 0));
    QImage loupe(LOUPE_SIZE, LOUPE_SIZE + LOUPE_READING, QImage::Format_ARGB32_Premultiplied);
    loupe.fill(Qt::transparent);
    QPainter painter(&loupe);
    paintLoupe(painter, QPointF(0, 0), render, QPoint(1, 1), std::string("#ff0000"));
    painter.end();

    constexpr int cell = LOUPE_SIZE / LOUPE_PIXELS;
    const auto cellPixel = [&](int cx, int cy, int dx, int dy) { return loupe.pixelColor(cx * cell + dx, cy * cell + dy); };
    struct Case
    {
        const char* what;
        int cx, cy;
        QColor colour;
    };
    // The sample (1, 1) sits in the middle cell (5, 5); the render's
    // column 0 in cell column 4; the render starts at cell column 4, row 4.
    for (const Case& c : {Case{"the sampled pixel", 5, 5, QColor(255, 0, 0)}, Case{"its left neighbour", 4, 5, QColor(0, 255, 0)},
                          Case{"further right", 9, 8, QColor(0, 0, 255)}}) {
        SCOPED_TRACE(c.what);
        // Inside the cell, clear of the centre's frame; and its corners: no smoothing.
        for (const QPoint d : {QPoint(3, 3), QPoint(8, 8), QPoint(3, 8)})
            EXPECT_EQ(cellPixel(c.cx, c.cy, d.x(), d.y()), c.colour) << d.x() << "," << d.y();
    }
    // Cell (9, 8) shows render pixel (5, 4), four columns right of and three rows below the
    // sample. It is blue to its very corners, since no frame or smoothing touches it.
    EXPECT_EQ(cellPixel(9, 8, 0, 0), QColor(0, 0, 255));
    EXPECT_EQ(cellPixel(9, 8, cell - 1, cell - 1), QColor(0, 0, 255));
    // Outside the render: grey checks, two per cell.
    const QColor light(0xee, 0xee, 0xee), dark(0xbd, 0xbd, 0xbd);
    // A cell's render pixel is (cx - 4, cy - 4). Cell (2, 2) is (-2, -2) and cell (3, 6) is (-1,
    // 2), both outside the render. Light at offset 2 and dark at 8 across a 12-pixel cell makes
    // two 6-pixel checks.
    EXPECT_EQ(cellPixel(2, 2, 2, 2), light);
    EXPECT_EQ(cellPixel(2, 2, 8, 2), dark);
    EXPECT_EQ(cellPixel(3, 6, 2, 2), light);
}

namespace {

// Renders answered by the test, in the order asked.
struct FakeRenders
{
    // Promises are kept in request order. Each stays running until the test answers it, so the
    // overlay waits as it would on a slow render.
    std::vector<std::shared_ptr<QPromise<QImage>>> asked;

    PipetteOverlay::Render render()
    {
        // Every request must use placeholder photo zones. The shared pointer keeps the promise
        // alive after the callable returns its future.
        return [this](const Template&, const RenderOptions& options) {
            EXPECT_EQ(options.photoZoneStyle, PhotoZoneStyle::Placeholder);
            auto promise = std::make_shared<QPromise<QImage>>();
            promise->start();
            asked.push_back(promise);
            return promise->future();
        };
    }
    // Adding a result and then finishing makes the future ready. AFailedRenderPutsItDown instead
    // sets an exception before finishing.
    static void answer(QPromise<QImage>& promise, const QImage& image)
    {
        promise.addResult(image);
        promise.finish();
    }
};

// Left half transparent, right half red, 400 x 300.
QImage halfRed()
{
    QImage image(400, 300, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < 300; ++y)
        for (int x = 200; x < 400; ++x)
            image.setPixelColor(x, y, QColor(255, 0, 0));
    return image;
}

struct PipetteBench : StageBench
{
    // follower is declared after renders and pipette because its constructor takes both; stage and
    // templates come from StageBench.
    PipetteBench()
        : StageBench(stageLayout(400, 300, R"("backgroundColor":"transparent")",
                                 R"([{"id":"a","type":"shape","x":20,"y":20,"width":60,"height":40}])")),
          pipette(nullptr), follower(*stage, pipette, templates, renders.render())
    {
        // Selecting "a" lets tests check that picking, or putting the pipette down, keeps the
        // selection.
        selection.setSelectedElementIds({"a"});
        // Arming uses the label "Fond" and a callback that records picks. The tests expect this to
        // bring up the overlay and ask for one render.
        pipette.armer(PipetteTarget{QStringLiteral("Fond"), [this](const std::string& c) { picked.push_back(c); }});
    }

    PipetteOverlay* overlay() const { return follower.overlay(); }
    // A canvas point on the overlay.
    QPointF on(double x, double y) const
    {
        const QRectF r = overlay()->canvasRect();
        // The layout point (x, y) is scaled by the canvas width over the layout's 400 and offset
        // from the canvas's top-left, giving overlay widget coordinates.
        return r.topLeft() + QPointF(x, y) * (r.width() / 400);
    }
    void mouse(QEvent::Type type, QPointF p)
    {
        // A move carries no button. A press has the left button down, and a release names the left
        // button with none held.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, p, overlay()->mapToGlobal(p), button,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(overlay(), &event);
    }
    void click(QPointF p)
    {
        mouse(QEvent::MouseMove, p);
        mouse(QEvent::MouseButtonPress, p);
        // The press may pick a colour and put the pipette down, leaving no overlay to send a
        // release to.
        if (overlay())
            mouse(QEvent::MouseButtonRelease, p);
    }
    // Processes events for up to two seconds until the overlay exists and reports its render
    // ready.
    bool ready() { return QTest::qWaitFor([&] { return overlay() && overlay()->isReady(); }, 2000); }
    QString banner() const { return overlay()->findChild<QLabel*>(QStringLiteral("pipetteBanner"))->text(); }

    FakeRenders renders;
    PipetteModel pipette;
    StagePipette follower;
    std::vector<std::string> picked;
};

} // namespace

TEST(Pipette, ReadsTheRenderAndPicksOnlyAColour)
{
    PipetteBench bench;
    ASSERT_TRUE(bench.overlay());
    // Arming asked for one render. Until it arrives, the banner says it is preparing and names the
    // target.
    ASSERT_EQ(bench.renders.asked.size(), 1u);
    EXPECT_TRUE(bench.banner().contains(I18n::t(QStringLiteral("pipette.preparing"))));
    EXPECT_TRUE(bench.banner().contains(QStringLiteral("Fond")));
    FakeRenders::answer(*bench.renders.asked[0], halfRed());
    ASSERT_TRUE(bench.ready());
    EXPECT_TRUE(bench.banner().contains(I18n::t(QStringLiteral("pipette.hint"))));

    // A transparent pixel: no colour, and a click picks nothing.
    bench.click(bench.on(50, 150));
    ASSERT_TRUE(bench.overlay()->sample());
    EXPECT_EQ(bench.overlay()->sample()->couleur, std::nullopt);
    EXPECT_TRUE(bench.picked.empty());
    EXPECT_TRUE(bench.pipette.isArmed());

    // The last column of the layout.
    bench.mouse(QEvent::MouseMove, bench.overlay()->canvasRect().topRight() + QPointF(0, 40));
    ASSERT_TRUE(bench.overlay()->sample());
    EXPECT_EQ(bench.overlay()->sample()->pixel.x(), 399);

    // (300, 150) is red, giving one pick of "#ff0000"; then the pipette is down and "a" is still
    // selected.
    bench.click(bench.on(300, 150));
    EXPECT_EQ(bench.picked, std::vector<std::string>{"#ff0000"});
    EXPECT_FALSE(bench.pipette.isArmed());
    EXPECT_EQ(bench.selected(), std::vector<std::string>{"a"});
}

TEST(Pipette, EscapeOrAPressElsewherePutsItDownAndKeepsTheSelection)
{
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "press outside the canvas");
        PipetteBench bench;
        FakeRenders::answer(*bench.renders.asked[0], halfRed());
        ASSERT_TRUE(bench.ready());
        if (escape) {
            bench.stage->setFocus();
            QTest::keyClick(bench.stage.get(), Qt::Key_Escape);
        } else {
            bench.mouse(QEvent::MouseButtonPress, bench.overlay()->canvasRect().bottomRight() + QPointF(10, 10));
        }
        EXPECT_FALSE(bench.pipette.isArmed());
        EXPECT_TRUE(bench.picked.empty());
        EXPECT_EQ(bench.selected(), std::vector<std::string>{"a"});
        // The overlay goes away only after the calls return, so this waits for it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !bench.overlay(); }, 2000));
    }
}

TEST(Pipette, ADocumentChangeDropsTheOlderRender)
{
    PipetteBench bench;
    // Moving "a" asks for a second render of the changed document while the first is still
    // pending.
    bench.templates.updateElement("a", Patch().set("x", 100));
    ASSERT_EQ(bench.renders.asked.size(), 2u);
    // The render of the document before the change comes late: not used.
    FakeRenders::answer(*bench.renders.asked[0], halfRed());
    // Twenty milliseconds give the late first answer time to be delivered; the overlay must still
    // not be ready.
    QTest::qWait(20);
    EXPECT_FALSE(bench.overlay()->isReady());
    QImage blue(400, 300, QImage::Format_ARGB32);
    blue.fill(QColor(0, 0, 255));
    FakeRenders::answer(*bench.renders.asked[1], blue);
    ASSERT_TRUE(bench.ready());
    bench.click(bench.on(300, 150));
    EXPECT_EQ(bench.picked, std::vector<std::string>{"#0000ff"});
}

TEST(Pipette, AFailedRenderPutsItDown)
{
    PipetteBench bench;
    // A render that fails with an exception disarms the pipette and removes its overlay, both
    // after some event processing.
    bench.renders.asked[0]->setException(std::make_exception_ptr(RenderError(ERROR_NO_CONTEXT)));
    bench.renders.asked[0]->finish();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !bench.pipette.isArmed(); }, 2000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !bench.overlay(); }, 2000));
}
