// Resident memory of the whole program (its page root over the shell) around
// the largest project an operator keeps: about 50 MB of file, photos of about
// 2 MB each used twice, 350 elements, opened in the editor at fit zoom.
// Figures: before opening, the peak while opening, steady once the stage has
// settled, after 20 edits undone and redone, and after closing the project.
//
// The crowded case opens layouts of small elements (texts, shapes, small
// shared photos) of 1,000, 3,000, 6,000 and 10,000 elements one after the
// other and also measures the stage as the window meets it, through the
// event loop (never the stage's own settle(), which builds everything in one
// call): the time until it settles (no build, no decode, no paint for
// 500 ms), how many pixels of the canvas match an export of the same layout,
// the CPU the idle process takes once settled, and the longest time the
// interface thread went without answering during select all (Ctrl+A), a
// drag of everything selected, its undo (Ctrl+Z), a zoom in and out by
// Ctrl+wheel, each until the stage has settled again.
// Both cases also report the longest interface stall while the project
// opened.
//
// VELLUMO_BENCH_SHOTS=<folder> keeps each picture compared with the export,
// and the export, as PNG files; VELLUMO_BENCH_GAPS=1 prints the interface's
// longer stalls as they happen (see Pulse).
//
// The piled case (--overlapping) opens layouts of 1,000, 3,000 and 10,000
// elements of one size laid over one another (texts, rectangles, photo
// zones, emoji) and measures, through the event loop as above, each gesture
// of a drag of everything on its own: select all, the longest frame while
// dragging, the drop, its undo and redo, each zoom step ("+", "-", "100%",
// "Fit") and Ctrl+wheel, then the idle CPU; and a drag of one element: the
// click that selects it, the press, the longest frame while dragging, the
// drop and its undo. The crowded case measures the same after its own list.
// Each figure is printed beside its target: every stall under 200 ms
// (100 ms for a piled layout of up to 3,000 elements, and for each step of
// the drag of one element in either layout of up to 3,000), the longest
// drag frame under 50 ms, settling under 3 s, idle at 0 % of a core (no
// paint, no build, under 0.1 % of a core).
//
//   vellumo_bench_project_memory [megabytes, default 50]
//   vellumo_bench_project_memory --elements [count..., default 1000 3000 6000 10000]
//   vellumo_bench_project_memory --overlapping [count..., default 1000 3000 10000]

#include "core/Json.h"
#include "document/Patch.h"
#include "document/ProjectFile.h"
#include "editor/canvas/CanvasStage.h"
#include "editor/canvas/CanvasViewport.h"
#include "editor/canvas/HitTesting.h"
#include "editor/canvas/ZoomControls.h"
#include "editor/page/EditorPage.h"
#include "editor/state/HistoryModel.h"
#include "editor/state/SelectionModel.h"
#include "editor/state/TemplateModel.h"
#include "fonts/FontFaceSet.h"
#include "imaging/ImageCache.h"
#include "kit/ConfirmModal.h"
#include "application/root/AppRoot.h"
#include "application/root/NavigationModel.h"
#include "application/root/PageSwitch.h"
#include "projects/StoreFolders.h"
#include "projects/open/ProjectModel.h"
#include "render/ImageDrawing.h"
#include "render/Renderer.h"
#include "shell/NativeShell.h"
#include "shell/Run.h"
#include "support/LargeProject.h"
#include "support/StageReference.h"
#include "telemetry/TelemetryConsent.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QAbstractButton>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>

#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <map>
#include <thread>
#include <vector>

using namespace vellumo;

namespace {

// Resident set size and its high-water mark, in MB, from /proc.
double statusMb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').front().toDouble() / 1024.0;
    }
    return 0;
}

double rssMb()
{
    return statusMb("VmRSS:");
}

void row(const char* name, double mb, const char* target)
{
    std::printf("%-44s %8.0f MB   %s\n", name, mb, target);
    std::fflush(stdout);
}

