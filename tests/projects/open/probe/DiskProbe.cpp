/*
 * Proves, on Linux, that a real disk fault during autosave loses nothing and recovers. The fault
 * is a 1 MiB tmpfs over the projects folder in a private mount namespace, that tmpfs remounted
 * read-only, or ("fsize") a 1 MiB file-size limit on the process. It wires the real file service,
 * library thread, settings, project service and editor models to a Ui stub that refuses every
 * question and records toasts. It saves and opens a small project, adds about 2 MB to its canvas
 * and fires one autosave tick. It then checks the cause's toast, the E_AUTOSAVE code, the dirty
 * flag, the unchanged file, the lack of .tmp files, the running timer and that closing asks.
 * Finally it gives the space back and expects the next tick to save. The result is printed as
 * PASS, FAIL or SKIP with a reason.
 */
#include "DiskProbe.h"

#include "config/CapabilitySet.h"
#include "config/ConfigRecord.h"
#include "database/LibraryThread.h"
#include "database/Settings.h"
#include "document/Patch.h"
#include "document/ProjectFileReader.h"
#include "editor/state/HistoryModel.h"
#include "editor/state/SelectionModel.h"
#include "editor/state/TemplateModel.h"
#include "telemetry/Telemetry.h"
#include "platform/FileAccessGrants.h"
#include "platform/FileSystemService.h"
#include "platform/PlatformPaths.h"
#include "projects/ProjectService.h"
#include "projects/ServiceStoreFiles.h"
#include "projects/open/ProjectModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPromise>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>

#ifdef Q_OS_LINUX
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#endif

using namespace vellumo;

