#pragma once

// The bar above the page that offers an optional update: its text on the
// left, the update button and "✕" (later) on the right. Shown only while
// the model's status is "optional"; a build that cannot install updates
// says so in place of the button.

#include <QFrame>

class QLabel;
class QPushButton;

namespace vellumo {

class UpdateModel;

class UpdateBanner : public QFrame
{
    Q_OBJECT

public:
    UpdateBanner(UpdateModel& model, QWidget* parent);

    QLabel* textLabel() const { return m_text; }
    QLabel* byHandLabel() const { return m_byHand; }
    QPushButton* updateButton() const { return m_button; }
    QPushButton* dismissButton() const { return m_dismiss; }

private:
    void refresh();

    UpdateModel& m_model;
    QLabel* m_text = nullptr;
    QLabel* m_byHand = nullptr;
    QPushButton* m_button = nullptr;
    QPushButton* m_dismiss = nullptr;
};

} // namespace vellumo
