/*
 * Gives the library's folders and turns paths from stored rows or the catalogue server into disk
 * paths. It returns empty whenever a path would end up outside its folder.
 */
#include "library/LibraryFolders.h"

#include "core/Ids.h"
#include "core/SafePath.h"
#include "platform/PlatformPaths.h"

#include <QDir>

namespace vellumo {

QString getCatalogueDir()
{
    return QDir::cleanPath(PlatformPaths::appData() + QStringLiteral("/Vellumo/catalogue"));
}

QString getMesElementsDir()
{
    return QDir::cleanPath(PlatformPaths::documents() + QStringLiteral("/Vellumo/mes-elements"));
}

bool isSafeRelativePath(const QString& relative)
{
    // Only whether safeRelativePath accepts the join matters; the joined path itself is discarded.
    return safeRelativePath(QStringLiteral("/r"), relative).has_value();
}

std::optional<QString> catalogueFilePath(const QString& relative)
{
    return safeRelativePath(getCatalogueDir(), relative);
}

std::optional<QString> generatedThumbnailPath(const QString& id)
{
    // The id becomes a file name, so an id that fails isSafeId yields no path at all.
    if (!isSafeId(id.toStdString()))
        return std::nullopt;
    return getCatalogueDir() + QLatin1Char('/') + QLatin1String(CATALOGUE_THUMBNAILS_FOLDER) + QLatin1Char('/') + id
        + QStringLiteral(".png");
}

std::optional<QString> pathInside(const QString& folder, const QString& path)
{
    if (path.isEmpty() || path.contains(QChar(u'\0')) || !QDir::isAbsolutePath(path))
        return std::nullopt;
    const QString cleanFolder = QDir::cleanPath(folder);
    const QString cleaned = QDir::cleanPath(path);
    // Cleaning first resolves "..", so "/a/mes-elements/../x" fails. Requiring the folder plus "/"
    // also rejects the folder itself and siblings sharing its prefix, such as
    // "/a/mes-elements2/x".
    if (!cleaned.startsWith(cleanFolder + QLatin1Char('/')))
        return std::nullopt;
    return cleaned;
}

std::optional<QString> pieceLocalPath(const LibraryElement& element)
{
    // A user element stores an absolute path, while a catalogue piece stores a path relative to
    // the catalogue folder, so each takes its own check.
    if (element.isUser())
        return pathInside(getMesElementsDir(), element.file_path);
    return catalogueFilePath(element.file_path);
}

} // namespace vellumo
