#pragma once

// The bar a list shows in selection mode: how many items are selected, a
// select-all toggle, a delete button and a way out. It only shows what its
// owner sets and says which button was pressed. Where one line is too
// narrow (a dialog, a long language) the count goes on a line of its own
// above the buttons.

#include <QFrame>
#include <QString>

#include <optional>

class QGridLayout;
class QLabel;
class QPushButton;

namespace vellumo {

// Translation keys; each text is given the number selected as {{count}}.
struct SelectionBarLabels
{
    QString count;
    QString selectAll;
    QString deselectAll;
    QString deleteSelected;
    QString cancel;
};

class SelectionBar : public QFrame
{
    Q_OBJECT

public:
    explicit SelectionBar(SelectionBarLabels labels, QWidget* parent = nullptr);

    void setCount(int count);
    int count() const { return m_count; }
    // The toggle offers to deselect all when everything is selected.
    void setAllSelected(bool allSelected);
    // Without a value, delete is disabled while nothing is selected.
    void setDeleteDisabled(std::optional<bool> disabled);

    QLabel* countLabel() const { return m_countLabel; }
    QPushButton* toggleButton() const { return m_toggle; }
    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* cancelButton() const { return m_cancel; }

    QSize minimumSizeHint() const override;

signals:
    void toggleSelectAllRequested();
    void deleteRequested();
    void cancelRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relabel();
    void arrange(bool oneLine);
    int oneLineWidth() const;

    SelectionBarLabels m_labels;
    int m_count = 0;
    bool m_allSelected = false;
    std::optional<bool> m_deleteDisabled;
    QLabel* m_countLabel = nullptr;
    QPushButton* m_toggle = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_cancel = nullptr;
    QGridLayout* m_grid = nullptr;
    bool m_oneLine = true;
};

} // namespace vellumo
