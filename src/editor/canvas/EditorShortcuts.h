#pragma once

// The editor's keyboard shortcuts: one listener on the key presses of the
// window that holds `scope`, trying the shortcut registry in order. The
// event is consumed when an entry ran, unless that entry leaves the key its
// usual effect (Escape, "?").
//
// Nothing acts while an image is being cropped (the crop has its own keys),
// while a modal dialog is open over the window, nor while the focus is in a
// field, a text, a drop-down or a list: there the keys are the field's.

#include "controls/Shortcuts.h"

#include <QObject>
#include <QPointer>

namespace vellumo {

class CropModeModel;
class HistoryModel;
class SelectionModel;
class TemplateModel;

// What the open project does for the editor's keys and buttons; an absent
// one does nothing.
struct EditorProjectActions
{
    std::function<void()> saveProject;
    std::function<void()> duplicateProject;
    // Absent unless projects can be imported.
    std::function<void()> importProject;
    std::function<void()> newProject;
    // Opens the AI background dialog.
    std::function<void()> openFondIA;
};

class EditorShortcuts : public QObject
{
    Q_OBJECT

public:
    // Listens while `scope` lives and is visible; the models outlive it.
    EditorShortcuts(QWidget* scope, TemplateModel& document, SelectionModel& selection, HistoryModel& history,
        CropModeModel& crop, EditorProjectActions actions, std::function<void()> showShortcuts);
    ~EditorShortcuts() override;

    // The handlers as they are now (the selection read at each key).
    ShortcutHandlers handlers() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool listensTo(QWidget* receiver) const;

    QPointer<QWidget> m_scope;
    TemplateModel& m_document;
    SelectionModel& m_selection;
    HistoryModel& m_history;
    CropModeModel& m_crop;
    EditorProjectActions m_actions;
    std::function<void()> m_showShortcuts;
    // The key press being delivered: Qt hands it to each parent in turn
    // while it is not accepted, and it must act once.
    const QEvent* m_delivering = nullptr;
    QPointer<QWidget> m_deliveredTo;
};

} // namespace vellumo
