// From a new process to the first usable window on a library of 500
// projects: the home screen painted with its cards and the event loop free
// to take a click. The first run and the median of the next ten, against the
// 500 ms target.
//
//   vellumo_bench_library_start [runs, default 10] [projects, default 500]
//   vellumo_bench_library_start child        (one start, on VELLUMO_SCRATCH_ROOT)
//   vellumo_bench_library_start fill <count> (makes the library)

#include "BenchServices.h"
#include "core/Json.h"
#include "database/LibraryThread.h"
#include "document/ProjectFile.h"
#include "application/root/AppRoot.h"
#include "application/root/PageSwitch.h"
#include "home/HomePage.h"
#include "home/ProjectCardListModel.h"
#include "platform/FileAccessGrants.h"
#include "platform/FileSystemService.h"
#include "platform/PlatformPaths.h"
#include "projects/ProjectService.h"
#include "projects/ServiceStoreFiles.h"
#include "projects/StoreFolders.h"
#include "shell/NativeShell.h"
#include "shell/Run.h"

#include <QApplication>
#include <QListView>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace vellumo;

namespace {

// Measures how long a fresh process takes to show a usable home screen on a library of stored
// projects. main runs this same executable three ways: once in fill mode to build the library
// under a temporary scratch root, then runs + 1 times in child mode, with a fixed environment.
// Each child mounts the app, waits for the home grid to show its cards, and prints two
// steady-clock timestamps on stdout. The parent subtracts its own launch time from each timestamp,
// then reports the first start and the median of the rest.
double nowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Turns the event loop, blocking up to 20 ms per turn, until the future reports finished, so work
// that completes through queued events can still arrive.
template <class T>
void await(const QFuture<T>& future)
{
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

// Every project gets the same content: three photo zones side by side and one caption text, named
// with its index.
int fill(int argc, char** argv, int count)
{
    QApplication app(argc, argv);
    const vellumo::bench::TextsAndTheme textsAndTheme;
    const auto capabilities = std::make_shared<const CapabilitySet>(CapabilitySet::production(ConfigRecord::defaults()));
    const auto files = std::make_shared<FileSystemService>(
        capabilities, std::make_shared<FileAccessGrants>(), PlatformPaths::scopeVariables());
    LibraryThread library;
    ProjectService service(library, std::make_shared<ServiceStoreFiles>(files), StoreFolders::platform(), nullptr);
    // The database is initialised before the first save is issued.
    await(library.initDatabase());
    for (int i = 0; i < count; ++i) {
        Template t;
        t.name = "Soirée " + std::to_string(i);
        t.canvas = Canvas(Json::parse(R"({"width":1800,"height":1200,"backgroundColor":"#fdf2f8"})"));
        for (int z = 0; z < 3; ++z) {
            t.elements.emplace_back(Json{{"id", "z" + std::to_string(z)}, {"type", "photo_zone"}, {"x", 60 + z * 580},
                {"y", 200}, {"width", 520}, {"height", 700}});
        }
        t.elements.emplace_back(Json{{"id", "t"}, {"type", "text"}, {"x", 60}, {"y", 980}, {"width", 1680},
            {"height", 120}, {"content", "Julie & Thomas"}, {"fontSize", 90}});
        Json metadata = Json::object();
        jsonSet(metadata, "name", t.name);
        // Awaiting each save before building the next project keeps the saves one at a time.
        await(service.enregistrerDansLaBibliotheque(templateToProjectFile(t, metadata)));
    }
    return 0;
}

// One start: prints when the home screen showed its cards painted and when
// the event loop next turned (a click would have been taken then).
int child(int argc, char** argv)
{
    RunOptions options;
    // The page is mounted with Google Fonts and telemetry switched off, then watched by a 1 ms
    // timer parented to the main window.
    options.mountPage = [](NativeShell& shell) {
        AppRoot* root = mountAppRootWith(shell, [](AppRoot::Environment& environment) {
            environment.loadGoogleFonts = false;
            environment.installTelemetry = false;
        });
        QMainWindow* window = shell.mainWindow();
        auto* poll = new QTimer(window);
        poll->setInterval(1);
        QObject::connect(poll, &QTimer::timeout, window, [root, window, poll] {
            auto* home = qobject_cast<HomePage*>(root->pageSwitch().screen());
            // Keeps polling until the current screen is the home page, its card model has at least
            // one row and its grid is visible.
            if (!home || home->cards()->rowCount() == 0 || !home->grid()->isVisible())
                return;
            // The timer is stopped before anything else so the timestamps are printed only once.
            poll->stop();
            // repaint paints the grid synchronously, so the painted timestamp is taken after a
            // real paint of the cards.
            home->grid()->viewport()->repaint();
            const double painted = nowMs();
            // A zero-delay single shot runs on the next turn of the event loop, when it could have
            // taken a click.
            QTimer::singleShot(0, window, [painted, window] {
                std::printf("painted-at %.3f\nclickable-at %.3f\n", painted, nowMs());
                std::fflush(stdout);
                // Closing the main window lets run return, so the child process exits and the
                // parent stops waiting.
                window->close();
            });
        });
        poll->start();
    };
    return run(argc, argv, std::move(options));
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    // With an even count this takes the upper middle value, e.g. index 5 of 10 sorted values; an
    // empty vector gives 0.
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    // Only the program name is passed on, so the mode word is not seen as an argument by the
    // child's or filler's own startup.
    if (argc >= 2 && std::string(argv[1]) == "child")
        return child(1, argv);
    if (argc >= 3 && std::string(argv[1]) == "fill")
        return fill(1, argv, std::atoi(argv[2]));

    // A non-numeric argument makes atoi return 0, which is raised to 1.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const int projects = argc > 2 ? std::max(1, std::atoi(argv[2])) : 500;
    QCoreApplication app(argc, argv);
    QTemporaryDir scratch;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELLUMO_SCRATCH_ROOT"), scratch.path());
    // The offscreen platform is used unless the caller already chose one.
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Nothing of the start may reach the network.
    for (const char* name : {"VELLUMO_CATALOGUE_URL", "VELLUMO_UPDATE_URL", "VELLUMO_TELEMETRY_URL",
             "VELLUMO_GOOGLE_FONTS_CSS_URL", "VELLUMO_GOOGLE_FONTS_FILES_URL", "VELLUMO_CLOUD_API_URL"})
        env.insert(QString::fromLatin1(name), QStringLiteral("http://127.0.0.1:9/"));

    QProcess filler;
    filler.setProcessEnvironment(env);
    filler.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The filler receives the same environment, so it writes the library into the same scratch
    // root the children read.
    filler.start(QCoreApplication::applicationFilePath(), {QStringLiteral("fill"), QString::number(projects)});
    filler.waitForFinished(-1);
    std::printf("library: %d projects\n", projects);

    std::vector<double> painted;
    std::vector<double> clickable;
    // i <= runs gives runs + 1 starts: the first is reported alone, the next runs feed the
    // medians.
    for (int i = 0; i <= runs; ++i) {
        QProcess start;
        start.setProcessEnvironment(env);
        const double launched = nowMs();
        start.start(QCoreApplication::applicationFilePath(), {QStringLiteral("child")});
        // A start is given up to 120 s; its output is still read afterwards, and lines it never
        // printed are simply missing.
        start.waitForFinished(120000);
        for (const QByteArray& line : start.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            // Only lines of exactly a label and a value are read.
            if (parts.size() != 2)
                continue;
            if (parts[0] == "painted-at")
                painted.push_back(parts[1].toDouble() - launched);
            else if (parts[0] == "clickable-at")
                clickable.push_back(parts[1].toDouble() - launched);
        }
    }
    if (clickable.empty()) {
        std::printf("no start reached the home screen\n");
        return 1;
    }
    // The first start is dropped here; if only one start reported, these are empty and the median
    // prints as 0.
    const std::vector<double> nextPainted(painted.begin() + 1, painted.end());
    const std::vector<double> nextClickable(clickable.begin() + 1, clickable.end());
    std::printf("%-46s %8s %8s   target\n", "new process to …", "first", "median");
    std::printf("%-46s %6.0f ms %6.0f ms\n", "home painted with its cards", painted.front(), median(nextPainted));
    std::printf("%-46s %6.0f ms %6.0f ms   < 500 ms\n", "first usable window (takes a click)", clickable.front(),
        median(nextClickable));
    return 0;
}
