// A layout of thousands of small elements whose rasters would not fit the
// stage's memory, as the window meets it: through the event loop (not
// settle()), the stage settles, shows what an export of the same layout
// shows, and then stays idle; and it does again after each gesture.

#include "StageFixtures.h"

#include "editor/canvas/ElementRasters.h"
#include "editor/canvas/HitTesting.h"
#include "editor/canvas/StageRasterPass.h"
#include "imaging/ImageCache.h"
#include "render/ImageDrawing.h"
#include "render/Renderer.h"
#include "support/LargeProject.h"
#include "support/StageReference.h"

#include <QElapsedTimer>
#include <QPainter>

#include <optional>

#include <gtest/gtest.h>

using namespace vellumo;
using namespace vellumo::test;

namespace {

// Paint events reaching the stage, and when the last one came.
struct StagePaints : QObject
{
    explicit StagePaints(QWidget* stage) { stage->installEventFilter(this); clock.start(); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++count;
            last = clock.elapsed();
        }
        return false;
    }
    QElapsedTimer clock;
    int count = 0;
    qint64 last = 0;
};

struct CrowdedStage
{
    // 2,000 elements at half size weigh about 10 MB of rasters of their
    // own: more than the stage is given here.
    static constexpr qsizetype CAPACITY = qsizetype(9) << 20;

    explicit CrowdedStage(Template layout = crowdedProject(2000), qsizetype capacity = CAPACITY)
        : images(std::make_shared<ImageCache>())
        , bench(std::move(layout), 0.5, dependencies(*images, capacity))
        , paints(bench.stage.get())
    {
    }

    static CanvasStage::Dependencies dependencies(ImageCache& images, qsizetype capacity)
    {
        CanvasStage::Dependencies deps;
        deps.images = &images;
        deps.fontFamilies = defaultQtFamilies;
        deps.rasterCapacityBytes = capacity;
        return deps;
    }

    // Runs the event loop until the stage has nothing under way and has
    // not painted for a while, counted from now: the paint an act asked for
    // is still to come.
    bool settled()
    {
        const qint64 from = paints.clock.elapsed();
        return QTest::qWaitFor([&] {
            // What the events handled last asked for (the frame a picture
            // that just arrived calls for) is painted before it counts.
            QCoreApplication::sendPostedEvents();
            const qint64 now = paints.clock.elapsed();
            return bench.stage->isSettled() && now - paints.last > 300 && now - from > 300;
        }, 60000);
    }

    // The canvas as the stage shows it, and as an export of `layout` (the
    // document when absent) draws it; within `part` (canvas pixels) when
    // given.
    double matchingShare(std::optional<QRectF> part = std::nullopt, const Template* layout = nullptr)
    {
        const double zoom = bench.stage->zoom();
        const QSize size = canvasPixelSize(bench.doc().canvas) * zoom;
        const QImage shot = bench.stage->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied)
            .copy(QRect(bench.stage->view().origin.toPoint(), size));
        RenderResources resources;
        resources.images = images.get();
        resources.loadImage = cacheLoader(*images);
        const QImage reference = stageReference(layout ? *layout : bench.doc(), zoom, resources);
        const QRect compared = part ? QTransform::fromScale(zoom, zoom).mapRect(*part).toAlignedRect() & QRect(QPoint(), size)
                                    : QRect(QPoint(), size);
        qint64 same = 0;
        for (int y = compared.top(); y <= compared.bottom(); ++y)
            for (int x = compared.left(); x <= compared.right(); ++x) {
                const QRgb p = shot.pixel(x, y), q = reference.pixel(x, y);
                same += std::abs(qRed(p) - qRed(q)) <= 8 && std::abs(qGreen(p) - qGreen(q)) <= 8
                    && std::abs(qBlue(p) - qBlue(q)) <= 8;
            }
        return double(same) / (double(compared.width()) * compared.height());
    }

    // A drag whose steps the event loop paints, as a hand's would be.
    void drag(QPointF from, QPointF to)
    {
        bench.press(from);
        QTest::qWait(20);
        for (int i = 1; i <= 4; ++i) {
            bench.moveTo(from + (to - from) * i / 4);
            QTest::qWait(20);
        }
        bench.release(to);
    }

    // The middle of the top element under the canvas point `near`.
    QPointF topAt(QPointF near) const
    {
        const Element* e = elementAt(bench.doc(), near);
        return e ? QPointF(e->x() + e->width() / 2, e->y() + e->height() / 2) : near;
    }

    std::shared_ptr<ImageCache> images;
    StageBench bench;
    StagePaints paints;
};

} // namespace

