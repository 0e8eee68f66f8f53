#pragma once

#include "projects/ProjectEntry.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QSize>

#include <vector>

namespace vellumo {

class FileThumbnailLoader;

// The trashed projects as list rows. A row's thumbnail is asked of the
// loader only when the row is drawn, once per list load, so a long trash
// reads only the files on screen and a thumbnail rewritten since the last
// load shows anew.
class TrashListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        EntryIdRole = Qt::UserRole + 1,
        DateLineRole,      // "Supprimé le …", or "—" without a date
        ThumbnailRole,     // QImage, null while loading or when there is none
        HasThumbnailRole,  // a picture is shown (and can be previewed)
    };
    static constexpr QSize THUMBNAIL_SIZE {60, 60};

    explicit TrashListModel(FileThumbnailLoader& thumbnails, QObject* parent = nullptr);

    void setEntries(std::vector<ProjectEntry> entries);
    const std::vector<ProjectEntry>& entries() const { return m_entries; }
    const ProjectEntry* entry(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    void thumbnailReady(const QString& path, QSize size);
    QString dateLine(const ProjectEntry& entry) const;

    FileThumbnailLoader& m_thumbnails;
    std::vector<ProjectEntry> m_entries;
    mutable QSet<QString> m_asked; // paths asked since the list was loaded
    // The rows showing each thumbnail path: an arriving picture updates its
    // rows without a walk through the whole trash.
    QHash<QString, QList<int>> m_rowsByPath;
    // Each row's date line, made when first drawn: reading a date in the
    // local time zone asks the system each time.
    mutable std::vector<QString> m_dateLines;
};

} // namespace vellumo
