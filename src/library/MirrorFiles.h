#pragma once

// File steps of the library over the file-system service: whole-file
// replacement through a sibling and a rename, and the "failure ignored"
// forms the catalogue's purges and folder creations use.

#include <QByteArray>
#include <QString>

namespace vellumo {

class FileSystemService;

// Writes `bytes` to a sibling of `path` of its own
// ("<path>.<8 hex digits>.tmp") and renames it over `path`
// (FileSystemService::replaceFile), so a reader never meets half a file.
// The parent folder must exist. Throws the write's or the rename's failure,
// `path` then as it was.
void replaceFile(const FileSystemService& files, const QString& path, const QByteArray& bytes);

// Creates the folder with its parents; a failure is left for the write that
// follows to report.
void makeFolderQuietly(const FileSystemService& files, const QString& path);

// Whether the path exists; false when the test itself fails.
bool existsQuietly(const FileSystemService& files, const QString& path);

// Removes a file; answers whether it is gone afterwards.
bool removeQuietly(const FileSystemService& files, const QString& path);

// The folder part of a path ("" when it has no "/").
QString parentOf(const QString& path);

} // namespace vellumo

namespace vellumo {

// Generated thumbnails lie outside the part of the mirror the program may
// remove files from; one that cannot be removed is emptied instead, and an
// empty thumbnail counts as absent. Answers whether a thumbnail was there
// and no longer counts.
bool discardGeneratedThumbnail(const FileSystemService& files, const QString& path);
// A generated thumbnail that exists and is not empty.
bool hasGeneratedThumbnail(const FileSystemService& files, const QString& path);

} // namespace vellumo