namespace {

// Every discard question is refused and counted. Name prompts and the collision question all
// cancel. Texts answer their key, and shown toasts are recorded by key.
class Ui : public OpenProjectUi
{
public:
    QStringList toasts;
    int asked = 0;
    QFuture<bool> confirmerAbandon() override
    {
        ++asked;
        return QtFuture::makeReadyFuture(false);
    }
    QFuture<std::optional<QString>> demanderNomSauvegarde(const QString&) override
    {
        return QtFuture::makeReadyFuture(std::optional<QString>());
    }
    QFuture<std::optional<QString>> demanderNomCopie(const QString&) override
    {
        return QtFuture::makeReadyFuture(std::optional<QString>());
    }
    QFuture<ChoixCollision> demanderCollision() override { return QtFuture::makeReadyFuture(ChoixCollision::Annuler); }
    void afficherToast(const QString& key, const QVariantHash&) override { toasts << key; }
    void retirerToast(const QString&) override {}
    QString texte(const QString& key, const QVariantHash&) const override { return key; }
};

// Keeps only the codes of error.handled events. The mutex serializes record and taken.
class Codes : public TelemetryRecorder
{
public:
    void record(const QString& type, Json payload) override
    {
        std::lock_guard lock(mutex);
        if (type == QLatin1String("error.handled"))
            codes << QString::fromStdString(jsonStringOr(payload, "code", ""));
    }
    QStringList taken()
    {
        std::lock_guard lock(mutex);
        return codes;
    }
    std::mutex mutex;
    QStringList codes;
};

// Runs the event loop in 5 ms slices with 1 ms sleeps until done() holds. It answers false once ms
// (10 s by default) have passed.
bool pump(const std::function<bool()>& done, int ms = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// If pumping timed out, waitForFinished then blocks without the event loop running.
template <class T>
void wait(QFuture<T> f)
{
    pump([&] { return f.isFinished(); });
    f.waitForFinished();
}

QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Prints the verdict and any reason on one line and flushes stdout. The return is 1 only for
// "FAIL"; "PASS" and "SKIP" give 0.
int report(const char* verdict, const QString& why = {})
{
    std::printf("%s%s%s\n", verdict, why.isEmpty() ? "" : " ", why.toUtf8().constData());
    std::fflush(stdout);
    return std::strcmp(verdict, "FAIL") == 0 ? 1 : 0;
}

QString lastError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

int runDiskProbe(const QString& how)
{
#ifndef Q_OS_LINUX
    return report("SKIP", QStringLiteral("needs Linux"));
#else
    const QString projects = PlatformPaths::documents() + QStringLiteral("/Vellumo/projects");
    QDir().mkpath(projects);
    // Every mode but "fsize" mounts a tmpfs over the projects folder.
    const bool mounted = how != QLatin1String("fsize");
    if (mounted) {
        // Root in a container usually may not mount; a user namespace may
        // still allow it. Without either there is nothing to prove here:
        // permissions alone prove nothing to root.
        if (unshare(CLONE_NEWNS) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return report("SKIP", QStringLiteral("no private mount namespace: ") + lastError());
        // Making all mounts private keeps the tmpfs below from spreading to the parent namespace.
        if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return report("SKIP", QStringLiteral("mounts cannot be made private: ") + lastError());
        // A 1 MiB tmpfs, so the later 2 MB write cannot fit.
        if (mount("tmpfs", projects.toLocal8Bit().constData(), "tmpfs", 0, "size=1m") != 0)
            return report("SKIP", QStringLiteral("no tmpfs: ") + lastError());
    }

    Codes codes;
    installTelemetryRecorder(&codes);
    auto capabilities = std::make_shared<const CapabilitySet>(CapabilitySet::production(ConfigRecord::defaults()));
    auto grants = std::make_shared<FileAccessGrants>();
    std::shared_ptr<const StoreFiles> files = std::make_shared<ServiceStoreFiles>(
        std::make_shared<const FileSystemService>(capabilities, grants, PlatformPaths::scopeVariables()));
    LibraryThread library;
    ProjectService service(library, files, StoreFolders::platform(), nullptr);
    Settings settings(library, nullptr);
    HistoryModel history(Template(), nullptr);
    SelectionModel selection(nullptr);
    TemplateModel document(history, selection, nullptr);
    Ui ui;
    ProjectModel::Dependencies deps {service, document, settings, ui};
    deps.renderThumbnail = [](const Template&) { return QtFuture::makeReadyFuture(QByteArray("png")); };
    deps.saveThumbnail = [](const QString&, const QByteArray&) { return QtFuture::makeReadyFuture(); };
    ProjectModel model(std::move(deps));
    // Autosave is switched on and armed before the project opens, so the single tick below writes.
    wait(settings.setSetting(QStringLiteral("auto_save"), QStringLiteral("true")));
    wait(model.autoSaveArmed());

    const QString path = projects + QStringLiteral("/disque.vlmo");
    ProjectFile small = lireFichierProjet(R"({"format_version":"1.0","metadata":{"id":"disque","name":"Disque",)"
                                          R"("created_at":"2024-01-01T00:00:00.000Z","updated_at":"2024-01-01T00:00:00.000Z",)"
                                          R"("author":"","event_code":null,"tags":[]},)"
                                          R"("canvas":{"width":1200,"height":1800},"elements":[]})");
    wait(service.sauvegarderProjet(small, path));
    wait(model.openProjectFromPath(path));
    // The optional path is compared with the expected one; an empty optional also fails.
    if (model.currentFilePath() != path)
        return report("FAIL", QStringLiteral("the project did not open"));
    const QByteArray before = contentOf(path);
    // About 2 MB more than the disk or the limit lets through.
    document.updateCanvas(Patch().set("probeData", std::string(2 * 1024 * 1024, 'x')));

    if (how == QLatin1String("fsize")) {
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
        // process. Only the soft limit is lowered, so the hard one can restore it later.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit {};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 1024 * 1024;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return report("SKIP", QStringLiteral("no file-size limit: ") + lastError());
    } else if (how == QLatin1String("readonly")) {
        // The filled tmpfs becomes read-only, so the write fails for that reason instead.
        if (mount(nullptr, projects.toLocal8Bit().constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            return report("SKIP", QStringLiteral("no read-only remount: ") + lastError());
    }

    model.autoSaveTick();
    if (!pump([&] { return !ui.toasts.isEmpty(); }))
        return report("FAIL", QStringLiteral("no toast after the failed autosave"));
    // The toast names the cause where the user can act on it.
    const QString toast = how == QLatin1String("readonly") ? QStringLiteral("autoSave.echecLectureSeule")
        : how == QLatin1String("tmpfs")                    ? QStringLiteral("autoSave.echecDisquePlein")
                                                           : QStringLiteral("autoSave.echec");
    if (ui.toasts != QStringList{toast})
        return report("FAIL", QStringLiteral("toasts: ") + ui.toasts.join(','));
    if (!codes.taken().contains(QStringLiteral("E_AUTOSAVE")))
        return report("FAIL", QStringLiteral("no E_AUTOSAVE: ") + codes.taken().join(','));
    if (!model.isDirty())
        return report("FAIL", QStringLiteral("the project was marked saved"));
    if (contentOf(path) != before)
        return report("FAIL", QStringLiteral("the file changed"));
    if (!QDir(projects).entryList({QStringLiteral("*.tmp")}, QDir::Files).isEmpty())
        return report("FAIL", QStringLiteral("a .tmp file was left"));
    if (!model.autoSaveRunning())
        return report("FAIL", QStringLiteral("the timer stopped"));
    // The Ui refuses, so closing must ask exactly once and leave the project bound to its file.
    wait(model.closeProject());
    if (ui.asked != 1 || model.currentFilePath() != path)
        return report("FAIL", QStringLiteral("closing did not ask"));

    if (how == QLatin1String("fsize")) {
        rlimit limit {};
        getrlimit(RLIMIT_FSIZE, &limit);
        // The soft limit goes back up to the hard limit.
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_FSIZE, &limit);
    } else {
        // Remounting without MS_RDONLY makes the folder writable again, and the 64m size makes
        // room for the edit.
        const unsigned long flags = MS_REMOUNT;
        if (mount(nullptr, projects.toLocal8Bit().constData(), nullptr, flags, "size=64m") != 0)
            return report("FAIL", QStringLiteral("space did not come back: ") + lastError());
    }
    model.autoSaveTick();
    if (!pump([&] { return !model.isDirty(); }))
        return report("FAIL", QStringLiteral("the first tick after space returned did not save"));
    if (!contentOf(path).contains("probeData"))
        return report("FAIL", QStringLiteral("the saved file lacks the edit"));
    // Uninstalled before codes goes out of scope at return.
    installTelemetryRecorder(nullptr);
    return report("PASS");
#endif
}
