// A program that saves projects through the real library (service, store,
// files, kestrane.db) so that tests can kill it at any moment or starve its
// disk. The scratch root comes from the environment, as for the tests.
//
//   save-probe refs        writes the two versions it alternates to
//                          <root>/ref-big.vlmo and <root>/ref-small.vlmo and
//                          saves the big one as the project "probe"
//   save-probe saves       saves "probe" for ever, alternating the big
//                          (4 MB, an embedded image) and the small version;
//                          every fifth save is the first save of a new
//                          project. Prints "saved" after its first save.
//   save-probe once        one save of the small version, then exits
//   save-probe disk <how>  an autosave on a disk that fails, then recovers:
//                          how = "fsize" (a file-size limit below the
//                          project), "tmpfs" (a tiny tmpfs), "readonly" (a
//                          read-only mount). Prints "PASS", "FAIL <why>" or
//                          "SKIP <why>".

#include "config/CapabilitySet.h"
#include "config/ConfigRecord.h"
#include "core/JsonWriter.h"
#include "database/LibraryThread.h"
#include "document/ProjectFileReader.h"
#include "platform/FileAccessGrants.h"
#include "platform/FileSystemService.h"
#include "platform/PlatformPaths.h"
#include "projects/ProjectService.h"
#include "projects/ServiceStoreFiles.h"

#include "DiskProbe.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QUuid>

#include <cstdio>

using namespace vellumo;

namespace {

std::string projectText(const std::string& id, const std::string& name, size_t imageBytes)
{
    Json file = Json::object();
    jsonSet(file, "format_version", "1.0");
    jsonSet(file, "metadata",
        Json{{"id", id}, {"name", name}, {"created_at", "2024-01-01T00:00:00.000Z"},
            {"updated_at", "2024-01-01T00:00:00.000Z"}, {"author", ""}, {"event_code", nullptr},
            {"tags", Json::array()}});
    jsonSet(file, "canvas", Json{{"width", 1200}, {"height", 1800}, {"backgroundColor", "#ffffff"}});
    Json elements = Json::array();
    if (imageBytes > 0) {
        std::string src = "data:image/png;base64,";
        src.reserve(src.size() + imageBytes);
        for (size_t i = 0; i < imageBytes; ++i)
            src.push_back("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[(i * 7919) % 64]);
        elements.push_back(Json{{"id", "img"}, {"type", "image"}, {"x", 0}, {"y", 0}, {"width", 600},
            {"height", 400}, {"src", src}});
    }
    elements.push_back(Json{{"id", "t1"}, {"type", "text"}, {"content", name}});
    jsonSet(file, "elements", elements);
    return toJsonText(file);
}

struct Library
{
    std::shared_ptr<const CapabilitySet> capabilities =
        std::make_shared<const CapabilitySet>(CapabilitySet::production(ConfigRecord::defaults()));
    std::shared_ptr<FileAccessGrants> grants = std::make_shared<FileAccessGrants>();
    std::shared_ptr<const StoreFiles> files = std::make_shared<ServiceStoreFiles>(
        std::make_shared<const FileSystemService>(capabilities, grants, PlatformPaths::scopeVariables()));
    LibraryThread library;
    ProjectService service {library, files, StoreFolders::platform(), nullptr};

    QString projectsDir() const { return PlatformPaths::documents() + QStringLiteral("/Vellumo/projects"); }
    QString probePath() const { return projectsDir() + QStringLiteral("/probe.vlmo"); }
};

template <class T>
T wait(QFuture<T> future)
{
    future.waitForFinished();
    if constexpr (!std::is_void_v<T>)
        return future.result();
}

void writeReference(const QString& path, const std::string& text)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text.data(), qint64(text.size())) != qint64(text.size()) || !f.commit())
        throw std::runtime_error("cannot write " + path.toStdString());
}

int saves(bool once)
{
    Library lib;
    const ProjectFile big = lireFichierProjet(projectText("probe", "Probe", 4 * 1024 * 1024));
    const ProjectFile small = lireFichierProjet(projectText("probe", "Probe", 0));
    for (long i = 0;; ++i) {
        if (once) {
            wait(lib.service.sauvegarderProjet(small, lib.probePath()));
            return 0;
        }
        if (i % 5 == 4) {
            const std::string id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
            wait(lib.service.enregistrerDansLaBibliotheque(
                lireFichierProjet(projectText(id, "Nouveau " + id.substr(0, 8), i % 10 == 4 ? 1024 * 1024 : 0))));
        } else {
            wait(lib.service.sauvegarderProjet(i % 2 == 0 ? big : small, lib.probePath()));
        }
        if (i == 0) {
            std::puts("saved");
            std::fflush(stdout);
        }
    }
}

int refs()
{
    Library lib;
    QDir().mkpath(lib.projectsDir());
    // The bytes the store writes for each version, as it wrote them.
    const auto keep = [&](const std::string& text, const char* name) {
        wait(lib.service.sauvegarderProjet(lireFichierProjet(text), lib.probePath()));
        QFile f(lib.probePath());
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read the probe project");
        const QByteArray bytes = f.readAll();
        writeReference(PlatformPaths::scratchRoot() + QLatin1Char('/') + QLatin1String(name),
            std::string(bytes.constData(), size_t(bytes.size())));
    };
    keep(projectText("probe", "Probe", 0), "ref-small.vlmo");
    keep(projectText("probe", "Probe", 4 * 1024 * 1024), "ref-big.vlmo");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    try {
        const QString mode = args.value(1);
        if (mode == QLatin1String("refs"))
            return refs();
        if (mode == QLatin1String("saves") || mode == QLatin1String("once"))
            return saves(mode == QLatin1String("once"));
        if (mode == QLatin1String("disk"))
            return runDiskProbe(args.value(2));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "save-probe: %s\n", e.what());
        return 2;
    }
    std::fprintf(stderr, "save-probe: unknown mode\n");
    return 2;
}
