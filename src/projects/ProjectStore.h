#pragma once

#include "core/Json.h"
#include "document/ProjectFile.h"
#include "projects/ProjectEntry.h"
#include "projects/ProjectStreams.h"
#include "projects/StoreFiles.h"
#include "projects/StoreFolders.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vellumo {

class Database;
class LocalDatabase;
class StoreTelemetry;

// A failure of the store with its own message ("[Vellumo:ProjectService] …").
class ProjectStoreError : public std::runtime_error
{
public:
    explicit ProjectStoreError(const QString& message);
};

// A project whose file is no longer where its row says, met while moving it
// to the trash or back. The library can then offer to forget the project
// (retirerDeLIndex) instead of failing without a remedy.
class FichierProjetIntrouvableErreur : public ProjectStoreError
{
public:
    FichierProjetIntrouvableErreur(QString id, QString path);

    const QString& id() const { return m_id; }
    const QString& path() const { return m_path; }

private:
    QString m_id;
    QString m_path;
};

// The project library on disk and in kestrane.db: project files, the
// projects, trash and thumbnails folders, and the rows of the projects and
// recent_files tables (the thumbnail column is also written by
// ProjectThumbnails).
//
// Runs on the library thread: every operation is synchronous over the
// connection it is given and the store's files; the interface reaches it
// through LibraryThread::runStore. Failures are thrown unless an operation
// says otherwise. The store keeps no state but the folders it already warned
// about.
//
// Files are never half-written (a rewrite goes to path + ".tmp" first), a
// move never replaces an existing file, and a move whose row update fails is
// undone.
class ProjectStore
{
public:
    // Reads a project file's bytes into a validated file (lireFichierProjet).
    using Lecteur = std::function<ProjectFile(std::string_view text)>;
    // The change a rewrite makes to a project file's metadata object; the
    // rest of the file is written back as it reads.
    using Reecriture = RetoucheMetadonnees;

    struct ResultatVidage
    {
        int supprimes = 0;
        // Trashed projects whose file could not be removed: they stay in
        // the trash.
        int restants = 0;
        // The projects that left the trash.
        QStringList identifiants;
    };

    // `telemetry` may be null.
    ProjectStore(std::shared_ptr<const StoreFiles> files, StoreFolders folders, StoreTelemetry* telemetry = nullptr);

    // Folders.
    // The setting projects_directory when it is an absolute path, else
    // Documents/Vellumo/projects.
    QString getProjectsDir(Database& db) const;
    const StoreFolders& folders() const { return m_folders; }

    // Places.
    // The projects folder joined with "<id>.vlmo" (created on the way). An id
    // that is not a safe file name ([A-Za-z0-9_-]{1,128}) is refused: such a
    // file must be imported as a copy with a new id.
    QString emplacementPourImport(Database& db, const ProjectFile& file) const;
    // A free name from the project's name in the projects folder.
    QString emplacementPourEnregistrement(Database& db, const ProjectFile& file) const;

    // Files.
    ProjectFile chargerProjet(const QString& path, const Lecteur& parse) const;
    void ecrireFichier(const QString& path, const QByteArray& text) const;
    // The project file's text, written as it is made (its pictures encoded
    // piece by piece), never held whole.
    void ecrireFichier(const QString& path, const ProjectFile& file) const;
    // Writes `text` to path + ".tmp", then renames it over `path`. When the
    // file scope refuses the temporary file the text is written directly
    // (reported as "E_TMP_HORS_PORTEE"). A failed rename removes the
    // temporary file and leaves `path` as it was.
    void ecrireFichierAtomique(const QString& path, const QByteArray& text) const;
    // The same with the text made piece by piece (see StoreFiles::Pieces).
    void ecrireFichierAtomique(const QString& path, const StoreFiles::Pieces& text) const;
    // Rewrites the file with its metadata changed, atomically: streamed from
    // the file to its temporary, holding only the metadata (reecrireEnFlux),
    // or, where the stream cannot answer for it, made from the whole text
    // (reecrireDocument); both write the same bytes. A file that is not a
    // project file is refused (FichierProjetInvalideErreur, JsonParseError)
    // and left as it was.
    void reecrireFichier(const QString& path, const Reecriture& rewrite) const;

    // Index.
    // Writes the file at `path`, then its row.
    void enregistrerProjet(Database& db, const ProjectFile& file, const QString& path) const;
    void indexerProjet(Database& db, const ProjectFile& file, const QString& path) const;
    // Active projects, most recently updated first, with file_missing set for
    // the files that are gone, and file_unreachable as well for those in a
    // folder the program may not read.
    std::vector<ProjectEntry> listerProjets(Database& db);
    void retirerDeLIndex(Database& db, const QString& id) const;
    // Rewrites the file, gives it the new name (".vlmo", in its own folder)
    // and updates the row. Answers the path in effect: the old one when the
    // file could not be renamed.
    QString renommerProjet(Database& db, const QString& id, const QString& path, const QString& nouveauNom,
        const QString& updatedAt, const Reecriture& rewrite) const;
    // `publication`: an object that may hold lastPublishedEventName,
    // lastPublishedEventId, publishedAt and evenementsEnvoyes (an absent or
    // null value keeps the column). A failure to rewrite the file is logged
    // and the row is still updated.
    void ecrireStatut(Database& db, const QString& id, ProjectStatus status, const Json& publication,
        const Reecriture& rewrite) const;
    void ecrireEtiquettes(Database& db, const QString& id, const QStringList& tags, const Reecriture& rewrite) const;
    std::vector<PublishedEventSummary> listerEvenementsPublies(Database& db) const;

