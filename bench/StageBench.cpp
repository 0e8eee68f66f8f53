// The editor stage on a busy 4x6 landscape print (1800 x 1200) of 40
// elements: a photo background, 3 shadowed photo zones, 6 ornaments, 10
// stroked texts, 12 shapes among which a wavy line, 8 emoji. The stage
// sits in a 1000 x 780 scrolling area, at the fit (about 0.51) and at 200 %.
// Prints the frame paint during 60 moves of a drag, a 10-element group drag,
// a resize of a shadowed zone and a rotation; an edit (updateElement) to the
// repainted stage; 30 steps of a zoom gesture; the raster builds after
// opening and after a zoom; the longest time the interface thread was held
// by one event or frame, and when; and the bytes of kept rasters. The same
// layout drawn whole with paintLayout is printed beside for comparison.
//
// Run: vellumo_bench_stage

#include "BenchServices.h"
#include "EditorBench.h"

#include "editor/canvas/CanvasStage.h"
#include "editor/canvas/SelectionFrame.h"
#include "editor/state/CropModeModel.h"
#include "editor/state/HistoryModel.h"
#include "editor/state/SelectionModel.h"
#include "editor/state/TemplateModel.h"
#include "imaging/ImageCache.h"
#include "render/PngEncoder.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImageWriter>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>

#include <time.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

using namespace vellumo;

namespace vellumo {
// The time paintLayout takes to draw the whole layout at `zoom` into an
// image of `size` (StageBenchWhole.cpp).
double paintWholeLayoutMs(const Template& layout, double zoom, QSize size, ImageCache& images);
} // namespace vellumo

using namespace vellumo::bench;

