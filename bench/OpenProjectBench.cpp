// Saves of the open project at 0.1, 5, 20 and 50 MB: the time the interface
// thread spends in saveProject() (the snapshot and handing it over) and the
// time until the file and its row are written, beside their targets.
//
//   vellumo_bench_open_project [runs, default 5]
//
// Runs in a temporary folder (every user folder is redirected there) on the
// real library thread, file-system service and kestrane.db.

#include "NoQuestionsUi.h"
#include "config/CapabilitySet.h"
#include "config/ConfigRecord.h"
#include "database/LibraryThread.h"
#include "database/Settings.h"
#include "editor/state/HistoryModel.h"
#include "editor/state/SelectionModel.h"
#include "editor/state/TemplateModel.h"
#include "platform/FileAccessGrants.h"
#include "platform/FileSystemService.h"
#include "platform/PlatformPaths.h"
#include "projects/ProjectService.h"
#include "projects/ServiceStoreFiles.h"
#include "projects/open/ProjectModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace vellumo;

namespace {

using Clock = std::chrono::steady_clock;

// Takes the samples by value, so sorting leaves the caller's vector alone, and returns the upper
// middle one: four samples sorted as 3, 5, 8, 9 give index 2, so 8. main's runs is at least 1, so
// each vector has a sample.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Waits for the future while running an event loop on the calling thread, so work the save posts
// back to this thread can still run and let the future finish.
template <class T>
void settle(QFuture<T> future)
{
    if (!future.isFinished()) {
        QEventLoop loop;
        QFutureWatcher<T> watcher;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(future);
        // The second check covers a future that finished between the first check and setFuture,
        // because a quit that happens before exec would not stop the loop.
        if (!future.isFinished())
            loop.exec();
    }
    // Returns at once once the future is done, including when no loop was run.
    future.waitForFinished();
}

// A document holding about `megabytes` of embedded photos (1.5 MB each at
// most) and a hundred texts.
Template documentOf(double megabytes)
{
    // The fixed seed gives the same bytes on every run of the program, so figures from different
    // runs describe the same documents.
    std::mt19937_64 rng(11);
    Template t;
    t.id = "bench";
    t.name = "Banc";
    t.canvas = Canvas(Json::parse(R"({"width":1200,"height":1800})"));
    // For 5 MB this gives 3,932,160 raw bytes, split into images of 1,100,000, 1,100,000,
    // 1,100,000 and 632,160 bytes; each 1,100,000-byte image grows to about 1,466,667 base64
    // characters.
    size_t left = size_t(megabytes * 1024 * 1024 * 3 / 4); // base64 grows by 4/3
    for (int i = 0; left > 0; ++i) {
        const size_t size = std::min<size_t>(left, 1'100'000);
        left -= size;
        // The bytes are random, so the embedded data carries no repetition.
        std::string raw(size, '\0');
        for (char& c : raw)
            c = char(rng());
        const auto src = ImageSource::fromBase64("image/jpeg", QByteArray::fromStdString(raw).toBase64().toStdString());
        Element e(Json::parse(R"({"type":"image","x":10,"y":20,"width":300,"height":200})"));
        t.elements.push_back(e.with(Patch().set("id", "img-" + std::to_string(i)).setSource("src", src)));
    }
    for (int i = 0; i < 100; ++i)
        t.elements.emplace_back(Json {{"id", "t" + std::to_string(i)}, {"type", "text"}, {"content", "Léa & Tom"}});
    return t;
}

// What the disk alone costs for a file of `bytes`: written and synced with
// plain system calls.
double diskFloorMs(const QString& folder, qint64 bytes)
{
    // The timing covers open, write, fsync and close. Any failure aborts, so a short write is
    // never reported as a disk floor.
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/floor.bin"));
    const std::string data(size_t(bytes), 'x');
    const auto start = Clock::now();
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, data.data(), data.size()) != ssize_t(data.size()) || ::fsync(fd) != 0)
        std::abort();
    ::close(fd);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    ::unlink(path.constData());
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // atoi gives 0 for a non-numeric argument, and max raises that to one run.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir root;
    // Set before any folder is looked up, so every user folder resolves inside root. root is
    // declared before the services, so it outlives them.
    qputenv(PlatformPaths::kScratchRootVariable, root.path().toUtf8());

    auto capabilities = std::make_shared<const CapabilitySet>(CapabilitySet::production(ConfigRecord::defaults()));
    std::shared_ptr<const StoreFiles> files = std::make_shared<ServiceStoreFiles>(std::make_shared<const FileSystemService>(
        capabilities, std::make_shared<FileAccessGrants>(), PlatformPaths::scopeVariables()));
    LibraryThread library;
    ProjectService service(library, files, StoreFolders::platform(), nullptr);
    Settings settings(library, nullptr);
    HistoryModel history(Template(), nullptr);
    SelectionModel selection(nullptr);
    TemplateModel document(history, selection, nullptr);
    bench::NoQuestionsUi ui;
    ProjectModel::Dependencies deps {service, document, settings, ui};
    // Thumbnails become ready empty futures, so the timings hold only the project save.
    deps.renderThumbnail = [](const Template&) { return QtFuture::makeReadyFuture(QByteArray()); };
    deps.saveThumbnail = [](const QString&, const QByteArray&) { return QtFuture::makeReadyFuture(); };
    ProjectModel model(std::move(deps));
    // Waits for auto-save to be armed before any save is timed.
    settle(model.autoSaveArmed());

    const QString folder = PlatformPaths::documents() + QStringLiteral("/Vellumo/projects");
    QDir().mkpath(folder);
    std::printf("%-8s %14s %8s %14s %8s %14s\n", "size", "UI thread ms", "target", "in all ms", "target", "disk floor ms");
    for (const double mb : {0.1, 5.0, 20.0, 50.0}) {
        const Template doc = documentOf(mb);
        // QString::arg on a double gives names such as banc-0.1.vlmo and banc-5.vlmo.
        const QString path = folder + QStringLiteral("/banc-%1.vlmo").arg(mb);
        // The service writes the file first, so there is a project on disk to open and then save
        // over.
        settle(service.sauvegarderProjet(templateToProjectFile(doc, Json {{"id", "bench"}, {"name", "Banc"}}), path));
        settle(model.openProjectFromPath(path));
        std::vector<double> onUi, total;
        for (int r = 0; r < runs; ++r) {
            // The background alternates, starting with #fefefe when r is 0, so each save follows a
            // change to the document.
            document.updateCanvas(Patch().set("backgroundColor", r % 2 ? "#ffffff" : "#fefefe"));
            const auto start = Clock::now();
            QFuture<bool> saving = model.saveProject();
            // handed minus start is the part spent inside saveProject on this thread; done minus
            // start also includes waiting for the write.
            const auto handed = Clock::now();
            settle(saving);
            const auto done = Clock::now();
            onUi.push_back(std::chrono::duration<double, std::milli>(handed - start).count());
            total.push_back(std::chrono::duration<double, std::milli>(done - start).count());
        }
        // The disk floor uses the saved file's size, measured after the runs. A total-time target
        // is printed only for 50 MB.
        std::printf("%5.1f MB %14.3f %8s %14.1f %8s %14.1f\n", mb, median(onUi), "< 2", median(total),
            mb >= 50 ? "< 500" : "-", diskFloorMs(folder, QFileInfo(path).size()));
    }
    return 0;
}
