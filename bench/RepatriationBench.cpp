// The repatriation dialog over a library whose data folder moved: 2,000,
// then 20,000 projects listed outside the library (a quarter movable, a
// quarter gone, half in a folder the program may not read, each of those
// with its reason). For each: how long the check takes to list them, how
// long the dialog then takes to open and draw its first frame, and the
// longest frame while the list is scrolled and walked with the keyboard.
// Runs offscreen in a scratch folder.

#include "database/Database.h"
#include "database/LibraryThread.h"
#include "database/Transaction.h"
#include "kit/I18n.h"
#include "kit/Theme.h"
#include "platform/FileAccessGrants.h"
#include "platform/FileSystemService.h"
#include "platform/LocalStorage.h"
#include "platform/PlatformPaths.h"
#include "projects/ProjectService.h"
#include "projects/ServiceStoreFiles.h"
#include "projects/ui/RepatriationList.h"
#include "projects/ui/RepatriationModal.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QMainWindow>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vellumo;

namespace {

template <class T>
T wait(QFuture<T> future)
{
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if constexpr (!std::is_void_v<T>)
        return future.result();
}

struct Frames
{
    double longest = 0;
    double total = 0;
    int count = 0;
    std::vector<double> all;

    void add(double ms)
    {
        longest = std::max(longest, ms);
        total += ms;
        ++count;
        all.push_back(ms);
    }
    double mean() const { return total / std::max(1, count); }
    // The frame 95 in 100 stay under: on a shared machine the longest one
    // is often another process's doing.
    double p95() const
    {
        if (all.empty())
            return 0;
        std::vector<double> sorted = all;
        std::sort(sorted.begin(), sorted.end());
        return sorted[size_t(double(sorted.size() - 1) * 0.95)];
    }
    void print(const char* what) const
    {
        std::printf("  %s: frames %.1f ms at the 95th percentile, longest %.1f ms, mean %.1f ms (target < 16 ms: %s)\n", what,
            p95(), longest, mean(), p95() < 16 ? "met" : "MISSED");
    }
};

// One frame: the step, its events, then the list drawn.
template <class Step>
double frame(RepatriationList* list, Step step)
{
    QElapsedTimer clock;
    clock.start();
    step();
    QCoreApplication::processEvents();
    list->viewport()->repaint();
    return clock.nsecsElapsed() / 1e6;
}

void run(int projects, const QString& root)
{
    // The library of the data folder that moved, in a database of its own.
    const QString home = root + QStringLiteral("/run-%1").arg(projects);
    qputenv(PlatformPaths::kScratchRootVariable, home.toUtf8());
    const QString former = home + QStringLiteral("/Ancien dossier/Vellumo/projects");
    QDir().mkpath(former);
    LibraryThread library;
    wait(library.initDatabase());
    wait(library.runStore([projects, former](Database& db) {
        Transaction tx(db);
        for (int i = 0; i < projects; ++i) {
            const QString name = QStringLiteral("Mariage Dupont-Lefèvre, salle des fêtes %1").arg(i);
            const QString folder = i % 4 < 2 ? former : QStringLiteral("/media/ancien-disque/Vellumo/projects");
            db.exec(QStringLiteral("INSERT INTO projects (id, name, file_path, created_at, updated_at) VALUES (?, ?, ?, 'x', 'x')"),
                {QStringLiteral("p%1").arg(i), name, folder + QLatin1Char('/') + name + QStringLiteral(".vlmo")});
        }
        tx.commit();
    }));
    for (int i = 0; i < projects; i += 4)
        QFile(former + QStringLiteral("/Mariage Dupont-Lefèvre, salle des fêtes %1.vlmo").arg(i)).open(QIODevice::WriteOnly);

    auto capabilities = std::make_shared<const CapabilitySet>(CapabilitySet::production(ConfigRecord::defaults()));
    auto files = std::make_shared<ServiceStoreFiles>(std::make_shared<const FileSystemService>(
        capabilities, std::make_shared<FileAccessGrants>(), PlatformPaths::scopeVariables()));
    ProjectService service(library, files, StoreFolders::platform(), nullptr);

    QMainWindow window;
    window.resize(1400, 900);
    auto* page = new QWidget;
    window.setCentralWidget(page);
    window.show();
    QCoreApplication::processEvents();

    QElapsedTimer clock;
    clock.start();
    auto* modal = new RepatriationModal(page, service, library);
    // The interface thread's longest turn while the check lists, off it,
    // and the turn in which the listing arrived and the dialog was built.
    double stall = 0;
    double building = 0;
    double arrived = 0;
    while (modal->checkCount() == 0) {
        QElapsedTimer turn;
        turn.start();
        const double before = clock.nsecsElapsed() / 1e6;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const double ms = turn.nsecsElapsed() / 1e6;
        if (modal->checkCount() == 0) {
            stall = std::max(stall, ms);
        } else {
            building = ms;
            arrived = before;
        }
    }
    if (!modal->dialog()) {
        std::printf("%d projects: the dialog did not open\n", projects);
        return;
    }
    // Opened: shown, its rows laid out and drawn.
    window.repaint();
    QCoreApplication::processEvents();
    RepatriationList* list = modal->dialog()->list();
    list->viewport()->repaint();
    const double firstFrame = clock.nsecsElapsed() / 1e6;
    const double opened = firstFrame - arrived;

    // Dragged through the whole list in 200 jumps, then scrolled by the
    // wheel's step in its middle.
    QScrollBar* bar = list->verticalScrollBar();
    Frames jumps;
    for (int k = 0; k <= 200; ++k)
        jumps.add(frame(list, [bar, k] { bar->setValue(int(qint64(bar->maximum()) * k / 200)); }));
    Frames wheel;
    bar->setValue(bar->maximum() / 2);
    for (int k = 0; k < 100; ++k)
        wheel.add(frame(list, [bar] { bar->setValue(bar->value() + 3 * bar->singleStep()); }));
    // Walked from the keyboard: a row down at a time, then a page.
    list->setFocus(Qt::TabFocusReason);
    Frames keys;
    for (int k = 0; k < 100; ++k)
        keys.add(frame(list, [list, k] {
            QKeyEvent press(QEvent::KeyPress, k % 10 == 9 ? Qt::Key_PageDown : Qt::Key_Down, Qt::NoModifier);
            QCoreApplication::sendEvent(list, &press);
        }));

    std::printf("%d projects outside the library (%d rows shown):\n", projects, list->reports()->rowCount());
    std::printf("  listed by the check after %.0f ms, off the interface thread (its longest turn meanwhile %.1f ms)\n",
        arrived, stall);
    std::printf("  then dialog built in %.0f ms, open and drawn %.0f ms after the listing (target < 100 ms: %s)\n", building,
        opened, opened < 100 ? "met" : "MISSED");
    std::printf("  from the check to the first frame: %.0f ms (target < 1 s: %s)\n", firstFrame,
        firstFrame < 1000 ? "met" : "MISSED");
    jumps.print("scroll bar dragged through the list in 201 jumps");
    wheel.print("wheel steps");
    keys.print("keyboard steps (Down, Page Down)");
    delete modal;
    QCoreApplication::processEvents();
    library.shutdown(std::chrono::seconds(30));
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir scratch;
    QApplication app(argc, argv);
    LocalStorage storage(scratch.filePath(QStringLiteral("localstorage.ini")));
    I18n i18n(QString::fromLatin1(I18n::RESOURCE_ROOT), storage);
    I18n::Install texts(i18n);
    Theme theme(storage);
    Theme::Install look(theme);
    Theme::applyTheme();

    for (int projects : {2000, 20000})
        run(projects, scratch.path());
    return 0;
}
