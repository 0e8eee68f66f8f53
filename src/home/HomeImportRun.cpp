/*
 * Imports the project files the user picks, one after another, then reports the outcome in a
 * single modal. start() gets the paths from the chooseFiles hook or the service, then next() loads
 * each path in turn. Each file either goes through importFile(), is recorded as already in the
 * library, or is listed as unreadable. Every step is an asynchronous call chained with
 * whenSettled, and a shared Run carries the state from one callback to the next. finish()
 * refreshes the library when anything came in and picks reportOne or reportMany. m_running stops a
 * second import from starting while one is under way.
 */
#include "home/HomeImportRun.h"

#include "core/Futures.h"
#include "core/Json.h"
#include "document/ProjectFileReader.h"
#include "kit/ConfirmModal.h"
#include "kit/I18n.h"
#include "home/HomeLibraryModel.h"
#include "projects/ProjectService.h"
#include "projects/ProjectTags.h"

#include <QDebug>
#include <QFileInfo>

#include <optional>
#include <vector>

namespace vellumo {

namespace {

QString homeImportRunTxt(const char* key, const TrParams& params = {})
{
    return I18n::t(QString::fromLatin1(key), params);
}

} // namespace

// One import: the files chosen and what became of each.
struct HomeImportRun::Run
{
    QStringList paths;
    // Index into paths of the next file to load; next() advances it before loading.
    int next = 0;
    // The library's folder scope when the import began, copied so later filter changes don't
    // affect where files go.
    std::optional<QString> folder;
    struct Imported
    {
        QString id;
        QString name;
        QString path;
    };
    std::vector<Imported> imported;
    std::vector<std::pair<QString, QString>> alreadyThere; // name, path
    QStringList unreadable;
    // Set only when a load failed with a too-recent format; a later such failure overwrites it.
    std::optional<QString> newerVersion;
    // The first import failure; once set, next() finishes the run without loading the remaining
    // paths.
    std::exception_ptr stopped;
};

HomeImportRun::HomeImportRun(ProjectService& projects, HomeLibraryModel& library, Hooks hooks, QObject* parent)
    : QObject(parent)
    , m_projects(projects)
    , m_library(library)
    , m_hooks(std::move(hooks))
{
}

void HomeImportRun::end()
{
    m_running = false;
    emit finished();
}

void HomeImportRun::start()
{
    // m_running is cleared only by end() or finish(), so a click during an import is ignored.
    if (m_running)
        return;
    m_running = true;
    QFuture<QStringList> choosing = m_hooks.chooseFiles ? m_hooks.chooseFiles() : m_projects.choisirFichiersAOuvrir();
    whenSettled(
        choosing, this,
        [this](QStringList paths) {
            // An empty choice, such as a cancelled dialog, ends the import without any report.
            if (paths.isEmpty()) {
                end();
                return;
            }
            // The run is shared because every pending callback captures it, and it must outlive
            // start()'s stack.
            auto run = std::make_shared<Run>();
            run->paths = paths;
            // The folder in effect when the import starts files what comes in.
            run->folder = m_library.filters().scope.folder;
            next(run);
        },
        [this](std::exception_ptr error) {
            qWarning().noquote() << "[Vellumo:Accueil] choix des fichiers à importer impossible :" << errorMessage(error);
            if (m_hooks.showToast)
                m_hooks.showToast(homeImportRunTxt("import.invalid"));
            end();
        });
}

void HomeImportRun::next(std::shared_ptr<Run> run)
{
    // Stopping after a failure leaves the unread paths for reportMany to count as not added.
    if (run->stopped || run->next >= int(run->paths.size())) {
        finish(*run);
        return;
    }
    const QString path = run->paths[run->next++];
    whenSettled(
        m_projects.chargerProjet(path), this,
        [this, run](ProjectFile file) {
            // A file with no id cannot match a library project, so it is imported without a
            // lookup.
            const QString id = QString::fromStdString(jsonStringOr(file.metadata, "id", ""));
            if (id.isEmpty()) {
                importFile(run, std::move(file));
                return;
            }
            whenSettled(
                m_projects.trouverProjet(id), this,
                [this, run, file](std::optional<QString> existing) {
                    if (!existing) {
                        importFile(run, file);
                        return;
                    }
                    // A project with the same id is already there, so the file is skipped and its
                    // stored path is kept so the report can open it.
                    run->alreadyThere.emplace_back(QString::fromStdString(jsonStringOr(file.metadata, "name", "")), *existing);
                    next(run);
                },
                [this, run, file](std::exception_ptr) { importFile(run, file); });
        },
        [this, run, path](std::exception_ptr error) {
            // A load failure doesn't stop the run. The version is only kept for a too-recent
            // format, and any other error is dropped after the file name is recorded.
            run->unreadable.append(QFileInfo(path).fileName());
            try {
                std::rethrow_exception(error);
            } catch (const FormatTropRecentErreur& newer) {
                run->newerVersion = QString::fromStdString(newer.version());
            } catch (...) {
            }
            next(run);
        });
}

void HomeImportRun::importFile(std::shared_ptr<Run> run, ProjectFile file)
{
    // When the import began in a folder, the string tags are passed through poserTagDossier with
    // that folder, and non-string tag entries are dropped.
    if (run->folder) {
        QStringList tags;
        if (const Json* list = jsonFind(file.metadata, "tags"); jsonIsArray(list))
            for (const Json& tag : *list)
                if (tag.is_string())
                    tags.append(QString::fromStdString(tag.get<std::string>()));
        Json filed = Json::array();
        for (const QString& tag : poserTagDossier(tags, *run->folder))
            filed.push_back(tag.toStdString());
        jsonSet(file.metadata, "tags", std::move(filed));
    }
    whenSettled(
        m_projects.importerProjet(file), this,
        [this, run](ProjetEtChemin done) {
            run->imported.push_back({QString::fromStdString(jsonStringOr(done.project.metadata, "id", "")),
                QString::fromStdString(jsonStringOr(done.project.metadata, "name", "")), done.filePath});
            if (!m_hooks.refreshThumbnail) {
                next(run);
                return;
            }
            // The next file waits for the thumbnail: the listing at the end
            // then holds it, and the card shows it at once.
            whenSettled(
                m_hooks.refreshThumbnail(done.project, done.filePath), this, [this, run] { next(run); },
                [this, run](std::exception_ptr error) {
                    qWarning().noquote() << "[Vellumo:Accueil] vignette d'import non générée :" << errorMessage(error);
                    next(run);
                });
        },
        [this, run](std::exception_ptr error) {
            // An import failure ends the run: next() sees stopped and finishes.
            run->stopped = error;
            next(run);
        });
}

void HomeImportRun::finish(Run& run)
{
    m_running = false;
    // The library is refreshed only if at least one file came in, so thumbnails awaited earlier
    // already show in the listing.
    if (!run.imported.empty())
        m_library.refresh();
    // A single path gets a specific message; several get a summary with a line for each outcome.
    if (run.paths.size() == 1)
        reportOne(run);
    else
        reportMany(run);
    emit finished();
}

void HomeImportRun::reportOne(Run& run)
{
    if (run.stopped) {
        qWarning().noquote() << "[Vellumo:Accueil] import impossible :" << errorMessage(run.stopped);
        if (m_hooks.showToast)
            m_hooks.showToast(homeImportRunTxt("importBibliotheque.echec"));
        return;
    }
    if (!run.unreadable.isEmpty()) {
        if (m_hooks.showToast)
            m_hooks.showToast(run.newerVersion
                    ? homeImportRunTxt("import.formatTropRecent", {{QStringLiteral("version"), *run.newerVersion}})
                    : homeImportRunTxt("import.invalid"));
        return;
    }
    const bool imported = !run.imported.empty();
    // With one path and no failure or unreadable file, the file ended up either imported or
    // already there, so one of the two lists holds an entry here.
    const QString name = imported ? run.imported.front().name : run.alreadyThere.front().first;
    const QString path = imported ? run.imported.front().path : run.alreadyThere.front().second;
    ConfirmModalProps props;
    props.icon = imported ? QStringLiteral("✅") : QStringLiteral("ℹ️");
    props.title = Tr(imported ? QStringLiteral("importBibliotheque.titre") : QStringLiteral("importBibliotheque.dejaLaTitre"));
    if (!imported)
        props.message = {Tr(QStringLiteral("importBibliotheque.dejaLa"), {{QStringLiteral("name"), name}})};
    else if (run.folder)
        props.message = {Tr(QStringLiteral("importBibliotheque.rangeDansDossier"),
            {{QStringLiteral("name"), name}, {QStringLiteral("folder"), *run.folder}})};
    else
        props.message = {Tr(QStringLiteral("importBibliotheque.rangeHorsDossier"), {{QStringLiteral("name"), name}})};
    props.confirmLabel = Tr(QStringLiteral("importBibliotheque.ouvrir"));
    props.cancelLabel = Tr(QStringLiteral("importBibliotheque.ok"));
    // The dialog's confirm opens the imported or existing project by its path; the other button
    // only dismisses it.
    props.onConfirm = [this, path, name] {
        if (m_hooks.openProject)
            m_hooks.openProject(path, name);
    };
    if (m_hooks.ask)
        m_hooks.ask(std::move(props));
}

void HomeImportRun::reportMany(Run& run)
{
    const QString folder = run.folder.value_or(QString());
    std::vector<Tr> lines;
    const int imported = int(run.imported.size());
    if (imported > 0) {
        if (run.folder)
            lines.emplace_back(QStringLiteral("importBibliotheque.plusieursDansDossier"),
                TrParams{{QStringLiteral("count"), imported}, {QStringLiteral("folder"), folder}});
        else
            lines.emplace_back(QStringLiteral("importBibliotheque.plusieursHorsDossier"), TrParams{{QStringLiteral("count"), imported}});
    }
    if (!run.alreadyThere.empty()) {
        QStringList names;
        for (const auto& [name, path] : run.alreadyThere)
            names.append(name);
        lines.emplace_back(QStringLiteral("importBibliotheque.dejaLaPlusieurs"),
            TrParams{{QStringLiteral("count"), int(names.size())}, {QStringLiteral("names"), names.join(QStringLiteral(", "))}});
    }
    if (!run.unreadable.isEmpty())
        lines.emplace_back(QStringLiteral("importBibliotheque.illisibles"),
            TrParams{{QStringLiteral("count"), int(run.unreadable.size())},
                {QStringLiteral("names"), run.unreadable.join(QStringLiteral(", "))}});
    if (run.stopped) {
        qWarning().noquote() << "[Vellumo:Accueil] import interrompu :" << errorMessage(run.stopped);
        // Example: 5 paths, the first imported, the second already there, the third failing to
        // import. That gives 5 − 1 − 1 − 0 = 3, the failed file plus the two never read.
        const int notAdded = int(run.paths.size()) - imported - int(run.alreadyThere.size()) - int(run.unreadable.size());
        lines.emplace_back(QStringLiteral("importBibliotheque.interrompu"), TrParams{{QStringLiteral("count"), notAdded}});
    }
    ConfirmModalProps props;
    props.icon = QStringLiteral("✅");
    // With nothing imported, the title says so instead of showing a count of zero.
    props.title = imported > 0 ? Tr(QStringLiteral("importBibliotheque.titrePlusieurs"), {{QStringLiteral("count"), imported}})
                               : Tr(QStringLiteral("importBibliotheque.aucunImporte"));
    props.message = std::move(lines);
    props.confirmLabel = Tr(QStringLiteral("importBibliotheque.ok"));
    props.sansAnnulation = true;
    if (m_hooks.ask)
        m_hooks.ask(std::move(props));
}

} // namespace vellumo

#include "moc_HomeImportRun.cpp"