bool spin(const std::function<bool()>& done, int ms = 120000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() >= ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// The interface's pulse: a timer every 5 ms, the longest gap between two of
// its ticks being the longest the window went without answering.
// VELLUMO_BENCH_GAPS=1 prints each gap over GAP_SHOWN_MS with the monotonic
// time it ended, to find it in a profile recorded on that clock
// (perf record -k CLOCK_MONOTONIC).
constexpr qint64 GAP_SHOWN_MS = 40;

struct Pulse
{
    Pulse()
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 gap = since.restart();
            if (gap > GAP_SHOWN_MS && showGaps) {
                timespec ts {};
                clock_gettime(CLOCK_MONOTONIC, &ts);
                std::fprintf(stderr, "GAP %lld ms ending at %.6f\n", (long long)gap, ts.tv_sec + ts.tv_nsec / 1e9);
            }
            longest = std::max(longest, gap);
            if (tick)
                tick();
        });
    }
    void start()
    {
        longest = 0;
        since.start();
        timer.start();
    }
    qint64 stop()
    {
        timer.stop();
        return std::max(longest, since.elapsed());
    }
    QTimer timer;
    QElapsedTimer since;
    qint64 longest = 0;
    const bool showGaps = qEnvironmentVariableIsSet("VELLUMO_BENCH_GAPS");
    std::function<void()> tick;
};

// The stage's paints, as the window asks for them.
struct PaintWatch : QObject
{
    explicit PaintWatch(QWidget* stage) : stage(stage)
    {
        clock.start();
        stage->installEventFilter(this);
    }
    ~PaintWatch() override
    {
        if (stage)
            stage->removeEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            lastPaintMs = clock.elapsed();
        }
        return false;
    }
    QPointer<QWidget> stage;
    QElapsedTimer clock;
    int paints = 0;
    qint64 lastPaintMs = 0;
};

constexpr int QUIET_MS = 500;

// Runs the event loop until the stage has settled: no zoom gesture, raster
// build nor decode under way, and no paint for QUIET_MS. Answers the time
// from `startMs` (on the watch's clock) to its last paint, or -1 when it
// did not settle within `limitMs`.
qint64 settleThroughLoop(CanvasStage* stage, PaintWatch& watch, qint64 startMs, int limitMs = 60000)
{
    const bool settled = spin([&] {
        return stage->isSettled() && watch.clock.elapsed() - watch.lastPaintMs >= QUIET_MS
            && watch.clock.elapsed() - startMs >= QUIET_MS;
    }, limitMs);
    return settled ? std::max<qint64>(0, watch.lastPaintMs - startMs) : -1;
}

// The share of the shown canvas whose pixels are within `tolerance` of an
// export of the same layout at the stage's zoom.
double matchWithExport(AppRoot& root, CanvasStage* stage, int tolerance = 8)
{
    const Template& layout = root.templates().currentTemplate();
    const double zoom = stage->zoom();
    // An export shows no selection: the frames are left out of the shot.
    const std::vector<std::string> selected = root.selection().selectedElementIds();
    root.selection().clearSelection();
    const QImage shot = stage->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    root.selection().setSelectedElementIds(selected);
    const QPoint origin = stage->view().origin.toPoint();
    const QSize size = canvasPixelSize(layout.canvas) * zoom;
    const QRect compared = QRect(origin, size) & stage->visibleRegion().boundingRect();
    if (compared.isEmpty())
        return 0;
    // As an export paints it, photo zones in their editing look.
    RenderResources resources;
    resources.images = &root.images();
    resources.loadImage = cacheLoader(root.images());
    FontFaceSet& faces = root.faces();
    resources.fontFamilies = [&faces](const QString& family) { return faces.qtFamilies(family); };
    // Painted on a thread of its own, so that its thousands of texts fill
    // that thread's font cache: in the interface thread's, Qt's clean-up of
    // them would tick through the idle window that follows.
    QImage reference;
    std::thread([&] { reference = test::stageReference(layout, zoom, resources); }).join();
    // VELLUMO_BENCH_SHOTS=<folder> keeps each compared pair, to look at.
    if (const QString folder = qEnvironmentVariable("VELLUMO_BENCH_SHOTS"); !folder.isEmpty()) {
        static int pair = 0;
        const QString stem = QStringLiteral("%1/%2-%3").arg(folder).arg(layout.elements.size()).arg(++pair, 2, 10, QLatin1Char('0'));
        shot.copy(compared).save(stem + QStringLiteral("-stage.png"));
        reference.copy(compared.translated(-origin)).save(stem + QStringLiteral("-export.png"));
    }
    qint64 same = 0;
    for (int y = compared.top(); y <= compared.bottom(); ++y)
        for (int x = compared.left(); x <= compared.right(); ++x) {
            const QRgb p = shot.pixel(x, y), q = reference.pixel(x - origin.x(), y - origin.y());
            if (std::abs(qRed(p) - qRed(q)) <= tolerance && std::abs(qGreen(p) - qGreen(q)) <= tolerance
                && std::abs(qBlue(p) - qBlue(q)) <= tolerance)
                ++same;
        }
    return double(same) / (double(compared.width()) * compared.height());
}

