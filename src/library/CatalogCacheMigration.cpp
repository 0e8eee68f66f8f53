/*
 * Moves the old catalogue mirror from the Documents folder into the application-data catalogue
 * folder, once per profile. The move is marked as done in local storage whether it happened, was
 * not needed or failed.
 */
#include "library/CatalogCacheMigration.h"

#include "library/CatalogStorageKeys.h"
#include "library/LibraryFolders.h"
#include "library/MirrorFiles.h"
#include "platform/FileSystemService.h"
#include "platform/PlatformPaths.h"

#include <QDebug>
#include <QDir>

namespace vellumo {

void migrateCatalogueCache(const FileSystemService& files, LocalStorage& storage)
{
    // Any other stored value, including none, lets the migration run.
    if (storedItem(storage, KEY_CACHE_MIGRATED) == QStringLiteral("1"))
        return;
    const QString oldDir = QDir::cleanPath(PlatformPaths::documents() + QStringLiteral("/Vellumo/catalogue"));
    const QString newDir = getCatalogueDir();
    try {
        // Moves only when the new folder is absent, so an existing mirror there is never
        // overwritten; its parent folder is made first.
        if (existsQuietly(files, oldDir) && !existsQuietly(files, newDir)) {
            makeFolderQuietly(files, parentOf(newDir));
            files.rename(oldDir, newDir);
            qInfo().noquote() << "[catalogue] cache deplace de Documents vers AppData";
        }
    } catch (const std::exception& e) {
        qWarning().noquote() << "[catalogue] deplacement du cache echoue (retelechargement) -" << e.what();
    }
    // Stored even after a failed move, so the move is not tried again on later starts.
    storeItem(storage, KEY_CACHE_MIGRATED, QStringLiteral("1"));
}

} // namespace vellumo
