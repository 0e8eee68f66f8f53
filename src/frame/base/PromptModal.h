#pragma once

#include "frame/base/Backdrop.h"
#include "frame/base/Tr.h"

#include <functional>

class QLineEdit;
class QPushButton;

namespace vellumo {

class OverlayBox;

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
class PromptModal : public Backdrop
{
    Q_OBJECT
public:
    explicit PromptModal(PromptModalProps props, QWidget* parent = nullptr);

    static PromptModal* open(QWidget* owner, PromptModalProps props);

    void dismiss();

    QWidget* box() const;
    QLineEdit* field() const { return m_field; }
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }

protected:
    void backdropClicked() override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void confirm();
    void cancel();

    PromptModalProps m_props;
    OverlayBox* m_box = nullptr;
    QLineEdit* m_field = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_confirm = nullptr;
    bool m_focused = false;
};

} // namespace vellumo
