#pragma once

// The toolbar's "Fichier" button and the menu it unfolds below itself: new
// project, import, the three exports, duplicate and adapt to another format.
// A click on an entry runs its action and folds the menu; so do a second
// click on the button, a click elsewhere and Escape (which gives the focus
// back to the button).

#include <QObject>
#include <QPointer>

#include <functional>

class QFrame;
class QPushButton;
class QWidget;

namespace vellumo {

class ClickOutside;

// What the menu's entries do.
struct FileMenuActions
{
    std::function<void()> newProject;
    std::function<void()> importProject;
    std::function<void()> exportPng;
    std::function<void()> exportPreview;
    std::function<void()> exportProjectFile;
    std::function<void()> duplicate;
    std::function<void()> duplicateFormat;
};

// Which entries may be used now.
struct FileMenuStates
{
    bool newProject = false;
    bool duplicate = false;
    bool duplicateFormat = false;
};

class ToolbarFileMenu : public QObject
{
    Q_OBJECT
public:
    static constexpr int MIN_WIDTH = 210;
    static constexpr int GAP = 4;

    // Makes the button as a child of `parent`. `states` is asked each time
    // the menu opens.
    ToolbarFileMenu(QWidget* parent, FileMenuActions actions, std::function<FileMenuStates()> states);
    ~ToolbarFileMenu() override;

    QPushButton* button() const { return m_button; }
    QFrame* menu() const { return m_menu; }
    bool isOpen() const { return m_menu != nullptr; }

    void open();
    void close();
    // Enables the entries of the open menu after `states()`.
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FileMenuActions m_actions;
    std::function<FileMenuStates()> m_states;
    QPushButton* m_button = nullptr;
    QPointer<ClickOutside> m_outside;
    QPointer<QFrame> m_menu;
};

} // namespace vellumo