void printMatch(const char* when, double share)
{
    std::printf("%-44s %8.2f %%   target >= 99.90 %%: %s\n", when, share * 100, share >= 0.999 ? "met" : "MISSED");
}

// The CPU time, in ms, each thread of the process but the caller has taken
// since it began, by thread id.
std::map<long, double> threadCpuMs()
{
    std::map<long, double> times;
    const long self = long(gettid());
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (task.toLong() == self)
            continue;
        QFile stat(QStringLiteral("/proc/self/task/%1/schedstat").arg(task));
        if (stat.open(QIODevice::ReadOnly))
            times[task.toLong()] = stat.readAll().split(' ').front().toDouble() / 1e6;
    }
    return times;
}

// What the idle process takes once the stage settled, over `ms` of an event
// loop left alone. The window opens once the interface thread waits for
// events, and is timed from a thread of its own, which counts the time of
// every other thread and wakes the interface thread only once the window
// is over: the benchmark's own timer is no part of what the program takes.
void printIdle(CanvasStage* stage, PaintWatch& watch, int ms = 3000)
{
    const int paints = watch.paints;
    const std::uint64_t builds = stage->rasters().buildsStarted();
    QEventLoop loop;
    std::promise<void> waiting;
    const QMetaObject::Connection opens = QObject::connect(
        QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &loop,
        [&waiting, opened = false]() mutable {
            if (!std::exchange(opened, true))
                waiting.set_value();
        },
        Qt::DirectConnection);
    double takenMs = 0;
    std::thread window([&loop, &takenMs, ms, begun = waiting.get_future()] {
        begun.wait();
        const std::map<long, double> before = threadCpuMs();
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        // Threads begun meanwhile count whole; those ended took no time
        // that can still be read.
        for (const auto& [thread, taken] : threadCpuMs()) {
            const auto was = before.find(thread);
            takenMs += taken - (was != before.end() ? was->second : 0);
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    window.join();
    QObject::disconnect(opens);
    const double share = takenMs / ms * 100;
    const int idlePaints = watch.paints - paints;
    const auto idleBuilds = stage->rasters().buildsStarted() - builds;
    // Idle is nothing at all: no paint, no build, no time taken. A tenth of
    // a percent of a core (3 ms in the window) leaves room for a wake-up the
    // system charges to a sleeping thread.
    std::printf("%-44s %8.3f %%   target 0 %% of a core (pass < 0.1 %%), no paint, no build: %s (%d paints, %llu builds in %d s)\n",
        "idle CPU after settling", share, share < 0.1 && idlePaints == 0 && idleBuilds == 0 ? "met" : "MISSED",
        idlePaints, static_cast<unsigned long long>(idleBuilds), ms / 1000);
}

void postKey(QWidget* to, int key, Qt::KeyboardModifiers modifiers)
{
    QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, key, modifiers));
    QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyRelease, key, modifiers));
}

