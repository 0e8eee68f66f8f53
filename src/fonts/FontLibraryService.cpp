/*
 * Maps the fonts folder to imported families. A font file's name before its last dot is its
 * family, and its listed path is the folder joined with the file name. lister and supprimer both
 * read the folder and skip directories and files without a font extension. enregistrer writes one
 * family's file through the path safeRelativePath returns.
 */
#include "fonts/FontLibraryService.h"

#include "config/ServiceError.h"
#include "core/SafePath.h"
#include "fonts/FontImportRules.h"
#include "platform/FileSystemService.h"
#include "platform/PlatformPaths.h"

#include <QDebug>

namespace vellumo {

namespace {

QString familyOfFile(const QString& name)
{
    // Cuts at the last dot: "Open Sans.v2.ttf" gives the family "Open Sans.v2".
    return name.left(name.lastIndexOf(QLatin1Char('.')));
}

} // namespace

FontLibraryService::FontLibraryService(std::shared_ptr<const FileSystemService> files, QString folder)
    : m_files(std::move(files))
    , m_folder(folder.isEmpty() ? defaultFolder() : std::move(folder))
{
}

QString FontLibraryService::defaultFolder()
{
    return PlatformPaths::documents() + QStringLiteral("/Vellumo/fonts");
}

std::vector<ImportedFont> FontLibraryService::lister() const
{
    std::vector<DirEntry> entries;
    try {
        entries = m_files->readDir(m_folder);
    } catch (const std::exception&) {
        // Any failure to read the folder, a missing folder included, gives an empty list and no
        // error.
        return {};
    }
    std::vector<ImportedFont> out;
    for (const DirEntry& entry : entries)
        if (!entry.isDirectory && isFontFileExtension(fileExtensionOf(entry.name)))
            out.push_back({familyOfFile(entry.name), m_folder + QLatin1Char('/') + entry.name});
    return out;
}

ImportedFont FontLibraryService::enregistrer(const QString& family, const QString& extension, const QByteArray& bytes) const
{
    try {
        m_files->mkdir(m_folder, true);
    } catch (const std::exception&) {
        // The write below says what is wrong.
    }
    // When safeRelativePath refuses the joined name, a forbiddenPath error names it and nothing is
    // written.
    const std::optional<QString> path = safeRelativePath(m_folder, family + QLatin1Char('.') + extension);
    if (!path)
        throw ServiceError::forbiddenPath(m_folder + QLatin1Char('/') + family + QLatin1Char('.') + extension);
    // A font imported again over one of the same family keeps the former
    // until the new one is whole.
    m_files->replaceFile(*path, bytes);
    qInfo().noquote() << QStringLiteral("[Vellumo:FontLibraryService] Police écrite: ") + *path;
    // The returned path is the checked one, and it becomes the font's sourceUrl.
    return {family, *path};
}

void FontLibraryService::supprimer(const QString& family) const
{
    std::vector<DirEntry> entries;
    try {
        entries = m_files->readDir(m_folder);
    } catch (const std::exception&) {
        return;
    }
    for (const DirEntry& entry : entries) {
        // Stops after the first match. The family comparison is exact, so "roboto" does not remove
        // "Roboto.ttf".
        if (entry.isDirectory || !isFontFileExtension(fileExtensionOf(entry.name)) || familyOfFile(entry.name) != family)
            continue;
        const QString path = m_folder + QLatin1Char('/') + entry.name;
        m_files->remove(path);
        qInfo().noquote() << QStringLiteral("[Vellumo:FontLibraryService] Police supprimée: ") + path;
        return;
    }
}

} // namespace vellumo
