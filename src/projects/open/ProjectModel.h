#pragma once

// The open project (`useProject`): the link between the document under edit
// and a project file of the library. It makes new documents, opens, imports,
// saves (asking a name the first time), exports copies, duplicates, renames
// and closes; marks itself modified on every edit; names the window; runs
// autosave; and answers the page side of closing the window.
//
// Saves take a snapshot of the document on the interface thread (records
// and image data shared, nothing copied); the file text and the disk work
// run on the library thread, one write after the other in the order asked.
// A write clears the modified flag only when no edit came after its
// snapshot, so an edit made while a write runs is never taken for saved.
//
// Owned by the page root, which registers the close handler once:
//
//   shell.setCloseHandler(&projectModel, projectModel.gestionnaireFermeture({
//       .retenir = [&] { shell.fermeture_retenue(); },
//       .terminerSession = &terminerSession,
//       .detruire = [&] { return shell.destroyMainWindow(); },
//       .quitterDeForce = [&] { shell.quitter_vellumo(); },
//   }));

#include "core/Json.h"
#include "document/Enums.h"
#include "document/ProjectFile.h"
#include "document/Template.h"
#include "core/Futures.h"
#include "projects/open/Fermeture.h"
#include "projects/open/OpenProjectUi.h"
#include "projects/open/ProjectMetadata.h"
#include "projects/open/ThumbnailRefresh.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <optional>

namespace vellumo {

class ProjectService;
class Settings;
class TemplateModel;
struct ProjectChange;

class ProjectModel : public QObject
{
    Q_OBJECT

public:
    struct Dependencies
    {
        Dependencies(ProjectService& service, TemplateModel& document, Settings& settings, OpenProjectUi& ui)
            : service(service)
            , document(document)
            , settings(settings)
            , ui(ui)
        {
        }

        ProjectService& service;
        TemplateModel& document;
        Settings& settings;
        OpenProjectUi& ui;
        // Renders and stores thumbnails after saves (none without a
        // renderer); the page root renders them with
        // ThumbnailRefresh::rendering(renderer) and stores them with
        // ThumbnailRefresh::storingIn(library, thumbnails).
        ThumbnailRefresh::Render renderThumbnail;
        ThumbnailRefresh::Save saveThumbnail;
        // New ids and the current time.
        FileStamps stamps;
    };

    // What the window service does for the close protocol (the shell's
    // commands, synchronous there).
    struct ActionsFenetre
    {
        std::function<void()> retenir;
        std::function<QFuture<void>()> terminerSession;
        // Answers whether the window closed.
        std::function<bool()> detruire;
        std::function<void()> quitterDeForce;
        int delaiTelemetrieMs = 1000;
        int delaiDestructionMs = 2000;
    };

    ProjectModel(Dependencies dependencies, QObject* parent = nullptr);
    ~ProjectModel() override;

    // ---- state --------------------------------------------------------------
    const std::optional<ProjectFile>& currentProject() const { return m_currentProject; }
    const std::optional<QString>& currentFilePath() const { return m_currentFilePath; }
    bool isDirty() const { return m_dirty; }
    ContentType contentType() const;
    bool openPublishOnLoad() const { return m_openPublishOnLoad; }
    void setOpenPublishOnLoad(bool open);
    // "● " when modified, the project's name, " — Vellumo v0.24.14".
    QString windowTitle() const;

    // ---- operations ---------------------------------------------------------
    // Each operation that replaces the document asks first when there are
    // unsaved changes; the boolean answers are false when the user kept
    // them. Failures the behaviour lets through end the future.
    QFuture<bool> newProject(const BlankDocumentOptions& options = {});
    QFuture<bool> newProjectFromTemplate(const ProjectFile& file, const NewFromTemplateOptions& options = {});
    // True once the write is done or the name prompt is open.
    QFuture<bool> saveProject();
    // True when a copy was written, false when the dialog was cancelled. A
    // failure is shown as a toast naming its cause, and ends the future.
    QFuture<bool> exportCurrentProject();
    QFuture<void> exportProjectByPath(const QString& path);
    QFuture<bool> openProject();
    QFuture<void> openProjectFromPath(const QString& path);
    QFuture<void> importProject();
    QFuture<void> closeProject();
    QFuture<void> duplicateProject();
    void markDirty();
    // Merges the keys into the current project's metadata; no write.
    void updateProjectMetadata(const Json& partial);
    QFuture<void> renameCurrentProject(const QString& name);

    // ---- autosave -----------------------------------------------------------
    bool autoSaveRunning() const { return m_autoSave.isActive(); }
    int autoSaveIntervalMs() const { return m_autoSave.interval(); }
    // One tick of the timer: writes a modified, bound project unless a write
    // is still running.
    void autoSaveTick();
    // Ends when the settings read of the last re-arm has been applied.
    QFuture<void> autoSaveArmed() const;

    // How many writes of the open project are still running.
    int pendingWrites() const { return m_pendingWrites; }

    // The close-request handler for the window service: see the top of this
    // file.
    std::function<void()> gestionnaireFermeture(ActionsFenetre actions);
    // The same with every effect as a future (tests).
    GestionnaireFermeture gestionnaireFermeture(OptionsFermeture options);

signals:
    void stateChanged();
    void windowTitleChanged(const QString& title);
    void openPublishOnLoadChanged(bool open);
    // Import and the collision choices show the editor; closing shows home.
    void navigateToEditor();
    void navigateToHome();

private:
    struct Snapshot
    {
        Template document;
        ProjectFile file;
        std::uint64_t edits = 0;
        std::uint64_t documentNumber = 0;
    };
    enum class Origine { Manuelle, Auto };

    QFuture<bool> askUnsaved();
    // Runs `then` when there are no unsaved changes or the user lets them
    // go; answers false otherwise.
    template <class T, class F>
    QFuture<T> afterAsking(F then, T cancelled);

    Snapshot snapshot(const std::optional<QString>& name = std::nullopt) const;
    void bind(const ProjectFile& file, const QString& path);
    void unbind(Template document);
    // The written file becomes the current project when the editor still
    // shows the document it was taken from.
    void adoptWritten(const Snapshot& snap, const QString& path);
    bool stillShowing(const Snapshot& snap) const;
    QFuture<void> writeTo(const Snapshot& snap, const QString& path, Origine origine);
    // A save went through: the toasts of earlier failures go.
    void withdrawSaveFailures();
    QFuture<QString> registerInLibrary(const Snapshot& snap);
    void thumbnailFor(const Snapshot& snap);
    void followChange(const QString& id, const ProjectChange& change);
    void rearmAutoSave();
    void setDirty(bool dirty);
    void changed();
    QString defaultName() const;
    QString currentId() const;

    ProjectService& m_service;
    TemplateModel& m_document;
    Settings& m_settings;
    OpenProjectUi& m_ui;
    FileStamps m_stamps;
    ThumbnailRefresh m_thumbnails;

    std::optional<ProjectFile> m_currentProject;
    std::optional<QString> m_currentFilePath;
    bool m_dirty = false;
    bool m_openPublishOnLoad = false;
    std::uint64_t m_edits = 0;
    int m_pendingWrites = 0;
    bool m_firstSavePending = false;
    QString m_lastTitle;

    QTimer m_autoSave;
    std::uint64_t m_armNumber = 0;
    SharedFuture<void> m_armed;
};

} // namespace vellumo