void postMouse(QWidget* to, QEvent::Type type, QPointF at)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QCoreApplication::postEvent(to, new QMouseEvent(type, at, to->mapToGlobal(at), button, buttons, Qt::NoModifier));
}

// Lets the loop run for `ms`, as the time between two events of a hand.
void pause(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, std::max<int>(1, ms - int(t.elapsed())));
}

// What the interactions on a crowded layout must meet.
struct StageTargets
{
    qint64 stallMs = 200;     // each interaction, until the stage settled
    qint64 frameMs = 50;      // the longest frame while dragging
    qint64 oneDragMs = 200;   // each step of a drag of one element
};

StageTargets targetsFor(bool overlapping, size_t elements)
{
    StageTargets t;
    if (overlapping && elements <= 3000)
        t.stallMs = 100;
    if (elements <= 3000)
        t.oneDragMs = 100;
    return t;
}

void printStall(const char* what, qint64 stall, qint64 target, qint64 settled)
{
    std::printf("  %-42s %8lld ms   target < %lld ms: %s (settled %lld ms after it began)\n", what,
        static_cast<long long>(stall), static_cast<long long>(target), stall < target ? "met" : "MISSED",
        static_cast<long long>(settled));
}

// One interaction, its events posted as the window's would be and the loop
// left to handle them; prints the longest stall until the stage settled.
void interaction(const char* what, CanvasStage* stage, PaintWatch& watch, Pulse& pulse,
    const std::function<void()>& act, qint64 target = 200)
{
    pulse.start();
    const qint64 started = watch.clock.elapsed();
    act();
    const qint64 settled = settleThroughLoop(stage, watch, started);
    const qint64 stall = pulse.stop();
    printStall(what, stall, target, settled);
}

// Where a drag starts: the element under the centre of the view or, when
// none is there, the top one whose middle shows.
QPointF dragStart(CanvasStage* stage, QWidget* view, const Template& doc)
{
    QPointF from = stage->mapFrom(view, view->rect().center());
    if (!elementAt(doc, stage->view().toCanvas(from))) {
        const QRect shown = stage->visibleRegion().boundingRect();
        const std::vector<const Element*> order = paintOrder(doc);
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            const QPointF middle = stage->view().toScreen(
                QPointF((*it)->x() + (*it)->width() / 2, (*it)->y() + (*it)->height() / 2));
            if (shown.adjusted(100, 100, -200, -100).contains(middle.toPoint())) {
                from = middle;
                break;
            }
        }
    }
    return from;
}

// A drag of the element under the centre of the view (or, when none is
// there, of the top one whose middle shows), in 20 moves of a frame apart.
void drag(CanvasStage* stage, QWidget* view, const Template& doc)
{
    const QPointF from = dragStart(stage, view, doc);
    postMouse(stage, QEvent::MouseButtonPress, from);
    pause(16);
    for (int i = 1; i <= 20; ++i) {
        postMouse(stage, QEvent::MouseMove, from + QPointF(6 * i, 3 * i));
        pause(16);
    }
    postMouse(stage, QEvent::MouseButtonRelease, from + QPointF(120, 60));
}

void wheel(QWidget* view, int notches, int delta)
{
    const QPointF at(view->width() / 2.0, view->height() / 2.0);
    for (int i = 0; i < notches; ++i) {
        QCoreApplication::postEvent(view, new QWheelEvent(at, view->mapToGlobal(at), QPoint(), QPoint(0, delta),
            Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false));
        pause(30);
    }
}

void clickButton(QWidget* scope, const char* name)
{
    if (auto* button = scope->findChild<QAbstractButton*>(QLatin1String(name)))
        button->click();
    else
        std::printf("  (no button %s)\n", name);
}

// 50 pixels of the screen in ten moves a frame apart, the button held: the
// longest frame among them beside its target.
void dragFrames(CanvasStage* stage, QPointF from, Pulse& pulse, const char* what, const StageTargets& t)
{
    pulse.start();
    for (int i = 1; i <= 10; ++i) {
        postMouse(stage, QEvent::MouseMove, from + QPointF(5 * i, 2 * i));
        pause(16);
    }
    const qint64 frame = pulse.stop();
    std::printf("  %-42s %8lld ms   target < %lld ms: %s\n", what, static_cast<long long>(frame),
        static_cast<long long>(t.frameMs), frame < t.frameMs ? "met" : "MISSED");
}

