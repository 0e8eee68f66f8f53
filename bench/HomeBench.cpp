// The home screen over a library of 5,000 projects (or the count given as
// the first argument, e.g. 20000) with 400 px thumbnails
// and 30 folders: the first paint from a cold listing and from the list kept
// between visits, a search typed key by key, a change of sort, scrolling
// 100 small cards and paging through every page with the picture cache cold.
// Runs offscreen in a scratch folder and prints each figure beside its
// target.

#include "BenchServices.h"
#include "database/Database.h"
#include "database/LibraryThread.h"
#include "database/Transaction.h"
#include "kit/Theme.h"
#include "home/HomeLibraryModel.h"
#include "home/HomePage.h"
#include "imaging/FileThumbnailLoader.h"
#include "platform/FileAccessGrants.h"
#include "platform/FileSystemService.h"
#include "platform/LocalStorage.h"
#include "platform/PlatformPaths.h"
#include "projects/ProjectService.h"
#include "projects/ServiceStoreFiles.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>

using namespace vellumo;

namespace {

// Default number of projects. main replaces it with the first argument through atoi, held to at
// least 1, so "20000" gives 20000 and a non-number gives 1.
int PROJECTS = 5000;
// Every third project is tagged with a folder named from i % FOLDERS, so project 33 goes to
// "Dossier 3".
constexpr int FOLDERS = 30;

// Counted by readFile only when it runs on the application's main thread. It is atomic because the
// same reader may also run on other threads. The report expects 0.
std::atomic<int> decodesOnInterfaceThread {0};

// The byte reader handed to FileThumbnailLoader. A file that cannot be opened throws
// std::runtime_error rather than returning empty bytes.
QByteArray readFile(const QString& path)
{
    if (QThread::currentThread() == qApp->thread())
        ++decodesOnInterfaceThread;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("not found");
    return file.readAll();
}

// Spins the event loop in slices of at most 5 ms until the future finishes, so queued callbacks
// keep running meanwhile. For QFuture<void> the if constexpr leaves nothing to return.
template <class T>
T wait(QFuture<T> future)
{
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if constexpr (!std::is_void_v<T>)
        return future.result();
}

// Converts nanoseconds to milliseconds: 2,500,000 ns gives 2.5.
double ms(const QElapsedTimer& t)
{
    return t.nsecsElapsed() / 1e6;
}

// The longest stretch the interface thread spends in one turn while `work`
// runs and the events it posted are handled.
template <class F>
double longestTurn(F work)
{
    QElapsedTimer t;
    t.start();
    work();
    double longest = ms(t);
    // The first figure includes work() itself. Twenty further passes then drain what it posted,
    // such as decoded thumbnails arriving, and only the slowest single pass counts.
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer turn;
        turn.start();
        QCoreApplication::processEvents();
        longest = std::max(longest, ms(turn));
    }
    return longest;
}

} // namespace

