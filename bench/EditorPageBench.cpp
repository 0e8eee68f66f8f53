// The editor page over the busy 4x6 print (40 elements) in a 1400 x 900
// window. Prints:
//   - navigating to the editor: the page made and shown to its first frame,
//     and to every raster built (the first full frame);
//   - Ctrl+wheel from 10 % to 300 %, one notch an event: each event with its
//     frame, and the time from the last notch until the stage is sharp
//     again, for a zoom ending at 200 % and one ending at 300 %;
//   - the zoom slider dragged from 50 % to 250 %, each move with its frame,
//     and the time until the stage is sharp again;
//   - an arrow key on a selected element to the repainted stage.
//
// Run: vellumo_bench_editor_page
//
// Figures are printed line by line as each part ends; a part that stops
// making progress for 90 s is named and ends the run, rather than
// leaving it hanging with nothing printed.

#include "BenchServices.h"
#include "EditorBench.h"

#include "editor/canvas/CanvasViewport.h"
#include "editor/canvas/ZoomControls.h"
#include "editor/canvas/ZoomModel.h"
#include "editor/page/EditorPage.h"
#include "editor/state/CropModeModel.h"
#include "editor/state/HistoryModel.h"
#include "editor/state/SelectionModel.h"
#include "editor/state/TemplateModel.h"
#include "imaging/ImageCache.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMainWindow>
#include <QScrollArea>
#include <QSlider>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace vellumo;
using namespace vellumo::bench;

namespace {

// The part under way and when the run last moved on, for the watchdog.
std::atomic<const char*> g_part{"start"};
std::atomic<long long> g_progressAt{0};

long long nowSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void progress(const char* part = nullptr)
{
    if (part)
        g_part = part;
    g_progressAt = nowSeconds();
}

void startWatchdog()
{
    progress();
    std::thread([] {
        constexpr long long STALL_SECONDS = 90;
        for (;;) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            if (nowSeconds() - g_progressAt.load() > STALL_SECONDS) {
                std::printf("\nstalled for %lld s in: %s\n", STALL_SECONDS, g_part.load());
                std::fflush(stdout);
                std::_Exit(2);
            }
        }
    }).detach();
}

void print(const char* what, const Samples& s, double target)
{
    std::printf("  %-40s p50 %6.2f ms   p95 %6.2f ms   max %6.2f ms   (target p95 < %.0f ms)\n", what, s.at(0.5),
        s.at(0.95), s.max(), target);
}

struct Editor
{
    Editor(Template layout, ImageCache& images)
        : images(images)
        , history(std::move(layout), nullptr)
        , selection(nullptr)
        , templates(history, selection, nullptr)
        , crop(nullptr)
    {
        window.resize(1400, 900);
    }