namespace {

constexpr double W = 1800, H = 1200;

// One frame's wall time and the CPU time the interface thread and the
// whole process spent in it.
struct Frame
{
    double wall = 0;
    double threadCpu = 0;
    double processCpu = 0;
};

struct Figures
{
    Samples wall, threadCpu, processCpu;
    void add(const Frame& f)
    {
        wall.add(f.wall);
        threadCpu.add(f.threadCpu);
        processCpu.add(f.processCpu);
    }
};

struct Session
{
    Session(Template layout, double zoom, ImageCache& images)
        : history(std::move(layout), nullptr), selection(nullptr), templates(history, selection, nullptr), crop(nullptr)
    {
        area.resize(1000, 780);
        area.setFrameShape(QFrame::NoFrame);
        CanvasStage::Dependencies deps;
        deps.images = &images;
        stage = new CanvasStage(templates, selection, crop, deps);
        stage->setZoom(zoom);
        area.setWidget(stage);
        area.show();
        // Until the window can be painted, a repaint draws nothing.
        QElapsedTimer wait;
        wait.start();
        while (!(area.windowHandle() && area.windowHandle()->isExposed()) && wait.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    // Runs the event loop until the decodes and raster builds the stage
    // started are in and painted; each pass of the loop counts as a stall.
    void idle()
    {
        QElapsedTimer total;
        total.start();
        do {
            QElapsedTimer t;
            t.start();
            const double thread0 = cpuMs(CLOCK_THREAD_CPUTIME_ID);
            QCoreApplication::processEvents();
            noteStall(elapsedMs(t), cpuMs(CLOCK_THREAD_CPUTIME_ID) - thread0, "after the gesture");
        } while (!stage->isSettled() && total.elapsed() < 60000);
        QCoreApplication::processEvents();
    }

    // One event handled and the frame painted, as the event loop would.
    Frame step(const std::function<void()>& event, const char* when = "a frame")
    {
        const double thread0 = cpuMs(CLOCK_THREAD_CPUTIME_ID), process0 = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
        QElapsedTimer t;
        t.start();
        event();
        stage->repaint();
        Frame f{elapsedMs(t), cpuMs(CLOCK_THREAD_CPUTIME_ID) - thread0, cpuMs(CLOCK_PROCESS_CPUTIME_ID) - process0};
        noteStall(f.wall, f.threadCpu, when);
        return f;
    }
    void mouse(QEvent::Type type, QPointF at, Qt::KeyboardModifiers mods = {})
    {
        QMouseEvent event(type, at, stage->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, mods);
        QApplication::sendEvent(stage, &event);
    }
    void noteStall(double wall, double cpu, const char* when)
    {
        if (wall > stall) {
            stall = wall;
            stallWhere = std::string(when) + " of the " + phase;
        }
        stallCpu = std::max(stallCpu, cpu);
        // The target covers the gestures: an opening and an edit have their own.
        if (phase != "opening" && phase != "edits" && wall > gestureStall) {
            gestureStall = wall;
            gestureStallWhere = std::string(when) + " of the " + phase;
        }
    }
    QPointF at(double x, double y) const { return stage->view().toScreen(QPointF(x, y)); }
    void scrollTo(double x, double y)
    {
        const QPointF p = at(x, y);
        area.horizontalScrollBar()->setValue(int(p.x() - 500));
        area.verticalScrollBar()->setValue(int(p.y() - 390));
    }

    HistoryModel history;
    SelectionModel selection;
    TemplateModel templates;
    CropModeModel crop;
    QScrollArea area;
    CanvasStage* stage;
    double stall = 0;
    double stallCpu = 0;
    std::string phase = "opening";
    std::string stallWhere;
    double gestureStall = 0;
    std::string gestureStallWhere;
};

// 60 moves of a gesture that starts by pressing `from` (widget pixels) and
// goes `step` further each move; the frame after each move is timed.
Figures gesture(Session& s, QPointF from, QPointF step, Qt::KeyboardModifiers mods = {})
{
    Figures frames;
    s.step([&] { s.mouse(QEvent::MouseButtonPress, from, mods); }, "the press");
    for (int i = 1; i <= 60; ++i)
        frames.add(s.step([&] { s.mouse(QEvent::MouseMove, from + step * i, mods); }));
    s.step([&] { s.mouse(QEvent::MouseButtonRelease, from + step * 60, mods); }, "the release");
    s.idle();
    s.history.undo();
    s.idle();
    return frames;
}

Figures rotation(Session& s, const std::string& id)
{
    const Element& e = *s.templates.currentTemplate().findElement(id);
    const QRectF box(e.x(), e.y(), e.width(), e.height());
    const SelectionFrame frame(box, e.rotation(), true, false);
    const QPointF handle = frame.rotateHandleCentre(s.stage->view());
    const QPointF centre = s.stage->view().toScreen(box.center());
    const double radius = std::hypot(handle.x() - centre.x(), handle.y() - centre.y());
    Figures frames;
    s.step([&] { s.mouse(QEvent::MouseButtonPress, handle); }, "the press");
    for (int i = 1; i <= 60; ++i) {
        const double a = (-90 + i * 3) * std::numbers::pi / 180;
        frames.add(s.step([&] { s.mouse(QEvent::MouseMove, centre + QPointF(std::cos(a), std::sin(a)) * radius); }));
    }
    s.step([&] { s.mouse(QEvent::MouseButtonRelease, centre + QPointF(radius, 0)); }, "the release");
    s.idle();
    s.history.undo();
    s.idle();
    return frames;
}

void line(const char* what, const Figures& f, double target)
{
    std::printf("  %-34s p50 %6.2f ms   p95 %6.2f ms   max %6.2f ms   (target p95 < %.0f ms: %s)\n", what, f.wall.at(0.5),
                f.wall.at(0.95), f.wall.max(), target, f.wall.at(0.95) < target ? "met" : "MISSED");
    std::printf("  %-34s p50 %6.2f ms   p95 %6.2f ms   (process CPU p50 %.2f ms, p95 %.2f ms)\n", "  interface thread CPU",
                f.threadCpu.at(0.5), f.threadCpu.at(0.95), f.processCpu.at(0.5), f.processCpu.at(0.95));
}

void run(const Template& layout, double zoom, const char* label, double frameTarget, double editTarget,
    ImageCache& images)
{
    std::printf("\n%s (zoom %.3f)\n", label, zoom);
    QElapsedTimer open;
    open.start();
    Session s(layout, zoom, images);
    s.scrollTo(900, 500);
    const Frame first = s.step([] {});
    s.idle();
    std::printf("  open: first frame %.1f ms (%.1f ms of interface thread CPU), all rasters %.1f ms (decodes included)\n",
                first.wall, first.threadCpu, elapsedMs(open));
    images.decode(layout.findElement("bg")->src());   // decoded: later sessions open warm

    const auto centreOf = [&](const std::string& id) {
        const Element& e = *s.templates.currentTemplate().findElement(id);
        return s.stage->view().toScreen(QPointF(e.x() + e.width() / 2, e.y() + e.height() / 2));
    };
    const double stepPx = 3;
    s.selection.setSelectedElementIds({"zone1"});
    s.phase = "drag";
    line("drag of a shadowed zone", gesture(s, centreOf("zone1"), QPointF(stepPx, 1)), frameTarget);

    std::vector<std::string> texts;
    for (int i = 0; i < 10; ++i)
        texts.push_back("text" + std::to_string(i));
    s.selection.setSelectedElementIds(texts);
    s.scrollTo(500, 100);
    s.phase = "group drag";
    line("group drag of 10 texts", gesture(s, centreOf("text1"), QPointF(stepPx, 1)), frameTarget);

    s.scrollTo(900, 500);
    s.selection.setSelectedElementIds({"zone1"});
    const Element& zone = *s.templates.currentTemplate().findElement("zone1");
    const QPointF se = SelectionFrame(QRectF(zone.x(), zone.y(), zone.width(), zone.height()), 0, true, true)
                           .handleCentre(ResizeHandle::SouthEast, s.stage->view());
    s.phase = "resize";
    line("resize of a shadowed zone", gesture(s, se, QPointF(-stepPx, -2)), frameTarget);

    s.selection.setSelectedElementIds({"orn3"});
    s.scrollTo(980, 900);
    s.phase = "rotation";
    line("rotation of an ornament", rotation(s, "orn3"), frameTarget);

    s.scrollTo(500, 100);
    s.phase = "edits";
    Figures edits;
    for (int i = 0; i < 40; ++i)
        edits.add(s.step([&] {
            s.templates.updateElement("text1", Patch().set("color", i % 2 ? "#ffffff" : "#fde047"));
        }));
    line("updateElement to repainted stage", edits, editTarget);

    // A zoom gesture (wheel notches, the slider dragged): 2 % a step, in
    // and back out.
    s.scrollTo(900, 500);
    s.phase = "zoom";
    Figures zooms;
    for (int i = 1; i <= 30; ++i) {
        const double z = zoom * std::pow(1.02, i <= 15 ? i : 30 - i);
        zooms.add(s.step([&] { s.stage->setZoom(z); }));
    }
    s.idle();
    line("zoom gesture, 30 steps of 2 %", zooms, frameTarget);

    std::printf("  longest interface stall in a drag, resize, rotation or zoom: %.1f ms (%s) (target: none over 16 ms: %s)\n",
                s.gestureStall, s.gestureStallWhere.c_str(), s.gestureStall <= 16 ? "met" : "MISSED");
    std::printf("  longest interface stall overall: %.1f ms (%s), at most %.1f ms of interface thread CPU\n", s.stall,
                s.stallWhere.c_str(), s.stallCpu);
    std::printf("  raster bytes kept: %.1f MB\n", double(s.stage->rasters().bytes()) / (1 << 20));

    if (zoom < 1) {
        // Zooming in: the first frame shows the old rasters scaled.
        QElapsedTimer z;
        z.start();
        const Frame zoomFrame = s.step([&] { s.stage->setZoom(2); });
        s.idle();
        std::printf("  zoom to 200 %%: first frame %.1f ms (%.1f ms of interface thread CPU), new rasters built %.1f ms\n",
                    zoomFrame.wall, zoomFrame.threadCpu, elapsedMs(z));
    }
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const vellumo::bench::TextsAndTheme textsAndTheme;
    const Template layout = bench::busyPrint();
    // The pictures the sessions share, as the page's cache is shared.
    ImageCache images;
    std::printf("Stage benchmark: 4x6 landscape print, %zu elements, stage area 1000 x 780\n", layout.elements.size());

    // The whole layout painted at once, as without kept rasters.
    images.decode(layout.findElement("bg")->src());
    for (double zoom : {0.511, 2.0}) {
        Samples whole, wholeCpu;
        for (int i = 0; i < 10; ++i) {
            const double thread0 = cpuMs(CLOCK_THREAD_CPUTIME_ID);
            whole.add(paintWholeLayoutMs(layout, zoom, QSize(1000, 780), images));
            wholeCpu.add(cpuMs(CLOCK_THREAD_CPUTIME_ID) - thread0);
        }
        std::printf("paintLayout of the whole layout at %.3f: p50 %.1f ms, p95 %.1f ms (thread CPU p50 %.1f ms, p95 %.1f ms)\n",
                    zoom, whole.at(0.5), whole.at(0.95), wholeCpu.at(0.5), wholeCpu.at(0.95));
    }

    run(layout, std::min((1000 - 80) / W, (780 - 80) / H), "At the fit", 8, 16, images);
    run(layout, 2, "At 200 %", 12, 33, images);
    return 0;
}
