/*
 * A modal confirmation dialog drawn on a Backdrop. It has a header with an icon and a title,
 * replaceable message paragraphs, and cancel, optional secondary and confirm buttons, each of
 * which only runs the matching callback from its props. open hands a new modal to the owner's
 * OverlayHost at the confirm-dialog layer. While busy, every shown button is disabled, the confirm
 * button shows the enCours text, and backdrop clicks stop cancelling. The box is re-centred on
 * each resize and layout request.
 */
#include "frame/base/ConfirmModal.h"

#include "frame/base/I18n.h"
#include "frame/base/OverlayBox.h"
#include "frame/base/OverlayHost.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace vellumo {

namespace {

// The widest the box gets; a narrower backdrop gives it its own width less 32.
constexpr int kMaxWidth = 400;

QPushButton* makeButton(QWidget* parent, const char* name, const char* variant)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setProperty("variant", QLatin1String(variant));
    // No button is a default button, so Enter never presses one.
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Runs a caller's callback; the caller may dismiss the dialog from it.
void run(const std::function<void()>& callback)
{
    if (callback)
        callback();
}

} // namespace

ConfirmModal::ConfirmModal(ConfirmModalProps props, QWidget* parent)
    : Backdrop(parent)
    , m_props(std::move(props))
{
    setObjectName(QStringLiteral("confirm-modal-overlay"));
    // The modal is deleted when closed, so the pointer must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);

    m_box = new OverlayBox(this);
    m_box->setObjectName(QStringLiteral("confirm-modal"));
    m_box->setProperty("role", QStringLiteral("dialog"));
    // The filter re-centres the box whenever its layout asks for a new size, for example after the
    // message lines change.
    m_box->installEventFilter(this);

    auto* layout = new QVBoxLayout(m_box);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    auto* icon = new QLabel(m_props.icon, m_box);
    icon->setObjectName(QStringLiteral("confirm-modal-icon"));
    icon->setTextFormat(Qt::PlainText);
    icon->setAccessibleName(QString()); // decoration only
    icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    header->addWidget(icon, 0, Qt::AlignTop);
    auto* title = new QLabel(m_box);
    title->setObjectName(QStringLiteral("confirm-modal-title"));
    title->setWordWrap(true);
    I18n::bindText(title, m_props.title);
    // The dialog box takes the title as its accessible name.
    I18n::bindAccessibleName(m_box, m_props.title);
    header->addWidget(title, 1);
    layout->addLayout(header);

    m_lines = new QWidget(m_box);
    m_lines->setObjectName(QStringLiteral("confirm-modal-lignes"));
    m_linesLayout = new QVBoxLayout(m_lines);
    m_linesLayout->setContentsMargins(0, 0, 0, 0);
    m_linesLayout->setSpacing(8);
    layout->addWidget(m_lines);
    rebuildMessage();

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    // sansAnnulation drops only the button; a backdrop click still runs onCancel when the modal is
    // not busy.
    if (!m_props.sansAnnulation) {
        m_cancel = makeButton(m_box, "confirm-modal-cancel", "ghost");
        I18n::bindText(m_cancel, m_props.cancelLabel);
        connect(m_cancel, &QPushButton::clicked, this, [this] { run(m_props.onCancel); });
        buttons->addWidget(m_cancel);
    }
    // The secondary button needs both a label and a callback.
    if (m_props.secondaryLabel && m_props.onSecondary) {
        m_secondary = makeButton(m_box, "confirm-modal-secondary", "ghost");
        I18n::bindText(m_secondary, *m_props.secondaryLabel);
        connect(m_secondary, &QPushButton::clicked, this, [this] { run(m_props.onSecondary); });
        buttons->addWidget(m_secondary);
    }
    m_confirm = makeButton(m_box, "confirm-modal-confirm", "accent");
    connect(m_confirm, &QPushButton::clicked, this, [this] { run(m_props.onConfirm); });
    buttons->addWidget(m_confirm);
    layout->addLayout(buttons);

    // The confirm button has no text until updateBusy binds either its label or the busy text.
    updateBusy();
}

ConfirmModal* ConfirmModal::open(QWidget* owner, ConfirmModalProps props)
{
    // Created without a parent and handed to the host of the owner.
    auto* modal = new ConfirmModal(std::move(props));
    OverlayHost::of(owner)->open(modal, {layers::Z_CONFIRM_DIALOG, true, true, owner});
    return modal;
}

QWidget* ConfirmModal::box() const
{
    return m_box;
}

QList<QPushButton*> ConfirmModal::shownButtons() const
{
    QList<QPushButton*> out;
    // Order is cancel, secondary, confirm, and absent buttons are skipped.
    for (QPushButton* b : {m_cancel, m_secondary, m_confirm})
        if (b)
            out << b;
    return out;
}

void ConfirmModal::setMessage(std::vector<Tr> message)
{
    m_props.message = std::move(message);
    rebuildMessage();
}

void ConfirmModal::setEnCours(std::optional<Tr> enCours)
{
    m_props.enCours = std::move(enCours);
    updateBusy();
}

void ConfirmModal::dismiss()
{
    hide();
    // deleteLater is used rather than delete because dismiss may run from inside a button's own
    // click callback.
    deleteLater();
}

void ConfirmModal::rebuildMessage()
{
    // Old paragraph labels are removed and deleted before the new ones are built; an empty message
    // hides the whole area.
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
    m_lines->setVisible(!m_props.message.empty());
}

void ConfirmModal::updateBusy()
{
    const bool busy = isBusy();
    for (QPushButton* b : shownButtons())
        b->setEnabled(!busy);
    m_box->setProperty("busy", busy);
    // The busy text is read only while the modal is busy; otherwise the confirm label is bound
    // again.
    I18n::bindText(m_confirm, busy ? *m_props.enCours : m_props.confirmLabel);
    // The busy text is announced as a status.
    m_confirm->setProperty("role", busy ? QStringLiteral("status") : QString());
}

void ConfirmModal::backdropClicked()
{
    // A click on the backdrop cancels only when the modal is not busy.
    if (!isBusy())
        run(m_props.onCancel);
}

void ConfirmModal::keyPressEvent(QKeyEvent* event)
{
    // Neither Escape nor Enter does anything here, and neither reaches the page.
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        return;
    default:
        Backdrop::keyPressEvent(event);
    }
}

void ConfirmModal::resizeEvent(QResizeEvent* event)
{
    Backdrop::resizeEvent(event);
    // Re-centred after every resize of the backdrop.
    centreBox(m_box, kMaxWidth);
}

bool ConfirmModal::eventFilter(QObject* watched, QEvent* event)
{
    // Layout requests from the box, such as new message lines, trigger centring again.
    if (watched == m_box && event->type() == QEvent::LayoutRequest)
        centreBox(m_box, kMaxWidth);
    return Backdrop::eventFilter(watched, event);
}

} // namespace vellumo
