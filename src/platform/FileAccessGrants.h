#pragma once

#include "config/PathScope.h"

#include <QMutex>
#include <QString>
#include <QStringList>

namespace vellumo {

// Files and folders the user picked in a native dialog: they join the file
// scope and are kept in a file of the application-data folder, so that they
// are restored at the next start. A file grant is that file only, and its
// ".tmp" sibling, through which it is written; a folder grant covers the
// folder and everything below it. Thread-safe.
class FileAccessGrants
{
public:
    // Restores the grants kept in `storePath`.
    explicit FileAccessGrants(QString storePath = defaultStorePath(), PathStyle style = nativePathStyle());

    static QString defaultStorePath();

    void grantFile(const QString& path);
    void grantFolder(const QString& path);

    // `path` is normalised first.
    bool allows(const QString& path) const;
    bool allowsNormalised(const QString& normalised) const;

    QStringList files() const;
    QStringList folders() const;

private:
    void grant(const QString& path, bool folder);
    void save() const; // with m_mutex held

    QString m_storePath;
    PathStyle m_style;
    mutable QMutex m_mutex;
    QStringList m_files;
    QStringList m_folders;
};

} // namespace vellumo
