#pragma once

// The project's title in the middle of the toolbar and its renaming in
// place: a click on the title (with a project open) swaps it for a field
// holding the name, selected; Enter or leaving the field renames the
// project once, Escape keeps the name. The title shows "• " while the
// project has unsaved changes and is shortened only while it lacks room.
//
// The toolbar places title() and field() in its row and calls refresh()
// when the project changes.

#include <QObject>

class QLineEdit;
class QPushButton;
class QWidget;

namespace vellumo {

class ToolbarProject;

class ToolbarTitle : public QObject
{
    Q_OBJECT
public:
    // Makes the title and the field as children of `parent`.
    ToolbarTitle(ToolbarProject& project, QWidget* parent);

    QPushButton* title() const { return m_title; }
    QLineEdit* field() const { return m_field; }

    void refresh();
    void startRename();
    bool isRenaming() const;
    // The whole title, before any shortening.
    QString text() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void commitRename();
    void cancelRename();

    ToolbarProject& m_project;
    QPushButton* m_title = nullptr;
    QLineEdit* m_field = nullptr;
    bool m_renameClosed = true;
};

} // namespace vellumo
