// Imported fonts at start: a fonts folder of 60 families (half TrueType,
// half WOFF2), listed, loaded and registered in the font set, with the
// longest the interface thread went without handling its events meanwhile.
//
//   vellumo_bench_fonts [families, default 60] [runs, default 5]
//
// Runs in a temporary folder (every user folder is redirected there) on the
// real file-system service and asset scope.

#include "FontFixtures.h"
#include "FontLibraryHarness.h"

#include "platform/PlatformPaths.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace vellumo;
using namespace vellumo::test;

namespace {

const char* const FACES[] = {"LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf", "LiberationSans-Italic.ttf",
    "LiberationSans-BoldItalic.ttf", "LiberationSerif-Regular.ttf", "LiberationSerif-Bold.ttf",
    "LiberationSerif-Italic.ttf", "LiberationSerif-BoldItalic.ttf", "LiberationMono-Regular.ttf",
    "LiberationMono-Bold.ttf", "LiberationMono-Italic.ttf", "LiberationMono-BoldItalic.ttf"};

struct Figures
{
    double startMs = 0;
    double longestStallMs = 0;
    int listed = 0;
    int drawn = 0;
};

Figures startOnce()
{
    Figures f;
    FontLibraryHarness h;
    // Ticks as often as the loop lets it: the gaps between ticks are the
    // stalls an operator would feel.
    QTimer tick;
    tick.setInterval(0);
    QElapsedTimer sinceTick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        f.longestStallMs = std::max(f.longestStallMs, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.restart();
    });

    QElapsedTimer clock;
    clock.start();
    sinceTick.start();
    tick.start();
    QFuture<void> started = h.library.start();
    QEventLoop loop;
    while (!started.isFinished())
        loop.processEvents(QEventLoop::AllEvents, 5);
    f.startMs = clock.nsecsElapsed() / 1e6;
    tick.stop();
    f.listed = int(h.library.importedFonts().size());
    for (const ImportedFont& font : h.library.importedFonts())
        f.drawn += h.library.hasFace(font.family) ? 1 : 0;
    return f;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir scratch;
    qputenv(PlatformPaths::kScratchRootVariable, scratch.path().toUtf8());
    QApplication app(argc, argv);
    const int families = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    FontLibraryHarness setup;
    std::vector<QByteArray> ttf;
    std::vector<QByteArray> woff2;
    for (const char* face : FACES) {
        ttf.push_back(liberationFont(face));
        woff2.push_back(woff2Of(ttf.back()));
    }
    qint64 bytes = 0;
    for (int i = 0; i < families; ++i) {
        const size_t face = size_t(i) % ttf.size();
        const bool packed = i % 2 == 1;
        const QByteArray& data = packed ? woff2[face] : ttf[face];
        setup.storedFile(QStringLiteral("Famille %1.%2").arg(i).arg(packed ? QStringLiteral("woff2") : QStringLiteral("ttf")), data);
        bytes += data.size();
    }
    std::printf("%d imported families (%d TTF, %d WOFF2, %.1f MB), median of %d starts\n", families, (families + 1) / 2,
        families / 2, bytes / 1e6, runs);

    std::vector<double> starts;
    std::vector<double> stalls;
    Figures last;
    for (int r = 0; r < runs; ++r) {
        last = startOnce();
        starts.push_back(last.startMs);
        stalls.push_back(last.longestStallMs);
    }
    std::printf("%-44s %9.1f ms  (%d listed, %d drawn)\n", "start: listed and registered", median(starts), last.listed,
        last.drawn);
    std::printf("%-44s %9.1f ms  (worst run %.1f ms)\n", "longest interface stall during the start", median(stalls),
        *std::max_element(stalls.begin(), stalls.end()));
    std::printf("\ntargets: start under 500 ms: %s; no stall over 50 ms: %s\n", median(starts) < 500 ? "met" : "MISSED",
        *std::max_element(stalls.begin(), stalls.end()) <= 50 ? "met" : "MISSED");
    return 0;
}
