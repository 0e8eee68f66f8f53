/*
 * Keeps project files on disk and their rows in the `projects` and `recent_files` tables in step,
 * with every file access going through the shared `StoreFiles`. Saving and rewriting go through a
 * temporary file that replaces the target; a rewrite streams the old file into the new one when it
 * can. Moves to the trash, restores and repatriations move the file first and update the row
 * after, moving the file back if the row update fails. Re-indexing first matches rows whose file
 * vanished to files found in the projects or trash folder, then inserts rows for unindexed project
 * files in one transaction. Listings flag entries whose file is missing or out of reach, and
 * telemetry reports are sent only when a `StoreTelemetry` was given.
 */
#include "projects/ProjectStore.h"

#include "core/Ids.h"
#include "core/JsonWriter.h"
#include "database/Database.h"
#include "database/LocalDatabase.h"
#include "database/SettingKeys.h"
#include "database/Transaction.h"
#include "document/JsonParser.h"
#include "document/ProjectFileReader.h"
#include "platform/FileReplacement.h"
#include "projects/ProjectNaming.h"
#include "projects/ProjectRewrites.h"
#include "projects/ProjectStreams.h"
#include "projects/StoreFiles.h"
#include "projects/StoreTelemetry.h"

#include <QCollator>
#include <QDebug>
#include <QHash>
#include <QIODevice>

#include <algorithm>
#include <climits>