    // The page made and shown, as the page switch does on "editor".
    void open()
    {
        EditorPage::Context context(templates, selection, history, crop);
        context.stage.images = &images;
        context.project.openFondIA = [] {};
        page = new EditorPage(std::move(context), true);
        window.setCentralWidget(page);
        window.show();
        QElapsedTimer wait;
        wait.start();
        while (!(window.windowHandle() && window.windowHandle()->isExposed()) && wait.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    CanvasStage* stage() const { return page->viewport()->stage(); }
    QWidget* view() const { return page->viewport()->scrollArea()->viewport(); }

    // Runs the loop until the stage's rasters and decodes are in and painted.
    void idle()
    {
        QElapsedTimer total;
        total.start();
        do
            QCoreApplication::processEvents();
        while (!stage()->isSettled() && total.elapsed() < 60000);
        QCoreApplication::processEvents();
    }

    // One event and its frame, as the loop would run them.
    double step(const std::function<void()>& event)
    {
        const double cpu0 = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        QElapsedTimer t;
        t.start();
        event();
        eventPart.add(elapsedMs(t));
        stage()->repaint();
        threadCpu.add(cpuMs(CLOCK_THREAD_CPUTIME_ID) - cpu0);
        progress();
        return elapsedMs(t);
    }
    Samples eventPart;
    // The interface thread's own CPU time per step: on a shared machine the
    // wall clock also counts waiting for a core.
    Samples threadCpu;

    void ctrlWheel(int delta)
    {
        const QPointF at(view()->width() / 2.0, view()->height() / 2.0);
        QWheelEvent event(at, view()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::ControlModifier,
            Qt::NoScrollPhase, false);
        QApplication::sendEvent(view(), &event);
    }

    // Notches from 10 % up to `to`; answers the frames and prints the time to sharp.
    Samples wheelUpTo(double to)
    {
        page->viewport()->zoom().setZoom(0.1);
        idle();
        Samples frames;
        while (page->viewport()->zoom().zoomLevel() < to - 1e-9) {
            const double before = page->viewport()->zoom().zoomLevel();
            frames.add(step([&] { ctrlWheel(120); }));
            if (page->viewport()->zoom().zoomLevel() <= before) {
                std::printf("  a Ctrl+wheel notch left the zoom at %.0f %%\n", before * 100);
                break;
            }
        }
        QElapsedTimer sharp;
        sharp.start();
        idle();
        std::printf("  zoom ending at %3.0f %%: %zu notches, sharp %.1f ms after the last (target < 500 ms)\n",
            to * 100, frames.samples.size(), elapsedMs(sharp));
        return frames;
    }

    ImageCache& images;
    HistoryModel history;
    SelectionModel selection;
    TemplateModel templates;
    CropModeModel crop;
    QMainWindow window;
    EditorPage* page = nullptr;
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    const vellumo::bench::TextsAndTheme textsAndTheme;
    startWatchdog();
    const Template layout = busyPrint();
    std::printf("Editor page benchmark: 4x6 landscape print, %zu elements, window 1400 x 900\n",
        layout.elements.size());

    // The pictures the passes share, as the page's cache is shared.
    ImageCache images;
    for (const char* pass : {"cold", "warm"}) {
        progress("navigate to the editor");
        Editor editor(layout, images);
        QElapsedTimer open;
        open.start();
        editor.open();
        QCoreApplication::processEvents();
        const double firstFrame = elapsedMs(open);
        editor.idle();
        std::printf("\nnavigate to the editor (%s pictures): first frame %.1f ms, first full frame %.1f ms at %.0f %% "
                    "(target < 500 ms)\n",
            pass, firstFrame, elapsedMs(open), editor.page->viewport()->zoom().zoomLevel() * 100);
        images.decode(layout.findElement("bg")->src());
    }

    Editor editor(layout, images);
    editor.open();
    editor.idle();
    std::printf("\nCtrl+wheel from 10 %%\n");
    for (double to : {2.0, 3.0}) {
        progress("Ctrl+wheel zoom");
        editor.eventPart = {};
        editor.threadCpu = {};
        print(to == 2 ? "event and frame, up to 200 %" : "event and frame, up to 300 %", editor.wheelUpTo(to), 16);
        print("  of which the wheel event itself", editor.eventPart, 16);
        print("  interface thread CPU per step", editor.threadCpu, 16);
    }

    {
        // Two percent a move, as the slider's tracking sends them.
        progress("zoom slider drag");
        QSlider* slider = editor.page->viewport()->zoomControls()->slider();
        editor.page->viewport()->zoom().setZoom(0.5);
        editor.idle();
        editor.eventPart = {};
        editor.threadCpu = {};
        Samples moves;
        for (int value = 52; value <= 250; value += 2)
            moves.add(editor.step([&] { slider->setValue(value); }));
        QElapsedTimer sharp;
        sharp.start();
        editor.idle();
        std::printf("\nslider drag from 50 %% to 250 %%: %zu moves, sharp %.1f ms after the last (target < 500 ms)\n",
            moves.samples.size(), elapsedMs(sharp));
        print("move and frame", moves, 16);
        print("  of which the move itself", editor.eventPart, 16);
        print("  interface thread CPU per step", editor.threadCpu, 16);
    }

    progress("arrow keys");
    editor.page->viewport()->zoom().fitToView();
    editor.idle();
    editor.selection.setSelectedElementIds({"zone1"});
    editor.idle();
    editor.eventPart = {};
    editor.threadCpu = {};
    Samples arrows;
    for (int i = 0; i < 40; ++i)
        arrows.add(editor.step([&] {
            QKeyEvent press(QEvent::KeyPress, i % 2 ? Qt::Key_Left : Qt::Key_Right, Qt::NoModifier);
            QApplication::sendEvent(editor.stage(), &press);
        }));
    std::printf("\narrow keys\n");
    print("arrow key to repainted stage", arrows, 16);
    print("  of which the key itself", editor.eventPart, 16);
    print("  interface thread CPU per step", editor.threadCpu, 16);
    return 0;
}
