#pragma once

// The open project as the toolbar sees it: its state and the operations its
// buttons start. The program hands it ProjectModel through
// ToolbarProjectModel; tests answer with a fake.

#include "core/Json.h"
#include "document/ProjectFile.h"
#include "projects/open/ProjectMetadata.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <optional>

namespace vellumo {

class ProjectModel;

class ToolbarProject : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isDirty() const = 0;
    virtual const std::optional<ProjectFile>& currentProject() const = 0;
    // Whether the project has a file (a never saved one has none).
    virtual bool hasFile() const = 0;
    virtual bool openPublishOnLoad() const = 0;
    virtual void setOpenPublishOnLoad(bool open) = 0;

    // Answer false when nothing was created (unsaved changes kept).
    virtual QFuture<bool> newProject(const BlankDocumentOptions& options) = 0;
    virtual QFuture<bool> newProjectFromTemplate(const ProjectFile& file, const NewFromTemplateOptions& options) = 0;
    virtual void importProject() = 0;
    virtual void saveProject() = 0;
    // True when a copy was written.
    virtual QFuture<bool> exportCurrentProject() = 0;
    virtual void duplicateProject() = 0;
    virtual void closeProject() = 0;
    virtual void updateProjectMetadata(const Json& fields) = 0;
    virtual void renameCurrentProject(const QString& name) = 0;

    // The open project's id, empty without one.
    QString projectId() const;

signals:
    void stateChanged();
    void openPublishOnLoadChanged(bool open);
};

// ProjectModel behind the toolbar.
class ToolbarProjectModel : public ToolbarProject
{
    Q_OBJECT
public:
    explicit ToolbarProjectModel(ProjectModel& model, QObject* parent = nullptr);

    bool isDirty() const override;
    const std::optional<ProjectFile>& currentProject() const override;
    bool hasFile() const override;
    bool openPublishOnLoad() const override;
    void setOpenPublishOnLoad(bool open) override;
    QFuture<bool> newProject(const BlankDocumentOptions& options) override;
    QFuture<bool> newProjectFromTemplate(const ProjectFile& file, const NewFromTemplateOptions& options) override;
    void importProject() override;
    void saveProject() override;
    QFuture<bool> exportCurrentProject() override;
    void duplicateProject() override;
    void closeProject() override;
    void updateProjectMetadata(const Json& fields) override;
    void renameCurrentProject(const QString& name) override;

private:
    ProjectModel& m_model;
};

} // namespace vellumo
