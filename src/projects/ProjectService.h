#pragma once

#include "core/Json.h"
#include "document/Enums.h"
#include "document/ProjectFile.h"
#include "projects/ProjectEntry.h"
#include "projects/ProjectRewrites.h"
#include "projects/ProjectStore.h"
#include "projects/StoreFolders.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vellumo {

class LibraryThread;
class ProjectDialogs;
class ProjectThumbnails;
class StoreFiles;
class StoreTelemetry;

// A project document and the file it lives in.
struct ProjetEtChemin
{
    ProjectFile project;
    QString filePath;
};

struct OptionsImport
{
    // A new random id and the name followed by " (copie)".
    bool asCopy = false;
};

// What the service changed in a library project, with the values it wrote,
// so that the open project can follow.
struct ProjectChange
{
    enum class Kind {
        Tags,     // metadata: {"tags"}
        Status,   // metadata: {"status"} and the publication fields written
        Name,     // metadata: {"name", "updated_at"}; filePath: the path in effect
        Path,     // filePath: the new place (repatriation)
        Trashed,
        Restored,
        Deleted,  // deleted for good, or emptied from the trash
    };

    Kind what = Kind::Tags;
    // The metadata keys the change wrote, with their values.
    Json metadata = Json::object();
    std::optional<QString> filePath;
};

// "tags", "status", "name", "path", "trashed", "restored", "deleted".
QString toString(ProjectChange::Kind kind);

// The project library as the rest of the program sees it: loads, saves,
// imports, registers, duplicates, exports, renames and classifies projects,
// lists the library and the trash, writes statuses and tags. Its log lines
// carry "[Vellumo:ProjectService]".
//
// Each operation runs as one job on the library thread, all its store steps
// together, so two operations never interleave half-way (two duplicates
// started at once get two files). Dialogs run on the interface thread before
// the job. Every answer is a future; failures (ProjectStoreError, the
// readers' errors, file and database errors) end it. Lives on the interface
// thread; the store it owns is touched only by its jobs.
class ProjectService : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        // Where the store reports the failures it handles (kept alive while
        // jobs run); null reports them as "error.handled" through the usage
        // telemetry.
        StoreTelemetry* telemetry = nullptr;
        // New ids and the current time (tests fix them). Called on the
        // calling thread.
        FileStamps stamps;
    };

    // `dialogs` may be null when no dialog is ever asked for.
    ProjectService(LibraryThread& library, std::shared_ptr<const StoreFiles> files, StoreFolders folders,
        std::shared_ptr<const ProjectDialogs> dialogs, Options options, QObject* parent = nullptr);
    ProjectService(LibraryThread& library, std::shared_ptr<const StoreFiles> files, StoreFolders folders,
        std::shared_ptr<const ProjectDialogs> dialogs, QObject* parent = nullptr);
    ~ProjectService() override;

    // ---- the store's own operations --------------------------------------
    QFuture<std::vector<ProjectEntry>> listerProjets();
    QFuture<std::vector<ProjectEntry>> listerCorbeille();
    QFuture<std::optional<QString>> trouverProjet(const QString& id);
    // A project whose file is gone fails with FichierProjetIntrouvableErreur.
    QFuture<void> mettreALaCorbeille(const QString& id);
    QFuture<void> restaurer(const QString& id);
    QFuture<void> supprimerDefinitivement(const QString& id);
    QFuture<ProjectStore::ResultatVidage> viderCorbeille();
    QFuture<QStringList> choisirFichiersAOuvrir();
    QFuture<int> compterFichiersProjet(const QString& folder);
    QFuture<std::vector<ExternalProjectReport>> listerProjetsExternes();
    QFuture<QString> rapatrier(const QString& id, const QString& filePath);
    QFuture<void> retirerDeLIndex(const QString& id);
    QFuture<std::vector<PublishedEventSummary>> listerEvenementsPublies();

    // ---- files -------------------------------------------------------------
    // Reads, validates and refuses a newer format (FormatTropRecentErreur).
    QFuture<ProjectFile> chargerProjet(const QString& path);
    // Adds the unindexed project files of the projects folder; answers how many.
    QFuture<int> reindexer();
    // The file chosen in the "Ouvrir un projet" dialog, loaded; nothing when
    // cancelled.
    QFuture<std::optional<ProjetEtChemin>> ouvrirProjetParDialogue();
    // Writes the file at `path` and its library row.
    QFuture<void> sauvegarderProjet(const ProjectFile& file, const QString& path);
    // A new file in the projects folder named after the project, its row and
    // a recent entry; answers the path.
    QFuture<QString> enregistrerDansLaBibliotheque(const ProjectFile& file);
    // Written as "<id>.vlmo" in the projects folder, replacing a file and a
    // row of that id. An id that cannot name a file is replaced by a new one.
    QFuture<ProjetEtChemin> importerProjet(const ProjectFile& file, OptionsImport options = {});
    // A copy with a new identity (see copieReidentifiee), registered.
    QFuture<ProjetEtChemin> copierDansLaBibliotheque(const ProjectFile& file, const QString& name);
    // A registered copy of the file at `path` named `name`, else "Copie de "
    // and the source's name, with a copy of the source's thumbnail.
    QFuture<ProjetEtChemin> dupliquerProjet(const QString& path, const std::optional<QString>& name = std::nullopt);
    // A copy written where the user chooses, outside the library (no row, no
    // recent entry); nothing when cancelled.
    QFuture<std::optional<QString>> exporterCopie(const ProjectFile& file);

    // ---- metadata ----------------------------------------------------------
    // Rewrites the name in the file (and updated_at), moves the file to a
    // name made from it when it can, updates the row; answers the path in
    // effect. A file that is not a valid project stops it before any write.
    QFuture<QString> renommerProjet(const QString& id, const QString& path, const QString& newName);
    // Writes the status (and the given publication fields) into the file and
    // the row. A file that cannot be rewritten is logged; the row is still
    // updated.
    QFuture<void> ecrireStatut(const QString& id, ProjectStatus status, const ChampsPublication& publication = Json::object());
    // Writes the tags into the file, then the row. An unknown project fails
    // with "[Vellumo:ProjectService] Projet introuvable dans l'index: " + id;
    // a file that cannot be rewritten fails and leaves the row unchanged.
    QFuture<void> ecrireEtiquettes(const QString& id, const QStringList& tags);
    QFuture<void> marquerRecent(const QString& id);

    // ---- the projects folder -----------------------------------------------
    QFuture<QString> getProjectsDir();
    static bool estDansDossier(const QString& path, const QString& folder);
    // Tells every listener that the settings changed the projects folder.
    void notifyProjectsDirChanged();
    // Calls `callback` at each change of the projects folder until the
    // answered function is called.
    std::function<void()> onProjectsDirChanged(std::function<void()> callback);

signals:
    // Emitted on this object's thread once a write of the project's tags,
    // status, name or path, or its trashing, restoring or deletion, is done.
    void projectChanged(const QString& id, const vellumo::ProjectChange& what);
    void projectsDirChanged();

private:
    template <class F>
    auto job(F&& work);
    template <class T, class F>
    QFuture<T> thenSignal(QFuture<T> future, F changes);

    LibraryThread& m_library;
    std::shared_ptr<const ProjectDialogs> m_dialogs;
    std::shared_ptr<ProjectStore> m_store;
    std::shared_ptr<const ProjectThumbnails> m_thumbnails;
    FileStamps m_stamps;
};

} // namespace vellumo

Q_DECLARE_METATYPE(vellumo::ProjectChange)
