/*
 * Derives each library folder from the two roots. The projects folder and the trash sit under
 * Documents/Vellumo, and the current thumbnails sit under the application-data root.
 */
#include "projects/StoreFolders.h"

#include "platform/PlatformPaths.h"
#include "projects/ProjectNaming.h"

namespace vellumo {

StoreFolders StoreFolders::platform()
{
    return {PlatformPaths::documents(), PlatformPaths::appData()};
}

QString StoreFolders::defaultProjectsDir() const
{
    return joindreChemin(documents, QStringLiteral("Vellumo/projects"));
}

QString StoreFolders::trash() const
{
    return joindreChemin(documents, QStringLiteral("Vellumo/trash"));
}

QString StoreFolders::trashThumbnails() const
{
    return joindreChemin(trash(), QStringLiteral("thumbnails"));
}

QString StoreFolders::thumbnails() const
{
    return joindreChemin(appData, QStringLiteral("Vellumo/thumbnails"));
}

QString StoreFolders::formerThumbnails() const
{
    // This is derived from the default projects folder, never from one the settings name.
    return joindreChemin(defaultProjectsDir(), QStringLiteral("thumbnails"));
}

} // namespace vellumo