int main(int argc, char** argv)
{
    // Set before the QApplication is built, because the platform plugin is chosen at construction.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 1)
        PROJECTS = std::max(1, std::atoi(argv[1]));
    QTemporaryDir scratch;
    // Points the platform folders at the scratch directory before any service below is built, so
    // the database and files of the run stay inside it.
    qputenv(PlatformPaths::kScratchRootVariable, scratch.path().toUtf8());
    QApplication app(argc, argv);
    const vellumo::bench::TextsAndTheme textsAndTheme;
    Theme::applyTheme();

    LibraryThread library;
    auto capabilities = std::make_shared<const CapabilitySet>(CapabilitySet::production(ConfigRecord::defaults()));
    auto files = std::make_shared<ServiceStoreFiles>(std::make_shared<const FileSystemService>(
        capabilities, std::make_shared<FileAccessGrants>(), PlatformPaths::scopeVariables()));
    ProjectService projects(library, files, StoreFolders::platform(), nullptr);

    const QString thumbs = scratch.path() + "/thumbs";
    const QString folder = scratch.path() + "/projects";
    QDir().mkpath(thumbs);
    QDir().mkpath(folder);
    // One file per project, the bytes of one of 360 tints (encoding each
    // would take longer than the bench).
    std::vector<QByteArray> tints(360);
    // Writes one thumbnail and one project file holding "{}" per project. Tint index (i * 37) %
    // 360 gives 37 for i = 1 and 10 for i = 10. Since 37 and 360 share no factor, the first 360
    // projects each get a new tint, and each tint is encoded once, when its slot is still empty.
    for (int i = 0; i < PROJECTS; ++i) {
        QByteArray& jpeg = tints[size_t((i * 37) % 360)];
        if (jpeg.isEmpty()) {
            QImage image(400, 300, QImage::Format_RGB32);
            image.fill(QColor::fromHsv((i * 37) % 360, 160, 200));
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "JPG", 80);
        }
        QFile thumb(thumbs + QStringLiteral("/%1.jpg").arg(i));
        thumb.open(QIODevice::WriteOnly);
        thumb.write(jpeg);
        QFile file(folder + QStringLiteral("/p%1.vlmo").arg(i));
        file.open(QIODevice::WriteOnly);
        file.write("{}");
    }
    // All rows go in one transaction on the library thread; wait blocks until the commit is done.
    wait(library.runStore([thumbs, folder](Database& db) {
        Transaction tx(db);
        for (int i = 0; i < PROJECTS; ++i) {
            const QString tags = i % 3 == 0 ? QStringLiteral("[\"_dossier:Dossier %1\"]").arg(i % FOLDERS) : QStringLiteral("[]");
            // Month and day are zero-padded from i. For i = 13 this gives 1 + 1 = 2 and 1 + 13 =
            // 14, so "2024-02-14T10:00:00.000Z".
            const QString when = QStringLiteral("2024-%1-%2T10:00:00.000Z")
                                     .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                                     .arg(1 + i % 28, 2, 10, QLatin1Char('0'));
            db.exec(QStringLiteral("INSERT INTO projects (id, name, file_path, thumbnail_path, tags, canvas_width, "
                                   "canvas_height, created_at, updated_at) VALUES (?, ?, ?, ?, ?, 1800, 1200, ?, ?)"),
                {QStringLiteral("p%1").arg(i), QStringLiteral("Mariage de Léa et Hugo %1").arg(i),
                    folder + QStringLiteral("/p%1.vlmo").arg(i), thumbs + QStringLiteral("/%1.jpg").arg(i), tags, when, when});
        }
        tx.commit();
    }));

    QElapsedTimer storeClock;
    storeClock.start();
    // The store's own listing time, measured before any widget exists, as a baseline for the
    // first-paint figures.
    wait(projects.listerProjets());
    const double storeList = ms(storeClock);

    QMainWindow window;
    window.resize(1400, 900);
    window.show();
    FileThumbnailLoader thumbnails(&readFile);
    HomeLibraryModel::Sources sources;
    // The lambdas capture projects by reference; projects is declared earlier, so it outlives the
    // model.
    sources.listProjects = [&] { return projects.listerProjets(); };
    sources.listTrash = [&] { return projects.listerCorbeille(); };
    sources.listPublishedEvents = [&] { return projects.listerEvenementsPublies(); };
    LocalStorage storage(LocalStorage::defaultPath());
    HomeLibraryModel model(sources, HomeLibraryModel::PreferenceStore::in(storage));
    model.setPageSize(100);

    // Cold: nothing listed yet.
    QElapsedTimer clock;
    clock.start();
    // The cold figure covers building the page, waiting for the model's first listing and a
    // synchronous repaint.
    auto* page = new HomePage({projects, model, thumbnails}, {}, &window);
    window.setCentralWidget(page);
    while (!model.loaded())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    page->grid()->viewport()->repaint();
    const double cold = ms(clock);

    // From the list kept between visits: the cards before the new listing.
    delete page;
    // The model survives the deleted page, so the new page can paint the cards it already holds
    // before any new listing arrives.
    clock.restart();
    page = new HomePage({projects, model, thumbnails}, {}, &window);
    window.setCentralWidget(page);
    page->grid()->viewport()->repaint();
    const double cached = ms(clock);
    // Waits for the fresh listing so the search, sort and scroll steps run on a complete list.
    while (!model.loaded())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);

    // A search typed key by key, each to a repainted grid.
    const QString typed = QStringLiteral("hugo 12");
    double longestKey = 0;
    // Seven prefixes, from "h" to "hugo 12". Each is timed from setText to a forced repaint, and
    // only the slowest counts.
    for (int i = 1; i <= typed.size(); ++i) {
        QElapsedTimer key;
        key.start();
        page->searchField()->setText(typed.left(i));
        page->grid()->viewport()->repaint();
        longestKey = std::max(longestKey, ms(key));
    }
    // Restores the full list before the sort and scroll steps.
    page->searchField()->clear();

    double longestSort = 0;
    // Four changes; the last leaves the grid sorted by modification.
    for (HomeSort sort : {HomeSort::NameAsc, HomeSort::Created, HomeSort::NameDesc, HomeSort::Modified}) {
        QElapsedTimer t;
        t.start();
        model.setSort(sort);
        page->grid()->viewport()->repaint();
        longestSort = std::max(longestSort, ms(t));
    }

    // 100 cards at 150 px, scrolled top to bottom while pictures decode.
    model.setCardSize(150);
    // Lets the grid lay out the 150 px cards before the scroll bar's maximum is read.
    QCoreApplication::processEvents();
    QScrollBar* bar = page->grid()->verticalScrollBar();
    double longestScroll = 0;
    // Scrolls in 40 px steps. Each step goes through longestTurn, so decodes finishing after the
    // repaint are counted.
    for (int value = 0; value <= bar->maximum(); value += 40)
        longestScroll = std::max(longestScroll, longestTurn([&] {
            bar->setValue(value);
            page->grid()->viewport()->repaint();
        }));

    // Every page in turn, cache cold for each new page.
    double longestPage = 0;
    // Read once after the card size change; pages are numbered from 1.
    const int pages = model.slice().pageCount;
    for (int p = 1; p <= pages; ++p)
        longestPage = std::max(longestPage, longestTurn([&] {
            model.setPage(p);
            page->grid()->viewport()->repaint();
        }));

    std::printf("store lists %d projects in %.1f ms\n", PROJECTS, storeList);
    const auto verdict = [](bool met) { return met ? "met" : "MISSED"; };
    std::printf("first paint, cold listing: %.1f ms (target < 300 ms: %s)\n", cold, verdict(cold < 300));
    std::printf("first paint, kept list: %.1f ms (target < 100 ms: %s)\n", cached, verdict(cached < 100));
    std::printf("search keystroke to repainted grid: longest %.2f ms (target < 50 ms: %s)\n", longestKey,
        verdict(longestKey < 50));
    std::printf("sort change to repainted grid: longest %.2f ms (target < 16 ms: %s)\n", longestSort,
        verdict(longestSort < 16));
    std::printf("scrolling 100 cards at 150 px: longest turn %.2f ms (target < 16 ms: %s)\n", longestScroll,
        verdict(longestScroll < 16));
    std::printf("paging through %d pages: longest turn %.2f ms (target < 16 ms: %s)\n", pages, longestPage,
        verdict(longestPage < 16));
    // decodeCount is every decode the loader ran; only the ones readFile saw on the main thread
    // count against the target.
    std::printf("pictures decoded %d, on the interface thread %d (target 0: %s)\n", thumbnails.decodeCount(),
        decodesOnInterfaceThread.load(), verdict(decodesOnInterfaceThread.load() == 0));
    // The page is deleted by hand because the model is declared after the window and is destroyed
    // first. Left to the window, the page would outlive the model it refers to.
    delete page;
    return 0;
}
