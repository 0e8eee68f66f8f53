#pragma once

// Small pieces the toolbar and its parts share: its button, the restyling
// of a control by class, the closing of a dialog an opener answered, and
// the confirmation the bar shows one at a time.

#include "kit/ConfirmModal.h"

#include <QPointer>
#include <QString>

class QPushButton;
class QWidget;

namespace vellumo {

// A button of the bar: `name` as object name, "toolbar-btn" and `classes`
// as style classes, reached by Tab.
QPushButton* makeToolbarButton(QWidget* parent, const char* name, const QString& classes = {});

// Sets the style classes and restyles `w` when they changed.
void setClasses(QWidget* w, const QString& classes);

// Hides the dialog and deletes it later; `dialog` is null afterwards.
void closeDialog(QPointer<QWidget>& dialog);

// The one confirmation the toolbar shows: opening another dismisses the one
// on screen.
class ConfirmSlot
{
public:
    explicit ConfirmSlot(QWidget* owner)
        : m_owner(owner)
    {
    }

    ConfirmModal* open(ConfirmModalProps props);
    // Dismisses the confirmation on screen, if any.
    void dismiss();
    // Shows `text` as the confirmation's work in progress.
    void setEnCours(Tr text);
    ConfirmModal* current() const { return m_confirm; }

private:
    QWidget* m_owner;
    QPointer<ConfirmModal> m_confirm;
};

} // namespace vellumo
