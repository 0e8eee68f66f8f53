#pragma once

#include "kit/ModalFrame.h"
#include "kit/Tr.h"

#include <functional>

class QLineEdit;
class QPushButton;

namespace vellumo {

struct PromptModalProps
{
    Tr title;
    // The text above the field.
    Tr label;
    // The field's first text, read once when the dialog opens.
    QString defaultValue;
    Tr confirmLabel;
    Tr cancelLabel;
    // Receives the text without the blanks around it.
    std::function<void(const QString&)> onConfirm;
    std::function<void()> onCancel;
};

// The shared one-field input dialog, at the ordinary dialog level. The field
// opens focused with its text selected; Enter confirms, Escape cancels, and
// confirming is impossible while the text is blank.
class PromptModal : public ModalFrame
{
    Q_OBJECT
public:
    explicit PromptModal(PromptModalProps props, QWidget* parent = nullptr);

    static PromptModal* open(QWidget* owner, PromptModalProps props);

    QLineEdit* field() const { return m_field; }
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }

protected:
    void cancelRequested() override;
    void confirmRequested() override;

private:
    PromptModalProps m_props;
    QLineEdit* m_field = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_confirm = nullptr;
};

} // namespace vellumo
