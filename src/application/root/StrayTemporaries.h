#pragma once

// The temporaries a killed process left in the program's own folders: a
// write cut short by a forced close, a crash or a power cut leaves its
// target whole and a "<target>.tmp" (or "<target>.<8 hex digits>.tmp")
// beside it. The page sweeps them at each start; folders the program does
// not own (the pictures folder PNGs are exported to) are never swept.

#include "platform/FileReplacement.h"

#include <QDateTime>
#include <QString>

#include <vector>

namespace vellumo {

class FileSystemService;

// The folders swept: the projects folder (`projectsDir`, and the default
// one when the settings name another; only temporaries of project files,
// since the user may have chosen a folder shared with other programs), the
// trash and its thumbnails, the imported fonts, the user's elements and
// their thumbnails, the application-data folder and, below it, everything
// under its Vellumo folder (project thumbnails, the used-pieces index, the
// catalogue's mirror and collections, the Google Fonts cache).
std::vector<TemporaryFolder> ownedTemporaryFolders(const QString& projectsDir);

// Sweeps the folders of the temporaries written before `before`; answers
// how many were removed. Blocks: run it off the interface thread.
int sweepStrayTemporaries(const FileSystemService& files, const std::vector<TemporaryFolder>& folders, const QDateTime& before);

} // namespace vellumo