// A drag of one element as a hand makes it: a click selects the element
// under the centre of the view, then a press on it, 50 pixels of the
// screen in ten moves a frame apart, the drop and its undo; each step beside
// its target, and the stage compared with the export after the drop and
// after the undo.
void measureOneDrag(AppRoot& root, EditorPage* editor, CanvasStage* stage, PaintWatch& watch, const StageTargets& t)
{
    QWidget* view = editor->viewport()->scrollArea()->viewport();
    Pulse pulse;
    const auto step = [&](const char* what, const std::function<void()>& act) {
        interaction(what, stage, watch, pulse, act, t.oneDragMs);
    };
    std::printf("a drag of one element:\n");
    const QPointF from = dragStart(stage, view, root.templates().currentTemplate());
    step("select it (click)", [&] {
        postMouse(stage, QEvent::MouseButtonPress, from);
        postMouse(stage, QEvent::MouseButtonRelease, from);
    });
    const std::vector<std::string> selected = root.selection().selectedElementIds();
    std::printf("  (%zu element selected: %s)\n", selected.size(), selected.empty() ? "none" : selected.front().c_str());
    step("press on it", [&] { postMouse(stage, QEvent::MouseButtonPress, from); });
    dragFrames(stage, from, pulse, "longest frame while dragging it", t);
    step("drop of the drag of one element", [&] { postMouse(stage, QEvent::MouseButtonRelease, from + QPointF(50, 20)); });
    printMatch("  stage pixels matching the export", matchWithExport(root, stage));
    step("undo of the drag (Ctrl+Z)", [&] { postKey(stage, Qt::Key_Z, Qt::ControlModifier); });
    printMatch("  stage pixels matching the export", matchWithExport(root, stage));
    step("deselect (Escape)", [&] { postKey(stage, Qt::Key_Escape, Qt::NoModifier); });
}

// The gestures of a drag of everything, one by one: the moves (their
// longest frame), the drop, its undo and redo, each zoom step, Ctrl+wheel.
void measureGestures(AppRoot& root, EditorPage* editor, CanvasStage* stage, PaintWatch& watch, const StageTargets& t)
{
    QWidget* view = editor->viewport()->scrollArea()->viewport();
    QWidget* controls = editor->viewport()->zoomControls();
    Pulse pulse;
    const auto step = [&](const char* what, const std::function<void()>& act) {
        interaction(what, stage, watch, pulse, act, t.stallMs);
    };
    std::printf("a drag of everything, its undo and redo, and the zoom:\n");
    step("select all (Ctrl+A)", [&] { postKey(stage, Qt::Key_A, Qt::ControlModifier); });
    std::printf("  (%zu elements selected)\n", root.selection().selectedElementIds().size());

    // 50 pixels of the screen in ten moves, a frame apart.
    const QPointF from = dragStart(stage, view, root.templates().currentTemplate());
    postMouse(stage, QEvent::MouseButtonPress, from);
    pause(16);
    settleThroughLoop(stage, watch, watch.clock.elapsed());
    dragFrames(stage, from, pulse, "longest frame while dragging everything", t);
    step("drop of the drag of everything", [&] { postMouse(stage, QEvent::MouseButtonRelease, from + QPointF(50, 20)); });
    std::printf("  (%zu element selected after the drop)\n", root.selection().selectedElementIds().size());
    printMatch("  stage pixels matching the export", matchWithExport(root, stage));
    step("undo of the drag (Ctrl+Z)", [&] { postKey(stage, Qt::Key_Z, Qt::ControlModifier); });
    printMatch("  stage pixels matching the export", matchWithExport(root, stage));
    step("redo of the drag (Ctrl+Y)", [&] { postKey(stage, Qt::Key_Y, Qt::ControlModifier); });
    printMatch("  stage pixels matching the export", matchWithExport(root, stage));
    step("deselect (Escape)", [&] { postKey(stage, Qt::Key_Escape, Qt::NoModifier); });
    measureOneDrag(root, editor, stage, watch, t);

    const struct
    {
        const char* what;
        const char* button;
    } zooms[] = {
        {"zoom step \"+\"", "zoomIn"},
        {"zoom step \"+\" again", "zoomIn"},
        {"zoom step \"\u2212\"", "zoomOut"},
        {"zoom step \"100%\"", "zoomReset"},
        {"zoom step \"Fit\"", "zoomFit"},
    };
    for (const auto& z : zooms) {
        step(z.what, [&] { clickButton(controls, z.button); });
        std::printf("  (zoom %.0f %%)\n", stage->zoom() * 100);
    }
    printMatch("  stage pixels matching the export", matchWithExport(root, stage));
    step("zoom in, 6 Ctrl+wheel notches", [&] { wheel(view, 6, 120); });
    std::printf("  (zoom %.0f %%)\n", stage->zoom() * 100);
    printMatch("  stage pixels matching the export", matchWithExport(root, stage));
    step("zoom out, 6 Ctrl+wheel notches", [&] { wheel(view, 6, -120); });
    printMatch("  stage pixels matching the export", matchWithExport(root, stage));
    printIdle(stage, watch);
}

