/*
 * Mirrors the library's current page as a list model. Whenever the library signals a change,
 * reload copies the page's row pointers under a model reset, and the accessors read that copy. A
 * rename never touches the rows: setData hands the new name to the callback.
 */
#include "home/ProjectCardListModel.h"

#include "home/HomeLibraryModel.h"

namespace vellumo {

ProjectCardListModel::ProjectCardListModel(HomeLibraryModel& library,
    std::function<void(const QString& id, const QString& name)> onRename, QObject* parent)
    : QAbstractListModel(parent)
    , m_library(library)
    , m_onRename(std::move(onRename))
{
    // The rows point into the library's list: the reset must follow every
    // change of it before anything is painted again.
    connect(&m_library, &HomeLibraryModel::viewChanged, this, &ProjectCardListModel::reload);
    reload();
}

void ProjectCardListModel::reload()
{
    beginResetModel();
    // These pointers are borrowed from the library and stay valid only until its next change,
    // which runs this reload again.
    m_rows = m_library.pageRows();
    endResetModel();
}

int ProjectCardListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

const HomeRow* ProjectCardListModel::rowAt(int row) const
{
    // Any row out of range, negative ones included, gives null, so a stale index gets empty
    // answers.
    return row >= 0 && row < int(m_rows.size()) ? m_rows[size_t(row)] : nullptr;
}

int ProjectCardListModel::rowOf(const QString& id) const
{
    // A linear scan; if ids repeat, the first row wins.
    for (int i = 0; i < int(m_rows.size()); ++i)
        if (m_rows[size_t(i)]->entry.id == id)
            return i;
    return -1;
}

QVariant ProjectCardListModel::data(const QModelIndex& index, int role) const
{
    const HomeRow* row = rowAt(index.row());
    if (!row)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::AccessibleTextRole:
        return row->entry.name;
    case IdRole:
        return row->entry.id;
    default:
        return {};
    }
}

bool ProjectCardListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const HomeRow* row = rowAt(index.row());
    if (!row || role != Qt::EditRole)
        return false;
    const QString id = row->entry.id;
    if (m_onRename)
        m_onRename(id, value.toString());
    // This returns true even without a callback and emits no dataChanged, so the new name shows
    // only after reload.
    return true;
}

Qt::ItemFlags ProjectCardListModel::flags(const QModelIndex& index) const
{
    if (!rowAt(index.row()))
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

} // namespace vellumo

#include "moc_ProjectCardListModel.cpp"