// The layouts: small scattered elements, and elements of one size piled
// over one another (texts, rectangles, photo zones, emoji); both too heavy
// for a raster each in the memory given here.
class CrowdedStages : public ::testing::TestWithParam<bool>
{
protected:
    static Template layout() { return GetParam() ? overlappingProject(600) : crowdedProject(2000); }
};

INSTANTIATE_TEST_SUITE_P(Layouts, CrowdedStages, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Piled" : "Scattered"; });

// Each step: settled through the event loop, the stage shows the export of
// the document as it now is (nothing selected: an export has no frames),
// and then builds nothing more and has nothing under way.
TEST_P(CrowdedStages, SettleToWhatTheExportShowsAfterEachGestureAndThenStayIdle)
{
    CrowdedStage s(layout());
    StageBench& b = s.bench;
    const QPointF one = s.topAt({900, 600});
    const std::string dragged = elementAt(b.doc(), one)->id();
    const Element before = b.element(dragged);
    const auto selectAll = [&] {
        std::vector<std::string> ids;
        for (const Element& e : b.doc().elements)
            ids.push_back(e.id());
        b.selection.setSelectedElementIds(ids);
    };
    const struct Step
    {
        const char* what;
        std::function<void()> act;
    } steps[] = {
        {"opening", [] {}},
        {"a drag of one element", [&] { s.drag(one, one + QPointF(120, 80)); }},
        {"the undo of that drag", [&] { b.history.undo(); }},
        {"all selected", selectAll},
        {"a drag of them all", [&] {
             selectAll();
             s.drag(one, one + QPointF(-60, 40));
         }},
        {"the undo of the drag of them all", [&] { b.history.undo(); }},
        {"its redo", [&] { b.history.redo(); }},
        {"its undo again", [&] { b.history.undo(); }},
        {"a zoom", [&] { b.stage->setZoom(0.8); }},
        {"a zoom back", [&] { b.stage->setZoom(0.5); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        ASSERT_TRUE(s.settled());
        b.selection.clearSelection();
        ASSERT_TRUE(s.settled());
        EXPECT_GE(s.matchingShare(), 0.999);
        const std::uint64_t builds = b.stage->rasters().buildsStarted();
        QTest::qWait(500);
        EXPECT_EQ(b.stage->rasters().buildsStarted(), builds);
        EXPECT_TRUE(b.stage->isSettled());
    }
    // The drags were stored, then undone.
    EXPECT_TRUE(b.element(dragged) == before);
}

// The pictures of a pile leave out what opaque boxes above hide; whatever
// uncovers it (the box moved away by hand or otherwise, deleted, made
// see-through, turned, each undone) paints it again, so that the stage
// still shows the export there.
TEST(CrowdedStageCover, ElementsHiddenUnderABoxShowAgainOnceUncovered)
{
    Template layout = overlappingProject(600);
    // A box amid the pile, and over it all a wide one that hides it and
    // the pile under it.
    layout.elements.emplace_back(Json::parse(R"({"id":"under","type":"shape","backgroundColor":"#22c55e",
        "x":450,"y":380,"width":300,"height":150,"zIndex":300.5})"));
    layout.elements.emplace_back(Json::parse(R"({"id":"cover","type":"shape","backgroundColor":"#111827",
        "x":300,"y":250,"width":600,"height":400,"zIndex":1001})"));
    // Memory for a few runs' pictures: the pile's runs lie under the
    // cover's.
    CrowdedStage s(std::move(layout), qsizetype(18) << 20);
    StageBench& b = s.bench;
    b.stage->setSnapping([](const Element&, QPointF proposed) { return proposed; },
                         [](ResizeHandle, const Element&, const QRectF& proposed) { return proposed; });
    ASSERT_TRUE(s.settled());
    ASSERT_TRUE(b.stage->drawsShared());
    const QRectF around(270, 220, 660, 460);   // the cover and its edges
    const struct Step
    {
        const char* what;
        std::function<void()> act;
    } steps[] = {
        {"opening", [] {}},
        {"the cover moved away", [&] { b.templates.updateElement("cover", Patch().set("y", 1300.0)); }},
        {"its undo", [&] { b.history.undo(); }},
        {"the cover deleted", [&] { b.templates.deleteElement("cover"); }},
        {"its undo", [&] { b.history.undo(); }},
        {"the cover half see-through", [&] { b.templates.updateElement("cover", Patch().set("opacity", 0.5)); }},
        {"its undo", [&] { b.history.undo(); }},
        {"the cover of a see-through colour",
         [&] { b.templates.updateElement("cover", Patch().set("backgroundColor", "#11182780")); }},
        {"its undo", [&] { b.history.undo(); }},
        {"the cover turned", [&] { b.templates.updateElement("cover", Patch().set("rotation", 90.0)); }},
        {"its undo", [&] { b.history.undo(); }},
        {"the cover dragged away", [&] {
             b.selection.setSelectedElementIds({"cover"});
             s.drag({600, 560}, {600, 960});
             EXPECT_EQ(b.element("cover").y(), 650);
         }},
        {"its undo", [&] { b.history.undo(); }},
        {"a zoom", [&] { b.stage->setZoom(0.8); }},
        {"the cover moved away at that zoom", [&] { b.templates.updateElement("cover", Patch().set("x", 0.0).set("y", 1200.0)); }},
        {"its undo", [&] { b.history.undo(); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        ASSERT_TRUE(s.settled());
        b.selection.clearSelection();
        ASSERT_TRUE(s.settled());
        EXPECT_GE(s.matchingShare(around), 0.995);
        EXPECT_GE(s.matchingShare(), 0.999);
    }
    EXPECT_EQ(b.element("cover").x(), 300);
    EXPECT_EQ(b.element("cover").y(), 250);
}

namespace {

// Pictures painted for the elements since `rasters` began.
struct Painted
{
    explicit Painted(const ElementRasters& rasters) : rasters(rasters), from(rasters.buildsStarted()) {}
    std::uint64_t count() const { return rasters.buildsStarted() - from; }
    const ElementRasters& rasters;
    std::uint64_t from;
};

} // namespace

// A move by whole pixels of the screen, its undo and redo, and a zoom back
// to a scale already drawn paint no element again (no picture decoded, no
// text laid out, no emoji drawn): what was drawn is laid where the elements
// now are. Whether the layout is drawn a raster per element (few elements)
// or in shared pictures (many), and in each case the stage still shows the
// export.
TEST_P(CrowdedStages, MovesUndoRedoAndZoomBackPaintNothingAgain)
{
    // 40 elements, a raster each, or so many that they are drawn in shared
    // pictures whatever their weight; the stage's own memory holds the
    // pictures of both zooms.
    const bool shared = GetParam();
    CrowdedStage s(overlappingProject(shared ? StageRasterPass::SHARED_FROM_ELEMENTS : 40),
                   ElementRasters::DEFAULT_CAPACITY_BYTES);
    StageBench& b = s.bench;
    // Without guides: a guide can pull a drag by a fraction of a pixel of
    // the screen, and such a move is painted again (how the edges fall on
    // the pixels changed).
    b.stage->setSnapping([](const Element&, QPointF proposed) { return proposed; },
                         [](ResizeHandle, const Element&, const QRectF& proposed) { return proposed; });
    ASSERT_TRUE(s.settled());
    ASSERT_EQ(b.stage->drawsShared(), shared);
    const QPointF one = s.topAt({460, 740});   // the middle of element 20, and of others above it
    const std::string dragged = elementAt(b.doc(), one)->id();
    const auto selectAll = [&] {
        std::vector<std::string> ids;
        for (const Element& e : b.doc().elements)
            ids.push_back(e.id());
        b.selection.setSelectedElementIds(ids);
    };
    // Zoomed out and back: the pictures of both zooms fit the memory given
    // (those of a zoom in weigh more, and what does not fit is painted again).
    b.stage->setZoom(0.4);
    ASSERT_TRUE(s.settled());
    b.stage->setZoom(0.5);
    ASSERT_TRUE(s.settled());

    const Painted painted(b.stage->rasters());
    const std::uint64_t moves = b.stage->rasters().movesReused();
    // 0.5 canvas pixel to the screen's: every move below is whole pixels.
    const struct Step
    {
        const char* what;
        std::function<void()> act;
    } steps[] = {
        {"a drag of all of them", [&] {
             selectAll();
             s.drag(one, one + QPointF(-60, 40));
         }},
        {"its undo", [&] { b.history.undo(); }},
        {"its redo", [&] { b.history.redo(); }},
        {"its undo again", [&] { b.history.undo(); }},
        {"a zoom to a scale drawn before", [&] { b.stage->setZoom(0.4); }},
        {"and back", [&] { b.stage->setZoom(0.5); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        ASSERT_TRUE(s.settled());
        b.selection.clearSelection();
        ASSERT_TRUE(s.settled());
        EXPECT_EQ(painted.count(), 0u);
        EXPECT_GE(s.matchingShare(), 0.999);
    }
    EXPECT_GT(b.stage->rasters().movesReused(), moves);
    if (!shared) {
        // A drag of one element, alone.
        b.selection.setSelectedElementIds({dragged});
        s.drag(one, one + QPointF(40, -20));
        ASSERT_TRUE(s.settled());
        b.history.undo();
        ASSERT_TRUE(s.settled());
        b.selection.clearSelection();
        ASSERT_TRUE(s.settled());
        EXPECT_EQ(painted.count(), 0u);
        EXPECT_GE(s.matchingShare(), 0.999);
    }
    EXPECT_TRUE(s.bench.stage->isSettled());
}

// A zoom gesture after a move of everything undone: the pictures of the
// stack as it now is, kept aside since the move, stand in scaled while the
// gesture goes on, whatever its zoom does to the cut of the runs. No frame
// of the gesture waits for a picture painted there and then.
TEST(CrowdedStageGesture, AZoomAfterAMoveUndoneLaysThePicturesKept)
{
    CrowdedStage s;
    StageBench& b = s.bench;
    b.stage->setSnapping([](const Element&, QPointF proposed) { return proposed; },
                         [](ResizeHandle, const Element&, const QRectF& proposed) { return proposed; });
    ASSERT_TRUE(s.settled());
    ASSERT_TRUE(b.stage->drawsShared());
    std::vector<std::string> ids;
    for (const Element& e : b.doc().elements)
        ids.push_back(e.id());
    b.selection.setSelectedElementIds(ids);
    const QPointF one = s.topAt({460, 740});
    s.drag(one, one + QPointF(-60, 40));
    ASSERT_TRUE(s.settled());
    b.history.undo();
    ASSERT_TRUE(s.settled());
    b.selection.clearSelection();
    ASSERT_TRUE(s.settled());

    // Steps closer together than a gesture's rest, each painted at once
    // (a frame of the gesture, whether or not a busy machine let it rest
    // between two steps).
    std::uint64_t inGesture = 0;
    for (double zoom = 0.55; zoom < 1.21; zoom += 0.05) {
        const std::uint64_t before = b.stage->rasters().buildsInFrames();
        b.stage->setZoom(zoom);
        b.stage->repaint();
        inGesture += b.stage->rasters().buildsInFrames() - before;
        QTest::qWait(10);
    }
    EXPECT_EQ(inGesture, 0u);
    ASSERT_TRUE(s.settled());
    EXPECT_GE(s.matchingShare(), 0.999);
}

// Dragging one element of a layout drawn in shared pictures paints nothing
// of the rest of the stack again: once it is selected, the press, each
// frame of the drag, the drop and its undo lay the pictures already made,
// the element's own moved. The stage still shows the export: while the
// drag goes on, where the element was shows what it covered; after the
// drop and after the undo, all of it. A resize of one element paints only
// that element.
TEST_P(CrowdedStages, ADragOfOneElementPaintsNothingOfTheRestAgain)
{
    CrowdedStage s(GetParam() ? overlappingProject(StageRasterPass::SHARED_FROM_ELEMENTS)
                              : crowdedProject(StageRasterPass::SHARED_FROM_ELEMENTS),
                   ElementRasters::DEFAULT_CAPACITY_BYTES);
    StageBench& b = s.bench;
    // Without guides, so that the drag moves by whole pixels of the screen.
    b.stage->setSnapping([](const Element&, QPointF proposed) { return proposed; },
                         [](ResizeHandle, const Element&, const QRectF& proposed) { return proposed; });
    ASSERT_TRUE(s.settled());
    ASSERT_TRUE(b.stage->drawsShared());
    // A point near `near` where a press takes the top element there (away
    // from the handles of its frame once selected), an opaque box when
    // `opaque`: moved away, it uncovers what it hid.
    const auto pressable = [&](QPointF near, bool opaque) {
        for (double dy = 0; dy < 400; dy += 10)
            for (double dx = 0; dx < 400; dx += 10) {
                const QPointF p = near + QPointF(dx, dy);
                const Element* e = elementAt(b.doc(), p);
                if (e && QRectF(e->x(), e->y(), e->width(), e->height()).adjusted(20, 20, -20, -20).contains(p)
                    && (!opaque || e->is(ElementType::PhotoZone) || e->stringOr("shapeType", "") == "rectangle"))
                    return p;
            }
        return near;
    };
    const QPointF box = pressable({500, 600}, true);
    const QPointF other = pressable({300, 300}, true);
    const Element& top = b.doc().elements.back();
    const struct Case
    {
        const char* what;
        QPointF from;   // on the element
        QPointF to;     // where the drag takes that point; for a resize, its bottom right corner moves as far
        bool resize;
    } cases[] = {
        {"an opaque box dragged clear of its place", box, box + QPointF(300, 260), false},
        {"an element dragged under the top of the stack", pressable({700, 1000}, false),
         QPointF(top.x() + top.width() / 2, top.y() + top.height() / 2), false},
        {"an opaque box made smaller", other, other - QPointF(24, 24), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string id = elementAt(b.doc(), c.from)->id();
        const Element before = b.element(id);
        b.click(c.from);
        ASSERT_EQ(b.selected(), std::vector<std::string>{id});
        ASSERT_TRUE(s.settled());

        const Painted painted(b.stage->rasters());
        const std::uint64_t inFrames = b.stage->rasters().buildsInFrames();
        const QPoint corner = b.at(before.x() + before.width(), before.y() + before.height());
        const QPoint start = c.resize ? corner : b.at(c.from.x(), c.from.y());
        const QPoint end = start + (b.at(c.to.x(), c.to.y()) - b.at(c.from.x(), c.from.y()));
        b.pressScreen(start);
        QTest::qWait(20);
        for (int i = 1; i <= 4; ++i) {
            b.moveScreen(start + (end - start) * i / 4);
            QTest::qWait(20);
        }
        const QPointF delta = QPointF(end - start) / b.stage->zoom();
        if (!c.resize) {
            // Where it was shows what the export of the layout with the
            // element where the drag has it shows.
            Template moved = b.doc();
            for (Element& e : moved.elements)
                if (e.id() == id)
                    e = e.with(Patch().set("x", before.x() + delta.x()).set("y", before.y() + delta.y()));
            EXPECT_GE(s.matchingShare(QRectF(before.x(), before.y(), before.width(), before.height()), &moved), 0.995);
        }
        b.releaseScreen(end);
        ASSERT_TRUE(s.settled());
        const QRectF now(b.element(id).x(), b.element(id).y(), b.element(id).width(), b.element(id).height());
        EXPECT_EQ(now, c.resize ? QRectF(before.x(), before.y(), before.width() + delta.x(), before.height() + delta.y())
                                : QRectF(before.x() + delta.x(), before.y() + delta.y(), before.width(), before.height()));
        // A box resized is painted anew at each step, and at its new size
        // once let go; nothing else is.
        if (c.resize)
            EXPECT_LE(b.stage->rasters().buildsInFrames() - inFrames, 1u);
        else
            EXPECT_EQ(painted.count(), 0u);
        const std::uint64_t afterGesture = painted.count();

        // The export has no selection frames.
        b.selection.clearSelection();
        ASSERT_TRUE(s.settled());
        EXPECT_GE(s.matchingShare(), 0.999);
        b.history.undo();
        ASSERT_TRUE(s.settled());
        EXPECT_TRUE(b.element(id) == before);
        EXPECT_GE(s.matchingShare(), 0.999);
        EXPECT_EQ(painted.count(), afterGesture);
    }
}