void measureStage(AppRoot& root, EditorPage* editor, CanvasStage* stage, PaintWatch& watch, qint64 openedAt,
    const StageTargets& targets, bool overlapping)
{
    const qint64 settle = settleThroughLoop(stage, watch, openedAt);
    if (settle < 0)
        std::printf("%-44s never within 60 s   target < 3 s: MISSED\n", "time to settle after opening");
    else
        std::printf("%-44s %8lld ms   target < 3000 ms: %s (%d paints)\n", "time to settle after opening",
            static_cast<long long>(settle), settle < 3000 ? "met" : "MISSED", watch.paints);
    printIdle(stage, watch);
    printMatch("stage pixels matching the export", matchWithExport(root, stage));
    if (overlapping) {
        measureGestures(root, editor, stage, watch, targets);
        return;
    }

    QWidget* view = editor->viewport()->scrollArea()->viewport();
    Pulse pulse;
    std::printf("interface stalls, each until the stage settled again:\n");
    interaction("select all (Ctrl+A)", stage, watch, pulse, [&] { postKey(stage, Qt::Key_A, Qt::ControlModifier); });
    std::printf("  (%zu elements selected)\n", root.selection().selectedElementIds().size());
    interaction("drag of everything selected", stage, watch, pulse, [&] { drag(stage, view, root.templates().currentTemplate()); });
    interaction("undo (Ctrl+Z)", stage, watch, pulse, [&] { postKey(stage, Qt::Key_Z, Qt::ControlModifier); });
    interaction("deselect (Escape)", stage, watch, pulse, [&] { postKey(stage, Qt::Key_Escape, Qt::NoModifier); });
    interaction("zoom in, 6 Ctrl+wheel notches", stage, watch, pulse, [&] { wheel(view, 6, 120); });
    std::printf("  (zoom %.0f %%)\n", stage->zoom() * 100);
    printMatch("  stage pixels matching the export", matchWithExport(root, stage));
    printIdle(stage, watch);
    interaction("zoom out, 6 Ctrl+wheel notches", stage, watch, pulse, [&] { wheel(view, 6, -120); });
    printMatch("  stage pixels matching the export", matchWithExport(root, stage));
    // The gestures measured one by one, as on the piled layout.
    measureGestures(root, editor, stage, watch, targets);
}

