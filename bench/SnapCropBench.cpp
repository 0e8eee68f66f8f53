// Snapping, the crop mode and the colour pipette, each against its target:
// - snapping one drag move in a 1,000-element document (p95 < 0.1 ms);
// - a crop session on a 6000 x 4000 photo filling a 4x6 print at the fit
//   of a 1000 x 780 area: 60 pan moves and 40 wheel steps, each event with
//   its repainted frame (p95 < 8 ms);
// - the pipette armed on a 4x6 and an A4 print: time to ready and the
//   longest the interface thread was held meanwhile (< 16 ms), then one
//   sample and loupe per move (< 1 ms).
//
// Run: vellumo_bench_snap_crop [snapping|crop|pipette] (all three without one)

#include "BenchServices.h"
#include "editor/canvas/CanvasStage.h"
#include "editor/canvas/CropTool.h"
#include "editor/canvas/PipetteOverlay.h"
#include "editor/canvas/Snapping.h"
#include "editor/state/CropModeModel.h"
#include "editor/state/HistoryModel.h"
#include "editor/state/PipetteModel.h"
#include "editor/state/SelectionModel.h"
#include "editor/state/TemplateModel.h"
#include "imaging/ImageCache.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImageWriter>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace vellumo;

namespace {

// The machine is shared: beside the wall time of the last timed call, the
// interface thread's own CPU time.
double lastCpuMs = 0;

// Keeps each call's wall time together with the interface thread's CPU time for that same call,
// which is read from lastCpuMs at add; add must therefore take the value returned by timed
// directly, or the two vectors fall out of step.
struct Samples
{
    std::vector<double> ms;
    std::vector<double> cpu;
    void add(double wall)
    {
        ms.push_back(wall);
        cpu.push_back(lastCpuMs);
    }
    // Nearest-rank percentile over a sorted copy. The index is share times the count, clamped to
    // the last element. With 300 samples and share 0.95, the index is 285; with 40 samples and
    // share 0.5, it is 20. With no samples the result is 0.
    double at(double share) const
    {
        if (ms.empty())
            return 0;
        std::vector<double> s = ms;
        std::sort(s.begin(), s.end());
        return s[std::min(s.size() - 1, size_t(share * double(s.size())))];
    }
    double max() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
};

// CPU time the calling thread itself has used, in milliseconds. Time spent waiting on other
// processes does not count, so a wall time well above it shows a wait rather than work.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Runs f once and returns its wall time in milliseconds. The thread CPU time of the same call is
// left in lastCpuMs, which the next timed call overwrites.
double timed(const std::function<void()>& f)
{
    QElapsedTimer t;
    t.start();
    const double cpu0 = threadCpuMs();
    f();
    lastCpuMs = threadCpuMs() - cpu0;
    return double(t.nsecsElapsed()) / 1e6;
}

// The target is only printed and never checked. The CPU figures are ranked by moving them into the
// ms vector of a second Samples, whose own cpu vector stays empty.
void print(const char* what, const Samples& s, double target)
{
    std::printf("  %-40s p50 %7.3f ms   p95 %7.3f ms   max %7.3f ms   (target p95 < %g ms)\n", what, s.at(0.5),
                s.at(0.95), s.max(), target);
    Samples cpu;
    cpu.ms = s.cpu;
    std::printf("  %-40s p50 %7.3f ms   p95 %7.3f ms\n", "  interface thread CPU", cpu.at(0.5), cpu.at(0.95));
}

// Builds the canvas from JSON text. std::to_string writes 1800.0 as "1800.000000", which is still
// a valid JSON number. Grid snapping is switched on in every layout.
Template layout(double w, double h, const std::string& elements)
{
    Template t;
    t.id = "bench";
    t.name = "bench";
    t.canvas = Canvas(Json::parse(R"({"width":)" + std::to_string(w) + R"(,"height":)" + std::to_string(h)
                                  + R"(,"backgroundColor":"#ffffff","showMargins":true,"showGrid":true,"snapToGrid":true})"));
    for (const auto& e : Json::parse(elements))
        t.elements.emplace_back(e);
    return t;
}

// Makes a w by h gradient, encodes it as JPEG at quality 85 and returns it as a base64 data URL,
// so the template needs no file. At 6000 x 4000 that is 24 million pixels, generated before any
// timing starts.
std::string photoUrl(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = qRgb((x * 255) / w, (y * 255) / h, ((x + y) / 7) & 0xff);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(85);
    writer.write(image);
    return "data:image/jpeg;base64," + bytes.toBase64().toStdString();
}

// The models are declared before stage, so they are built before the stage that uses them and
// destroyed after it. templates takes history and selection, which are declared ahead of it and so
// are ready when it is built.
struct Editor
{
    explicit Editor(Template t, double zoom)
        : history(std::move(t), nullptr), selection(nullptr), templates(history, selection, nullptr), crop(nullptr)
    {
        CanvasStage::Dependencies deps;
        deps.images = &images;
        stage = std::make_unique<CanvasStage>(templates, selection, crop, deps);
        stage->setZoom(zoom);
        stage->resize(1000, 780);
        stage->show();
        QElapsedTimer wait;
        wait.start();
        // Waits up to 5 s for the offscreen window to be exposed. If it never is, the run goes on
        // after the wait anyway.
        while (!(stage->windowHandle() && stage->windowHandle()->isExposed()) && wait.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    void mouse(QEvent::Type type, QPointF at)
    {
        // A move reports no changed button but the left button held, so a move between a press and
        // a release reads as a drag. A release reports no buttons held.
        QMouseEvent event(type, at, stage->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(stage.get(), &event);
    }
    void settle()
    {
        stage->settle();
        QCoreApplication::processEvents();
    }

    ImageCache images;
    HistoryModel history;
    SelectionModel selection;
    TemplateModel templates;
    CropModeModel crop;
    std::unique_ptr<CanvasStage> stage;
};

// The 1,000 shapes are spread by index times 37 and 53. Element 999, for example, sits at x 36963
// % 1700 = 1263 and y 52947 % 1100 = 147.
void snapping()
{
    std::string elements = "[";
    for (int i = 0; i < 1000; ++i)
        elements += std::string(i ? "," : "") + R"({"id":"e)" + std::to_string(i) + R"(","type":"shape","x":)"
                  + std::to_string((i * 37) % 1700) + R"(,"y":)" + std::to_string((i * 53) % 1100)
                  + R"(,"width":80,"height":60})";
    const Template doc = layout(1800, 1200, elements + "]");
    Samples s;
    // The results are summed and printed as a checksum, so the snapping work has an observable
    // result.
    double sink = 0;
    for (int i = 0; i < 2000; ++i) {
        const QPointF proposed(100 + (i % 1500), 50 + (i * 7) % 1000);
        // Each of the 2,000 timed moves rebuilds the context for e999 as well as snapping it and
        // deduplicating its lines.
        s.add(timed([&] {
            const SnapContext c = snapContext(doc, "e999");
            const DragSnapResult r = snapFn(c, QSizeF(80, 60), proposed);
            sink += r.position.x() + double(dedupeSnapLines(r.lines).size());
        }));
    }
    std::printf("Snapping, 1,000-element document (checksum %.0f)\n", sink);
    print("one drag move (context, snap, dedupe)", s, 0.1);
}

void crop()
{
    // The zoom that fits 1800 x 1200 into the 1000 x 780 area less 80 pixels each way:
    // min(920/1800, 700/1200) = 0.511.
    const double fit = std::min((1000 - 80) / 1800.0, (780 - 80) / 1200.0);
    Editor e(layout(1800, 1200, R"([{"id":"p","type":"image","x":0,"y":0,"width":1800,"height":1200,)"
                                    R"("originalWidth":6000,"originalHeight":4000,"src":")"
                                        + photoUrl(6000, 4000) + R"("}])"),
             fit);
    // The photo is handed to the cache and the stage settled before timing, so the timed entry
    // below does not include that setup.
    e.images.decode(e.templates.currentTemplate().findElement("p")->src());
    e.settle();
    const QPointF centre = e.stage->view().toScreen(QPointF(900, 600));
    const double enter = timed([&] {
        e.stage->cropTool().enter("p");
        e.stage->repaint();
    });
    // The halved pictures come from the pool; the interface thread only waits.
    QElapsedTimer ready;
    ready.start();
    double stall = 0;
    // Each turn of the event loop is timed, and stall keeps the longest. After 30 s the run goes
    // on even if the pictures never became ready.
    while (!e.stage->cropTool().picturesReady() && ready.elapsed() < 30000)
        stall = std::max(stall, timed([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); }));
    std::printf("\nCrop mode, 6000 x 4000 photo on a 4x6 print at the fit (%.3f)\n", fit);
    std::printf("  entering and its frame %.1f ms; picture ready after %.0f ms, longest stall meanwhile %.1f ms\n",
                enter, double(ready.nsecsElapsed()) / 1e6, stall);
    Samples wheel, pan;
    for (int i = 0; i < 40; ++i)
        wheel.add(timed([&] {
            // Thirty steps of +120 followed by ten of -120, all at the canvas centre.
            QWheelEvent event(centre, e.stage->mapToGlobal(centre), QPoint(), QPoint(0, i < 30 ? 120 : -120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(e.stage.get(), &event);
            e.stage->repaint();
        }));
    // Sixty moves of (3, 2) pixels each end at (180, 120) from the centre, which is where the
    // release is sent.
    e.mouse(QEvent::MouseButtonPress, centre);
    for (int i = 1; i <= 60; ++i)
        pan.add(timed([&] {
            e.mouse(QEvent::MouseMove, centre + QPointF(i * 3, i * 2));
            e.stage->repaint();
        }));
    e.mouse(QEvent::MouseButtonRelease, centre + QPointF(180, 120));
    print("wheel step and frame", wheel, 8);
    print("pan move and frame", pan, 8);
}

// A photo zone and a text element at the fitting zoom. For A4 that is min(920/2480, 700/3508) =
// 0.1995.
void pipette(const char* name, double w, double h)
{
    Editor e(layout(w, h, R"([{"id":"z","type":"photo_zone","x":40,"y":40,"width":600,"height":400},
                             {"id":"t","type":"text","x":60,"y":500,"width":800,"height":120,"content":"Julie & Thomas",
                              "fontSize":64}])"),
             std::min((1000 - 80) / w, (780 - 80) / h));
    e.settle();
    PipetteModel model(nullptr);
    vellumo::bench::RenderKit render;
    StagePipette follower(*e.stage, model, e.templates, [&render](const Template& t, const RenderOptions& o) {
        return render.renderer.renderToCanvas(t, o);
    });
    QElapsedTimer ready;
    ready.start();
    // stall starts at the arming call's own time, so the longest stall reported includes arming.
    double stall = timed([&] { model.armer(PipetteTarget{QStringLiteral("Fond"), [](const std::string&) {}}); });
    const double arming = stall;
    double stallCpu = lastCpuMs;
    // Until ready, and the frame that shows it.
    const auto waitStep = [&] {
        stall = std::max(stall, timed([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); }));
        stallCpu = std::max(stallCpu, lastCpuMs);
    };
    // Stops when the overlay is ready, when the model is no longer armed (reported below as a
    // failed render), or after 30 s.
    while (!(follower.overlay() && follower.overlay()->isReady()) && model.isArmed() && ready.elapsed() < 30000)
        waitStep();
    const double toReady = double(ready.nsecsElapsed()) / 1e6;
    // Three more turns so that the frame showing the ready overlay is counted in the stall.
    for (int i = 0; i < 3; ++i)
        waitStep();
    std::printf("\nPipette on %s (%.0f x %.0f)\n", name, w, h);
    std::printf("  armed to ready %.1f ms, longest interface stall %.2f ms (%.2f ms of interface thread CPU), arming "
                "itself %.2f ms (target < 16 ms)%s\n",
                toReady, stall, stallCpu, arming, model.isArmed() ? "" : "  [render failed]");
    PipetteOverlay* o = follower.overlay();
    // Without a ready overlay there is nothing to sample, so the move timings are skipped.
    if (!o || !o->isReady())
        return;
    const QRectF r = o->canvasRect();
    Samples moves;
    for (int i = 0; i < 300; ++i) {
        // Steps of 13.7 and 7.3 wrap through the overlay's canvas rectangle with fmod, so every
        // point stays inside it.
        const QPointF p = r.topLeft() + QPointF(std::fmod(i * 13.7, r.width()), std::fmod(i * 7.3, r.height()));
        moves.add(timed([&] {
            QMouseEvent move(QEvent::MouseMove, p, o->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(o, &move);
        }));
    }
    print("sample on a move", moves, 1);
    Samples loupe;
    for (int i = 0; i < 300; ++i) {
        const QPointF p = r.topLeft() + QPointF(std::fmod(i * 11.3, r.width()), std::fmod(i * 5.9, r.height()));
        loupe.add(timed([&] {
            QMouseEvent move(QEvent::MouseMove, p, o->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(o, &move);
            // Repaints the loupe and its reading, widened by 4 pixels on each side, at once, so
            // the painting falls inside the timed call.
            o->repaint(QRectF(loupePosition(p, o->size()), QSizeF(LOUPE_SIZE, LOUPE_SIZE + LOUPE_READING))
                           .toAlignedRect()
                           .adjusted(-4, -4, 4, 4));
        }));
    }
    print("loupe painted", loupe, 1);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const vellumo::bench::TextsAndTheme textsAndTheme;
    // An argument picks a single benchmark. An argument matching none of the three names runs
    // nothing.
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (only.isEmpty() || only == QLatin1String("snapping"))
        snapping();
    if (only.isEmpty() || only == QLatin1String("crop"))
        crop();
    if (only.isEmpty() || only == QLatin1String("pipette")) {
        pipette("a 4x6 print", 1800, 1200);
        pipette("an A4 print", 2480, 3508);
    }
    return 0;
}
