// The library's real write paths, run in a loop until the process is killed:
// the project service over the store on the library thread, as the program
// builds them, on the scratch root named by VELLUMO_SCRATCH_ROOT. Each step
// done is told on standard output, so the killer knows what was written.
//
//   vellumo_e2e_fault_child save <megabytes> <version>
//       saves the versions after <version> of one large project (version 0
//       registers it) over its library file: "ready <path>", then
//       "saved <n>" per version.
//   vellumo_e2e_fault_child moves <seed>
//       keeps six small projects moving between the library and the trash
//       and renamed: "ready", then "<op> <id>" per step.

#include "FaultVersions.h"

#include "config/CapabilitySet.h"
#include "config/ConfigRecord.h"
#include "database/LibraryThread.h"
#include "platform/FileAccessGrants.h"
#include "platform/FileSystemService.h"
#include "platform/PlatformPaths.h"
#include "projects/ProjectService.h"
#include "projects/ServiceStoreFiles.h"
#include "projects/StoreFolders.h"

#include <QCoreApplication>
#include <QFuture>

#include <cstdio>
#include <random>
#include <type_traits>

using namespace vellumo;

namespace {

void say(const QString& line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

template <class T>
T await(QFuture<T> future)
{
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    if constexpr (std::is_void_v<T>)
        future.waitForFinished(); // rethrows a failure
    else
        return future.result();
}

int saveLoop(ProjectService& service, size_t megabytes, int version)
{
    const auto listed = await(service.listerProjets());
    QString path;
    if (listed.empty()) {
        path = await(service.enregistrerDansLaBibliotheque(e2e::faultVersion(megabytes, 0)));
        version = 0;
        say(QStringLiteral("saved 0"));
    } else {
        path = listed.front().file_path;
    }
    say(QStringLiteral("ready ") + path);
    for (;;) {
        ++version;
        await(service.sauvegarderProjet(e2e::faultVersion(megabytes, version), path));
        say(QStringLiteral("saved ") + QString::number(version));
    }
}

int movesLoop(ProjectService& service, unsigned seed)
{
    std::mt19937 rng(seed);
    auto library = await(service.listerProjets());
    auto trash = await(service.listerCorbeille());
    for (int i = int(library.size() + trash.size()); i < e2e::MOVING_PROJECTS; ++i)
        await(service.enregistrerDansLaBibliotheque(e2e::smallProject(i)));
    say(QStringLiteral("ready"));
    for (int step = 0;; ++step) {
        library = await(service.listerProjets());
        trash = await(service.listerCorbeille());
        const int op = int(rng() % 3);
        if (op == 0 && !library.empty()) {
            const ProjectEntry& e = library[rng() % library.size()];
            await(service.mettreALaCorbeille(e.id));
            say(QStringLiteral("trashed ") + e.id);
        } else if (op == 1 && !trash.empty()) {
            const ProjectEntry& e = trash[rng() % trash.size()];
            await(service.restaurer(e.id));
            say(QStringLiteral("restored ") + e.id);
        } else if (op == 2 && !library.empty()) {
            const ProjectEntry& e = library[rng() % library.size()];
            await(service.renommerProjet(e.id, e.file_path, QStringLiteral("Projet renommé %1").arg(step)));
            say(QStringLiteral("renamed ") + e.id);
        }
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3 || PlatformPaths::scratchRoot().isEmpty()) {
        std::fputs("usage: vellumo_e2e_fault_child save <megabytes> <version> | moves <seed>, under VELLUMO_SCRATCH_ROOT\n", stderr);
        return 2;
    }
    const auto capabilities = std::make_shared<const CapabilitySet>(CapabilitySet::production(ConfigRecord::defaults()));
    const auto files = std::make_shared<FileSystemService>(
        capabilities, std::make_shared<FileAccessGrants>(), PlatformPaths::scopeVariables());
    LibraryThread library;
    ProjectService service(library, std::make_shared<ServiceStoreFiles>(files), StoreFolders::platform(), nullptr);
    try {
        await(library.initDatabase());
        if (args[1] == QLatin1String("save"))
            return saveLoop(service, args[2].toULong(), args.value(3).toInt());
        return movesLoop(service, args[2].toUInt());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
}