void measureOne(AppRoot& root, QMainWindow& window, const QString& path, bool crowded, bool overlapping, size_t amount)
{
    spin([] { return false; }, 500);
    malloc_trim(0);
    const double before = rssMb();
    row("before opening", before, "");

    double peak = before;
    Pulse pulse;
    pulse.tick = [&peak] { peak = std::max(peak, rssMb()); };
    pulse.start();
    QElapsedTimer clock;
    clock.start();
    auto opening = root.openProject().openProjectFromPath(path);
    spin([&opening] { return opening.isFinished(); });
    // As a card's click does: the document loaded, then the editor shown
    // from the event that tells the opening ended. Called here, between two
    // turns of the loop, the editor's making would count in one stall with
    // the next turn's work.
    QMetaObject::invokeMethod(
        &root.navigation(), [&root] { root.navigation().navigate(Page::Editor); }, Qt::QueuedConnection);
    EditorPage* editor = nullptr;
    spin([&] { return (editor = qobject_cast<EditorPage*>(root.pageSwitch().screen())) != nullptr; });
    CanvasStage* stage = editor ? editor->viewport()->stage() : nullptr;
    std::unique_ptr<PaintWatch> watch = stage ? std::make_unique<PaintWatch>(stage) : nullptr;
    const qint64 openedAt = watch ? watch->clock.elapsed() - clock.elapsed() : 0;
    // Waited for with the event loop running, as the window is: settle()
    // would block the interface thread itself.
    if (stage)
        settleThroughLoop(stage, *watch, watch->clock.elapsed());
    const double openMs = double(clock.elapsed());
    const qint64 longestStall = pulse.stop();
    peak = std::max({peak, rssMb(), statusMb("VmHWM:")});
    if (overlapping)
        row("peak while opening (high-water mark)", peak, peak < 500 ? "target < 500 MB: met" : "target < 500 MB: MISSED");
    else
        row("peak while opening (high-water mark)", peak, "target < 1200 MB, < 800 MB crowded");
    std::printf("%-44s %8.0f ms   (%zu elements, zoom %.3f)\n", "opened and settled in", openMs,
        root.templates().currentTemplate().elements.size(), stage ? stage->zoom() : 0.0);
    const StageTargets targets = targetsFor(overlapping, amount);
    std::printf("%-44s %8lld ms   target < %lld ms: %s\n", "longest interface stall while opening",
        static_cast<long long>(longestStall), static_cast<long long>(targets.stallMs),
        longestStall < targets.stallMs ? "met" : "MISSED");

    if (crowded && stage)
        measureStage(root, editor, stage, *watch, openedAt, targets, overlapping);

    spin([] { return false; }, 1000);
    const double steady = rssMb();
    row("steady in the editor", steady, "target < 800 MB");
    if (overlapping) {
        const double high = statusMb("VmHWM:");
        row("peak through the gestures (high-water mark)", high,
            high < 500 ? "target < 500 MB: met" : "target < 500 MB: MISSED");
    }

    // Twenty moves, each its own step, then all undone and redone; the stage
    // follows through the event loop, as in the window.
    const auto& elements = root.templates().currentTemplate().elements;
    std::vector<std::string> ids;
    for (size_t i = 0; i < elements.size() && ids.size() < 20; i += 3)
        ids.push_back(elements[i].id());
    for (size_t i = 0; i < ids.size(); ++i) {
        const Element* e = root.templates().currentTemplate().findElement(ids[i]);
        root.templates().updateElement(ids[i], Patch().set("x", e->x() + 7.0).set("y", e->y() + 5.0));
        QCoreApplication::processEvents();
    }
    for (size_t i = 0; i < ids.size(); ++i) {
        root.history().undo();
        QCoreApplication::processEvents();
    }
    for (size_t i = 0; i < ids.size(); ++i) {
        root.history().redo();
        QCoreApplication::processEvents();
    }
    if (stage)
        settleThroughLoop(stage, *watch, watch->clock.elapsed());
    spin([] { return false; }, 1000);
    row("after 20 edits, undone and redone", rssMb(), "target < 800 MB");
    watch.reset();

    // The edits left the project unsaved: closing asks first, and the
    // changes are let go.
    auto closing = root.openProject().closeProject();
    ConfirmModal* asked = nullptr;
    // The question of this close, not one of an earlier close that is
    // still on its way out.
    const auto shownQuestion = [&window]() -> ConfirmModal* {
        for (ConfirmModal* modal : window.findChildren<ConfirmModal*>())
            if (modal->isVisible())
                return modal;
        return nullptr;
    };
    spin([&] { return closing.isFinished() || (asked = shownQuestion()) != nullptr; });
    if (asked)
        asked->confirmButton()->click();
    spin([&closing] { return closing.isFinished(); });
    spin([] { return false; }, 1500);
    malloc_trim(0);
    const double after = rssMb();
    row("after closing", after, "target within 150 MB of before");
    std::printf("%-44s %+8.0f MB\n", "after closing - before", after - before);
}

