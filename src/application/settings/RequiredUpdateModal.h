#pragma once

// The screen that covers the whole window when the running version is no
// longer allowed: the title, why, the offered version, the failure of a
// last attempt and the update button. Nothing closes it and nothing under it
// can be used: no Escape, no backdrop, no close button, keys and shortcuts
// kept inside. It is drawn after the page and everything the page opens, so
// it is the one dialog shown: the page's dialogs (the usage question among
// them), open already or opened later, stay out of sight while it shows.

#include "kit/ModalFrame.h"

#include <QList>
#include <QPointer>

class QLabel;
class QPushButton;

namespace vellumo {

class UpdateModel;

class RequiredUpdateModal : public ModalFrame
{
    Q_OBJECT

public:
    RequiredUpdateModal(UpdateModel& model, QWidget* parent = nullptr);
    ~RequiredUpdateModal() override;

    // Opens the screen over `owner`'s window as soon as the model's status
    // is "required" (it stays so for the rest of the run).
    static void mount(UpdateModel& model, QWidget* owner);

    QLabel* versionLabel() const { return m_version; }
    QLabel* failureLabel() const { return m_failure; }
    QLabel* byHandLabel() const { return m_byHand; }
    QPushButton* updateButton() const { return m_button; }

private:
    void refresh();
    // Keeps the other dialogs of the window out of sight from now on.
    void holdBackOthers();
    void holdBack(QWidget* overlay);

    UpdateModel& m_model;
    QLabel* m_body = nullptr;
    QLabel* m_version = nullptr;
    QLabel* m_failure = nullptr;
    QLabel* m_byHand = nullptr;
    QPushButton* m_button = nullptr;
    QList<QPointer<QWidget>> m_heldBack;
};

} // namespace vellumo
