// Resident memory of the whole program (its page root over the shell) around
// the largest project an operator keeps: about 50 MB of file, photos of about
// 2 MB each used twice, 350 elements, opened in the editor at fit zoom.
// Figures: before opening, the peak while opening, steady once the stage has
// settled, after 20 edits undone and redone, and after closing the project.
// The second case is a crowded layout of 10,000 small elements (texts,
// shapes, small shared photos); both cases also report the longest time the
// interface thread went without answering while the project opened.
//
//   vellumo_bench_project_memory [megabytes, default 50]
//   vellumo_bench_project_memory --elements [count, default 10000]

#include "core/Json.h"
#include "document/Patch.h"
#include "document/ProjectFile.h"
#include "editor/canvas/CanvasStage.h"
#include "editor/canvas/CanvasViewport.h"
#include "editor/page/EditorPage.h"
#include "editor/state/HistoryModel.h"
#include "editor/state/TemplateModel.h"
#include "kit/ConfirmModal.h"
#include "application/root/AppRoot.h"
#include "application/root/NavigationModel.h"
#include "application/root/PageSwitch.h"
#include "projects/StoreFolders.h"
#include "projects/open/ProjectModel.h"
#include "shell/NativeShell.h"
#include "shell/Run.h"
#include "support/LargeProject.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <malloc.h>

#include <cstdio>
#include <cstring>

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

void measure(AppRoot& root, QMainWindow& window, const QString& path)
{
    spin([] { return false; }, 500);
    malloc_trim(0);
    const double before = rssMb();
    row("before opening", before, "");

    double peak = before;
    // The sampler is also the interface's pulse: the longest gap between two
    // of its ticks is the longest the window went without answering.
    QElapsedTimer pulse;
    qint64 longestStall = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&peak, &pulse, &longestStall] {
        peak = std::max(peak, rssMb());
        longestStall = std::max(longestStall, pulse.restart());
    });
    sampler.start(5);
    pulse.start();
    QElapsedTimer clock;
    clock.start();
    auto opening = root.openProject().openProjectFromPath(path);
    spin([&opening] { return opening.isFinished(); });
    // As a card's click does: the document loaded, then the editor shown.
    root.navigation().navigate(Page::Editor);
    EditorPage* editor = nullptr;
    spin([&] { return (editor = qobject_cast<EditorPage*>(root.pageSwitch().screen())) != nullptr; });
    CanvasStage* stage = editor ? editor->viewport()->stage() : nullptr;
    // Waited for with the event loop running, as the window is: settle()
    // would block the interface thread itself.
    if (stage) {
        stage->update();
        spin([stage] { return stage->isSettled(); });
    }
    spin([] { return false; }, 300);
    const double openMs = double(clock.elapsed());
    sampler.stop();
    peak = std::max({peak, rssMb(), statusMb("VmHWM:")});
    row("peak while opening (high-water mark)", peak, "target < 1200 MB, < 800 MB crowded");
    std::printf("%-44s %8.0f ms   (%zu elements, zoom %.3f)\n", "opened and settled in", openMs,
        root.templates().currentTemplate().elements.size(), stage ? stage->zoom() : 0.0);
    std::printf("%-44s %8lld ms   target < 200 ms\n", "longest interface stall while opening", longestStall);

    spin([] { return false; }, 1000);
    const double steady = rssMb();
    row("steady in the editor", steady, "target < 800 MB");

    // Twenty moves, each its own step, then all undone and redone.
    const auto& elements = root.templates().currentTemplate().elements;
    std::vector<std::string> ids;
    for (size_t i = 0; i < elements.size() && ids.size() < 20; i += 3)
        ids.push_back(elements[i].id());
    for (size_t i = 0; i < ids.size(); ++i) {
        const Element* e = root.templates().currentTemplate().findElement(ids[i]);
        root.templates().updateElement(ids[i], Patch().set("x", e->x() + 7.0).set("y", e->y() + 5.0));
        if (stage)
            stage->repaint();
    }
    for (size_t i = 0; i < ids.size(); ++i)
        root.history().undo();
    for (size_t i = 0; i < ids.size(); ++i)
        root.history().redo();
    if (stage) {
        stage->repaint();
        stage->settle();
    }
    spin([] { return false; }, 1000);
    row("after 20 edits, undone and redone", rssMb(), "target < 800 MB");

    // The edits left the project unsaved: closing asks first, and the
    // changes are let go.
    auto closing = root.openProject().closeProject();
    ConfirmModal* asked = nullptr;
    spin([&] { return closing.isFinished() || (asked = window.findChild<ConfirmModal*>()) != nullptr; });
    if (asked)
        asked->confirmButton()->click();
    spin([&closing] { return closing.isFinished(); });
    spin([] { return false; }, 1500);
    malloc_trim(0);
    const double after = rssMb();
    row("after closing", after, "target within 150 MB of before");
    std::printf("%-44s %+8.0f MB\n", "after closing - before", after - before);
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
    const bool crowded = argc > 1 && std::strcmp(argv[1], "--elements") == 0;
    const int sizeArg = crowded ? 2 : 1;
    const size_t amount = argc > sizeArg ? size_t(std::max(1, std::atoi(argv[sizeArg]))) : (crowded ? 10000 : 50);
    QTemporaryDir scratch;
    qputenv("VELLUMO_SCRATCH_ROOT", scratch.path().toUtf8());
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QString path;
    RunOptions options;
    options.mountPage = [&path, amount, crowded](NativeShell& shell) {
        AppRoot* root = mountAppRootWith(shell, [](AppRoot::Environment& environment) {
            environment.loadGoogleFonts = false;
            environment.installTelemetry = false;
        });
        QMainWindow* window = shell.mainWindow();
        // The project is written before the measures start, from this
        // process, so that its making is not counted.
        {
            const Template document = crowded ? test::crowdedProject(amount) : test::largeProject(amount, 11, true);
            const ProjectFile file = templateToProjectFile(document);
            const QString folder = StoreFolders::platform().defaultProjectsDir();
            QDir().mkpath(folder);
            path = folder + QStringLiteral("/Grand projet.vlmo");
            QFile out(path);
            out.open(QIODevice::WriteOnly);
            writeProjectFile(file, [&out](std::string_view piece) { out.write(piece.data(), qint64(piece.size())); });
            std::printf("project: %.1f MB of file, %zu elements\n", double(out.size()) / 1e6, document.elements.size());
        }
        QObject::connect(root, &AppRoot::startEffectFinished, window, [root, window, &path] {
            QTimer::singleShot(0, window, [root, window, &path] { measure(*root, *window, path); });
        });
    };
    return run(argc, argv, std::move(options));
}
