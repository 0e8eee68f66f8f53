/*
 * Keeps one PNG thumbnail per project under the application-data thumbnails folder, named from the
 * project id, and keeps the thumbnail_path column of the project's row in step with it. Saving and
 * copying write the file first and update the row only once the write has returned. The migration
 * runs in two passes over the former folder. The first pass moves the files that rows point at,
 * updates each row, and puts a file back when its row update fails. The second pass moves leftover
 * PNG files that no row names. It then tries to remove the former folder and logs how many files
 * moved.
 */
#include "projects/ProjectThumbnails.h"

#include "core/Ids.h"
#include "database/Database.h"
#include "platform/FileReplacement.h"
#include "projects/ProjectNaming.h"
#include "projects/ProjectStore.h"
#include "projects/StoreFiles.h"

#include <QDebug>

namespace vellumo {

namespace {

// Shared by save, copy and migration. It binds the path first, then the project id.
const QString SQL_UPDATE = QStringLiteral("UPDATE projects SET thumbnail_path = ? WHERE id = ?");

// Backslashes as slashes, lower case: how stored thumbnail paths are matched
// against the former folder.
QString cleSimple(const QString& path)
{
    // Example: "C:\Docs\A.png" and "c:/docs/a.png" give the same key, so the match ignores both
    // the slash style and letter case.
    QString key = path;
    key.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return key.toLower();
}

// Whether `path` names a file directly inside `folder` (not in a subfolder).
bool directementDans(const QString& path, const QString& folder)
{
    // The trailing slash keeps the folder ".../thumbnails" from matching a path such as
    // ".../thumbnails2/a.png".
    const QString prefix = cleSimple(folder) + QLatin1Char('/');
    const QString key = cleSimple(path);
    if (!key.startsWith(prefix))
        return false;
    const QString rest = key.mid(prefix.size());
    // Example with folder "d/t": "d/t/a.png" is inside it. "d/t/sub/a.png" has a slash left in the
    // rest, and "d/t/" has nothing left, so neither counts.
    return !rest.isEmpty() && !rest.contains(QLatin1Char('/'));
}

} // namespace

// m_files is bound to the object m_filesOwner holds. This relies on m_filesOwner being declared,
// and so initialised, before m_files.
ProjectThumbnails::ProjectThumbnails(std::shared_ptr<const StoreFiles> files, StoreFolders folders)
    : m_filesOwner(std::move(files))
    , m_files(*m_filesOwner)
    , m_folders(std::move(folders))
{
}

bool ProjectThumbnails::existe(const QString& path) const
{
    return existeSansErreur(m_files, path);
}

void ProjectThumbnails::creerDossier(const QString& path) const
{
    creerDossierSansErreur(m_files, path);
}

QString ProjectThumbnails::cheminVignette(const QString& projectId) const
{
    if (!isSafeId(projectId.toStdString()))
        throw ProjectStoreError(
            QStringLiteral("[Vellumo:Thumbnail] Identifiant de projet inutilisable comme nom de fichier : ") + projectId);
    return joindreChemin(m_folders.thumbnails(), projectId + QStringLiteral(".png"));
}

QString ProjectThumbnails::saveThumbnail(Database& db, const QString& projectId, const QByteArray& png) const
{
    // An unsafe id throws here, before any folder is created or any byte is written.
    const QString path = cheminVignette(projectId);
    creerDossier(m_folders.thumbnails());
    // The former thumbnail stays whole until the new one is.
    replaceThroughTemporary(m_files, path, png);
    // A failed write has already thrown by this point, so the row never names a file that was not
    // written.
    db.exec(SQL_UPDATE, {path, projectId});
    return path;
}

std::optional<QString> ProjectThumbnails::copyProjectThumbnail(
    Database& db, const QString& sourceId, const QString& targetId) const
{
    // The target id is checked first, so an unsafe target throws. An unsafe source only answers
    // nothing.
    const QString target = cheminVignette(targetId);
    if (!isSafeId(sourceId.toStdString()))
        return std::nullopt;
    const QString source = cheminVignette(sourceId);
    // A missing source, or one whose existence test fails, leaves the target's row untouched.
    if (!existe(source))
        return std::nullopt;
    creerDossier(m_folders.thumbnails());
    // Read, then written through a temporary: a copy straight over the
    // target would empty it first.
    replaceThroughTemporary(m_files, target, m_files.readFile(source));
    db.exec(SQL_UPDATE, {target, targetId});
    return target;
}

int ProjectThumbnails::migrateThumbnails(Database& db) const
{
    try {
        const QString former = m_folders.formerThumbnails();
        // existe also answers false when the test itself fails, so the migration then does nothing
        // and answers 0.
        if (!existe(former))
            return 0;
        const QString folder = m_folders.thumbnails();
        creerDossier(folder);
        const auto existeIci = [this](const QString& p) { return existe(p); };

        SqlRows rows;
        try {
            // When the query fails, rows stays empty and only the pass over leftover files runs.
            rows = db.select(QStringLiteral("SELECT id, thumbnail_path FROM projects WHERE thumbnail_path IS NOT NULL"));
        } catch (const std::exception&) {
        }

        int count = 0;
        for (const SqlRow& row : rows) {
            const QString old = row.text(u"thumbnail_path");
            // Rows whose file lies elsewhere, or in a subfolder of the former folder, are left
            // alone.
            if (!directementDans(old, former))
                continue;
            // A file of that name already in the folder is kept: the row moves
            // to a free name beside it.
            const QString target = cheminLibre(folder, dernierComposant(old), existeIci);
            try {
                // A file that did not move leaves its row as it was, and it is not counted.
                deplacerSansRemplacer(m_files, old, target);
            } catch (const std::exception&) {
                continue;
            }
            try {
                db.exec(SQL_UPDATE, {target, row.text(u"id")});
            } catch (const std::exception&) {
                try {
                    // This tries to put the file back so that the row's unchanged path names it
                    // again.
                    deplacerSansRemplacer(m_files, target, old);
                } catch (const std::exception&) {
                }
                continue;
            }
            ++count;
        }

        QStringList names;
        try {
            // When the folder cannot be listed, names stays empty and this pass is skipped.
            names = m_files.listNames(former);
        } catch (const std::exception&) {
        }
        for (const QString& name : std::as_const(names)) {
            // Only names ending in ".png" move, in any letter case. Other entries stay in the
            // former folder.
            if (!name.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
                continue;
            const QString target = joindreChemin(folder, name);
            // No row points at this one; a newer thumbnail of that name wins.
            if (existe(target))
                continue;
            try {
                // This pass adds to the same count as the first one.
                deplacerSansRemplacer(m_files, joindreChemin(former, name), target);
                ++count;
            } catch (const std::exception&) {
            }
        }

        try {
            m_files.remove(former);
        } catch (const std::exception&) {
            // Still holds files.
        }
        if (count > 0)
            qInfo().noquote() << QStringLiteral("[Vellumo:Thumbnail] ") + QString::number(count)
                    + QStringLiteral(" miniature(s) déplacée(s) vers AppData.");
        return count;
    } catch (const std::exception& e) {
        qWarning().noquote() << "[Vellumo:Thumbnail] Migration des miniatures échouée :" << e.what();
        return 0;
    }
}

} // namespace vellumo
