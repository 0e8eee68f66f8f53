#pragma once

// The deletion of the projects selected on the home screen, one after the
// other: a present file goes to the trash, a missing one leaves the index.
// When every project was tried, the selection ends, or keeps only those
// that failed so that the user may try them again, and the list is asked
// again. One run at a time. Widget-free.

#include "projects/ProjectEntry.h"

#include <QFuture>
#include <QObject>
#include <QStringList>

#include <vector>

namespace vellumo {

class HomeLibraryModel;
class MultiSelection;
class ProjectService;

class HomeBulkDeletion : public QObject
{
    Q_OBJECT

public:
    HomeBulkDeletion(ProjectService& projects, HomeLibraryModel& library, MultiSelection& selection,
        QObject* parent = nullptr);

    // A missing file's entry leaves the index without touching the file,
    // which may come back (a drive reconnected); a present one goes to the
    // trash.
    static QFuture<void> removeEntry(ProjectService& projects, const ProjectEntry& project);

    // Deletes the projects of `ids` (the selection when the user confirmed);
    // nothing while a run is going on.
    void start(const QStringList& ids);
    bool running() const { return m_running; }

signals:
    void runningChanged(bool running);
    // Every project was tried and the list asked again.
    void finished();

private:
    struct Run;
    void next(std::shared_ptr<Run> run);

    ProjectService& m_projects;
    HomeLibraryModel& m_library;
    MultiSelection& m_selection;
    bool m_running = false;
};

} // namespace vellumo
