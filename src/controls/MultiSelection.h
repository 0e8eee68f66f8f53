#pragma once

// The selection of several items of a list (fonts, projects, images) for a
// bulk action: a selection mode, the ids selected in the order they were
// picked, and the ids the list shows now, which select-all works on. Ids
// that leave the visible list stay selected until cleared.

#include <QObject>
#include <QString>
#include <QStringList>

namespace vellumo {

class MultiSelection : public QObject
{
    Q_OBJECT

public:
    explicit MultiSelection(QObject* parent = nullptr);

    // The ids the list shows, in its order.
    void setVisibleIds(QStringList ids);
    const QStringList& visibleIds() const { return m_visible; }

    bool selectionMode() const { return m_mode; }
    // In the order they were selected.
    const QStringList& selectedIds() const { return m_selected; }
    bool isSelected(const QString& id) const { return m_selected.contains(id); }
    // At least one id is visible and every visible id is selected.
    bool isAllVisibleSelected() const;

    void enterSelection();
    // Leaves the mode and empties the selection.
    void exitSelection();
    void toggle(const QString& id);
    // Unselects the visible ids when all of them are selected, else selects
    // them all; other ids stay as they are.
    void toggleSelectAllVisible();
    void clear();
    // Replaces the selection.
    void keepOnly(const QStringList& ids);

signals:
    void changed();

private:
    void setSelected(QStringList ids);

    QStringList m_visible;
    QStringList m_selected;
    bool m_mode = false;
};

} // namespace vellumo
