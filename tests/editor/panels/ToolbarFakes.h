/*
 * Test doubles for the toolbar. projectNamed builds a ProjectFile whose metadata holds an id, a
 * name and any extra keys. FakeProject answers every ToolbarProject query from public fields that
 * a test sets directly. It logs each action the toolbar asks for, and its futures are already
 * finished when returned. FakePublishState does the same for the publish side. In both fakes,
 * set() changes all fields first and then emits the change signal, so the toolbar re-reads a
 * consistent state.
 */
#pragma once

#include "core/Futures.h"
#include "editor/launchers/PublishState.h"
#include "editor/panels/ToolbarProject.h"

#include <QStringList>

#include <functional>
#include <vector>

namespace vellumo::test {

inline ProjectFile projectNamed(const std::string& id, const std::string& name, const Json& extra = Json::object())
{
    ProjectFile file;
    file.metadata = Json::object();
    jsonSet(file.metadata, "id", id);
    jsonSet(file.metadata, "name", name);
    // Extra keys are written after id and name, in the order extra iterates.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        jsonSet(file.metadata, it.key(), it.value());
    return file;
}

// The open project as a test sets it, recording what the toolbar asks.
class FakeProject : public ToolbarProject
{
public:
    bool dirty = false;
    std::optional<ProjectFile> project;
    bool file = false;
    bool publishOnLoad = false;
    // Holds one entry per toolbar action, in call order, so a test can compare the whole list at
    // once.
    QStringList calls;
    // Metadata updates go here rather than into calls, one entry per call.
    std::vector<Json> metadataUpdates;
    // By default the export succeeds at once; a test can swap this to return false or a future
    // that has not finished.
    std::function<QFuture<bool>()> exportAnswer = [] { return readyFuture(true); };

    void set(bool isDirty, std::optional<ProjectFile> current, bool hasFileNow)
    {
        dirty = isDirty;
        project = std::move(current);
        file = hasFileNow;
        // Emitted only after all three fields are assigned, so a slot reading them never sees half
        // an update.
        emit stateChanged();
    }

    bool isDirty() const override { return dirty; }
    const std::optional<ProjectFile>& currentProject() const override { return project; }
    bool hasFile() const override { return file; }
    bool openPublishOnLoad() const override { return publishOnLoad; }
    void setOpenPublishOnLoad(bool open) override
    {
        calls << QStringLiteral("setOpenPublishOnLoad %1").arg(open);
        publishOnLoad = open;
        // The call is logged and the field updated before the signal fires, so listeners read the
        // new value.
        emit openPublishOnLoadChanged(open);
    }
    QFuture<bool> newProject(const BlankDocumentOptions& o) override
    {
        // For example, a 100 by 100 blank document logs "newProject 100x100".
        calls << QStringLiteral("newProject %1x%2").arg(o.width).arg(o.height);
        return readyFuture(true);
    }
    QFuture<bool> newProjectFromTemplate(const ProjectFile& f, const NewFromTemplateOptions& o) override
    {
        // A template option with no name logs the prefix with a trailing space.
        calls << QStringLiteral("newProjectFromTemplate ") + QString::fromStdString(o.name.value_or(""));
        return readyFuture(true);
    }
    void importProject() override { calls << QStringLiteral("importProject"); }
    void saveProject() override { calls << QStringLiteral("saveProject"); }
    QFuture<bool> exportCurrentProject() override
    {
        calls << QStringLiteral("exportCurrentProject");
        return exportAnswer();
    }
    void duplicateProject() override { calls << QStringLiteral("duplicateProject"); }
    void closeProject() override { calls << QStringLiteral("closeProject"); }
    void updateProjectMetadata(const Json& fields) override { metadataUpdates.push_back(fields); }
    void renameCurrentProject(const QString& name) override { calls << QStringLiteral("rename ") + name; }
};


// The live side's answers as a test sets them.
class FakePublishState : public PublishState
{
public:
    bool enabled = true;
    std::optional<QString> pendingEvent;

    void set(bool on, std::optional<QString> event)
    {
        enabled = on;
        pendingEvent = std::move(event);
        // Both fields are assigned before the signal, as in FakeProject::set.
        emit changed();
    }

    bool publishingEnabled() const override { return enabled; }
    std::optional<QString> pendingPublishEvent() const override { return pendingEvent; }
};

} // namespace vellumo::test
