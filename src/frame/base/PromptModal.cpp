/*
 * Builds a one-field input dialog over a backdrop: title, label, line edit and cancel and confirm
 * buttons in a box centred on the backdrop. Button clicks, Enter or Escape in the field, Escape on
 * the backdrop and backdrop clicks all end in confirm() or cancel(), and these only call the
 * props' callbacks. The dialog never closes itself, so a callback or the caller must call
 * dismiss(). The box is recentred on every resize and on its own layout requests, and the field
 * takes focus on the first show only.
 */
#include "frame/base/PromptModal.h"

#include "frame/base/I18n.h"
#include "frame/base/OverlayBox.h"
#include "frame/base/OverlayHost.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vellumo {

namespace {

// Width cap in pixels that centreBox applies to the box.
constexpr int kMaxWidth = 420;

QPushButton* makeButton(QWidget* parent, const char* name, const char* variant)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setProperty("variant", QLatin1String(variant));
    // Return in the field is handled by the event filter, so the buttons are kept from acting as
    // default buttons.
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

PromptModal::PromptModal(PromptModalProps props, QWidget* parent)
    : Backdrop(parent)
    , m_props(std::move(props))
{
    setObjectName(QStringLiteral("prompt-modal-overlay"));
    // With this attribute Qt deletes the widget when it is closed.
    setAttribute(Qt::WA_DeleteOnClose);

    m_box = new OverlayBox(this);
    m_box->setObjectName(QStringLiteral("prompt-modal"));
    m_box->setProperty("role", QStringLiteral("dialog"));
    // Lets eventFilter see the box's LayoutRequest events and recentre it when its content size
    // changes.
    m_box->installEventFilter(this);
    I18n::bindAccessibleName(m_box, m_props.title);

    auto* layout = new QVBoxLayout(m_box);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);

    auto* title = new QLabel(m_box);
    title->setObjectName(QStringLiteral("prompt-modal-title"));
    title->setWordWrap(true);
    I18n::bindText(title, m_props.title);
    layout->addWidget(title);

    auto* label = new QLabel(m_box);
    label->setObjectName(QStringLiteral("prompt-modal-label"));
    label->setWordWrap(true);
    I18n::bindText(label, m_props.label);
    layout->addWidget(label);

    m_field = new QLineEdit(m_props.defaultValue, m_box);
    m_field->setObjectName(QStringLiteral("prompt-modal-input"));
    // The filter sees the field's key presses before the line edit, which is how Enter and Escape
    // are taken from it.
    m_field->installEventFilter(this);
    I18n::bindAccessibleName(m_field, m_props.label);
    layout->addWidget(m_field);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_cancel = makeButton(m_box, "prompt-modal-cancel", "ghost");
    I18n::bindText(m_cancel, m_props.cancelLabel);
    connect(m_cancel, &QPushButton::clicked, this, &PromptModal::cancel);
    buttons->addWidget(m_cancel);
    m_confirm = makeButton(m_box, "prompt-modal-confirm", "accent");
    I18n::bindText(m_confirm, m_props.confirmLabel);
    connect(m_confirm, &QPushButton::clicked, this, &PromptModal::confirm);
    buttons->addWidget(m_confirm);
    layout->addLayout(buttons);

    // Called once at once to set the starting state: a default value of "  " trims to empty and
    // leaves confirm disabled.
    auto updateConfirm = [this] { m_confirm->setEnabled(!m_field->text().trimmed().isEmpty()); };
    connect(m_field, &QLineEdit::textChanged, this, updateConfirm);
    updateConfirm();
}

PromptModal* PromptModal::open(QWidget* owner, PromptModalProps props)
{
    auto* modal = new PromptModal(std::move(props));
    OverlayHost::of(owner)->open(modal, {layers::Z_MODAL, true, true, owner});
    return modal;
}

QWidget* PromptModal::box() const
{
    return m_box;
}

void PromptModal::dismiss()
{
    // deleteLater defers the deletion to the event loop, so dismiss can be called from onConfirm
    // or onCancel while this dialog's code is still on the stack.
    hide();
    deleteLater();
}

void PromptModal::confirm()
{
    const QString text = m_field->text().trimmed();
    // Enter reaches confirm without the button, so the blank-text rule is checked again here.
    if (text.isEmpty())
        return;
    if (m_props.onConfirm)
        m_props.onConfirm(text);
}

void PromptModal::cancel()
{
    if (m_props.onCancel)
        m_props.onCancel();
}

void PromptModal::backdropClicked()
{
    cancel();
}

void PromptModal::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        cancel();
        return;
    }
    Backdrop::keyPressEvent(event);
}

void PromptModal::showEvent(QShowEvent* event)
{
    Backdrop::showEvent(event);
    // m_focused keeps a later re-show from moving the focus and reselecting the text the user has
    // been editing.
    if (!m_focused) {
        m_focused = true;
        m_field->setFocus(Qt::OtherFocusReason);
        m_field->selectAll();
    }
}

void PromptModal::resizeEvent(QResizeEvent* event)
{
    Backdrop::resizeEvent(event);
    centreBox(m_box, kMaxWidth);
}

bool PromptModal::eventFilter(QObject* watched, QEvent* event)
{
    // No return here: the layout request still reaches Backdrop.
    if (watched == m_box && event->type() == QEvent::LayoutRequest)
        centreBox(m_box, kMaxWidth);
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            key->accept();
            confirm();
            // Returning true consumes the key, so the line edit never receives Return, Enter or
            // Escape.
            return true;
        case Qt::Key_Escape:
            key->accept();
            cancel();
            return true;
        default:
            break;
        }
    }
    return Backdrop::eventFilter(watched, event);
}

} // namespace vellumo
