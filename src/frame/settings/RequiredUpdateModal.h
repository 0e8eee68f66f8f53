#pragma once

// The screen that covers the whole window when the running version is no
// longer allowed: the title, why, the offered version, the failure of a
// last attempt and the update button. Nothing closes it and nothing under it
// can be used: no Escape, no backdrop, no close button, keys and shortcuts
// kept inside.

#include "frame/base/ModalFrame.h"

class QLabel;
class QPushButton;

namespace vellumo {

class UpdateModel;

class RequiredUpdateModal : public ModalFrame
{
    Q_OBJECT

public:
    RequiredUpdateModal(UpdateModel& model, QWidget* parent = nullptr);

    // Opens the screen over `owner`'s window as soon as the model's status
    // is "required" (it stays so for the rest of the run).
    static void mount(UpdateModel& model, QWidget* owner);

    QLabel* versionLabel() const { return m_version; }
    QLabel* failureLabel() const { return m_failure; }
    QLabel* byHandLabel() const { return m_byHand; }
    QPushButton* updateButton() const { return m_button; }

private:
    void refresh();

    UpdateModel& m_model;
    QLabel* m_body = nullptr;
    QLabel* m_version = nullptr;
    QLabel* m_failure = nullptr;
    QLabel* m_byHand = nullptr;
    QPushButton* m_button = nullptr;
};

} // namespace vellumo
