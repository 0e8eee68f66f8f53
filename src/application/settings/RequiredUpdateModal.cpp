/*
 * Builds and runs the blocking update screen. The constructor lays out the body labels and the
 * update button, then refreshes them on each model change and through I18n::bind. mount waits for
 * the required status and opens a single screen over the owner. That screen hides the other
 * visible dialogs of its overlay host, now and as they open, and shows them again when it is
 * destroyed.
 */
#include "application/settings/RequiredUpdateModal.h"

#include "kit/I18n.h"
#include "kit/OverlayHost.h"
#include "application/settings/UpdateViewTexts.h"
#include "application/update/UpdateModel.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace vellumo {

namespace {

ModalFrame::Options requiredUpdateModalOptions()
{
    ModalFrame::Options o = ModalFrame::Options::named(QStringLiteral("update-required"), layers::Z_MODAL, 460);
    o.escapeCancels = false;
    o.backdropCancels = false;
    return o;
}

QLabel* plainLabel(const char* name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    // Plain text, so strings from the model or the translations are never read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

RequiredUpdateModal::RequiredUpdateModal(UpdateModel& model, QWidget* parent)
    : ModalFrame(requiredUpdateModalOptions(), parent)
    , m_model(model)
{
    setProperty("class", QStringLiteral("update-required-scrim"));
    setAccessibleDescription(QStringLiteral("alertdialog"));
    setTitle(Tr("update.required.title"));
    setIcon(QStringLiteral("⬆️"));

    m_body = plainLabel("update-required-body", body());
    I18n::bindText(m_body, Tr("update.required.body"));
    m_version = plainLabel("update-required-version", body());
    m_failure = plainLabel("update-required-failure", body());
    m_failure->setAccessibleDescription(QStringLiteral("alert"));
    m_byHand = plainLabel("update-required-by-hand", body());
    I18n::bindText(m_byHand, updateByHandText());
    bodyLayout()->addWidget(m_body);
    bodyLayout()->addWidget(m_version);
    bodyLayout()->addWidget(m_failure);
    bodyLayout()->addWidget(m_byHand);

    // The label is computed from the model's phase each time it is evaluated, and a click starts
    // the update.
    m_button = addButton("update-required-button",
        Tr::computed([this] { return updateButtonText(m_model).text(); }), ButtonVariant::Accent,
        [this] { m_model.startUpdate(); });

    connect(&m_model, &UpdateModel::changed, this, &RequiredUpdateModal::refresh);
    I18n::bind(this, [this] { refresh(); });
}

void RequiredUpdateModal::mount(UpdateModel& model, QWidget* owner)
{
    QPointer<QWidget> guard(owner);
    // `opened` is shared across every call, so repeated changed signals while the status stays
    // required open no second screen. A destroyed owner stops it as well.
    auto openWhenRequired = [&model, guard](bool* opened) {
        if (*opened || !guard || model.status() != StatutMaj::Required)
            return;
        *opened = true;
        // The screen is created without a parent and is placed over the owner's window by
        // openOver.
        auto* screen = new RequiredUpdateModal(model);
        screen->openOver(guard);
        screen->holdBackOthers();
    };
    auto opened = std::make_shared<bool>(false);
    // The owner is the connection's context, so the connection ends when the owner is destroyed.
    // The direct call after it covers a model that is already in the required state.
    QObject::connect(&model, &UpdateModel::changed, owner, [openWhenRequired, opened] { openWhenRequired(opened.get()); });
    openWhenRequired(opened.get());
}

RequiredUpdateModal::~RequiredUpdateModal()
{
    // Only overlays that still exist are shown again; ones deleted in the meantime read as null
    // through their QPointer and are skipped.
    for (const QPointer<QWidget>& overlay : std::as_const(m_heldBack))
        if (overlay)
            overlay->show();
}

void RequiredUpdateModal::holdBackOthers()
{
    OverlayHost* host = OverlayHost::find(this);
    if (!host)
        return;
    for (QWidget* overlay : host->overlays())
        holdBack(overlay);
    // Dialogs opened later are hidden as they appear, for as long as this screen lives.
    connect(host, &OverlayHost::overlayOpened, this, [this](QWidget* overlay) { holdBack(overlay); });
}

// Overlays that are already hidden are skipped and never recorded, so the destructor does not show
// a dialog that was not showing.
void RequiredUpdateModal::holdBack(QWidget* overlay)
{
    // Dialogs only: toasts and notices are not in the way.
    if (overlay == this || !qobject_cast<ModalFrame*>(overlay) || !overlay->isVisible())
        return;
    overlay->hide();
    m_heldBack << overlay;
}

void RequiredUpdateModal::refresh()
{
    const Tr available = updateAvailableText(m_model);
    m_version->setVisible(!available.isNull());
    m_version->setText(available.text());
    const Tr failure = updateFailureText(m_model);
    m_failure->setVisible(!failure.isNull());
    m_failure->setText(failure.text());
    // The by-hand text and the button never show together: the button shows when the model can
    // install, the text when it cannot.
    m_byHand->setVisible(!m_model.installable());
    m_button->setVisible(m_model.installable());
    m_button->setText(I18n::buttonText(updateButtonText(m_model).text()));
    m_button->setEnabled(!m_model.busy());
    // Visibility changed above, so the frame recomputes its layout.
    relayout();
}

} // namespace vellumo

#include "moc_RequiredUpdateModal.cpp"
