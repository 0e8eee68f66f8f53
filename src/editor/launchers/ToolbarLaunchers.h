#pragma once

// Where the dialogs the toolbar opens register themselves: each later screen
// (new project, adapt to another format, publish, fill previews, AI
// background, settings) hands the page root one opener. Until a dialog has
// registered, the toolbar's control for it stays disabled.

#include "document/Enums.h"
#include "document/ProjectFile.h"
#include "document/Template.h"
#include "newproject/TemplateCatalogEntry.h"
#include "projects/open/ProjectMetadata.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QWidget;

namespace vellumo {

// The new-project dialog. The creation callbacks answer whether a project
// was made; the dialog stays open when one answers false.
struct NewProjectRequest
{
    // The dialog's gallery of starting points is offered.
    bool galerie = false;
    std::function<QFuture<bool>(const BlankDocumentOptions&)> onCreate;
    std::function<QFuture<bool>(const ProjectFile&)> onCreateFromTemplate;
    std::function<QFuture<bool>(const QString& collectionSlug, const QString& templateId)> onCreateFromCollection;
    std::function<QFuture<bool>(const QString& collectionSlug, const QString& formatId)> onCreateFromCollectionScreen;
    std::function<QFuture<bool>(const QString& collectionSlug, const QString& formatId)> onCreateFromCollectionVideo;
    std::function<void()> onClose;
};

// One target of "Décliner…": a built-in layout ("gabarit") or a screen or
// video size.
struct AdaptationChoice
{
    static constexpr const char* KIND_LAYOUT = "gabarit";

    QString kind;
    QString label;
    // The built-in layout of a "gabarit" choice.
    TemplateCatalogEntry entry;
    // The size of any other choice.
    double width = 0;
    double height = 0;
    ContentType contentType = ContentType::Screen;

    bool isLayout() const { return kind == QLatin1String(KIND_LAYOUT); }
};

// The adapt-to-another-format dialog: one choice, or a batch for the whole
// group; either closes it.
struct DuplicateFormatRequest
{
    Template source;
    std::function<void(const AdaptationChoice&)> onChoose;
    std::function<void(const std::vector<AdaptationChoice>&)> onBatch;
    std::function<void()> onClose;
};

// A publication the publish dialog reports: the event, the mask and the
// mask of each capture mode.
struct Publication
{
    QString eventId;
    QString eventName;
    QString maskId;
    std::map<CaptureMode, QString> maskIds;
};

// The publish dialog; it stays open after reporting and closes through
// onClose only.
struct PublishDialogRequest
{
    Template document;
    std::optional<ProjectFile> project;
    std::function<void(const Publication&)> onPublished;
    std::function<void()> onClose;
};

// The fill-previews dialog.
struct FillPreviewsRequest
{
    std::function<void()> onClose;
};

// The AI background dialog, shown while the galerie model says it is open.
struct FondIARequest
{
    std::function<void()> onClose;
};

class ToolbarLaunchers : public QObject
{
    Q_OBJECT
public:
    // Each opener shows its dialog over `owner`'s window, gone with `owner`,
    // and answers it (or null). The toolbar closes a dialog it must close by
    // hiding it and deleting it later.
    template <class Request>
    using Opener = std::function<QWidget*(QWidget* owner, Request request)>;
    // Makes the settings button in the bar.
    using SettingsButtonFactory = std::function<QWidget*(QWidget* parent)>;

    explicit ToolbarLaunchers(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    void registerNewProject(Opener<NewProjectRequest> opener) { set(m_newProject, std::move(opener)); }
    void registerDuplicateFormat(Opener<DuplicateFormatRequest> opener) { set(m_duplicateFormat, std::move(opener)); }
    void registerPublish(Opener<PublishDialogRequest> opener) { set(m_publish, std::move(opener)); }
    void registerFillPreviews(Opener<FillPreviewsRequest> opener) { set(m_fillPreviews, std::move(opener)); }
    void registerFondIA(Opener<FondIARequest> opener) { set(m_fondIA, std::move(opener)); }
    void registerSettingsButton(SettingsButtonFactory factory)
    {
        ++m_settingsGeneration;
        set(m_settings, std::move(factory));
    }

    const Opener<NewProjectRequest>& newProject() const { return m_newProject; }
    const Opener<DuplicateFormatRequest>& duplicateFormat() const { return m_duplicateFormat; }
    const Opener<PublishDialogRequest>& publish() const { return m_publish; }
    const Opener<FillPreviewsRequest>& fillPreviews() const { return m_fillPreviews; }
    const Opener<FondIARequest>& fondIA() const { return m_fondIA; }
    const SettingsButtonFactory& settingsButton() const { return m_settings; }
    // Raised by each registration of the settings button, so a bar that
    // holds a button from an earlier factory makes it again.
    int settingsGeneration() const { return m_settingsGeneration; }

signals:
    void availabilityChanged();

private:
    template <class F>
    void set(F& slot, F value)
    {
        slot = std::move(value);
        emit availabilityChanged();
    }

    Opener<NewProjectRequest> m_newProject;
    Opener<DuplicateFormatRequest> m_duplicateFormat;
    Opener<PublishDialogRequest> m_publish;
    Opener<FillPreviewsRequest> m_fillPreviews;
    Opener<FondIARequest> m_fondIA;
    SettingsButtonFactory m_settings;
    int m_settingsGeneration = 0;
};

} // namespace vellumo
