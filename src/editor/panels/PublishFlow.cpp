/*
 * Drives publishing from the toolbar. publishButtonLook derives the button's state from the
 * publish state, the content type and whether a publish launcher is registered. requestPublish
 * first passes through the export flow's hidden-layer check, and only then does openDialog ask the
 * launcher for the dialog. The dialog's callbacks hold a QPointer to the flow, so they do nothing
 * once it is destroyed, and a publication is applied to the project open when the dialog opened.
 * chooseStatus writes a status through the injected writer and mirrors it into the project
 * metadata once the write settles.
 */
#include "editor/panels/PublishFlow.h"

#include "core/Futures.h"
#include "core/IsoTime.h"
#include "editor/launchers/PublishState.h"
#include "editor/panels/ExportFlow.h"
#include "editor/panels/ToolbarProject.h"
#include "editor/panels/ToolbarWidgets.h"
#include "editor/state/TemplateModel.h"

#include <QTimer>

namespace vellumo {

PublishButtonLook publishButtonLook(
    bool publishingEnabled, const std::optional<QString>& pendingEvent, ContentType type, bool dialogAvailable)
{
    PublishButtonLook look;
    look.visible = publishingEnabled || pendingEvent.has_value();
    look.highlighted = pendingEvent.has_value();
    const bool screen = type == ContentType::Screen;
    look.enabled = !screen && dialogAvailable;
    // The screen tooltip takes precedence: a screen with a pending event shows highlighted but
    // disabled, with the screen message.
    if (screen)
        look.toolTip = Tr(QStringLiteral("toolbar.publishScreenSoon"));
    else if (pendingEvent)
        look.toolTip = Tr(QStringLiteral("deepLink.publishHint"), {{QStringLiteral("eventName"), *pendingEvent}});
    else
        look.toolTip = Tr::plain(QString());
    return look;
}

PublishFlow::PublishFlow(Models models, EcrireStatut ecrireStatut, std::function<QString()> now, QWidget* owner)
    : m_document(models.document)
    , m_project(models.project)
    , m_launchers(models.launchers)
    , m_state(models.state)
    , m_exports(models.exports)
    , m_ecrireStatut(std::move(ecrireStatut))
    , m_now(std::move(now))
    , m_owner(owner)
{
    connect(&m_project, &ToolbarProject::openPublishOnLoadChanged, this, [this](bool open) {
        if (open)
            publishOnLoad();
    });
    // A project opened with the request to publish before the editor showed.
    QTimer::singleShot(0, this, [this] {
        // Runs once the event loop turns, which catches a flag set before the connection above
        // existed.
        if (m_project.openPublishOnLoad())
            publishOnLoad();
    });
}

PublishButtonLook PublishFlow::buttonLook() const
{
    return publishButtonLook(m_state.publishingEnabled(), m_state.pendingPublishEvent(),
        m_document.currentTemplate().contentType, bool(m_launchers.publish()));
}

void PublishFlow::requestPublish()
{
    if (!m_launchers.publish() || m_document.currentTemplate().contentType == ContentType::Screen)
        return;
    QPointer<PublishFlow> self(this);
    m_exports.afterHiddenCheck([self] {
        if (self)
            self->openDialog();
    });
}

void PublishFlow::openDialog()
{
    // m_dialog is a QPointer, so it becomes null when the dialog widget is destroyed and a new one
    // may then open; while one is open, further requests are ignored.
    if (!m_launchers.publish() || m_dialog)
        return;
    const QString openedFor = m_project.projectId();
    const Json openedMetadata = m_project.currentProject() ? m_project.currentProject()->metadata : Json::object();
    QPointer<PublishFlow> self(this);
    PublishDialogRequest request;
    request.document = m_document.currentTemplate();
    request.project = m_project.currentProject();
    request.onPublished = [self, openedFor, openedMetadata](const Publication& publication) {
        if (!self)
            return;
        const QString now = self->m_now ? self->m_now() : QString::fromStdString(nowIsoUtc());
        applyPublication(self->m_project, openedFor, openedMetadata, publication, self->m_ecrireStatut, now);
    };
    request.onClose = [self] {
        if (self)
            closeDialog(self->m_dialog);
    };
    m_dialog = m_launchers.publish()(m_owner, std::move(request));
}

void PublishFlow::publishOnLoad()
{
    // Cleared before requesting so the request runs once; the change handler ignores false.
    m_project.setOpenPublishOnLoad(false);
    requestPublish();
}

void PublishFlow::chooseStatus(ProjectStatus status)
{
    const QString id = m_project.projectId();
    if (id.isEmpty() || !m_ecrireStatut)
        return;
    QFuture<void> written;
    try {
        // A writer that throws at once counts as a failed write, and nothing is shown.
        written = m_ecrireStatut(id, status, Json::object());
    } catch (...) {
        return;
    }
    whenSettled(
        written, this,
        [this, id, status] {
            // The write is for the project it was asked for, not whichever is open now.
            if (m_project.projectId() == id) {
                Json fields = Json::object();
                jsonSet(fields, "status", std::string(toString(status)));
                m_project.updateProjectMetadata(fields);
            }
        },
        [](std::exception_ptr) {});
}

} // namespace vellumo

#include "moc_PublishFlow.cpp"
