/*
 * Lists the program's own folders for the temporary-file sweep and sweeps each one in turn, adding
 * up the files removed.
 */
#include "application/root/StrayTemporaries.h"

#include "fonts/FontLibraryService.h"
#include "library/LibraryFolders.h"
#include "platform/PlatformPaths.h"
#include "projects/StoreFolders.h"

#include <QDebug>
#include <QDir>

namespace vellumo {

std::vector<TemporaryFolder> ownedTemporaryFolders(const QString& projectsDir)
{
    const StoreFolders store = StoreFolders::platform();
    // Only the two projects entries carry these suffixes, which limit the sweep to temporaries of
    // project files. The other entries pass an empty list.
    const QStringList projectFiles = {QStringLiteral(".vlmo"), QStringLiteral(".vlmdoc")};
    std::vector<TemporaryFolder> folders;
    folders.push_back({store.defaultProjectsDir(), false, projectFiles});
    // Both paths are cleaned before the comparison, so "/a/b/" and "/a/b" count as one folder and
    // it is not listed twice. An empty setting adds nothing, leaving only the default folder.
    if (!projectsDir.isEmpty() && QDir::cleanPath(projectsDir) != QDir::cleanPath(store.defaultProjectsDir()))
        folders.push_back({projectsDir, false, projectFiles});
    folders.push_back({store.trash(), false, {}});
    folders.push_back({store.trashThumbnails(), false, {}});
    folders.push_back({FontLibraryService::defaultFolder(), false, {}});
    folders.push_back({getMesElementsDir(), false, {}});
    folders.push_back({getMesElementsDir() + QLatin1Char('/') + QLatin1String(MES_ELEMENTS_THUMBNAILS_FOLDER), false, {}});
    folders.push_back({PlatformPaths::appData(), false, {}});
    // This is the only entry with the flag set. It is the one that reaches everything under the
    // Vellumo folder, beside the application-data folder's own entry.
    folders.push_back({PlatformPaths::appData() + QStringLiteral("/Vellumo"), true, {}});
    return folders;
}

int sweepStrayTemporaries(const FileSystemService& files, const std::vector<TemporaryFolder>& folders, const QDateTime& before)
{
    int removed = 0;
    for (const TemporaryFolder& folder : folders)
        removed += sweepTemporaries(files, folder, before);
    // Logs only when something was removed, giving the total over all folders.
    if (removed > 0)
        qInfo().noquote() << QStringLiteral("[Vellumo] Fichiers temporaires d'une session précédente retirés :") << removed;
    return removed;
}

} // namespace vellumo