namespace vellumo {

namespace {

// Prefix put on the log lines and error messages this store writes.
const QString PROJECT_STORE_TAG = QStringLiteral("[Vellumo:ProjectService] ");

// Full upsert of one index row: the 19 placeholders follow this column order, and `bindRow` binds
// them in the same order. Because SQLite's REPLACE removes the conflicting row before inserting,
// columns left out of this list are not carried over from the replaced row.
const QString SQL_INDEXER = QStringLiteral(
    "INSERT OR REPLACE INTO projects (id, name, file_path, thumbnail_path, event_code, tags, canvas_width, "
    "canvas_height, element_count, photo_zone_count, created_at, updated_at, is_published, published_at, status, "
    "last_published_event_name, last_published_event_id, content_type, evenements_envoyes) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
// OR IGNORE makes an insert that would break a uniqueness constraint a no-op, so re-indexing never
// overwrites an existing opening time.
const QString SQL_RECENT_REINDEX = QStringLiteral("INSERT OR IGNORE INTO recent_files (project_id, opened_at) VALUES (?, ?)");
const QString SQL_SELECT_FICHIERS = QStringLiteral("SELECT file_path, thumbnail_path FROM projects WHERE id = ?");
// Both deletion paths remove a project's recent rows before its project row.
const QString SQL_DELETE_RECENTS = QStringLiteral("DELETE FROM recent_files WHERE project_id = ?");
const QString SQL_DELETE_PROJET = QStringLiteral("DELETE FROM projects WHERE id = ?");

// Uses the explicit byte count, so the conversion does not stop at an embedded NUL byte.
QString storedText(const std::string& s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// Non-owning view: it is valid only while `bytes` lives and is left unchanged.
std::string_view view(const QByteArray& bytes)
{
    return {bytes.constData(), size_t(bytes.size())};
}

void projectStoreInfo(const QString& message)
{
    qInfo().noquote() << message;
}

void warning(const QString& message, const std::exception& error)
{
    qWarning().noquote() << message << error.what();
}

// A metadata value as SQLite stores it from a script: text, number, 0/1,
// NULL for null or absent, the JSON text of anything else.
SqlValue sqlValue(const Json* v)
{
    // A null pointer (key absent) and a JSON null both give the empty `SqlValue`.
    if (!v || v->is_null())
        return {};
    if (v->is_string())
        return storedText(v->get_ref<const std::string&>());
    // Booleans are stored as the integers 1 and 0.
    if (v->is_boolean())
        return v->get<bool>() ? 1 : 0;
    // Integers are tested before the general number case, so they stay `qint64` and are not
    // widened to double.
    if (v->is_number_integer())
        return v->get<qint64>();
    if (v->is_number())
        return v->get<double>();
    // Arrays and objects are stored as their JSON text from `toJsonText` with 0.
    return storedText(toJsonText(*v, 0));
}

SqlValue textOr(const Json& obj, std::string_view key, const char* fallback)
{
    // Strings are bound as text, other non-null values go through `sqlValue`, and an absent or
    // null key takes `fallback`. For example, a missing "status" binds "draft", while "status": 3
    // binds the integer 3.
    const Json* v = jsonFind(obj, key);
    if (v && v->is_string())
        return storedText(v->get_ref<const std::string&>());
    if (v && !v->is_null())
        return sqlValue(v);
    // A null `fallback` gives the empty `SqlValue` instead of a string.
    return fallback ? SqlValue(fallback) : SqlValue();
}

std::optional<QString> optionalText(const Json& obj, std::string_view key)
{
    // The key has to hold a string; otherwise the result is an empty optional.
    const auto s = jsonString(obj, key);
    return s ? std::optional(storedText(*s)) : std::nullopt;
}

// What a row holds of a file in memory (a project saved, imported or
// duplicated).
ResumeProjet resumeDuFichier(const ProjectFile& file)
{
    // Builds the same summary the streaming reader produces, so `bindRow` can index a file held in
    // memory and one read from disk alike.
    ResumeProjet resume;
    resume.formatVersion = file.formatVersion;
    resume.metadata = file.metadata;
    const Json& canvas = file.canvas.fields();
    // Width and height are copied only when the canvas has them; otherwise they keep the
    // `ResumeProjet` defaults.
    if (const Json* width = jsonFind(canvas, "width"))
        resume.canvasWidth = *width;
    if (const Json* height = jsonFind(canvas, "height"))
        resume.canvasHeight = *height;
    resume.elements = qint64(file.elements.size());
    // Only elements whose type text is exactly "photo_zone" count as photo zones; every element
    // counts in `elements`.
    for (const Element& e : file.elements)
        if (e.typeText() == "photo_zone")
            ++resume.photoZones;
    return resume;
}

QString metadataId(const Json& metadata)
{
    // Gives an empty QString when the metadata has no string "id".
    return storedText(jsonStringOr(metadata, "id", ""));
}

void bindRow(Statement& st, const ResumeProjet& resume, const QString& path)
{
    const Json& m = resume.metadata;
    const Json* tags = jsonFind(m, "tags");
    // `is_published` comes only from the status text: "published" gives 1, and any other status or
    // a missing status gives 0.
    const bool published = jsonStringOr(m, "status", "") == "published";
    // Bound in `SQL_INDEXER` column order. `thumbnail_path` is always NULL here, tags are stored
    // as JSON text or NULL, `published_at` comes from "lastPublishedAt", and a missing status or
    // content type falls back to "draft" or "layout".
    st.bindAll({
        sqlValue(jsonFind(m, "id")),
        sqlValue(jsonFind(m, "name")),
        path,
        nullptr,
        sqlValue(jsonFind(m, "event_code")),
        tags ? SqlValue(storedText(toJsonText(*tags, 0))) : SqlValue(),
        sqlValue(&resume.canvasWidth),
        sqlValue(&resume.canvasHeight),
        resume.elements,
        resume.photoZones,
        sqlValue(jsonFind(m, "created_at")),
        sqlValue(jsonFind(m, "updated_at")),
        published ? 1 : 0,
        sqlValue(jsonFind(m, "lastPublishedAt")),
        textOr(m, "status", "draft"),
        sqlValue(jsonFind(m, "lastPublishedEventName")),
        sqlValue(jsonFind(m, "lastPublishedEventId")),
        textOr(m, "content_type", "layout"),
        colonneEvenements(jsonFind(m, "evenementsEnvoyes")),
    });
}

// A stored path's last component as a name a folder can take.
QString nomDeFichier(const QString& path)
{
    const QString name = dernierComposant(path);
    // An empty name, "." or ".." would not name a file of its own, so a default "projet." name
    // with the project extension is used.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("projet.") + QLatin1String(PROJECT_EXTENSION);
    return name;
}

QString sansExtensionProjet(const QString& name)
{
    // Only the first extension in `PROJECT_EXTENSIONS` that matches, ignoring case, is removed,
    // and only once. A name that ends in none of them comes back unchanged.
    for (const QString& ext : PROJECT_EXTENSIONS) {
        const QString suffix = QLatin1Char('.') + ext;
        if (name.endsWith(suffix, Qt::CaseInsensitive))
            return name.left(name.size() - suffix.size());
    }
    return name;
}

} // namespace

// The message is kept as a std::string converted from the QString by `toStdString`.
ProjectStoreError::ProjectStoreError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

// Keeps the id and path so a caller can tell which project's file is missing.
FichierProjetIntrouvableErreur::FichierProjetIntrouvableErreur(QString id, QString path)
    : ProjectStoreError(PROJECT_STORE_TAG + QStringLiteral("Fichier du projet introuvable: ") + path)
    , m_id(std::move(id))
    , m_path(std::move(path))
{
}

// `files` is dereferenced here, so it must not be null. `m_files` refers to the object
// `m_filesOwner` keeps alive for as long as the store exists, while `telemetry` may be null.
ProjectStore::ProjectStore(std::shared_ptr<const StoreFiles> files, StoreFolders folders, StoreTelemetry* telemetry)
    : m_filesOwner(std::move(files))
    , m_files(*m_filesOwner)
    , m_folders(std::move(folders))
    , m_telemetry(telemetry)
{
}

// ---- helpers ---------------------------------------------------------------

void ProjectStore::rapporter(const char* operation, const char* code) const
{
    // With no telemetry, reports are dropped silently.
    if (m_telemetry)
        m_telemetry->errorHandled(QString::fromLatin1(operation), QString::fromLatin1(code));
}

bool ProjectStore::existe(const QString& path) const
{
    return existeSansErreur(m_files, path);
}

bool ProjectStore::horsDePortee(const QString& path) const
{
    // Only the kind of error matters here: the answer of `exists` itself is discarded.
    try {
        m_files.exists(path);
        return false;
    } catch (const std::exception& error) {
        // True only for an error that `estRefusDePortee` accepts. A normal answer, whether the
        // file exists or not, and any other failure both give false.
        return estRefusDePortee(error);
    } catch (...) {
        return false;
    }
}

void ProjectStore::creerDossier(const QString& path) const
{
    creerDossierSansErreur(m_files, path);
}

bool ProjectStore::retirerFichier(const QString& path) const
{
    // True when the helper hands back no exception.
    return retirerFichierOuErreur(m_files, path) == nullptr;
}

// ---- folders and places ----------------------------------------------------

QString ProjectStore::getProjectsDir(Database& db) const
{
    std::optional<QString> value;
    try {
        // The setting is read under its key, and a failed read leaves `value` empty.
        value = readSetting(db, QString::fromLatin1(SETTING_PROJECTS_DIRECTORY));
    } catch (const std::exception&) {
        // A failed read counts as absent.
    }
    if (value) {
        const QString dir = value->trimmed();
        // The value is trimmed first. A blank or relative value is ignored, and the default
        // projects folder is used instead.
        if (estCheminAbsolu(dir))
            return dir;
    }
    return m_folders.defaultProjectsDir();
}

QString ProjectStore::emplacementPourImport(Database& db, const ProjectFile& file) const
{
    const QString id = metadataId(file.metadata);
    // The id becomes the file name, so one that fails `isSafeId` is rejected before any folder is
    // created.
    if (!isSafeId(id.toStdString()))
        throw ProjectStoreError(PROJECT_STORE_TAG + QStringLiteral("Identifiant de projet inutilisable comme nom de fichier : ") + id);
    const QString dir = getProjectsDir(db);
    creerDossier(dir);
    // The path is `<projects dir>/<id>.<extension>`. No check for an existing file at that path is
    // made here.
    return joindreChemin(dir, id + QLatin1Char('.') + QLatin1String(PROJECT_EXTENSION));
}

QString ProjectStore::emplacementPourEnregistrement(Database& db, const ProjectFile& file) const
{
    const QString dir = getProjectsDir(db);
    creerDossier(dir);
    // The file name comes from the sanitised project name, and `nomUnique` is asked to avoid names
    // already present in the folder.
    const QString stem = assainirNom(storedText(jsonStringOr(file.metadata, "name", "")));
    return joindreChemin(dir, nomUnique(stem, [&](const QString& name) { return existe(joindreChemin(dir, name)); }));
}

// ---- files -----------------------------------------------------------------

ProjectFile ProjectStore::chargerProjet(const QString& path, const Lecteur& parse) const
{
    QByteArray bytes;
    try {
        // The whole file is read into memory. A read failure is reported as E_READ and a parse
        // failure as E_CORRUPT, and both are rethrown.
        bytes = m_files.readFile(path);
    } catch (const std::exception&) {
        rapporter("load", "E_READ");
        throw;
    }
    try {
        return parse(view(bytes));
    } catch (const std::exception&) {
        rapporter("load", "E_CORRUPT");
        throw;
    }
}

void ProjectStore::ecrireFichier(const QString& path, const QByteArray& text) const
{
    // Every write of a whole file goes through the replace-by-temporary path.
    ecrireFichierAtomique(path, text);
}

void ProjectStore::ecrireFichier(const QString& path, const ProjectFile& file) const
{
    // Serialises straight into the sink, so no complete text of the project is built first.
    ecrireFichierAtomique(path, [&file](const std::function<void(std::string_view)>& sink) { writeProjectFile(file, sink); });
}

void ProjectStore::ecrireFichierAtomique(const QString& path, const QByteArray& text) const
{
    // Same chain for plain bytes: the lambda hands the whole buffer to the sink in a single piece.
    ecrireFichierAtomique(path, [&text](const std::function<void(std::string_view)>& sink) { sink(view(text)); });
}

void ProjectStore::ecrireFichierAtomique(const QString& path, const StoreFiles::Pieces& text) const
{
    // The write callback receives the path to write, which is either the temporary or the target
    // itself.
    remplacer(path, [this, &text](const QString& file) { m_files.writeFileInPieces(file, text); });
}

void ProjectStore::remplacer(const QString& path, const std::function<void(const QString& file)>& write) const
{
    ReplaceOptions options;
    // Called when the temporary is refused and the target is written directly; this is logged and
    // reported as E_TMP_HORS_PORTEE.
    options.writingDirectly = [this](const std::exception& refusal) {
        warning(PROJECT_STORE_TAG + QStringLiteral("Fichier temporaire hors des dossiers autorisés : écriture directe du projet."), refusal);
        rapporter("save", "E_TMP_HORS_PORTEE");
    };
    // A leftover temporary is only logged; the replacement itself still counts as done.
    options.notRemoved = [](const QString&, const std::exception& removal) {
        warning(PROJECT_STORE_TAG + QStringLiteral("Fichier temporaire non retiré :"), removal);
    };
    replaceThroughTemporaryWith(m_files, path, write, options);
}

void ProjectStore::reecrireFichier(const QString& path, const Reecriture& rewrite) const
{
    // The new text goes to the temporary as the file is read, so that only
    // its metadata is held, whatever its pictures weigh. A file the stream
    // cannot answer for exactly is rewritten from its whole text, as is one
    // written in place (its temporary refused), which cannot be read while
    // it is written.
    const auto texteEntier = [&] {
        const QByteArray before = m_files.readFile(path);
        return reecrireDocument(view(before), rewrite);
    };
    // An open failure leaves `device` null, and `texteEntier` then rereads the file and throws its
    // own error.
    std::unique_ptr<QIODevice> device;
    try {
        device = m_files.openForReading(path);
    } catch (const std::exception&) {
        // The whole path reads it again and tells its own failure.
    }
    // Only a stream that opened can be used; otherwise the whole-text path is taken.
    if (device) {
        try {
            remplacer(path, [&](const QString& file) {
                // When `file` differs from `path` it is the temporary, so the old file can be read
                // as a stream while the new one is written.
                if (file != path)
                    m_files.writeFileInPieces(file, [&](const std::function<void(std::string_view)>& sink) {
                        reecrireEnFlux(*device, rewrite, sink);
                    });
                // Closed before the temporary takes the file's place: some
                // systems refuse to replace a file held open.
                device.reset();
                // When writing in place, the file being rewritten cannot also be the stream's
                // source, so it is reread whole, after the device above was closed.
                if (file == path) {
                    const std::string text = texteEntier();
                    m_files.writeFile(file, QByteArray::fromRawData(text.data(), qsizetype(text.size())));
                }
            });
            // Any failure other than `FluxNonReproductible` propagates from here.
            return;
        } catch (const FluxNonReproductible&) {
        }
        // Closed before the whole-text path opens the file again.
        device.reset();
    }
    const std::string text = texteEntier();
    // Written from the text itself: a large project is not copied once more.
    ecrireFichierAtomique(path, QByteArray::fromRawData(text.data(), qsizetype(text.size())));
}

ResumeProjet ProjectStore::resumerProjet(const QString& path, const Lecteur& parse) const
{
    // Cheap path first: only the metadata and counts are read from a stream.
    // `FluxNonReproductible` drops to a full load with `parse`, while other failures are reported
    // and propagate.
    std::unique_ptr<QIODevice> device;
    try {
        device = m_files.openForReading(path);
    } catch (const std::exception&) {
        rapporter("load", "E_READ");
        throw;
    }
    try {
        // A version newer than this build understands is thrown as `FormatTropRecentErreur`, and
        // it passes through the handlers of this same try.
        ResumeProjet resume = lireResumeEnFlux(*device);
        if (estVersionPlusRecente(resume.formatVersion))
            throw FormatTropRecentErreur(resume.formatVersion);
        return resume;
    } catch (const FluxNonReproductible&) {
    } catch (const std::exception&) {
        rapporter("load", "E_CORRUPT");
        throw;
    }
    // Closed before `chargerProjet` reads the file again.
    device.reset();
    return resumeDuFichier(chargerProjet(path, parse));
}

// ---- index -----------------------------------------------------------------

void ProjectStore::enregistrerProjet(Database& db, const ProjectFile& file, const QString& path) const
{
    // The file is written before the row. A failed write leaves the index untouched, but a failed
    // index after a successful write leaves the new file unindexed.
    ecrireFichier(path, file);
    indexerProjet(db, file, path);
}

void ProjectStore::indexerProjet(Database& db, const ProjectFile& file, const QString& path) const
{
    // Prepared on each call; `reindexer` prepares the same statement once for a whole batch.
    Statement st = db.prepare(SQL_INDEXER);
    bindRow(st, resumeDuFichier(file), path);
    st.run();
}

std::vector<ProjectEntry> ProjectStore::listerProjets(Database& db)
{
    std::vector<ProjectEntry> entries;
    // Trashed rows are excluded, and the most recently updated come first.
    Statement st = db.prepare(QStringLiteral("SELECT * FROM projects WHERE deleted_at IS NULL ORDER BY updated_at DESC"));
    while (st.step())
        entries.push_back(projectEntryFromRow(st.row(), RowKind::Active));
    // Uses the default `Presence` mode, which tests files folder by folder.
    marquerFichiersManquants(entries);
    return entries;
}

void ProjectStore::marquerFichiersManquants(std::vector<ProjectEntry>& entries, Presence mode)
{
    // One listing per folder instead of one existence test per project; a
    // short list (the recent files) tests its files one by one instead, so
    // that twenty entries do not read a folder of thousands of names.
    QHash<QString, std::optional<QSet<QString>>> listings;
    // Each distinct folder is listed once. A failed listing is stored as an empty optional, which
    // sends that folder's entries to the per-file test.
    for (const ProjectEntry& e : entries) {
        // In FileByFile mode nothing is listed, so `listings.value` returns an empty optional for
        // every entry, and each file gets its own `exists` test.
        if (mode == Presence::FileByFile)
            break;
        const QString folder = dossierDuChemin(e.file_path);
        if (listings.contains(folder))
            continue;
        try {
            const QStringList names = m_files.listNames(folder);
            listings.insert(folder, QSet<QString>(names.begin(), names.end()));
        } catch (const std::exception& error) {
            listings.insert(folder, std::nullopt);
            // The warning is given once per folder for the life of this store, not once per call.
            if (!m_dossiersAvertis.contains(folder)) {
                m_dossiersAvertis.insert(folder);
                warning(PROJECT_STORE_TAG + QStringLiteral("Dossier non lu d'un coup, vérification fichier par fichier : ") + folder, error);
            }
        }
    }
    for (ProjectEntry& e : entries) {
        const auto& listed = listings.value(dossierDuChemin(e.file_path));
        // A name missing from the listing still gets an `exists` test, since the set compares
        // names exactly.
        if (listed && listed->contains(dernierComposant(e.file_path)))
            continue;
        // One test per name the listing lacks. Not found may only mean not
        // allowed to look: such a file is not gone, and is not to be dropped
        // with the lost ones.
        try {
            // A file found keeps the flags `projectEntryFromRow` gave it.
            if (m_files.exists(e.file_path))
                continue;
        } catch (const std::exception& error) {
            // A refusal marks the entry as unreachable as well as missing. Callers such as
            // `listerProjetsExternes` then tell it apart from a truly missing file.
            e.file_unreachable = estRefusDePortee(error);
        } catch (...) {
        }
        // Reached when `exists` said no or threw.
        e.file_missing = true;
    }
}

void ProjectStore::retirerDeLIndex(Database& db, const QString& id) const
{
    // Only index rows are removed; the project file and its thumbnail are left on disk.
    db.exec(SQL_DELETE_RECENTS, {id});
    db.exec(SQL_DELETE_PROJET, {id});
    projectStoreInfo(PROJECT_STORE_TAG + QStringLiteral("Entrée d'index retirée: ") + id);
}

QString ProjectStore::renommerProjet(Database& db, const QString& id, const QString& path, const QString& nouveauNom,
    const QString& updatedAt, const Reecriture& rewrite) const
{
    // The file content is rewritten before any rename, and a failure here throws before the name
    // or the row changes.
    reecrireFichier(path, rewrite);

    const QString folder = dossierDuChemin(path);
    const QString current = dernierComposant(path);
    // The current file name does not count as taken. So a new name that sanitises to the present
    // one keeps the file where it is, and `target == current`.
    const QString target = nomUnique(assainirNom(nouveauNom),
        [&](const QString& name) { return name != current && existe(joindreChemin(folder, name)); });

    QString inEffect = path;
    // The row stores `nouveauNom` as given, while the file name is its sanitised and uniquified
    // form.
    if (target != current) {
        const QString renamed = joindreChemin(folder, target);
        try {
            // A failed rename is ignored: `inEffect` keeps the old path, and the row then records
            // that path.
            m_files.renameNoReplace(path, renamed);
            inEffect = renamed;
        } catch (const std::exception&) {
            // The name inside the file and the row still change.
        }
    }
    try {
        db.exec(QStringLiteral("UPDATE projects SET name = ?, file_path = ?, updated_at = ? WHERE id = ?"),
            {nouveauNom, inEffect, updatedAt, id});
    } catch (const std::exception&) {
        // On a failed row update, a file that was renamed is put back under its old name before
        // the error is rethrown.
        if (inEffect != path) {
            try {
                m_files.renameNoReplace(inEffect, path);
            } catch (const std::exception& e) {
                warning(PROJECT_STORE_TAG + QStringLiteral("Fichier non remis en place : ") + inEffect, e);
            }
        }
        throw;
    }
    projectStoreInfo(PROJECT_STORE_TAG + QStringLiteral("Projet renommé: ") + id + QStringLiteral(" -> ") + inEffect);
    return inEffect;
}

void ProjectStore::ecrireStatut(
    Database& db, const QString& id, ProjectStatus status, const Json& publication, const Reecriture& rewrite) const
{
    // The status text written to both the row and the log.
    const QString statusText = storedText(std::string(toString(status)));
    // A missing row skips the file rewrite, and the updates below then change nothing.
    if (const auto row = db.selectOne(QStringLiteral("SELECT file_path FROM projects WHERE id = ?"), {id})) {
        try {
            const QString path = row->text(u"file_path");
            // Unlike `ecrireEtiquettes`, a failure to rewrite the file is only logged, and the row
            // is updated anyway.
            reecrireFichier(path, rewrite);
        } catch (const std::exception& e) {
            warning(PROJECT_STORE_TAG + QStringLiteral("Impossible de mettre à jour le fichier:"), e);
        }
    }
    // Each COALESCE keeps the stored column when `publication` lacks that string. So a status
    // change with an empty publication object only changes `status`.
    db.exec(QStringLiteral("UPDATE projects SET status = ?, "
                           "last_published_event_name = COALESCE(?, last_published_event_name), "
                           "last_published_event_id = COALESCE(?, last_published_event_id), "
                           "published_at = COALESCE(?, published_at) WHERE id = ?"),
        {statusText, optionalText(publication, "lastPublishedEventName"),
            optionalText(publication, "lastPublishedEventId"), optionalText(publication, "publishedAt"), id});
    // The events column is written only when `colonneEvenements` gives a value for the
    // publication.
    if (const auto column = colonneEvenements(jsonFind(publication, "evenementsEnvoyes")))
        db.exec(QStringLiteral("UPDATE projects SET evenements_envoyes = ? WHERE id = ?"), {*column, id});
    projectStoreInfo(PROJECT_STORE_TAG + QStringLiteral("Statut mis à jour: ") + id + QStringLiteral(" → ") + statusText);
}

void ProjectStore::ecrireEtiquettes(Database& db, const QString& id, const QStringList& tags, const Reecriture& rewrite) const
{
    // A missing row is an error here, and the file must be rewritten successfully before the row's
    // tags change.
    const auto row = db.selectOne(QStringLiteral("SELECT file_path FROM projects WHERE id = ?"), {id});
    if (!row)
        throw ProjectStoreError(PROJECT_STORE_TAG + QStringLiteral("Projet introuvable dans l'index: ") + id);
    const QString path = row->text(u"file_path");
    reecrireFichier(path, rewrite);
    // Stored as JSON text, the same form `bindRow` uses for tags.
    db.exec(QStringLiteral("UPDATE projects SET tags = ? WHERE id = ?"), {storedText(toJsonText(etiquettesJson(tags), 0)), id});
    projectStoreInfo(PROJECT_STORE_TAG + QStringLiteral("Étiquettes mises à jour: ") + id);
}

std::vector<PublishedEventSummary> ProjectStore::listerEvenementsPublies(Database& db) const
{
    std::vector<PublishedEventSummary> out;
    // First pass: one summary per last published event, counting the active projects whose latest
    // publication went there. The name is read from one of the group's rows and falls back to the
    // id when it is NULL.
    for (const SqlRow& row : db.select(QStringLiteral(
             "SELECT last_published_event_id, last_published_event_name, COUNT(*) as count FROM projects "
             "WHERE last_published_event_id IS NOT NULL AND last_published_event_id != '' AND deleted_at IS NULL "
             "GROUP BY last_published_event_id ORDER BY last_published_event_name ASC"))) {
        const QString eventId = row.text(u"last_published_event_id");
        out.push_back({eventId, row.optionalText(u"last_published_event_name").value_or(eventId), row.integer(u"count")});
    }
    // Second pass: events listed in `evenements_envoyes` add to the counts or add new entries.
    bool changed = false;
    for (const SqlRow& row : db.select(QStringLiteral("SELECT last_published_event_id, evenements_envoyes FROM projects "
                                                      "WHERE evenements_envoyes IS NOT NULL AND deleted_at IS NULL"))) {
        // A project's own last event was already counted in the first pass. For example, a project
        // whose last event is E1 and whose list is [E1, E2] adds one only to E2.
        const auto own = row.optionalText(u"last_published_event_id");
        const auto events = lireColonneEvenements(row.optionalText(u"evenements_envoyes"));
        if (!events)
            continue;
        for (const EvenementEnvoye& e : *events) {
            const QString eventId = storedText(e.id);
            if (own && *own == eventId)
                continue;
            const auto it = std::find_if(
                out.begin(), out.end(), [&](const PublishedEventSummary& s) { return s.eventId == eventId; });
            // Events first seen in the list are appended with a count of 1, after the SQL-sorted
            // ones.
            if (it != out.end())
                ++it->count;
            else
                out.push_back({eventId, storedText(e.nom), 1});
            changed = true;
        }
    }
    // Any change, including a count increase, triggers a locale-aware stable re-sort by name;
    // without changes, SQLite's ORDER BY order is kept.
    if (changed) {
        QCollator collator;
        std::stable_sort(out.begin(), out.end(), [&](const PublishedEventSummary& a, const PublishedEventSummary& b) {
            return collator.compare(a.eventName, b.eventName) < 0;
        });
    }
    return out;
}

// ---- re-indexing -----------------------------------------------------------

int ProjectStore::compterFichiersProjet(const QString& folder) const
{
    // An unreadable folder counts as holding no project files.
    try {
        const QStringList names = m_files.listNames(folder);
        return int(std::count_if(names.begin(), names.end(), [](const QString& n) { return estNomFichierProjet(n); }));
    } catch (const std::exception&) {
        return 0;
    }
}

int ProjectStore::reindexer(LocalDatabase& local, const Lecteur& parse)
{
    Database* db = nullptr;
    try {
        // A database that cannot start is reported as E_DB, and 0 is returned instead of throwing.
        local.ensureStarted();
        db = &local.database();
    } catch (const std::exception&) {
        rapporter("reindex", "E_DB");
        return 0;
    }
    return reindexer(*db, parse);
}

int ProjectStore::retrouverFichiersDeplaces(Database& db, const Lecteur& parse) const
{
    // Only rows in these two folders are recovered, matched through `pathKey`.
    const QString projectsDir = getProjectsDir(db);
    const QString trashDir = m_folders.trash();
    QHash<QString, QSet<QString>> listings;
    // Each folder is listed at most once per call. A failed listing is cached as an empty set, so
    // its rows fall back to `existe` and its files are never scanned.
    const auto listing = [&](const QString& folder) -> const QSet<QString>& {
        auto it = listings.find(folder);
        if (it == listings.end()) {
            QSet<QString> names;
            try {
                const QStringList listed = m_files.listNames(folder);
                names = QSet<QString>(listed.begin(), listed.end());
            } catch (const std::exception&) {
            }
            it = listings.insert(folder, names);
        }
        return *it;
    };
    // A name missing from the listing is still tested with `existe` at the call site before a row
    // counts as lost.
    const auto present = [&](const QString& path) { return listing(dossierDuChemin(path)).contains(dernierComposant(path)); };

    struct Lost
    {
        QString id;
        std::optional<QString> thumbnail;
    };
    std::vector<Lost> lost;
    QSet<QString> indexedPaths;
    // Trashed rows are included, since a move to or from the trash may be the one that was
    // interrupted.
    for (const SqlRow& row : db.select(QStringLiteral("SELECT id, file_path, thumbnail_path FROM projects"))) {
        const QString path = row.text(u"file_path");
        indexedPaths.insert(pathKey(path));
        const QString folder = dossierDuChemin(path);
        // Only the two folders a move goes between; a project stored
        // elsewhere whose file is gone is the repatriation's business.
        if (pathKey(folder) != pathKey(projectsDir) && pathKey(folder) != pathKey(trashDir))
            continue;
        // A row counts as lost only when neither the listing nor a direct test finds its file.
        if (!present(path) && !existe(path))
            lost.push_back({row.text(u"id"), row.optionalText(u"thumbnail_path")});
    }
    if (lost.empty())
        return 0;

    int mended = 0;
    // The projects folder is scanned before the trash. So for a project whose file is in both, the
    // copy in the projects folder claims the row.
    for (const QString& folder : {projectsDir, trashDir}) {
        for (const QString& name : listing(folder)) {
            if (lost.empty() || !estNomFichierProjet(name))
                continue;
            const QString path = joindreChemin(folder, name);
            // A file already referenced by some row is never given to another row.
            if (indexedPaths.contains(pathKey(path)))
                continue;
            ResumeProjet file;
            try {
                file = resumerProjet(path, parse);
            } catch (const std::exception&) {
                continue;
            }
            // Files are matched to lost rows by the id in their metadata.
            const QString id = metadataId(file.metadata);
            const auto match = std::find_if(lost.begin(), lost.end(), [&id](const Lost& l) { return l.id == id; });
            if (match == lost.end())
                continue;
            // The folder the file was found in decides whether the row is trashed.
            const bool trashed = pathKey(folder) == pathKey(trashDir);
            std::optional<QString> thumbnail = match->thumbnail;
            // A thumbnail no longer at its stored path is looked for under the same name in the
            // thumbnail folder for that side, and is dropped when it is absent there too.
            if (thumbnail && !existe(*thumbnail)) {
                const QString other = joindreChemin(trashed ? m_folders.trashThumbnails() : m_folders.thumbnails(),
                    dernierComposant(*thumbnail));
                thumbnail = existe(other) ? std::optional(other) : std::nullopt;
            }
            // When the file is in the trash, `deleted_at` keeps its time or becomes now; otherwise
            // it is cleared. The name is taken from the file only when the file has one.
            db.exec(QStringLiteral("UPDATE projects SET file_path = ?, thumbnail_path = ?, name = COALESCE(?, name), "
                                   "deleted_at = CASE WHEN ? THEN COALESCE(deleted_at, datetime('now')) ELSE NULL END "
                                   "WHERE id = ?"),
                {path, thumbnail ? SqlValue(*thumbnail) : SqlValue(), optionalText(file.metadata, "name"),
                    SqlValue(qint64(trashed ? 1 : 0)), id});
            projectStoreInfo(PROJECT_STORE_TAG + QStringLiteral("Fichier retrouvé après un déplacement interrompu: ") + id + QStringLiteral(" → ")
                + path);
            // Recorded so the same file is not matched twice.
            indexedPaths.insert(pathKey(path));
            // Each lost row is mended at most once, and the scan stops looking once none is left.
            lost.erase(match);
            ++mended;
        }
    }
    return mended;
}

int ProjectStore::reindexer(Database& db, const Lecteur& parse)
{
    try {
        // Recovery is best effort, and its failure does not stop the re-index below.
        retrouverFichiersDeplaces(db, parse);
    } catch (const std::exception& e) {
        warning(PROJECT_STORE_TAG + QStringLiteral("Fichiers déplacés non rapprochés :"), e);
    }
    const QString dir = getProjectsDir(db);
    QStringList names;
    try {
        // An unreadable projects folder gives 0 without a report.
        names = m_files.listNames(dir);
    } catch (const std::exception&) {
        return 0;
    }
    // Only names `estNomFichierProjet` accepts are considered.
    names.erase(std::remove_if(names.begin(), names.end(), [](const QString& n) { return !estNomFichierProjet(n); }),
        names.end());
    if (names.isEmpty())
        return 0;

    int count = 0;
    try {
        QSet<QString> ids;
        QSet<QString> keys;
        // Known ids and path keys are loaded once, so each file is checked against memory instead
        // of a query.
        for (const SqlRow& row : db.select(QStringLiteral("SELECT id FROM projects")))
            ids.insert(row.text(u"id"));
        for (const SqlRow& row : db.select(QStringLiteral("SELECT file_path FROM projects")))
            keys.insert(pathKey(row.text(u"file_path")));

        // One transaction for the whole walk: a library rebuilt from scratch
        // would otherwise wait on the disk once per project.
        Transaction tx(db);
        Statement insert = db.prepare(SQL_INDEXER);
        Statement recent = db.prepare(SQL_RECENT_REINDEX);
        for (const QString& name : std::as_const(names)) {
            const QString path = joindreChemin(dir, name);
            // A file already indexed under its path is skipped without being read.
            if (keys.contains(pathKey(path)))
                continue;
            try {
                const ResumeProjet file = resumerProjet(path, parse);
                const QString id = metadataId(file.metadata);
                // When two unindexed files share an id, the first in listing order is indexed and
                // the second is skipped.
                if (ids.contains(id))
                    continue; // a copy of an indexed project
                insert.reset();
                bindRow(insert, file, path);
                insert.run();
                recent.reset();
                // The recent row takes the project's `updated_at` as its opening time.
                recent.bindAll({id, sqlValue(jsonFind(file.metadata, "updated_at"))});
                recent.run();
                // Recorded so later files carrying the same id are skipped.
                ids.insert(id);
                ++count;
            } catch (const std::exception& e) {
                warning(PROJECT_STORE_TAG + QStringLiteral("Ré-index ignoré (fichier illisible): ") + name, e);
            }
        }
        // Until this commit nothing is kept. A file that cannot be read is skipped, but a database
        // failure abandons the whole walk.
        tx.commit();
    } catch (const std::exception&) {
        // Nothing of an unfinished walk was kept.
        rapporter("reindex", "E_DB");
        return 0;
    }
    if (count > 0)
        projectStoreInfo(PROJECT_STORE_TAG + QStringLiteral("Ré-index bibliothèque: ") + QString::number(count)
            + QStringLiteral(" projet(s) restauré(s) dans l'index."));
    return count;
}

// ---- projects stored elsewhere ---------------------------------------------

std::optional<QString> ProjectStore::lireIdentifiantDuFichier(const QString& path) const
{
    // Any failure, from opening to parsing or validation, gives an empty optional.
    try {
        try {
            const std::unique_ptr<QIODevice> device = m_files.openForReading(path);
            return storedText(jsonStringOr(lireResumeEnFlux(*device).metadata, "id", ""));
        } catch (const FluxNonReproductible&) {
        }
        const QByteArray bytes = m_files.readFile(path);
        std::string_view text = view(bytes);
        // A leading UTF-8 byte order mark is skipped before parsing.
        if (text.substr(0, 3) == "\xEF\xBB\xBF")
            text.remove_prefix(3);
        const Json value = parseJson(text);
        // Validation runs before "metadata" is dereferenced below.
        validerFichierProjet(value);
        return storedText(jsonStringOr(*jsonFind(value, "metadata"), "id", ""));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::vector<ExternalProjectReport> ProjectStore::listerProjetsExternes(Database& db)
{
    // Reuses the active listing, so the missing and unreachable flags are already set.
    const std::vector<ProjectEntry> active = listerProjets(db);
    const QString dir = getProjectsDir(db);

    std::vector<QString> order;
    QHash<QString, std::vector<const ProjectEntry*>> groups;
    // Entries inside the projects folder are not external.
    for (const ProjectEntry& e : active) {
        if (estDansDossier(e.file_path, dir))
            continue;
        // Rows are grouped by `pathKey`, so several rows naming one file form one group; `order`
        // keeps the first-seen order, newest update first.
        const QString key = pathKey(e.file_path);
        auto it = groups.find(key);
        if (it == groups.end()) {
            order.push_back(key);
            it = groups.insert(key, {});
        }
        it->push_back(&e);
    }

    std::vector<ExternalProjectReport> out;
    using Kind = ExternalProjectReport::Kind;
    for (const QString& key : order) {
        const std::vector<const ProjectEntry*>& group = groups[key];
        const ProjectEntry& first = *group.front();
        // A group whose file is missing gets one report carrying every id of the group, marked not
        // movable.
        if (first.file_missing) {
            QStringList ids;
            for (const ProjectEntry* e : group)
                ids.append(e->id);
            // The first entry's flag decides between Unreachable and Missing for the whole group.
            const Kind kind = first.file_unreachable ? Kind::Unreachable : Kind::Missing;
            out.push_back({first.id, ids, first.name, first.file_path, false, kind});
            continue;
        }
        // A single row for a present file is simply movable.
        if (group.size() == 1) {
            out.push_back({first.id, {first.id}, first.name, first.file_path, true, Kind::Movable});
            continue;
        }
        // Several rows for one file: the file's own id decides, else the most
        // recently updated row.
        const std::optional<QString> fileId = lireIdentifiantDuFichier(first.file_path);
        const ProjectEntry* kept = nullptr;
        // The row whose id matches the file's own id is kept.
        if (fileId)
            for (const ProjectEntry* e : group)
                if (e->id == *fileId) {
                    kept = e;
                    break;
                }
        // Otherwise the latest `updated_at` wins, and ties keep the earlier entry.
        if (!kept)
            for (const ProjectEntry* e : group)
                if (!kept || e->updated_at > kept->updated_at)
                    kept = e;
        // Every row of the group is reported, with the kept one Movable and the rest Duplicate.
        for (const ProjectEntry* e : group)
            out.push_back({e->id, {e->id}, e->name, e->file_path, true, e == kept ? Kind::Movable : Kind::Duplicate});
    }
    return out;
}

QString ProjectStore::rapatrier(Database& db, const QString& id, const QString& filePath) const
{
    // The projects folder is created before anything else, even when the move then fails.
    const QString dir = getProjectsDir(db);
    creerDossier(dir);
    const QString name = nomDeFichier(filePath);

    // `m_files.exists` is called directly, so a failure to check throws out of this method.
    if (!m_files.exists(filePath)) {
        // The file may already have been moved by an earlier run whose row
        // update was lost; adopt it only when it is this project's file.
        const QString candidate = joindreChemin(dir, name);
        // The file is adopted only when a file of the same name in the projects folder carries
        // this very id; otherwise the missing source is an error.
        if (existe(candidate) && lireIdentifiantDuFichier(candidate) == id) {
            db.exec(QStringLiteral("UPDATE projects SET file_path = ? WHERE id = ?"), {candidate, id});
            projectStoreInfo(PROJECT_STORE_TAG + QStringLiteral("Ligne réconciliée (source disparue): ") + filePath + QStringLiteral(" -> ") + candidate);
            return candidate;
        }
        throw ProjectStoreError(PROJECT_STORE_TAG + QStringLiteral("Source introuvable au déplacement: ") + filePath);
    }

    // The new name drops the project extension, is sanitised, and is made unique in the folder.
    // For "Plan.<ext>" the stem "Plan" is sanitised and uniquified there.
    const QString target = joindreChemin(dir, nomUnique(assainirNom(sansExtensionProjet(name)),
        [&](const QString& n) { return existe(joindreChemin(dir, n)); }));
    // The file moves first, and the row follows.
    deplacerSansRemplacer(m_files, filePath, target);
    // If the row update fails, the file is moved back and the error rethrown. A failed move back
    // is only logged.
    try {
        db.exec(QStringLiteral("UPDATE projects SET file_path = ? WHERE id = ?"), {target, id});
    } catch (const std::exception&) {
        try {
            deplacerSansRemplacer(m_files, target, filePath);
        } catch (const std::exception& e) {
            warning(PROJECT_STORE_TAG + QStringLiteral("Fichier non remis en place : ") + target, e);
        }
        throw;
    }
    projectStoreInfo(PROJECT_STORE_TAG + QStringLiteral("Projet rapatrié: ") + filePath + QStringLiteral(" -> ") + target);
    return target;
}

// ---- trash -----------------------------------------------------------------

ProjectStore::Transfert ProjectStore::transferer(Database& db, const QString& id, const QString& dossier,
    const QString& dossierVignettes, const std::function<void(const Transfert&)>& update) const
{
    // With no row, an empty `Transfert` is returned, and callers test `file.isEmpty()` for that
    // case.
    const auto row = db.selectOne(SQL_SELECT_FICHIERS, {id});
    if (!row)
        return {};
    const QString from = row->text(u"file_path");
    const std::optional<QString> thumbnail = row->optionalText(u"thumbnail_path");
    // Used to pick a free name in the target folders.
    const auto existeIci = [this](const QString& p) { return existe(p); };

    creerDossier(dossier);
    Transfert moved;
    // `cheminLibre` picks a name not taken in the target folder, so no file there is overwritten.
    moved.file = cheminLibre(dossier, nomDeFichier(from), existeIci);
    try {
        // The move never replaces a file that already exists.
        deplacerSansRemplacer(m_files, from, moved.file);
    } catch (const std::exception&) {
        bool gone = false;
        try {
            gone = !m_files.exists(from);
        } catch (const std::exception&) {
            // Unknown: the move's own failure says more.
        }
        // When the source is confirmed gone, the error names the missing project; in every other
        // case the move's own error is rethrown.
        if (gone)
            throw FichierProjetIntrouvableErreur(id, from);
        throw;
    }

    // An empty stored thumbnail path is treated like no thumbnail.
    if (thumbnail && !thumbnail->isEmpty()) {
        creerDossier(dossierVignettes);
        try {
            const QString target = cheminLibre(dossierVignettes, nomDeFichier(*thumbnail), existeIci);
            deplacerSansRemplacer(m_files, *thumbnail, target);
            moved.thumbnail = target;
        } catch (const std::exception&) {
            // The project goes without its thumbnail.
        }
    }

    // The row is changed only after the files sit at their new paths, through the caller's
    // `update`.
    try {
        update(moved);
    } catch (const std::exception&) {
        // Put everything back, or the project would be listed nowhere.
        try {
            deplacerSansRemplacer(m_files, moved.file, from);
        } catch (const std::exception& e) {
            warning(PROJECT_STORE_TAG + QStringLiteral("Fichier non remis en place : ") + moved.file, e);
        }
        // The thumbnail is moved back to its old path, and a failure there is ignored.
        if (moved.thumbnail) {
            try {
                deplacerSansRemplacer(m_files, *moved.thumbnail, *thumbnail);
            } catch (const std::exception&) {
            }
        }
        throw;
    }
    return moved;
}

void ProjectStore::mettreALaCorbeille(Database& db, const QString& id) const
{
    // Files move into the trash folders, and the row records the new paths and the deletion time.
    // `thumbnail_path` takes `t.thumbnail`, which is empty when there was no thumbnail or it could
    // not be moved.
    const Transfert moved = transferer(db, id, m_folders.trash(), m_folders.trashThumbnails(), [&](const Transfert& t) {
        db.exec(QStringLiteral("UPDATE projects SET deleted_at = datetime('now'), file_path = ?, thumbnail_path = ? "
                               "WHERE id = ?"),
            {t.file, t.thumbnail, id});
    });
    if (!moved.file.isEmpty())
        projectStoreInfo(PROJECT_STORE_TAG + QStringLiteral("Projet mis à la corbeille: ") + id + QStringLiteral(" → ") + moved.file);
}

void ProjectStore::restaurer(Database& db, const QString& id) const
{
    // A restore goes to the current projects folder, whatever folder the project came from, and
    // clears `deleted_at`.
    const Transfert moved = transferer(db, id, getProjectsDir(db), m_folders.thumbnails(), [&](const Transfert& t) {
        db.exec(QStringLiteral("UPDATE projects SET deleted_at = NULL, file_path = ?, thumbnail_path = ? WHERE id = ?"),
            {t.file, t.thumbnail, id});
    });
    if (!moved.file.isEmpty())
        projectStoreInfo(PROJECT_STORE_TAG + QStringLiteral("Projet restauré: ") + id + QStringLiteral(" → ") + moved.file);
}

void ProjectStore::supprimerDefinitivement(Database& db, const QString& id) const
{
    // A missing row skips the file removal, but the row deletions below still run and the deletion
    // is logged.
    if (const auto row = db.selectOne(SQL_SELECT_FICHIERS, {id})) {
        // A failure to remove the file is rethrown before any row is deleted, so the project stays
        // indexed.
        if (const std::exception_ptr error = retirerFichierOuErreur(m_files, row->text(u"file_path")))
            std::rethrow_exception(error);
        // A thumbnail that cannot be removed does not stop the deletion.
        if (const auto thumbnail = row->optionalText(u"thumbnail_path"))
            retirerFichier(*thumbnail);
    }
    db.exec(SQL_DELETE_RECENTS, {id});
    db.exec(SQL_DELETE_PROJET, {id});
    projectStoreInfo(PROJECT_STORE_TAG + QStringLiteral("Projet supprimé définitivement: ") + id);
}

ProjectStore::ResultatVidage ProjectStore::viderCorbeille(Database& db) const
{
    ResultatVidage result;
    QStringList gone;
    // Files are removed before the transaction. A row whose file could not be removed stays in the
    // trash and counts in `restants`.
    for (const SqlRow& row :
        db.select(QStringLiteral("SELECT id, file_path, thumbnail_path FROM projects WHERE deleted_at IS NOT NULL"))) {
        // On failure the row's thumbnail is not touched either.
        if (!retirerFichier(row.text(u"file_path"))) {
            ++result.restants;
            continue;
        }
        if (const auto thumbnail = row.optionalText(u"thumbnail_path"))
            retirerFichier(*thumbnail);
        gone.append(row.text(u"id"));
    }
    // Both branches run inside one transaction, so the recent rows and the project rows leave
    // together.
    Transaction tx(db);
    // When every file was removed, all trashed rows go at once; otherwise only the ids in `gone`
    // are deleted, one by one.
    if (result.restants == 0) {
        db.exec(QStringLiteral(
            "DELETE FROM recent_files WHERE project_id IN (SELECT id FROM projects WHERE deleted_at IS NOT NULL)"));
        db.exec(QStringLiteral("DELETE FROM projects WHERE deleted_at IS NOT NULL"));
    } else {
        // Only the projects whose file is gone leave the trash.
        Statement recents = db.prepare(SQL_DELETE_RECENTS);
        Statement projects = db.prepare(QStringLiteral("DELETE FROM projects WHERE id = ? AND deleted_at IS NOT NULL"));
        for (const QString& id : std::as_const(gone)) {
            recents.reset();
            recents.bindAll({id});
            recents.run();
            projects.reset();
            projects.bindAll({id});
            projects.run();
        }
    }
    tx.commit();
    // The count and ids cover only the projects whose file was removed.
    result.supprimes = int(gone.size());
    result.identifiants = gone;
    projectStoreInfo(PROJECT_STORE_TAG + QStringLiteral("Corbeille vidée: ") + QString::number(result.supprimes) + QStringLiteral(" projet(s)"));
    return result;
}

std::vector<ProjectEntry> ProjectStore::listerCorbeille(Database& db) const
{
    std::vector<ProjectEntry> out;
    // Latest trashed first. Unlike the active listing, no file presence is checked.
    Statement st = db.prepare(QStringLiteral("SELECT * FROM projects WHERE deleted_at IS NOT NULL ORDER BY deleted_at DESC"));
    while (st.step())
        out.push_back(projectEntryFromRow(st.row(), RowKind::Trash));
    return out;
}

// ---- recent files and look-up ----------------------------------------------

int ProjectStore::limiteRecents(const std::optional<QString>& value)
{
    // Used when the setting is absent or unusable.
    constexpr int fallback = 20;
    if (!value)
        return fallback;
    // Read as a whole number from its leading digits, as the settings dialog
    // writes it; anything that gives no positive number keeps the default.
    const QString text = value->trimmed();
    qsizetype i = 0;
    // One leading '+' is allowed; a '-' stops the read at once, so a negative number keeps the
    // default.
    if (i < text.size() && text.at(i) == QLatin1Char('+'))
        ++i;
    qint64 n = 0;
    bool digits = false;
    // Only ASCII digits count, since `isDigit` also accepts digits from other scripts.
    for (; i < text.size() && text.at(i).isDigit() && text.at(i).unicode() < 128; ++i) {
        digits = true;
        // Clamped at each step, so n stays at most INT_MAX and n * 10 + 9 never overflows qint64.
        // For example, " +35abc" gives 35, "0" gives 20, and a long run of digits gives INT_MAX.
        n = std::min<qint64>(n * 10 + (text.at(i).unicode() - '0'), INT_MAX);
    }
    // No digits or a zero gives the default of 20.
    return digits && n > 0 ? int(n) : fallback;
}

void ProjectStore::ajouterRecent(Database& db, const QString& id, const QString& openedAt) const
{
    // The opening time is written before the trim, so a project just opened stays when it is the
    // newest.
    db.exec(QStringLiteral("INSERT INTO recent_files (project_id, opened_at) VALUES (?, ?) "
                           "ON CONFLICT(project_id) DO UPDATE SET opened_at = excluded.opened_at"),
        {id, openedAt});
    std::optional<QString> max;
    try {
        max = readSetting(db, QString::fromLatin1(SETTING_RECENT_FILES_MAX));
    } catch (const std::exception&) {
    }
    // Keeps only the newest rows by `opened_at`, up to the limit. An unreadable setting uses the
    // default of 20.
    db.exec(QStringLiteral("DELETE FROM recent_files WHERE id NOT IN "
                           "(SELECT id FROM recent_files ORDER BY opened_at DESC LIMIT ?)"),
        {limiteRecents(max)});
}

std::vector<ProjectEntry> ProjectStore::listerRecents(Database& db, int limit)
{
    std::vector<ProjectEntry> out;
    QSet<QString> seen;
    // The recent rows latest first, each joined to its project, read only
    // until `limit` distinct active projects came: the cross join keeps the
    // recent rows outside, so the walk follows the index on opened_at and
    // neither groups nor sorts the whole library. A project with several
    // rows (a database whose unique index could not be built) counts once,
    // at its latest opening.
    Statement st = db.prepare(QStringLiteral(
        "SELECT p.*, r.opened_at FROM recent_files r CROSS JOIN projects p ON r.project_id = p.id "
        "WHERE p.deleted_at IS NULL ORDER BY r.opened_at DESC"));
    // A negative limit reads every row. The limit is checked before `step`, so no row beyond it is
    // read.
    while ((limit < 0 || qsizetype(out.size()) < limit) && st.step()) {
        ProjectEntry e = projectEntryFromRow(st.row(), RowKind::Active);
        // Later rows of an already seen project are older, so each project keeps its latest
        // opening.
        if (seen.contains(e.id))
            continue;
        seen.insert(e.id);
        out.push_back(std::move(e));
    }
    // File by file, since the recent list is short.
    marquerFichiersManquants(out, Presence::FileByFile);
    return out;
}

std::optional<QString> ProjectStore::trouverProjet(Database& db, const QString& id) const
{
    // Trashed projects are not found.
    const auto value =
        db.selectValue(QStringLiteral("SELECT file_path FROM projects WHERE id = ? AND deleted_at IS NULL"), {id});
    if (!value || value->isNull())
        return std::nullopt;
    const QString path = value->toText();
    // A row whose file no longer exists gives an empty optional, just as a missing row does.
    if (!existe(path))
        return std::nullopt;
    return path;
}

} // namespace vellumo
