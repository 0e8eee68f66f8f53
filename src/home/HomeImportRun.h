#pragma once

// The import of project files into the library from the home screen: the
// files chosen, each read, looked up by its id (a project already there is
// not imported twice), filed in the folder open when the import started,
// imported and given its thumbnail, one after the other. A file that cannot
// be read is set aside; a failing import stops the run. The end is told in a
// toast or a report, through the hooks; the report of a single project
// offers to open it. One run at a time. Widget-free.

#include "document/ProjectFile.h"

#include <QFuture>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

namespace vellumo {

struct ConfirmModalProps;
class HomeLibraryModel;
class ProjectService;

class HomeImportRun : public QObject
{
    Q_OBJECT

public:
    struct Hooks
    {
        // The native open dialog (the project service's own when empty).
        std::function<QFuture<QStringList>()> chooseFiles;
        // Renders and stores the thumbnail of a project just imported.
        std::function<QFuture<void>(const ProjectFile& file, const QString& path)> refreshThumbnail;
        std::function<void(const QString& text)> showToast;
        // The report; it is closed before its answer runs.
        std::function<void(ConfirmModalProps props)> ask;
        // Opens an imported project in the editor; `name` for a failure.
        std::function<void(const QString& path, const QString& name)> openProject;
    };

    HomeImportRun(ProjectService& projects, HomeLibraryModel& library, Hooks hooks, QObject* parent = nullptr);

    // Asks for the files and imports them; nothing while a run is going on.
    void start();
    bool running() const { return m_running; }

signals:
    // The run ended (with or without a report).
    void finished();

private:
    struct Run;
    void next(std::shared_ptr<Run> run);
    void importFile(std::shared_ptr<Run> run, ProjectFile file);
    void finish(Run& run);
    void reportOne(Run& run);
    void reportMany(Run& run);
    void end();

    ProjectService& m_projects;
    HomeLibraryModel& m_library;
    Hooks m_hooks;
    bool m_running = false;
};

} // namespace vellumo
