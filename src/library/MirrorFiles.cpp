/*
 * Wraps FileSystemService calls for the mirrored files so that most failures are swallowed or
 * become a boolean result instead of an exception. replaceFile is the exception: it still lets a
 * failure propagate. discardGeneratedThumbnail relies on hasGeneratedThumbnail's rule that a
 * missing or empty file is no thumbnail.
 */
#include "library/MirrorFiles.h"

#include "platform/FileSystemService.h"

namespace vellumo {

void replaceFile(const FileSystemService& files, const QString& path, const QByteArray& bytes)
{
    // A name of its own per write: two downloads of one piece never share a
    // temporary.
    ReplaceOptions options;
    options.name = TemporaryName::Unique;
    files.replaceFile(path, bytes, options);
}

void makeFolderQuietly(const FileSystemService& files, const QString& path)
{
    // Any exception from mkdir is swallowed, so the caller gets no sign that the folder was not
    // made.
    try {
        files.mkdir(path, true);
    } catch (const std::exception&) {
    }
}

bool existsQuietly(const FileSystemService& files, const QString& path)
{
    try {
        return files.exists(path);
    } catch (const std::exception&) {
        return false;
    }
}

bool removeQuietly(const FileSystemService& files, const QString& path)
{
    try {
        files.remove(path);
        return true;
    } catch (const std::exception&) {
        // A failed remove still counts as success when the file is gone afterwards. An exists
        // check that itself throws also reads as gone.
        return !existsQuietly(files, path);
    }
}

QString parentOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // Only "/" separates segments. A path without one has no parent and gives an empty string.
    return slash < 0 ? QString() : path.left(slash);
}

} // namespace vellumo

namespace vellumo {

bool discardGeneratedThumbnail(const FileSystemService& files, const QString& path)
{
    if (!hasGeneratedThumbnail(files, path))
        return false;
    try {
        files.remove(path);
        return true;
    } catch (const std::exception&) {
    }
    // When removal fails, writing an empty file still counts as discarded, because
    // hasGeneratedThumbnail treats a zero-size file as no thumbnail.
    try {
        files.writeFile(path, QByteArray());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool hasGeneratedThumbnail(const FileSystemService& files, const QString& path)
{
    try {
        const FileStat s = files.stat(path);
        // A path whose stat throws, such as a missing file, counts as absent. So do an empty file
        // and anything that is not a regular file.
        return s.isFile && s.size > 0;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace vellumo
