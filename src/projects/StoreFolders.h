#pragma once

#include <QString>

namespace vellumo {

// The two roots the library lives under, and its fixed folders.
struct StoreFolders
{
    QString documents; // the user's Documents
    QString appData;   // the roaming application-data folder of the program

    // The platform's folders (redirected under a scratch root in tests).
    static StoreFolders platform();

    // Documents/Vellumo/projects: the projects folder unless the settings
    // name another.
    QString defaultProjectsDir() const;
    // Documents/Vellumo/trash.
    QString trash() const;
    // Documents/Vellumo/trash/thumbnails.
    QString trashThumbnails() const;
    // AppData/Vellumo/thumbnails.
    QString thumbnails() const;
    // Documents/Vellumo/projects/thumbnails: where earlier versions kept them.
    QString formerThumbnails() const;
};

} // namespace vellumo
