// Imported fonts at start: a fonts folder of 60 families (half TrueType,
// half WOFF2), listed, loaded and registered in the font set, with the
// longest the interface thread went without handling its events meanwhile.
// Then the fonts dialog over 200 families, each row drawing its sample in
// its own face: from the call that opens it to its first picture.
//
//   vellumo_bench_fonts [families, default 60] [runs, default 5]
//
// Runs in a temporary folder (every user folder is redirected there) on the
// real file-system service and asset scope.

#include "BenchServices.h"
#include "FontFixtures.h"
#include "FontLibraryHarness.h"

#include "controls/FontsModal.h"
#include "kit/I18n.h"
#include "platform/DialogService.h"
#include "platform/PlatformPaths.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

using namespace vellumo;
using namespace vellumo::test;

namespace {

const char* const FACES[] = {"LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf", "LiberationSans-Italic.ttf",
    "LiberationSans-BoldItalic.ttf", "LiberationSerif-Regular.ttf", "LiberationSerif-Bold.ttf",
    "LiberationSerif-Italic.ttf", "LiberationSerif-BoldItalic.ttf", "LiberationMono-Regular.ttf",
    "LiberationMono-Bold.ttf", "LiberationMono-Italic.ttf", "LiberationMono-BoldItalic.ttf"};

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct Figures
{
    double startMs = 0;
    double longestStallMs = 0;
    // The interface thread's own processor time in its longest busy stretch:
    // the stall without the time a loaded machine kept the thread waiting.
    double longestBusyMs = 0;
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
    double busyAtTick = threadCpuMs();
    QObject::connect(&tick, &QTimer::timeout, [&] {
        f.longestStallMs = std::max(f.longestStallMs, sinceTick.nsecsElapsed() / 1e6);
        const double busy = threadCpuMs();
        f.longestBusyMs = std::max(f.longestBusyMs, busy - busyAtTick);
        busyAtTick = busy;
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

struct NoChooser : FileDialogBackend
{
    QFuture<QStringList> open(const OpenDialogOptions&) override { return {}; }
    QFuture<QString> save(const SaveDialogOptions&) override { return {}; }
};

struct Opening
{
    double ms = 0;
    double busyMs = 0; // the interface thread's own processor time
};

// Opens the dialog over a shown window and paints it once.
Opening openDialogOnce(FontLibraryHarness& h, QMainWindow& window)
{
    DialogService dialogs(h.capabilities, h.grants, std::make_shared<NoChooser>());
    QElapsedTimer clock;
    clock.start();
    const double busyBefore = threadCpuMs();
    FontsModal* modal = FontsModal::open(&window, h.library, dialogs, h.faces);
    QCoreApplication::processEvents();
    window.grab();
    const Opening opening{clock.nsecsElapsed() / 1e6, threadCpuMs() - busyBefore};
    modal->dismiss();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return opening;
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
    const vellumo::bench::TextsAndTheme textsAndTheme;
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
    std::vector<double> busy;
    Figures last;
    for (int r = 0; r < runs; ++r) {
        last = startOnce();
        starts.push_back(last.startMs);
        stalls.push_back(last.longestStallMs);
        busy.push_back(last.longestBusyMs);
    }
    std::printf("%-44s %9.1f ms  (%d listed, %d drawn)\n", "start: listed and registered", median(starts), last.listed,
        last.drawn);
    std::printf("%-44s %9.1f ms  (worst run %.1f ms)\n", "longest interface stall during the start", median(stalls),
        *std::max_element(stalls.begin(), stalls.end()));
    std::printf("%-44s %9.1f ms  (worst run %.1f ms)\n", "  of which the interface thread's own work", median(busy),
        *std::max_element(busy.begin(), busy.end()));

    // The dialog over 200 families.
    constexpr int dialogFamilies = 200;
    for (int i = families; i < dialogFamilies; ++i)
        setup.storedFile(QStringLiteral("Famille %1.ttf").arg(i), ttf[size_t(i) % ttf.size()]);
    FontLibraryHarness dialogLibrary;
    QFuture<void> started = dialogLibrary.library.start();
    while (!started.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The program as the operator finds it: translations read and a page of
    // ordinary controls drawn; none of the imported faces drawn yet.
    QMainWindow window;
    window.setObjectName(QStringLiteral("main"));
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(I18n::t("fonts.title")));
    // A search field with its clear button, as the program's screens have:
    // its icon is the program's first image read, which loads Qt's image
    // plugins once for the whole run.
    auto* search = new QLineEdit;
    search->setClearButtonEnabled(true);
    layout->addWidget(search);
    layout->addWidget(new QPushButton(QStringLiteral("OK")));
    layout->addWidget(new QCheckBox(QStringLiteral("OK")));
    window.setCentralWidget(page);
    window.resize(1400, 900);
    window.show();
    QCoreApplication::processEvents();
    window.grab();
    std::vector<double> opens;
    double firstOpenBusy = 0;
    for (int r = 0; r < runs; ++r) {
        const Opening opening = openDialogOnce(dialogLibrary, window);
        opens.push_back(opening.ms);
        if (r == 0)
            firstOpenBusy = opening.busyMs;
    }
    std::printf("%-44s %9.1f ms  (%d families; median of later opens %.1f ms)\n", "fonts dialog: first open to first picture",
        opens.front(), int(dialogLibrary.library.importedFonts().size()),
        median(std::vector<double>(opens.begin() + (opens.size() > 1 ? 1 : 0), opens.end())));
    std::printf("%-44s %9.1f ms\n", "  of which the interface thread's own work", firstOpenBusy);

    std::printf("\ntargets: start under 500 ms: %s; no stall over 50 ms: %s; dialog opens under 150 ms: %s\n",
        median(starts) < 500 ? "met" : "MISSED", *std::max_element(stalls.begin(), stalls.end()) <= 50 ? "met" : "MISSED",
        opens.front() < 150 ? "met" : "MISSED");
    return 0;
}