    // The entries of `folder` named like project files; 0 when it cannot be
    // listed.
    int compterFichiersProjet(const QString& folder) const;
    // Adds to the library the project files of the projects folder that no
    // row points at and whose id is not indexed yet; answers how many. Rows
    // whose file is gone are first pointed back at their file (see
    // retrouverFichiersDeplaces).
    int reindexer(Database& db, const Lecteur& parse);
    // The same, reporting a database that cannot be loaded.
    int reindexer(LocalDatabase& local, const Lecteur& parse);

    // A move interrupted between the file and its row (the program killed
    // while trashing, restoring or renaming) leaves the row on a file that
    // is gone while the file, same id, sits unindexed in the projects folder
    // or the trash. Points each such row at its file, in the library or the
    // trash as the file's folder says, with the name the file holds, and its
    // thumbnail at the other thumbnails folder when it moved as well.
    // Answers how many rows were mended; costs two folder listings when
    // nothing is amiss.
    int retrouverFichiersDeplaces(Database& db, const Lecteur& parse) const;

    // Projects stored elsewhere.
    std::vector<ExternalProjectReport> listerProjetsExternes(Database& db);
    // Moves the file into the projects folder under a free name and answers
    // the new path. When the source is gone, a file of the same name in the
    // projects folder is adopted only if it holds the row's id.
    QString rapatrier(Database& db, const QString& id, const QString& filePath) const;

    // Trash. Moving a project whose file is gone throws
    // FichierProjetIntrouvableErreur and changes nothing.
    void mettreALaCorbeille(Database& db, const QString& id) const;
    void restaurer(Database& db, const QString& id) const;
    // Removes the file and thumbnail, then the rows. When the file cannot be
    // removed, throws and keeps the row.
    void supprimerDefinitivement(Database& db, const QString& id) const;
    ResultatVidage viderCorbeille(Database& db) const;
    // Trashed projects, most recently trashed first.
    std::vector<ProjectEntry> listerCorbeille(Database& db) const;

    // Recent files.
    void ajouterRecent(Database& db, const QString& id, const QString& openedAt) const;
    std::vector<ProjectEntry> listerRecents(Database& db, int limit);
    // The file of an active project whose file exists.
    std::optional<QString> trouverProjet(Database& db, const QString& id) const;

    // The metadata.id of a project file; nothing when it cannot be read or
    // is not a project file.
    std::optional<QString> lireIdentifiantDuFichier(const QString& path) const;

    // The recent_files_max setting as a limit: a positive whole number, else
    // 20.
    static int limiteRecents(const std::optional<QString>& value);

private:
    bool existe(const QString& path) const; // false when the test fails
    // Whether the file scope refuses to look at the path at all.
    bool horsDePortee(const QString& path) const;
    // Removes the file; true when it is gone afterwards.
    bool retirerFichier(const QString& path) const;
    void creerDossier(const QString& path) const; // failures ignored
    void rapporter(const char* operation, const char* code) const;
    // Replaces the file through its temporary; `write` writes the whole
    // content to the file it is given (the temporary, or the target itself
    // when the scope refuses the temporary).
    void remplacer(const QString& path, const std::function<void(const QString& file)>& write) const;
    // What the library row of the file at `path` holds, streamed from the
    // file (lireResumeEnFlux), validated and refused as chargerProjet with
    // `parse` would (the same failures reported), or read through
    // chargerProjet where the stream cannot answer for it.
    ResumeProjet resumerProjet(const QString& path, const Lecteur& parse) const;

    struct Transfert
    {
        QString file;
        std::optional<QString> thumbnail;
    };
    // Trash and restore: moves the file into `dossier` and the thumbnail
    // into `dossierVignettes`, then runs `update` with the new places; undoes
    // the moves when the update fails.
    Transfert transferer(Database& db, const QString& id, const QString& dossier, const QString& dossierVignettes,
        const std::function<void(const Transfert&)>& update) const;

    enum class Presence { ListFolders, FileByFile };
    void marquerFichiersManquants(std::vector<ProjectEntry>& entries, Presence mode = Presence::ListFolders);

    std::shared_ptr<const StoreFiles> m_filesOwner;
    const StoreFiles& m_files;
    StoreFolders m_folders;
    StoreTelemetry* m_telemetry;
    QSet<QString> m_dossiersAvertis;
};

} // namespace vellumo