void measure(AppRoot& root, QMainWindow& window, const std::vector<std::pair<QString, size_t>>& projects,
    bool crowded, bool overlapping)
{
    // The first start asks for telemetry consent over the window: declined,
    // so that the editor's shortcuts and gestures reach the stage.
    if (auto* consent = window.findChild<TelemetryConsent*>())
        consent->declineButton()->click();
    for (const auto& [path, amount] : projects) {
        if (crowded)
            std::printf("\n%zu elements\n", amount);
        measureOne(root, window, path, crowded, overlapping, amount);
    }
    window.close();
    // The window's close goes through the program's close protocol; should
    // that not end the run, the figures are in all the same.
    QTimer::singleShot(10000, qApp, [] {
        std::printf("the window's close did not end the program within 10 s\n");
        QCoreApplication::exit(3);
    });
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const bool overlapping = argc > 1 && std::strcmp(argv[1], "--overlapping") == 0;
    const bool crowded = overlapping || (argc > 1 && std::strcmp(argv[1], "--elements") == 0);
    const int sizeArg = crowded ? 2 : 1;
    std::vector<size_t> amounts;
    for (int i = sizeArg; i < argc; ++i)
        amounts.push_back(size_t(std::max(1, std::atoi(argv[i]))));
    if (amounts.empty() && overlapping)
        amounts = {1000, 3000, 10000};
    else if (amounts.empty() && crowded)
        amounts = {1000, 3000, 6000, 10000};
    else if (amounts.empty())
        amounts = {50};
    QTemporaryDir scratch;
    qputenv("VELLUMO_SCRATCH_ROOT", scratch.path().toUtf8());
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    std::vector<std::pair<QString, size_t>> projects;
    RunOptions options;
    options.mountPage = [&projects, amounts, crowded, overlapping](NativeShell& shell) {
        AppRoot* root = mountAppRootWith(shell, [](AppRoot::Environment& environment) {
            environment.loadGoogleFonts = false;
            environment.installTelemetry = false;
        });
        QMainWindow* window = shell.mainWindow();
        // The projects are written before the measures start, from this
        // process, so that their making is not counted.
        for (const size_t amount : amounts) {
            const Template document = overlapping ? test::overlappingProject(amount)
                : crowded                         ? test::crowdedProject(amount)
                                                  : test::largeProject(amount, 11, true);
            const ProjectFile file = templateToProjectFile(document);
            const QString folder = StoreFolders::platform().defaultProjectsDir();
            QDir().mkpath(folder);
            const QString path = folder + QStringLiteral("/Grand projet %1.vlmo").arg(amount);
            QFile out(path);
            out.open(QIODevice::WriteOnly);
            writeProjectFile(file, [&out](std::string_view piece) { out.write(piece.data(), qint64(piece.size())); });
            std::printf("project: %.1f MB of file, %zu elements\n", double(out.size()) / 1e6, document.elements.size());
            projects.emplace_back(path, amount);
        }
        QObject::connect(root, &AppRoot::startEffectFinished, window, [root, window, &projects, crowded, overlapping] {
            QTimer::singleShot(0, window, [root, window, &projects, crowded, overlapping] {
                measure(*root, *window, projects, crowded, overlapping);
            });
        });
    };
    return run(argc, argv, std::move(options));
}
