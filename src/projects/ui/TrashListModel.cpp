/*
 * Presents trashed project entries as list rows with a name, an id, a translated deletion-date
 * line and a thumbnail from a shared loader. setEntries resets the model and rebuilds an index
 * from thumbnail paths to rows. data() builds each date line on first use and requests a thumbnail
 * the first time its image is asked for. thumbnailReady maps a finished image back to its rows so
 * views refresh them, and a language change empties the cached date lines.
 */
#include "projects/ui/TrashListModel.h"

#include "kit/I18n.h"
#include "imaging/FileThumbnailLoader.h"
#include "projects/ui/TrashDates.h"

#include <QImage>

namespace vellumo {

TrashListModel::TrashListModel(FileThumbnailLoader& thumbnails, QObject* parent)
    : QAbstractListModel(parent)
    , m_thumbnails(thumbnails)
{
    connect(&m_thumbnails, &FileThumbnailLoader::thumbnailReady, this, &TrashListModel::thumbnailReady);
    I18n::onLanguageChanged(this, [this] {
        // Only the date role is signalled; views ask again and data() rebuilds each line in the
        // new language.
        m_dateLines.assign(m_entries.size(), QString());
        if (!m_entries.empty())
            emit dataChanged(index(0), index(int(m_entries.size()) - 1), {DateLineRole});
    });
}

void TrashListModel::setEntries(std::vector<ProjectEntry> entries)
{
    beginResetModel();
    m_entries = std::move(entries);
    // Clearing the asked set makes every thumbnail be requested again after a reload.
    m_asked.clear();
    m_rowsByPath.clear();
    // Entries can share a thumbnail path, so each such row is recorded and updated.
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (const auto& path = m_entries[i].thumbnail_path)
            m_rowsByPath[*path].append(int(i));
    m_dateLines.assign(m_entries.size(), QString());
    endResetModel();
}

const ProjectEntry* TrashListModel::entry(int row) const
{
    return row >= 0 && row < int(m_entries.size()) ? &m_entries[size_t(row)] : nullptr;
}

int TrashListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QString TrashListModel::dateLine(const ProjectEntry& entry) const
{
    const QString date = entry.deletedAt ? trashDate(*entry.deletedAt, I18n::currentLanguage()) : QString();
    // A missing or unreadable date still gives the translated line, with a dash in place of the
    // date.
    return I18n::t("trash.deletedAt", {{QStringLiteral("date"), date.isEmpty() ? QStringLiteral("—") : date}});
}

QVariant TrashListModel::data(const QModelIndex& index, int role) const
{
    const ProjectEntry* e = entry(index.row());
    if (!e || index.parent().isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return e->name;
    case EntryIdRole:
        return e->id;
    case DateLineRole: {
        QString& line = m_dateLines[size_t(index.row())];
        // An empty string marks a line not built yet.
        if (line.isEmpty())
            line = dateLine(*e);
        return line;
    }
    case ThumbnailRole:
    case HasThumbnailRole: {
        if (!e->thumbnail_path || e->thumbnail_path->isEmpty())
            return role == ThumbnailRole ? QVariant::fromValue(QImage()) : QVariant(false);
        const QString& path = *e->thumbnail_path;
        // Only the thumbnail role requests, once per path per load; the has-thumbnail role just
        // reads what the loader holds.
        if (role == ThumbnailRole && !m_asked.contains(path)) {
            m_asked.insert(path);
            m_thumbnails.request(path, THUMBNAIL_SIZE);
        }
        const QImage image = m_thumbnails.image(path, THUMBNAIL_SIZE);
        return role == ThumbnailRole ? QVariant::fromValue(image) : QVariant(!image.isNull());
    }
    default:
        return {};
    }
}

void TrashListModel::thumbnailReady(const QString& path, QSize size)
{
    // Images at other sizes are not this list's thumbnails and change none of its rows.
    if (size != THUMBNAIL_SIZE)
        return;
    const auto rows = m_rowsByPath.constFind(path);
    if (rows == m_rowsByPath.constEnd())
        return;
    for (int row : *rows)
        emit dataChanged(index(row), index(row), {ThumbnailRole, HasThumbnailRole});
}

} // namespace vellumo

#include "moc_TrashListModel.cpp"
