/*
 * Builds the shared confirmation dialog on top of ModalFrame. The frame options are worked out
 * from the props before the base class is built; the constructor then adds the message paragraphs
 * and up to three buttons to the frame. m_props holds all the state: every method reads it, and
 * setMessage and setEnCours update it and redraw only their own part. Button clicks call the
 * stored callbacks, and the cancelRequested override sends the frame's cancel requests to onCancel
 * too.
 */
#include "kit/ConfirmModal.h"

#include "kit/I18n.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vellumo {

namespace {

// Runs before m_props exists, so it reads the props argument. The width uses the same test the
// constructor uses for the secondary button: label and callback both present.
ModalFrame::Options frameOptions(const ConfirmModalProps& props)
{
    // A third button needs more room than two, or its label is cut.
    const int width = props.secondaryLabel && props.onSecondary ? 600 : 400;
    auto o = ModalFrame::Options::named(QStringLiteral("confirm-modal"), layers::Z_CONFIRM_DIALOG, width);
    // Escape must not cancel, since the dialog has no keyboard handling of its own.
    o.escapeCancels = false;
    return o;
}

} // namespace

ConfirmModal::ConfirmModal(ConfirmModalProps props, QWidget* parent)
    : ModalFrame(frameOptions(props), parent)
    , m_props(std::move(props))
{
    setIcon(m_props.icon);
    setTitle(m_props.title);

    // The paragraphs share one container, so rebuildMessage can clear and refill them and hide the
    // whole block at once.
    m_lines = new QWidget(body());
    m_lines->setObjectName(QStringLiteral("confirm-modal-lignes"));
    m_linesLayout = new QVBoxLayout(m_lines);
    m_linesLayout->setContentsMargins(0, 0, 0, 0);
    m_linesLayout->setSpacing(8);
    bodyLayout()->addWidget(m_lines);
    rebuildMessage();

    // The callbacks are read when clicked, so that a caller may swap them.
    if (!m_props.sansAnnulation)
        m_cancel = addButton("confirm-modal-cancel", m_props.cancelLabel, ButtonVariant::Ghost, [this] {
            // onCancel is optional. Without it a click does nothing, and the dialog stays open
            // until the caller dismisses it.
            if (m_props.onCancel)
                m_props.onCancel();
        });
    if (m_props.secondaryLabel && m_props.onSecondary)
        m_secondary = addButton("confirm-modal-secondary", *m_props.secondaryLabel, ButtonVariant::Ghost, [this] {
            // Reached only when onSecondary was set at construction, which the test above requires
            // before making the button.
            m_props.onSecondary();
        });
    m_confirm = addButton("confirm-modal-confirm", m_props.confirmLabel, ButtonVariant::Accent, [this] {
        if (m_props.onConfirm)
            m_props.onConfirm();
    });
    // Called after m_confirm exists, because setEnCours relabels that button.
    setEnCours(m_props.enCours);
}

ConfirmModal* ConfirmModal::open(QWidget* owner, ConfirmModalProps props)
{
    // Made with no parent and handed to openOver, which shows it over owner's window. The pointer
    // is returned so the caller can later dismiss it or change its message.
    auto* modal = new ConfirmModal(std::move(props));
    modal->openOver(owner);
    return modal;
}

void ConfirmModal::setMessage(std::vector<Tr> message)
{
    m_props.message = std::move(message);
    rebuildMessage();
}

void ConfirmModal::setEnCours(std::optional<Tr> enCours)
{
    m_props.enCours = std::move(enCours);
    const bool busy = m_props.enCours.has_value();
    setBusy(busy);
    // Example: with a busy text set, setBusy disables the buttons and the confirm button shows
    // that text; passing nullopt restores confirmLabel. bindText replaces the button's earlier
    // text binding instead of adding a second one.
    I18n::bindText(m_confirm, busy ? *m_props.enCours : m_props.confirmLabel);
    // The busy text is announced as a status.
    m_confirm->setProperty("role", busy ? QStringLiteral("status") : QString());
}

void ConfirmModal::cancelRequested()
{
    // Uses the same callback as the cancel button, so both ways of cancelling behave alike. It is
    // still called when sansAnnulation leaves that button out.
    if (m_props.onCancel)
        m_props.onCancel();
}

void ConfirmModal::rebuildMessage()
{
    // takeAt(0) is repeated until the layout is empty. The widget must be deleted as well as the
    // item, because taking an item out of a layout does not destroy its widget.
    while (QLayoutItem* item = m_linesLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const Tr& paragraph : m_props.message) {
        auto* label = new QLabel(m_lines);
        label->setObjectName(QStringLiteral("confirm-modal-message"));
        label->setWordWrap(true);
        I18n::bindText(label, paragraph);
        m_linesLayout->addWidget(label);
    }
    // An empty message hides the container, so no blank block stays in the body.
    m_lines->setVisible(!m_props.message.empty());
}

} // namespace vellumo

#include "moc_ConfirmModal.cpp"
