/*
 * Puts ProjectModel behind the toolbar's project interface. State queries and the operations whose
 * outcome the toolbar awaits are forwarded as they are, and the model's two signals are relayed
 * unchanged. Operations the toolbar starts without waiting only have their failures logged through
 * logFailure.
 */
#include "editor/panels/ToolbarProject.h"

#include "core/Timeouts.h"
#include "projects/open/ProjectModel.h"

namespace vellumo {

namespace {

// What the model does not report itself still reaches the log.
template <class T>
void logFailure(QFuture<T> future, QObject* context, const char* operation)
{
    // The operation name is captured so each log line says which call failed.
    auto onError = [operation](std::exception_ptr error) {
        qWarning().noquote() << "[Toolbar]" << operation << errorMessage(error);
    };
    // A void future needs a callback with no argument; any other type gets one that ignores its
    // value.
    if constexpr (std::is_void_v<T>)
        whenSettled(future, context, [] {}, onError);
    else
        whenSettled(future, context, [](const T&) {}, onError);
}

} // namespace

QString ToolbarProject::projectId() const
{
    const auto& project = currentProject();
    // Empty without a project, and also when its metadata has no "id".
    return project ? QString::fromStdString(jsonStringOr(project->metadata, "id", "")) : QString();
}

ToolbarProjectModel::ToolbarProjectModel(ProjectModel& model, QObject* parent)
    : ToolbarProject(parent)
    , m_model(model)
{
    connect(&model, &ProjectModel::stateChanged, this, &ToolbarProject::stateChanged);
    connect(&model, &ProjectModel::openPublishOnLoadChanged, this, &ToolbarProject::openPublishOnLoadChanged);
}

bool ToolbarProjectModel::isDirty() const { return m_model.isDirty(); }
const std::optional<ProjectFile>& ToolbarProjectModel::currentProject() const { return m_model.currentProject(); }
bool ToolbarProjectModel::hasFile() const { return m_model.currentFilePath().has_value(); }
bool ToolbarProjectModel::openPublishOnLoad() const { return m_model.openPublishOnLoad(); }
void ToolbarProjectModel::setOpenPublishOnLoad(bool open) { m_model.setOpenPublishOnLoad(open); }

// Returned to the caller, which needs the answer: false when nothing was created.
QFuture<bool> ToolbarProjectModel::newProject(const BlankDocumentOptions& options)
{
    return m_model.newProject(options);
}

QFuture<bool> ToolbarProjectModel::newProjectFromTemplate(const ProjectFile& file, const NewFromTemplateOptions& options)
{
    return m_model.newProjectFromTemplate(file, options);
}

// Fire-and-forget: the result is ignored and only a failure is logged.
void ToolbarProjectModel::importProject() { logFailure(m_model.importProject(), this, "importProject"); }
void ToolbarProjectModel::saveProject() { logFailure(m_model.saveProject(), this, "saveProject"); }
QFuture<bool> ToolbarProjectModel::exportCurrentProject() { return m_model.exportCurrentProject(); }
void ToolbarProjectModel::duplicateProject() { logFailure(m_model.duplicateProject(), this, "duplicateProject"); }
void ToolbarProjectModel::closeProject() { logFailure(m_model.closeProject(), this, "closeProject"); }
void ToolbarProjectModel::updateProjectMetadata(const Json& fields) { m_model.updateProjectMetadata(fields); }
void ToolbarProjectModel::renameCurrentProject(const QString& name)
{
    logFailure(m_model.renameCurrentProject(name), this, "renameCurrentProject");
}

} // namespace vellumo

#include "moc_ToolbarProject.cpp"
