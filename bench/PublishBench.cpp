// Publishing to the live engine: the zones description of twelve rounded,
// turned photo zones; the analysis of a mask brought back (windows, pieces
// lifted off and encoded) at 1200 x 1800 and 2400 x 3600; and, when the
// test support is built, five modes of a 1200 x 1800 layout rendered and
// sent to the fake engine. Medians are printed beside their targets; the
// mask analysis is timed as an import meets it (nothing warm from the run
// before), and back to back beside it.
//
// Run: vellumo_bench_publish [runs]   (default 9)

#include "imaging/ImageDecoder.h"
#include "live/MaskAnalysis.h"
#include "live/PublishRules.h"
#include "render/PngEncoder.h"
#include "render/Renderer.h"

#ifdef VELLUMO_BENCH_ENGINE
#include "live/PublishRun.h"
#include "platform/HttpClient.h"
#include "support/FakeLiveEngine.h"
#include <QtConcurrent>
#endif

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace vellumo;

namespace {

// The median of `runs` timings of `work`, `before` run untimed ahead of each.
double medianMs(int runs, const std::function<void()>& work, const std::function<void()>& before = {})
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        if (before)
            before();
        QElapsedTimer t;
        t.start();
        work();
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

volatile unsigned sweepSink = 0;

// The same, each run as an import meets it: nothing of the runs before in
// the caches (a 64 MB sweep) and the memory they freed handed back
// (malloc_trim), so every run's buffers are fresh pages as the first is.
double coldMedianMs(int runs, const std::function<void()>& work)
{
    static std::vector<unsigned char> sweep(std::size_t(64) << 20, 1);
    return medianMs(runs, work, [] {
        unsigned sum = 0;
        for (std::size_t k = 0; k < sweep.size(); k += 64)
            sum += sweep[k]++;
        sweepSink = sweepSink + sum;
        malloc_trim(0);
    });
}

void report(const char* what, double ms, double targetMs)
{
    std::printf("%-48s %9.2f ms   (target < %g ms)%s\n", what, ms, targetMs, ms < targetMs ? "" : "   OVER");
}

Template twelveZones()
{
    Template t;
    t.id = "bench";
    t.canvas = Canvas(Json{{"width", 1200}, {"height", 1800}, {"twoCutEnabled", true}, {"twoCutMirror", true}});
    for (int i = 0; i < 12; ++i)
        t.elements.emplace_back(Json{{"id", "z" + std::to_string(i)}, {"type", "photo_zone"}, {"x", 20 + (i % 2) * 280},
            {"y", 20 + (i / 2) * 290}, {"width", 240}, {"height", 250}, {"zIndex", i}, {"rotation", 7 * i - 30},
            {"borderRadius", 40}, {"borderWidth", 6}});
    return t;
}

// A mask as a booth receives it: an ornate frame with three windows, a
// dozen stickers and a caption of small letters standing apart.
QByteArray maskPng(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRect(0, 0, w, h * 3 / 4), QColor(40, 30, 60));
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawRoundedRect(QRectF(w * 0.06, h * 0.04, w * 0.88, h * 0.36), 30, 30);
    p.drawEllipse(QRectF(w * 0.06, h * 0.43, w * 0.4, h * 0.28));
    p.drawRect(QRectF(w * 0.54, h * 0.43, w * 0.4, h * 0.28));
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setBrush(QColor(230, 180, 40));
    for (int i = 0; i < 12; ++i)
        p.drawEllipse(QPointF(w * (0.08 + 0.075 * i), h * 0.8), w * 0.025, w * 0.025);
    QFont font;
    font.setPixelSize(h / 30);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, h * 0.86, w, h * 0.1), Qt::AlignCenter, QStringLiteral("Mariage de Léa & Hugo — 14.06.2025"));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;

    const Template zones = twelveZones();
    size_t described = 0;
    report("zonesDeclarees, 12 rounded turned zones (x2)",
        medianMs(runs * 20, [&] { described = zonesDeclarees(zones).zones.size(); }), 1);
    std::printf("  %zu pieces described\n", described);

    std::vector<double> analysed, repeated;
    for (const auto& [w, h, target] : {std::tuple{1200, 1800, 200.0}, std::tuple{2400, 3600, 800.0}}) {
        const QByteArray png = maskPng(w, h);
        MasqueAnalyse analyse;
        const double ms = coldMedianMs(runs, [&] { analyse = analyserMasque(png); });
        char label[64];
        std::snprintf(label, sizeof label, "analyserMasque %d x %d", w, h);
        report(label, ms, target);
        analysed.push_back(ms);
        // Back to back, the smaller mask's buffers stay in the caches and
        // its freed memory is reused: faster than any import meets it.
        repeated.push_back(medianMs(runs, [&] { analyse = analyserMasque(png); }));
        std::printf("  back to back, warm: %.2f ms\n", repeated.back());
        std::printf("  %zu windows, %zu pieces lifted\n", analyse.zones.size(), analyse.calques.size());
        // The phases, to see where the time goes.
        QImage pixels;
        std::vector<ZoneBox> windows;
        std::optional<Separation> separation;
        const double decode =
            medianMs(runs, [&] { pixels = decodeImageBytes(png).convertToFormat(QImage::Format_RGBA8888); });
        const double windowsMs =
            medianMs(runs, [&] { windows = zonesTransparentes(pixels.constBits(), pixels.sizeInBytes(), w, h); });
        const double separationMs = medianMs(runs, [&] { separation = separerCalques(pixels, windows); });
        const double encode = medianMs(runs, [&] { (void)encodePng(separation->principal); });
        std::printf("  decode %.1f ms, windows %.1f ms, separation %.1f ms, encode %.1f ms\n", decode, windowsMs,
            separationMs, encode);
    }
    // Linear growth: four times the pixels, at most about four times the time
    // (a tenth over for the larger image's fresh memory), each analysis as
    // an import meets it.
    const double growth = analysed[1] / analysed[0];
    std::printf("%-48s %9.2f x    (target <= 4.4 x for 4 x the pixels)%s\n", "analyserMasque growth 1200x1800 to 2400x3600",
        growth, growth <= 4.4 ? "" : "   OVER");
    std::printf("  back to back, warm: %.2f x (the smaller mask kept in the caches)\n", repeated[1] / repeated[0]);

#ifdef VELLUMO_BENCH_ENGINE
    test::FakeLiveEngine engine;
    engine.addEvent({{"id", "ev1"}, {"name", "Gala"}});
    HttpClient http(engine.capabilities());
    PublishRun run(PublishRun::Dependencies{
        [&] { return std::optional<LiveEngineClient>(LiveEngineClient(http, engine.endpoint())); },
        [](const Template& layout) {
            return QtConcurrent::run([layout] {
                RenderOptions options;
                return encodeRender(renderLayoutImage(layout, options), options);
            });
        },
        nullptr, {}});
    Template layout = twelveZones();
    layout.elements.resize(3);
    const std::vector<CaptureMode> five{CaptureMode::PhotoNoAi, CaptureMode::PhotoIa, CaptureMode::Gif,
        CaptureMode::Boomerang, CaptureMode::Video};
    LiveEvent event;
    event.id = "ev1";
    event.name = "Gala";
    const double ms = medianMs(std::max(3, runs / 3), [&] {
        run.start({layout, std::nullopt, event, five, {}});
        while (run.running())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    });
    report("five modes of 1200 x 1800 to the fake engine", ms, 2000);
#endif
    return 0;
}
