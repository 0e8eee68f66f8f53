/*
 * Gives the interface thread the project library as futures. Each operation packs its ProjectStore
 * steps into one closure, which job runs on the library thread with the shared store and the
 * database. Writes that other views follow pass their future through thenSignal; back on this
 * object's thread, it waits for the result and emits projectChanged for each id and change the
 * operation reports. Ids and times are drawn from m_stamps on the calling thread before a job is
 * queued. Dialogs answer first and chain into the job through thenOn, while file-only work uses
 * m_library.run with the local database.
 */
#include "projects/ProjectService.h"

#include "core/Ids.h"
#include "core/JsonWriter.h"
#include "core/Timeouts.h"
#include "database/Database.h"
#include "database/LibraryThread.h"
#include "document/ProjectFileReader.h"
#include "telemetry/Telemetry.h"
#include "projects/ProjectDialogs.h"
#include "projects/ProjectNaming.h"
#include "projects/ProjectThumbnails.h"
#include "projects/StoreFiles.h"
#include "projects/StoreTelemetry.h"
#include "core/Futures.h"

#include <QDebug>

#include <type_traits>

namespace vellumo {

namespace {

const QString TAG = QStringLiteral("[Vellumo:ProjectService] ");

void info(const QString& message)
{
    qInfo().noquote() << TAG + message;
}

QString serviceText(const std::string& s)
{
    return QString::fromStdString(s);
}

QString idOf(const ProjectFile& file)
{
    // A file without an id gives an empty text instead of failing.
    return serviceText(jsonStringOr(file.metadata, "id", ""));
}

QString nameOf(const ProjectFile& file)
{
    return serviceText(jsonStringOr(file.metadata, "name", ""));
}

// Store failures reported as the usage telemetry's "error.handled".
class TelemetrieDesErreurs : public StoreTelemetry
{
public:
    void errorHandled(const QString& operation, const QString& code) override { trackErrorHandled(operation, code); }
};

// One for the process: jobs still queued when a service goes keep using it.
StoreTelemetry& telemetrieDesErreurs()
{
    // A function-local static is created on first use and lives until the process ends, so a store
    // that outlives its service still reports into it.
    static TelemetrieDesErreurs instance;
    return instance;
}

// Steps 1 to 3 of registering a project in the library; answers the path.
QString enregistrer(ProjectStore& store, Database& db, const ProjectFile& file, const QString& now)
{
    // The order matters: the path is chosen, then the file and its row are written there, and only
    // then the recent entry is added. If the write throws, no recent entry is left pointing at a
    // file that was never written.
    const QString path = store.emplacementPourEnregistrement(db, file);
    store.enregistrerProjet(db, file, path);
    store.ajouterRecent(db, idOf(file), now);
    info(QStringLiteral("Projet sauvegardé (bibliothèque): ") + path);
    return path;
}

using Changes = std::vector<std::pair<QString, ProjectChange>>;

// Builds the one-entry change list that most operations report; metadata defaults to empty and the
// path to none.
Changes one(const QString& id, ProjectChange::Kind kind, Json metadata = Json::object(),
    std::optional<QString> path = std::nullopt)
{
    return {{id, ProjectChange{kind, std::move(metadata), std::move(path)}}};
}

} // namespace

QString toString(ProjectChange::Kind kind)
{
    using Kind = ProjectChange::Kind;
    switch (kind) {
    case Kind::Tags: return QStringLiteral("tags");
    case Kind::Status: return QStringLiteral("status");
    case Kind::Name: return QStringLiteral("name");
    case Kind::Path: return QStringLiteral("path");
    case Kind::Trashed: return QStringLiteral("trashed");
    case Kind::Restored: return QStringLiteral("restored");
    case Kind::Deleted: return QStringLiteral("deleted");
    }
    // Reached only for a value outside the listed enumerators, and then answers an empty text.
    return {};
}

ProjectService::ProjectService(LibraryThread& library, std::shared_ptr<const StoreFiles> files, StoreFolders folders,
    std::shared_ptr<const ProjectDialogs> dialogs, QObject* parent)
    : ProjectService(library, std::move(files), std::move(folders), std::move(dialogs), Options{}, parent)
{
}

// The store and the thumbnails share the same `files`. The store reports to the given telemetry,
// or to the process-wide one when the given one is null.
ProjectService::ProjectService(LibraryThread& library, std::shared_ptr<const StoreFiles> files, StoreFolders folders,
    std::shared_ptr<const ProjectDialogs> dialogs, Options options, QObject* parent)
    : QObject(parent)
    , m_library(library)
    , m_dialogs(std::move(dialogs))
    , m_store(std::make_shared<ProjectStore>(files, folders, options.telemetry ? options.telemetry : &telemetrieDesErreurs()))
    , m_thumbnails(std::make_shared<const ProjectThumbnails>(files, folders))
    , m_stamps(std::move(options.stamps))
{
    // Registering the type lets ProjectChange travel through queued signal connections as well as
    // direct ones.
    qRegisterMetaType<vellumo::ProjectChange>();
}

ProjectService::~ProjectService() = default;

template <class F>
auto ProjectService::job(F&& work)
{
    // The closure holds the store's shared_ptr rather than `this`, so a job still queued after the
    // service is destroyed keeps its store alive. The closure is mutable so that `work` can be
    // called as non-const.
    return m_library.runStore(
        [store = m_store, work = std::forward<F>(work)](Database& db) mutable { return work(*store, db); });
}

template <class T, class F>
QFuture<T> ProjectService::thenSignal(QFuture<T> future, F changes)
{
    // afterOn runs this continuation on this object's thread. The changes are computed only after
    // the job succeeded, so a failed job emits no signal.
    return afterOn(future, this, "bibliothèque de projets", [this, changes = std::move(changes)](QFuture<T> done) {
        done.waitForFinished(); // rethrows the job's failure
        if constexpr (std::is_void_v<T>) {
            for (const auto& [id, change] : changes())
                emit projectChanged(id, change);
        } else {
            // A finished future with no result means the job was cancelled, which is reported as
            // OperationAnnulee instead of reading a result that is missing.
            if (done.resultCount() == 0)
                throw OperationAnnulee();
            T value = done.result();
            for (const auto& [id, change] : changes(value))
                emit projectChanged(id, change);
            // The job's answer is passed on unchanged to the caller after the signals are emitted.
            return value;
        }
    });
}

// ---- the store's own operations -------------------------------------------

QFuture<std::vector<ProjectEntry>> ProjectService::listerProjets()
{
    return job([](ProjectStore& store, Database& db) { return store.listerProjets(db); });
}

QFuture<std::vector<ProjectEntry>> ProjectService::listerCorbeille()
{
    return job([](ProjectStore& store, Database& db) { return store.listerCorbeille(db); });
}

QFuture<std::optional<QString>> ProjectService::trouverProjet(const QString& id)
{
    return job([id](ProjectStore& store, Database& db) { return store.trouverProjet(db, id); });
}

QFuture<void> ProjectService::mettreALaCorbeille(const QString& id)
{
    // The signal names the id that was passed in and is emitted only once the store step has
    // returned.
    return thenSignal(job([id](ProjectStore& store, Database& db) { store.mettreALaCorbeille(db, id); }),
        [id] { return one(id, ProjectChange::Kind::Trashed); });
}

QFuture<void> ProjectService::restaurer(const QString& id)
{
    return thenSignal(job([id](ProjectStore& store, Database& db) { store.restaurer(db, id); }),
        [id] { return one(id, ProjectChange::Kind::Restored); });
}

QFuture<void> ProjectService::supprimerDefinitivement(const QString& id)
{
    return thenSignal(job([id](ProjectStore& store, Database& db) { store.supprimerDefinitivement(db, id); }),
        [id] { return one(id, ProjectChange::Kind::Deleted); });
}

QFuture<ProjectStore::ResultatVidage> ProjectService::viderCorbeille()
{
    return thenSignal(job([](ProjectStore& store, Database& db) { return store.viderCorbeille(db); }),
        [](const ProjectStore::ResultatVidage& result) {
            Changes changes;
            // There is one Deleted change per id the store reports as removed: emptying three
            // items emits three signals, and an empty trash emits none.
            for (const QString& id : result.identifiants)
                changes.emplace_back(id, ProjectChange{ProjectChange::Kind::Deleted, Json::object(), std::nullopt});
            return changes;
        });
}

QFuture<QStringList> ProjectService::choisirFichiersAOuvrir()
{
    // Forwarded straight to the dialogs, which needs a non-null m_dialogs.
    return m_dialogs->choisirFichiersAOuvrir();
}

QFuture<int> ProjectService::compterFichiersProjet(const QString& folder)
{
    // Only files: it answers even when the database cannot be used.
    return m_library.run([store = m_store, folder](LocalDatabase&) { return store->compterFichiersProjet(folder); });
}

QFuture<std::vector<ExternalProjectReport>> ProjectService::listerProjetsExternes()
{
    return job([](ProjectStore& store, Database& db) { return store.listerProjetsExternes(db); });
}

QFuture<QString> ProjectService::rapatrier(const QString& id, const QString& filePath)
{
    // The Path change carries the path the job answered, which is the same value the caller's
    // future receives.
    return thenSignal(
        job([id, filePath](ProjectStore& store, Database& db) { return store.rapatrier(db, id, filePath); }),
        [id](const QString& path) { return one(id, ProjectChange::Kind::Path, Json::object(), path); });
}

QFuture<void> ProjectService::retirerDeLIndex(const QString& id)
{
    // Removing a project from the index emits no projectChanged.
    return job([id](ProjectStore& store, Database& db) { store.retirerDeLIndex(db, id); });
}

QFuture<std::vector<PublishedEventSummary>> ProjectService::listerEvenementsPublies()
{
    return job([](ProjectStore& store, Database& db) { return store.listerEvenementsPublies(db); });
}

// ---- files -----------------------------------------------------------------

QFuture<ProjectFile> ProjectService::chargerProjet(const QString& path)
{
    // A file read needs no database.
    return m_library.run(
        [store = m_store, path](LocalDatabase&) { return store->chargerProjet(path, &lireFichierProjet); });
}

QFuture<int> ProjectService::reindexer()
{
    // Goes through m_library.run with the local database rather than through job.
    return m_library.run([store = m_store](LocalDatabase& local) { return store->reindexer(local, &lireFichierProjet); });
}

QFuture<std::optional<ProjetEtChemin>> ProjectService::ouvrirProjetParDialogue()
{
    using Answer = std::optional<ProjetEtChemin>;
    // A cancelled dialog answers an empty optional at once. Otherwise the chosen path is loaded,
    // and the file is paired with that path.
    return thenOn(m_dialogs->choisirFichierAOuvrir(), this, "ouverture par dialogue",
        [this](const std::optional<QString>& path) -> QFuture<Answer> {
            if (!path)
                return readyFuture(Answer());
            return mapFuture(
                chargerProjet(*path), [path = *path](const ProjectFile& file) { return Answer(ProjetEtChemin{file, path}); });
        });
}

QFuture<void> ProjectService::sauvegarderProjet(const ProjectFile& file, const QString& path)
{
    return job([file, path](ProjectStore& store, Database& db) {
        // Writes the file and the row only: no recent entry and no signal.
        store.enregistrerProjet(db, file, path);
        info(QStringLiteral("Projet sauvegardé: ") + path);
    });
}

QFuture<QString> ProjectService::enregistrerDansLaBibliotheque(const ProjectFile& file)
{
    // The time is taken here, on the calling thread, because m_stamps is called there.
    const QString now = serviceText(m_stamps.now());
    return job([file, now](ProjectStore& store, Database& db) { return enregistrer(store, db, file, now); });
}

QFuture<ProjetEtChemin> ProjectService::importerProjet(const ProjectFile& file, OptionsImport options)
{
    ProjectFile document = file;
    std::optional<QString> unusableId;
    // Importing as a copy always gets a new id and the old name followed by " (copie)". Otherwise
    // the file's id is kept, unless isSafeId rejects it.
    if (options.asCopy) {
        jsonSet(document.metadata, "id", m_stamps.newId());
        jsonSet(document.metadata, "name", nameOf(file).toStdString() + " (copie)");
    } else if (const std::string id = jsonStringOr(file.metadata, "id", ""); !isSafeId(id)) {
        // An id that cannot name a file would write outside the projects
        // folder or fail there: the project comes in under a new one.
        unusableId = serviceText(toJsonText(Json(id), 0));
        // The rejected id was kept above as quoted JSON text, so the log line in the job shows it
        // with any odd characters escaped.
        jsonSet(document.metadata, "id", m_stamps.newId());
    }
    const QString now = serviceText(m_stamps.now());
    return job([document = std::move(document), unusableId, now](ProjectStore& store, Database& db) {
        if (unusableId)
            info(QStringLiteral("Identifiant inutilisable comme nom de fichier: ") + *unusableId
                + QStringLiteral(", projet importé sous l'identifiant ") + idOf(document));
        // The import's own placement is used here rather than the one enregistrer picks, so the
        // file lands under the project's id.
        const QString path = store.emplacementPourImport(db, document);
        store.enregistrerProjet(db, document, path);
        store.ajouterRecent(db, idOf(document), now);
        info(QStringLiteral("Projet importé: ") + path);
        return ProjetEtChemin{document, path};
    });
}

QFuture<ProjetEtChemin> ProjectService::copierDansLaBibliotheque(const ProjectFile& file, const QString& name)
{
    const std::string now = m_stamps.now();
    // The copy is re-identified before the job runs, and the same `now` goes into its created_at,
    // its updated_at and the recent entry.
    ProjectFile copy = copieReidentifiee(file, m_stamps.newId(), name, now);
    return job([copy = std::move(copy), now = serviceText(now)](ProjectStore& store, Database& db) {
        const QString path = enregistrer(store, db, copy, now);
        return ProjetEtChemin{copy, path};
    });
}

QFuture<ProjetEtChemin> ProjectService::dupliquerProjet(const QString& path, const std::optional<QString>& name)
{
    // The id and time are drawn before the job, on the calling thread; `id` is both the copy's id
    // and the thumbnail's target.
    const std::string id = m_stamps.newId();
    const std::string now = m_stamps.now();
    return job([path, name, id, now, thumbnails = m_thumbnails](ProjectStore& store, Database& db) {
        // Reading the source inside the same job as the write means no other library operation can
        // run between the two.
        const ProjectFile source = store.chargerProjet(path, &lireFichierProjet);
        // With no name given, a source named "Affiche" gives "Copie de Affiche".
        const QString copyName = name ? *name : QStringLiteral("Copie de ") + nameOf(source);
        ProjectFile copy = copieReidentifiee(source, id, copyName, now);
        const QString copyPath = enregistrer(store, db, copy, serviceText(now));
        try {
            // The thumbnail is copied only after the copy is registered, from the source's id to
            // the new id.
            thumbnails->copyProjectThumbnail(db, idOf(source), serviceText(id));
        } catch (const std::exception& e) {
            // The copy exists: failing now would have the user make another.
            qWarning().noquote() << TAG + QStringLiteral("Vignette non copiée pour la copie ") + copyPath << e.what();
        }
        info(QStringLiteral("Projet dupliqué silencieusement (bibliothèque): ") + copyPath);
        return ProjetEtChemin{std::move(copy), copyPath};
    });
}

QFuture<std::optional<QString>> ProjectService::exporterCopie(const ProjectFile& file)
{
    using Answer = std::optional<QString>;
    // The proposed name is the project's name as a file-name stem; for example, "Mon/Projet" gives
    // "Mon_Projet.vlmo", and an empty name gives "projet.vlmo".
    const QString defaultName = assainirNom(nameOf(file)) + QStringLiteral(".vlmo");
    return thenOn(m_dialogs->choisirEmplacementExport(defaultName), this, "export d'une copie",
        [this, file](const Answer& path) -> QFuture<Answer> {
            if (!path)
                return readyFuture(Answer());
            // Only the file is written, through run and not job: no row, no recent entry and no
            // signal.
            return m_library.run([store = m_store, file, path](LocalDatabase&) {
                store->ecrireFichier(*path, file);
                info(QStringLiteral("Copie exportée (non indexée): ") + *path);
                return path;
            });
        });
}

// ---- metadata ----------------------------------------------------------------

QFuture<QString> ProjectService::renommerProjet(const QString& id, const QString& path, const QString& newName)
{
    // The same `now` is written into the file and reported in the signal, so the two agree.
    const QString now = serviceText(m_stamps.now());
    return thenSignal(job([id, path, newName, now](ProjectStore& store, Database& db) {
        return store.renommerProjet(db, id, path, newName, now, retoucheNom(newName, now));
    }),
        [id, newName, now](const QString& inEffect) {
            Json metadata = Json::object();
            jsonSet(metadata, "name", newName.toStdString());
            jsonSet(metadata, "updated_at", now.toStdString());
            return one(id, ProjectChange::Kind::Name, std::move(metadata), inEffect);
        });
}

QFuture<void> ProjectService::ecrireStatut(const QString& id, ProjectStatus status, const ChampsPublication& publication)
{
    return thenSignal(job([id, status, publication](ProjectStore& store, Database& db) {
        store.ecrireStatut(db, id, status, publication, retoucheStatut(status, publication));
    }),
        [id, status, publication] {
            // The signal's metadata comes from applying the same status change to empty metadata,
            // so it holds exactly the keys written. For example, {"publishedAt": t} yields
            // "status" plus "lastPublishedAt": t.
            Json written = appliquerStatut(Json{{"metadata", Json::object()}}, status, publication);
            return one(id, ProjectChange::Kind::Status, std::move(written.at("metadata")));
        });
}

QFuture<void> ProjectService::ecrireEtiquettes(const QString& id, const QStringList& tags)
{
    // This one list is captured for the file, the row and the signal, so all three carry the same
    // tags.
    const QStringList copy(tags.begin(), tags.end());
    return thenSignal(job([id, copy](ProjectStore& store, Database& db) {
        store.ecrireEtiquettes(db, id, copy, retoucheEtiquettes(copy));
    }),
        [id, copy] { return one(id, ProjectChange::Kind::Tags, Json{{"tags", etiquettesJson(copy)}}); });
}

QFuture<void> ProjectService::marquerRecent(const QString& id)
{
    const QString now = serviceText(m_stamps.now());
    // Updates the recent entry only, and emits no signal.
    return job([id, now](ProjectStore& store, Database& db) { store.ajouterRecent(db, id, now); });
}

// ---- the projects folder -----------------------------------------------------

QFuture<QString> ProjectService::getProjectsDir()
{
    return job([](ProjectStore& store, Database& db) { return store.getProjectsDir(db); });
}

bool ProjectService::estDansDossier(const QString& path, const QString& folder)
{
    // The free function is named with its namespace so that this static member does not call
    // itself.
    return vellumo::estDansDossier(path, folder);
}

void ProjectService::notifyProjectsDirChanged()
{
    emit projectsDirChanged();
}

std::function<void()> ProjectService::onProjectsDirChanged(std::function<void()> callback)
{
    // With `this` as the context, the connection ends when the service is destroyed; the returned
    // function ends it earlier.
    const QMetaObject::Connection connection =
        connect(this, &ProjectService::projectsDirChanged, this, [callback = std::move(callback)] { callback(); });
    return [connection] { QObject::disconnect(connection); };
}

} // namespace vellumo

#include "moc_ProjectService.cpp"
