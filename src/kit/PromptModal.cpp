/*
 * Builds a one-field input dialog on ModalFrame: a wrapped label and a line edit go into the body,
 * then a cancel button and a confirm button are added. The confirm button stays disabled while the
 * trimmed field text is empty. Confirming hands the trimmed text to onConfirm and cancelling calls
 * onCancel; neither handler here closes the dialog.
 */
#include "kit/PromptModal.h"

#include "kit/I18n.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vellumo {

namespace {

ModalFrame::Options promptModalFrameOptions()
{
    auto o = ModalFrame::Options::named(QStringLiteral("prompt-modal"), layers::Z_MODAL, 420);
    o.enterConfirms = true;
    return o;
}

} // namespace

PromptModal::PromptModal(PromptModalProps props, QWidget* parent)
    : ModalFrame(promptModalFrameOptions(), parent)
    , m_props(std::move(props))
{
    setTitle(m_props.title);

    auto* label = new QLabel(body());
    label->setObjectName(QStringLiteral("prompt-modal-label"));
    label->setWordWrap(true);
    I18n::bindText(label, m_props.label);
    bodyLayout()->addWidget(label);

    m_field = new QLineEdit(m_props.defaultValue, body());
    m_field->setObjectName(QStringLiteral("prompt-modal-input"));
    I18n::bindAccessibleName(m_field, m_props.label);
    // Selecting the default value means the first keystroke replaces it rather than appending to
    // it.
    m_field->selectAll();
    bodyLayout()->addWidget(m_field);
    setInitialFocus(m_field);

    m_cancel = addButton("prompt-modal-cancel", m_props.cancelLabel, ButtonVariant::Ghost, [this] { cancelRequested(); });
    m_confirm = addButton("prompt-modal-confirm", m_props.confirmLabel, ButtonVariant::Accent, [this] { confirmRequested(); });

    // Blanks alone count as empty, so a default value of "   " leaves confirm disabled. Calling
    // this once at the end sets the state for the default value before any typing.
    auto updateConfirm = [this] { m_confirm->setEnabled(!m_field->text().trimmed().isEmpty()); };
    connect(m_field, &QLineEdit::textChanged, this, updateConfirm);
    updateConfirm();
}

PromptModal* PromptModal::open(QWidget* owner, PromptModalProps props)
{
    auto* modal = new PromptModal(std::move(props));
    modal->openOver(owner);
    return modal;
}

void PromptModal::confirmRequested()
{
    // The blank check is repeated here because this override can be reached without the button
    // being clicked. For example, "  Draft  " reaches onConfirm as "Draft".
    const QString text = m_field->text().trimmed();
    if (text.isEmpty())
        return;
    if (m_props.onConfirm)
        m_props.onConfirm(text);
}

void PromptModal::cancelRequested()
{
    if (m_props.onCancel)
        m_props.onCancel();
}

} // namespace vellumo

#include "moc_PromptModal.cpp"
