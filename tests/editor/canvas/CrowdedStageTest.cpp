// A layout of thousands of small elements whose rasters would not fit the
// stage's memory, as the window meets it: through the event loop (not
// settle()), the stage settles, shows what an export of the same layout
// shows, and then stays idle; and it does again after each gesture.

#include "StageFixtures.h"

#include "editor/canvas/ElementRasters.h"
#include "editor/canvas/HitTesting.h"
#include "imaging/ImageCache.h"
#include "render/ImageDrawing.h"
#include "render/Renderer.h"
#include "support/LargeProject.h"

#include <QElapsedTimer>
#include <QPainter>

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

    CrowdedStage()
        : images(std::make_shared<ImageCache>())
        , bench(crowdedProject(2000), 0.5, dependencies(*images))
        , paints(bench.stage.get())
    {
    }

    static CanvasStage::Dependencies dependencies(ImageCache& images)
    {
        CanvasStage::Dependencies deps;
        deps.images = &images;
        deps.fontFamilies = defaultQtFamilies;
        deps.rasterCapacityBytes = CAPACITY;
        return deps;
    }

    // Runs the event loop until the stage has nothing under way and has
    // not painted for a while, counted from now: the paint an act asked for
    // is still to come.
    bool settled()
    {
        const qint64 from = paints.clock.elapsed();
        return QTest::qWaitFor([&] {
            const qint64 now = paints.clock.elapsed();
            return bench.stage->isSettled() && now - paints.last > 300 && now - from > 300;
        }, 60000);
    }

    // The canvas as the stage shows it, and as an export draws it.
    double matchingShare()
    {
        const double zoom = bench.stage->zoom();
        const QSize size = canvasPixelSize(bench.doc().canvas) * zoom;
        const QImage shot = bench.stage->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied)
            .copy(QRect(bench.stage->view().origin.toPoint(), size));
        QImage reference(size, QImage::Format_ARGB32_Premultiplied);
        reference.fill(Qt::transparent);
        QPainter painter(&reference);
        painter.scale(zoom, zoom);
        RenderResources resources;
        resources.images = images.get();
        resources.loadImage = cacheLoader(*images);
        paintLayout(painter, bench.doc(), RenderOptions{}, resources);
        painter.end();
        qint64 same = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const QRgb p = shot.pixel(x, y), q = reference.pixel(x, y);
                same += std::abs(qRed(p) - qRed(q)) <= 8 && std::abs(qGreen(p) - qGreen(q)) <= 8
                    && std::abs(qBlue(p) - qBlue(q)) <= 8;
            }
        return double(same) / (double(size.width()) * size.height());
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

// Each step: settled through the event loop, the stage shows the export of
// the document as it now is (nothing selected: an export has no frames),
// and then builds nothing more and has nothing under way.
TEST(CrowdedStage, SettlesToWhatTheExportShowsAfterEachGestureAndThenStaysIdle)
{
    CrowdedStage s;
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
