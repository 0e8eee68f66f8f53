// A trash of 1,000 projects with thumbnails: how long the view takes from
// its creation to the first frame with the list, then the longest frame
// while it is scrolled from top to bottom, thumbnails arriving meanwhile.
// Runs offscreen in a scratch folder.

#include "BenchServices.h"
#include "database/Database.h"
#include "database/LibraryThread.h"
#include "database/Transaction.h"
#include "kit/Theme.h"
#include "imaging/FileThumbnailLoader.h"
#include "platform/FileAccessGrants.h"
#include "platform/FileSystemService.h"
#include "platform/PlatformPaths.h"
#include "projects/ProjectService.h"
#include "projects/ServiceStoreFiles.h"
#include "projects/ui/TrashView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QListView>
#include <QMainWindow>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace vellumo;

namespace {

// The count of thumbnails made, rows inserted and projects reported.
constexpr int PROJECTS = 1000;

// The loader the thumbnail loader reads files with; it throws when a file cannot be opened.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("not found");
    return file.readAll();
}

template <class T>
T wait(QFuture<T> future)
{
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if constexpr (!std::is_void_v<T>)
        return future.result();
}

} // namespace

int main(int argc, char** argv)
{
    // The platform and the scratch root are set before QApplication is created.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir scratch;
    qputenv(PlatformPaths::kScratchRootVariable, scratch.path().toUtf8());
    QApplication app(argc, argv);
    const vellumo::bench::TextsAndTheme textsAndTheme;
    Theme::applyTheme();

    LibraryThread library;
    auto capabilities = std::make_shared<const CapabilitySet>(CapabilitySet::production(ConfigRecord::defaults()));
    auto files = std::make_shared<ServiceStoreFiles>(std::make_shared<const FileSystemService>(
        capabilities, std::make_shared<FileAccessGrants>(), PlatformPaths::scopeVariables()));
    ProjectService projects(library, files, StoreFolders::platform(), nullptr);

    // Thumbnails as a save writes them, and 1,000 trashed rows.
    const QString thumbs = scratch.path() + "/thumbs";
    QDir().mkpath(thumbs);
    for (int i = 0; i < PROJECTS; ++i) {
        QImage image(320, 240, QImage::Format_RGB32);
        // The hue steps by 37 degrees and wraps at 360, so neighbouring thumbnails differ: i = 10
        // gives 370 % 360 = 10.
        image.fill(QColor::fromHsv((i * 37) % 360, 160, 200));
        image.save(thumbs + QStringLiteral("/%1.png").arg(i));
    }
    // All 1,000 inserts share one transaction, committed once at the end.
    wait(library.runStore([thumbs](Database& db) {
        Transaction tx(db);
        for (int i = 0; i < PROJECTS; ++i)
            db.exec(QStringLiteral("INSERT INTO projects (id, name, file_path, thumbnail_path, created_at, updated_at, deleted_at) "
                                   "VALUES (?, ?, ?, ?, 'x', 'x', datetime('now', ?))"),
                {QStringLiteral("p%1").arg(i), QStringLiteral("Mariage de Léa et Hugo %1").arg(i),
                    QStringLiteral("/nowhere/p%1.vlmo").arg(i), thumbs + QStringLiteral("/%1.png").arg(i),
                    QStringLiteral("-%1 minutes").arg(i)});
        tx.commit();
    }));

    QMainWindow window;
    window.resize(1400, 900);
    window.show();
    FileThumbnailLoader thumbnails(&readFile);

    QElapsedTimer clock;
    // The clock starts before the view is created, so `listed` includes building the view and
    // loading the rows.
    clock.start();
    auto* view = new TrashView(projects, thumbnails, {}, &window);
    window.setCentralWidget(view);
    // The loop polls every 1 ms until the view shows its first rows.
    while (view->shownCount() == 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    const double listed = clock.nsecsElapsed() / 1e6;
    // This paint is synchronous, so `firstFrame` includes one full paint of the list.
    view->list()->viewport()->repaint();
    const double firstFrame = clock.nsecsElapsed() / 1e6;

    // Scrolling: one frame per step, thumbnails decoding on the pool.
    QScrollBar* bar = view->list()->verticalScrollBar();
    double longest = 0;
    double total = 0;
    double longestPaint = 0;
    int frames = 0;
    // The scroll bar moves 60 units per frame from top to bottom. Each frame handles pending
    // events, such as thumbnails that have arrived, and then paints. For example, a maximum of
    // 1000 gives the values 0, 60, …, 960, which is 17 frames.
    for (int value = 0; value <= bar->maximum(); value += 60) {
        QElapsedTimer frame;
        frame.start();
        bar->setValue(value);
        QCoreApplication::processEvents();
        QElapsedTimer paint;
        paint.start();
        view->list()->viewport()->repaint();
        // The paint alone is kept apart from the whole frame, which also includes event handling.
        longestPaint = std::max(longestPaint, paint.nsecsElapsed() / 1e6);
        const double ms = frame.nsecsElapsed() / 1e6;
        longest = std::max(longest, ms);
        total += ms;
        ++frames;
    }
    // The drawing alone, thumbnails in place: one screenful a frame.
    bar->setValue(bar->maximum() / 2);
    QCoreApplication::processEvents();
    // Pending thumbnail work gets 300 ms to arrive before the drawing is timed.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QImage target(view->list()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    const int draws = 200;
    QElapsedTimer drawing;
    drawing.start();
    // The same screenful is rendered 200 times into an offscreen image, and the average per draw
    // is taken.
    for (int i = 0; i < draws; ++i)
        view->list()->viewport()->render(&target);
    const double perDraw = drawing.nsecsElapsed() / 1e6 / draws;
    std::printf("trash of %d projects: listed after %.1f ms, first frame %.1f ms (target < 150 ms)\n", PROJECTS, listed,
        firstFrame);
    std::printf("longest paint alone %.2f ms\n", longestPaint);
    std::printf("drawing one screenful of rows: %.2f ms\n", perDraw);
    std::printf("scrolled in %d frames: longest %.2f ms, mean %.2f ms (target < 16 ms: %s), thumbnails decoded %d\n",
        frames, longest, total / std::max(1, frames), longest < 16 ? "met" : "MISSED", thumbnails.decodeCount());
    // Locals are destroyed in reverse order, so without this line `thumbnails` would be destroyed
    // while the view that was given it still lives inside `window`.
    delete view;
    return 0;
}
