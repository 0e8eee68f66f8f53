// The library folders and tag writes at scale: the folder list and its search
// per keystroke over a large library, one tag write on a large project
// through the project service, and a folder of ordinary projects renamed.
//
//   vellumo_bench_project_service [runs, default 7]
//
// Runs in a temporary folder (every user folder is redirected there) on the
// real library thread, file-system service and kestrane.db.

#include "config/CapabilitySet.h"
#include "database/LibraryThread.h"
#include "document/ProjectFile.h"
#include "platform/FileAccessGrants.h"
#include "platform/FileSystemService.h"
#include "platform/PlatformPaths.h"
#include "projects/FolderFiling.h"
#include "projects/LibraryFolders.h"
#include "projects/ProjectRewrites.h"
#include "projects/ProjectService.h"
#include "projects/ProjectTags.h"
#include "projects/ServiceStoreFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace vellumo;

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsOf(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes the timings by value so the caller's order is kept; for an even count it picks the upper
// middle, e.g. sorted [1, 2, 3, 9] gives v[2] = 3. An empty vector would index past the end, but
// every caller here passes at least one timing.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs the event loop until the future ends (the service answers through it).
template <class T>
QFuture<T> settle(QFuture<T> future)
{
    // A future that has already finished skips the event loop entirely.
    if (!future.isFinished()) {
        QEventLoop loop;
        QFutureWatcher<T> watcher;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(future);
        // Checked again once the watcher is attached, so a future that finished in between does
        // not wait inside exec.
        if (!future.isFinished())
            loop.exec();
    }
    future.waitForFinished(); // rethrows a failure
    return future;
}

// 5,000 projects in 1,000 folders with accented names.
std::vector<ProjectEntry> library()
{
    // The folder number modulo 8 picks the word, so folder 12 is named from "Salon" and folder 2
    // from "Anniversaire".
    static const char* const words[] = {"Mariage", "Été", "Anniversaire", "Noël", "Salon", "Gala", "Fête", "Baptême"};
    std::vector<ProjectEntry> out;
    for (int n = 0; n < 5000; ++n) {
        ProjectEntry p;
        p.id = QString::number(n);
        p.name = QStringLiteral("Projet %1").arg(n);
        // 5000 projects over 1000 folders puts five projects in each; projects 2, 1002, 2002, 3002
        // and 4002 all share folder 2.
        const int folder = n % 1000;
        // Each project carries "client" and one folder tag built by tagDossier from the word and
        // the folder number.
        p.tags = {QStringLiteral("client"), tagDossier(QStringLiteral("%1 %2").arg(QString::fromUtf8(words[folder % 8])).arg(folder))};
        // Month is 1 + n % 12 and day is 1 + n % 28, both zero-padded; n = 13 gives
        // "2024-02-14T10:00:00.000Z".
        p.updated_at = QStringLiteral("2024-%1-%2T10:00:00.000Z").arg(1 + n % 12, 2, 10, QChar('0')).arg(1 + n % 28, 2, 10, QChar('0'));
        out.push_back(std::move(p));
    }
    return out;
}

// About 20 MB of embedded photos and a few hundred ordinary elements.
ProjectFile largeProject()
{
    // The fixed seed makes every run build the same image bytes.
    std::mt19937_64 rng(7);
    Template t;
    t.id = "gros";
    t.name = "Gros projet";
    t.canvas = Canvas(Json::parse(R"({"width":1200,"height":1800})"));
    for (int i = 0; i < 10; ++i) {
        // Ten random payloads of 1.5 MB each; base64 makes each about 2 MB of text, which gives
        // the file its size of roughly 20 MB.
        std::string raw(1'500'000, '\0');
        for (char& c : raw)
            c = char(rng());
        const QByteArray b64 = QByteArray::fromStdString(raw).toBase64();
        const auto src = ImageSource::fromBase64("image/jpeg", b64.toStdString());
        Element e(Json::parse(R"({"type":"image","x":10,"y":20,"width":300,"height":200})"));
        t.elements.push_back(e.with(Patch().set("id", "img-" + std::to_string(i)).setSource("src", src)));
    }
    for (int i = 0; i < 300; ++i)
        t.elements.emplace_back(Json {{"id", "t" + std::to_string(i)}, {"type", "text"}, {"content", "Léa & Tom"}});
    // The id "gros" is the one the timed tag writes address below; the project starts with no
    // tags.
    return templateToProjectFile(t, Json {{"id", "gros"}, {"name", "Gros projet"}, {"tags", Json::array()}});
}

// What the disk and fresh memory alone cost for `text`: a new file written
// and synced, then read back into a new buffer, with plain system calls.
std::vector<double> floorOf(const std::string& text, int runs)
{
    // The file sits in the system temporary folder rather than under the redirected root, and it
    // is unlinked after the last run.
    const QByteArray path = QFile::encodeName(QDir::tempPath() + QStringLiteral("/vellumo-bench-floor.bin"));
    std::vector<double> out;
    for (int r = 0; r < runs; ++r)
        out.push_back(millisecondsOf([&] {
            // O_TRUNC makes each run write the file anew, and fsync keeps the sync to disk inside
            // the timing.
            int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // Any failed or short write aborts, so no time is reported for work that was not done.
            if (fd < 0 || ::write(fd, text.data(), text.size()) != ssize_t(text.size()) || ::fsync(fd) != 0)
                std::abort();
            ::close(fd);
            // The read-back buffer is allocated inside the timed lambda, so the cost of fresh
            // memory is counted.
            std::string back(text.size(), '\0');
            fd = ::open(path.constData(), O_RDONLY);
            if (fd < 0 || ::read(fd, back.data(), back.size()) != ssize_t(back.size()))
                std::abort();
            ::close(fd);
        }));
    ::unlink(path.constData());
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    // A non-numeric argument makes atoi return 0, which is raised to one run.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;

    QTemporaryDir root;
    // Set before the application and every service are created, so each user folder resolves under
    // the temporary root, which is deleted when main returns.
    qputenv(PlatformPaths::kScratchRootVariable, root.path().toUtf8());
    qputenv("QT_LOGGING_RULES", "*.info=false");
    QCoreApplication app(argc, argv);

    // ---- folders per keystroke ----------------------------------------------
    const std::vector<ProjectEntry> projects = library();
    // Each prefix from length 1 to 15 is timed, giving runs × 15 samples.
    const QString typed = QStringLiteral("anniversaire 12");
    std::vector<double> perKeystroke;
    size_t found = 0;
    for (int r = 0; r < runs; ++r)
        for (int len = 1; len <= typed.size(); ++len)
            perKeystroke.push_back(millisecondsOf([&] {
                // The folder list is rebuilt on every keystroke, so each sample counts listing as
                // well as filtering.
                found = filtrerDossiers(listerDossiers(projects), typed.left(len)).size();
            }));
    const double keystrokeMs = median(perKeystroke);
    std::printf("%-52s %8.2f ms (last query: %zu folders)\n", "list + search folders, 5000 projects / 1000 folders",
        keystrokeMs, found);

    // ---- the service -----------------------------------------------------------
    const auto capabilities = std::make_shared<const CapabilitySet>(CapabilitySet::production(ConfigRecord::defaults()));
    const auto files = std::make_shared<ServiceStoreFiles>(std::make_shared<const FileSystemService>(
        capabilities, std::make_shared<FileAccessGrants>(), PlatformPaths::scopeVariables()));
    QDir().mkpath(PlatformPaths::appData());
    LibraryThread thread;
    ProjectService service(thread, files, StoreFolders::platform(), nullptr);
    // The service supplies the projects folder, which is then created so the saves below can write
    // into it.
    const QString dir = settle(service.getProjectsDir()).result();
    QDir().mkpath(dir);

    const ProjectFile big = largeProject();
    // Serialized once and reused for both the in-memory rewrite and the raw disk baseline, so all
    // three lines compare the same byte count.
    const std::string bigText = projectFileText(big);
    // Saved once before timing, so each tag write rewrites a file that already exists.
    settle(service.sauvegarderProjet(big, dir + QStringLiteral("/Gros projet.vlmo")));
    std::vector<double> tagWrites;
    for (int r = 0; r < runs; ++r)
        tagWrites.push_back(millisecondsOf([&] {
            // A different folder tag on each run ("Essai 0", "Essai 1", …), so every write changes
            // the stored content.
            settle(service.ecrireEtiquettes(QStringLiteral("gros"), {QStringLiteral("_dossier:Essai %1").arg(r)}));
        }));
    const double tagMs = median(tagWrites);
    std::printf("%-52s %8.1f ms (%.1f MB)\n", "one tag write on a large project", tagMs, double(bigText.size()) / 1e6);
    std::vector<double> rewrites;
    for (int r = 0; r < runs; ++r)
        rewrites.push_back(millisecondsOf([&] {
            // A rewritten text shorter than the source aborts, as the new tag list cannot have
            // dropped the photos.
            if (reecrireEtiquettes(bigText, {QStringLiteral("x")}).size() < bigText.size())
                std::abort();
        }));
    std::printf("%-52s %8.1f ms\n", "  its text rewritten in memory (interface thread)", median(rewrites));
    std::printf("%-52s %8.1f ms\n", "  the same bytes written, synced, read (system calls)", median(floorOf(bigText, runs)));

    // ---- a folder renamed --------------------------------------------------------
    const int folderSize = 200;
    // 200 small projects, each with 15 text elements, tagged "client" and "_dossier:Mariages" and
    // saved as p0.vlmo through p199.vlmo.
    for (int n = 0; n < folderSize; ++n) {
        Template t;
        t.id = "p" + std::to_string(n);
        t.name = "Projet " + std::to_string(n);
        t.canvas = Canvas(Json::parse(R"({"width":1200,"height":1800})"));
        for (int i = 0; i < 15; ++i)
            t.elements.emplace_back(Json {{"id", "e" + std::to_string(i)}, {"type", "text"}, {"content", "Léa & Tom"}});
        const Json metadata {{"id", t.id}, {"name", t.name}, {"tags", {"client", "_dossier:Mariages"}}};
        settle(service.sauvegarderProjet(templateToProjectFile(t, metadata), dir + QStringLiteral("/p%1.vlmo").arg(n)));
    }
    // Listed after all the saves, so the rename sees every project in the folder.
    const std::vector<ProjectEntry> entries = settle(service.listerProjets()).result();
    // Adapts the service's tag write to the writer type that renommerDossier accepts.
    const EcrivainEtiquettes write = [&](const QString& id, const QStringList& tags) {
        return service.ecrireEtiquettes(id, tags);
    };
    int renamed = 0;
    const double renameMs = millisecondsOf([&] {
        renamed = settle(renommerDossier(write, entries, QStringLiteral("Mariages"), QStringLiteral("Mariages 2025"))).result();
    });
    // Rate is projects per second; for example, 200 renamed in 400 ms prints 500 files/s.
    std::printf("%-52s %8.1f ms  %8.0f files/s (%d projects)\n", "rename a folder", renameMs, renamed / (renameMs / 1000.0),
        renamed);

    std::printf("\ntargets: folders per keystroke under 5 ms: %s (%.2f ms); tag write under 250 ms: %s (%.1f ms)\n",
        keystrokeMs < 5 ? "met" : "MISSED", keystrokeMs, tagMs < 250 ? "met" : "MISSED", tagMs);
    // Exits with status 1 unless all 200 projects were renamed; a missed time target does not
    // change the exit status.
    return renamed == folderSize ? 0 : 1;
}
