#pragma once

// The font store on disk: one file per imported family in the fonts folder
// of the user's Documents (Vellumo/fonts), named family + "." + extension.
// A file whose extension is not a font extension is ignored.
//
// The calls block: run them off the interface thread. Thread-safe.

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

namespace vellumo {

class FileSystemService;

struct ImportedFont
{
    QString family;    // the CSS family texts name it by
    QString sourceUrl; // the path of its file, read through the asset scope

    bool operator==(const ImportedFont&) const = default;
};

class FontLibraryService
{
public:
    // `folder` defaults to Documents/Vellumo/fonts.
    explicit FontLibraryService(std::shared_ptr<const FileSystemService> files, QString folder = {});

    static QString defaultFolder();
    const QString& folder() const { return m_folder; }

    // One entry per font file, in directory order; empty when the folder
    // cannot be read (a missing folder included).
    std::vector<ImportedFont> lister() const;
    // Writes `bytes` to family + "." + extension, creating the folder first.
    // Throws ServiceError when the file cannot be written.
    ImportedFont enregistrer(const QString& family, const QString& extension, const QByteArray& bytes) const;
    // Removes the first font file of `family` (compared exactly); nothing
    // when there is none or the folder cannot be read. Throws ServiceError
    // when the file is there but cannot be removed, so that the family is
    // not dropped from the lists only to come back at the next start.
    void supprimer(const QString& family) const;

private:
    std::shared_ptr<const FileSystemService> m_files;
    QString m_folder;
};

} // namespace vellumo
