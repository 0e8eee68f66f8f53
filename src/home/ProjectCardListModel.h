#pragma once

// The cards of the current page as a list model, for the grid's view: one
// row per project of the page, in the page's order. It only mirrors the
// library model; renaming through the view's editor is handed to `onRename`.

#include "home/HomeView.h"

#include <QAbstractListModel>

#include <functional>
#include <vector>

namespace vellumo {

class HomeLibraryModel;

class ProjectCardListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    static constexpr int IdRole = Qt::UserRole + 1;

    ProjectCardListModel(HomeLibraryModel& library, std::function<void(const QString& id, const QString& name)> onRename,
        QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The project shown in `row`; null outside the page.
    const HomeRow* rowAt(int row) const;
    // The row of a project on this page, or -1.
    int rowOf(const QString& id) const;

    // Follows the library model again (after a change of page or list).
    void reload();

private:
    HomeLibraryModel& m_library;
    std::function<void(const QString&, const QString&)> m_onRename;
    std::vector<const HomeRow*> m_rows;
};

} // namespace vellumo
