// The editor's PNG export and the share preview on a 40-element 4x6 print
// (photo zones, texts, shapes, translucent ornaments) and on A4: the whole
// export (render, then the write once the save dialog answered), the write
// alone, the longest stall of the interface thread while it runs (a 1 ms
// timer measures the gaps between its ticks), the resident memory the
// exports kept and what is left once the renderer handed it back after they
// rested, an export made after such a rest (its pages fresh again), the PNG
// writer's phases (filter, deflate, whole) on one, two and eight threads
// beside its targets, and the time until the share preview shows its image.
//
// Run: vellumo_bench_export [runs]   (default 7; medians are printed)
// With VELLUMO_BENCH_SAVE_DIR set, each size's render is saved there as a
// PNG (for bench/chromium-png-reference.py).

#include "BenchServices.h"
#include "PngEncodeFigures.h"

#include "config/ConfigRecord.h"
#include "controls/SharePreviewModal.h"
#include "core/Futures.h"
#include "platform/DialogService.h"
#include "platform/FileSystemService.h"
#include "platform/PlatformPaths.h"
#include "render/PngExport.h"
#include "render/Renderer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <vector>

using namespace vellumo;

namespace {



struct AnswerPath : FileDialogBackend
{
    QString path;
    QFuture<QStringList> open(const OpenDialogOptions&) override { return readyFuture(QStringList()); }
    QFuture<QString> save(const SaveDialogOptions&) override { return readyFuture(path); }
};

std::string num(double v)
{
    char buf[64];
    const auto written = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
    return std::string(buf, written.ptr);
}

// Forty elements spread over a w x h canvas.
Template fortyElements(double w, double h)
{
    const double s = w / 1200.0;
    std::string elements = "[";
    for (int i = 0; i < 40; ++i) {
        const double x = (i % 5) * w / 5 + 10 * s, y = (i / 5) * h / 8 + 10 * s;
        const double ew = w / 5 - 20 * s, eh = h / 8 - 20 * s;
        std::string e = R"({"id":"e)" + std::to_string(i) + R"(","x":)" + num(x) + R"(,"y":)" + num(y) + R"(,"width":)"
            + num(ew) + R"(,"height":)" + num(eh) + R"(,"zIndex":)" + std::to_string(i + 1);
        switch (i % 4) {
        case 0:
            e += R"(,"type":"photo_zone","borderWidth":)" + num(6 * s)
                + R"(,"borderColor":"#ffffff","borderRadius":)" + num(16 * s) + "}";
            break;
        case 1:
            e += R"(,"type":"text","content":"Julie & Thomas","fontFamily":"Liberation Serif","fontSize":)"
                + num(34 * s) + R"(,"color":"#7c2d12"})";
            break;
        case 2:
            e += R"(,"type":"shape","shapeType":"star","backgroundColor":"#fde047","borderWidth":)" + num(4 * s)
                + R"(,"borderColor":"#ffffff","shadowEnabled":true,"shadowBlur":12})";
            break;
        default:
            e += R"(,"type":"shape","shapeType":"circle","backgroundColor":"#60a5fa","opacity":0.6})";
            break;
        }
        elements += (i ? "," : "") + e;
    }
    elements += "]";
    Template t;
    t.id = "bench";
    t.name = "bench";
    t.canvas = Canvas(Json::parse(R"({"width":)" + num(w) + R"(,"height":)" + num(h)
        + R"(,"backgroundGradient":{"type":"linear","angle":135,"stops":[{"color":"#fdf2f8","position":0},{"color":"#dbeafe","position":100}]}})"));
    for (const auto& e : Json::parse(elements))
        t.elements.emplace_back(e);
    return t;
}

double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return -1;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs the event loop until `done`, answering the longest gap between the
// ticks of a 1 ms timer meanwhile.
double longestStall(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longest = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    tick.start();
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return longest / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir scratch;
    qputenv("VELLUMO_SCRATCH_ROOT", scratch.path().toUtf8());
    QApplication app(argc, argv);
    const vellumo::bench::TextsAndTheme textsAndTheme;
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;

    auto capabilities = std::make_shared<const CapabilitySet>(CapabilitySet::production(ConfigRecord::defaults()));
    auto grants = std::make_shared<FileAccessGrants>();
    auto backend = std::make_shared<AnswerPath>();
    backend->path = scratch.path() + QStringLiteral("/export.png");
    DialogService dialogs(capabilities, grants, backend);
    auto files = std::make_shared<const FileSystemService>(capabilities, grants, PlatformPaths::scopeVariables());

    std::printf("runs: %d (medians)\n", runs);
    QElapsedTimer idle;
    idle.start();
    std::printf("longest stall of an idle loop over 500 ms (machine noise): %5.1f ms\n",
        longestStall([&] { return idle.elapsed() > 500; }));
    struct Size
    {
        const char* name;
        const char* file;
        double w, h;
        // The file the earlier writer made of the render, the limits on one
        // and on two threads, and against libdeflate alone on one (the
        // browser's times are the render bench's).
        bench::PngTargets png;
    };
    const QString saveDir = qEnvironmentVariable("VELLUMO_BENCH_SAVE_DIR");
    for (const Size& size : {Size {"4x6 1200x1800, 40 elements", "export-4x6", 1200, 1800, {0, 232587, 50, 0, 0}},
                             Size {"A4 2480x3508, 40 elements", "export-a4", 2480, 3508, {0, 490893, 0, 90, 1.1}}}) {
        const Template t = fortyElements(size.w, size.h);

        std::vector<double> whole, write, stalls;
        qint64 bytes = 0;
        vellumo::bench::RenderKit render;
        int returned = 0;
        QObject::connect(&render.renderer, &LayoutRenderer::freedMemoryReturned, [&returned] { ++returned; });
        const double startMb = residentMb();
        // After `runs` exports in a row, as many made each after the
        // renderer rested and handed its memory back.
        std::vector<double> rested;
        double keptMb = 0, backMb = 0;
        for (int i = 0; i < 2 * runs; ++i) {
            if (i == runs) {
                keptMb = residentMb();
                longestStall([&] { return returned > 0; });
                backMb = residentMb();
            } else if (i > runs) {
                const int before = returned;
                longestStall([&] { return returned > before; });
            }
            QElapsedTimer clock;
            clock.start();
            QFuture<QByteArray> blob = render.renderer.renderToBlob(t, {});
            const double call = clock.nsecsElapsed() / 1e6;
            if (i == 0)
                std::printf("  renderToBlob call itself %.1f ms\n", call);
            QElapsedTimer writeClock;
            QFuture<bool> saved;
            bool started = false;
            double writeMs = 0;
            const double stall = longestStall([&] {
                if (!started && blob.isFinished()) {
                    started = true;
                    bytes = blob.result().size();
                    writeClock.start();
                    saved = savePngAs(dialogs, files, blob.result(), QStringLiteral("export.png"));
                }
                if (started && saved.isFinished() && writeMs == 0)
                    writeMs = writeClock.nsecsElapsed() / 1e6;
                return started && saved.isFinished();
            });
            if (i >= runs) {
                rested.push_back(clock.nsecsElapsed() / 1e6);
                continue;
            }
            whole.push_back(clock.nsecsElapsed() / 1e6);
            write.push_back(writeMs);
            stalls.push_back(stall);
        }
        std::printf("%-28s export %7.1f ms | dialog answer to file written %6.1f ms (%.2f MB) | longest stall %5.1f ms (target under 16)\n",
            size.name, median(whole), median(write), bytes / 1e6, *std::max_element(stalls.begin(), stalls.end()));
        std::printf("  resident %.0f MB before the exports, %.0f MB after them, %.0f MB once the renderer rested; "
                    "an export after such a rest %.1f ms\n",
            startMb, keptMb, backMb, median(rested));
        const QImage rendered = renderLayoutImage(t, {});
        bench::printPngFigures(size.name, rendered, size.png, runs);
        if (!saveDir.isEmpty())
            rendered.save(QDir(saveDir).filePath(QString::fromLatin1(size.file) + QStringLiteral(".png")));
    }

    QWidget window;
    window.resize(1400, 900);
    window.show();
    const Template print = fortyElements(1200, 1800);
    std::vector<double> shown;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        SharePreviewProps props;
        props.document = print;
        props.projectName = QStringLiteral("Mariage");
        props.depuisEditeur = true;
        QPointer<SharePreviewModal> modal = SharePreviewModal::open(&window, std::move(props));
        longestStall([&] { return modal->hasImage() || !modal->statusText().isEmpty(); });
        shown.push_back(clock.nsecsElapsed() / 1e6);
        modal->dismiss();
        QCoreApplication::processEvents();
    }
    std::printf("share preview of the 4x6 shown in %6.1f ms (target under 250)\n", median(shown));
    return 0;
}
