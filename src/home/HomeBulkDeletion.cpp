/*
 * Deletes the chosen projects one at a time. A shared Run holds the entries found, a cursor and
 * the ids that failed. start copies each id's library entry and skips ids the model no longer has.
 * next takes one entry per call and calls itself again once that removal settles, so removals
 * never overlap. At the end the selection is ended or narrowed, the library is refreshed and both
 * signals are emitted.
 */
#include "home/HomeBulkDeletion.h"

#include "controls/MultiSelection.h"
#include "core/Futures.h"
#include "home/HomeLibraryModel.h"
#include "projects/ProjectService.h"

#include <QDebug>

#include <memory>

namespace vellumo {

struct HomeBulkDeletion::Run
{
    std::vector<ProjectEntry> projects;
    size_t next = 0;
    QStringList failed;
};

HomeBulkDeletion::HomeBulkDeletion(ProjectService& projects, HomeLibraryModel& library, MultiSelection& selection,
    QObject* parent)
    : QObject(parent)
    , m_projects(projects)
    , m_library(library)
    , m_selection(selection)
{
}

QFuture<void> HomeBulkDeletion::removeEntry(ProjectService& projects, const ProjectEntry& project)
{
    return project.file_missing ? projects.retirerDeLIndex(project.id) : projects.mettreALaCorbeille(project.id);
}

void HomeBulkDeletion::start(const QStringList& ids)
{
    if (m_running || ids.isEmpty())
        return;
    // Each callback captures the Run, which keeps it alive between settlements.
    auto run = std::make_shared<Run>();
    for (const QString& id : ids)
        if (const HomeRow* row = m_library.find(id))
            run->projects.push_back(row->entry);
    m_running = true;
    emit runningChanged(true);
    next(run);
}

void HomeBulkDeletion::next(std::shared_ptr<Run> run)
{
    // For example, ids a, b and c with b failing end with failed = [b], so the selection keeps
    // only b.
    if (run->next >= run->projects.size()) {
        m_running = false;
        if (run->failed.isEmpty())
            m_selection.exitSelection();
        else
            m_selection.keepOnly(run->failed);
        emit runningChanged(false);
        m_library.refresh();
        emit finished();
        return;
    }
    const ProjectEntry project = run->projects[run->next++];
    whenSettled(
        removeEntry(m_projects, project), this, [this, run] { next(run); },
        [this, run, id = project.id](std::exception_ptr error) {
            // A failure is logged and recorded, and the run goes on with the next entry.
            qWarning().noquote() << "[Vellumo:Home] Suppression groupee echouee pour " + id << errorMessage(error);
            run->failed.append(id);
            next(run);
        });
}

} // namespace vellumo

#include "moc_HomeBulkDeletion.cpp"
