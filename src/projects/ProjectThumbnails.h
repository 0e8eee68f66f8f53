#pragma once

#include "projects/StoreFolders.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace vellumo {

class Database;
class StoreFiles;

// One PNG per project in AppData/Vellumo/thumbnails, named after the
// project id, its path kept in the thumbnail_path column of the project's
// row. Runs on the library thread, like the store.
class ProjectThumbnails
{
public:
    ProjectThumbnails(std::shared_ptr<const StoreFiles> files, StoreFolders folders);

    // The thumbnail file of a project. Throws for an id that is not a safe
    // file name ([A-Za-z0-9_-]{1,128}): it would name a file elsewhere.
    QString cheminVignette(const QString& projectId) const;

    // Writes the PNG (replacing the project's previous one) and records its
    // path in the row; answers the path. Failures are thrown.
    QString saveThumbnail(Database& db, const QString& projectId, const QByteArray& png) const;
    // Gives the target project a copy of the source's thumbnail; nothing when
    // the source has none.
    std::optional<QString> copyProjectThumbnail(Database& db, const QString& sourceId, const QString& targetId) const;
    // Moves the thumbnails earlier versions kept in Documents/Vellumo/projects/
    // thumbnails into the thumbnails folder and answers how many moved.
    // Never fails: a failure is logged and answers 0.
    int migrateThumbnails(Database& db) const;

private:
    bool existe(const QString& path) const; // false when the test fails
    void creerDossier(const QString& path) const;

    std::shared_ptr<const StoreFiles> m_filesOwner;
    const StoreFiles& m_files;
    StoreFolders m_folders;
};

} // namespace vellumo
