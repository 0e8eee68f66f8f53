#pragma once

// Publishing from the toolbar: the publish button's look, the request (after
// the hidden-layer check) that opens the publish dialog, the publication it
// reports written to the project it was opened for, a project opened with
// the request to publish, and the status chosen in the status badge.
//
// What the live side says (publishing on, a link's pending request) comes
// through PublishState, so the editor knows nothing of the live engine.

#include "editor/panels/ToolbarActions.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace vellumo {

class ExportFlow;
class PublishState;
class TemplateModel;
class ToolbarLaunchers;
class ToolbarProject;

// How the publish button shows.
struct PublishButtonLook
{
    bool visible = false;
    // A link asks to publish: the button is highlighted and pulses.
    bool highlighted = false;
    bool enabled = false;
    Tr toolTip;
};

// The publish button for a document of `type`: shown while publishing is on
// or a link asks for it (to `pendingEvent`), usable once the publish dialog
// is registered, except for screens, which cannot be published yet.
PublishButtonLook publishButtonLook(
    bool publishingEnabled, const std::optional<QString>& pendingEvent, ContentType type, bool dialogAvailable);

class PublishFlow : public QObject
{
    Q_OBJECT
public:
    struct Models
    {
        TemplateModel& document;
        ToolbarProject& project;
        ToolbarLaunchers& launchers;
        PublishState& state;
        ExportFlow& exports;
    };

    // The dialog shows over `owner`. `now` gives the current time as ISO
    // text (nowIsoUtc when absent).
    PublishFlow(Models models, EcrireStatut ecrireStatut, std::function<QString()> now, QWidget* owner);

    PublishButtonLook buttonLook() const;

    // Opens the publish dialog after the hidden-layer check; not for screens
    // nor before the dialog registered.
    void requestPublish();
    // Writes the status, then shows it on the project it was chosen for.
    void chooseStatus(ProjectStatus status);

private:
    void openDialog();
    void publishOnLoad();

    TemplateModel& m_document;
    ToolbarProject& m_project;
    ToolbarLaunchers& m_launchers;
    PublishState& m_state;
    ExportFlow& m_exports;
    EcrireStatut m_ecrireStatut;
    std::function<QString()> m_now;
    QWidget* m_owner;
    QPointer<QWidget> m_dialog;
};

} // namespace vellumo
