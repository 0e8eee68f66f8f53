/*
 * Consumes a link's pending open-project request: library and link signals call check or consider,
 * which wait until the library is loaded and, during a re-index, until the project is listed.
 * handle then opens the project from the library's path or from the project service's answer.
 * m_handling holds the id in progress from handle until the open settles or the project is found
 * missing.
 */
#include "home/HomeDeepLinks.h"

#include "core/Timeouts.h"
#include "home/HomeLibraryModel.h"
#include "live/DeepLinkModel.h"
#include "projects/ProjectService.h"

#include <QDebug>

namespace vellumo {

HomeDeepLinks::HomeDeepLinks(
    DeepLinkModel& links, HomeLibraryModel& library, ProjectService& projects, Hooks hooks, QObject* parent)
    : QObject(parent)
    , m_links(links)
    , m_library(library)
    , m_projects(projects)
    , m_hooks(std::move(hooks))
{
    connect(&m_links, &DeepLinkModel::pendingOpenProjectChanged, this, &HomeDeepLinks::check);
    connect(&m_library, &HomeLibraryModel::loadedChanged, this, &HomeDeepLinks::check);
    connect(&m_library, &HomeLibraryModel::listChanged, this, &HomeDeepLinks::check);
    // The end of a re-index goes to consider directly, without check's trace line.
    connect(&m_library, &HomeLibraryModel::reindexingChanged, this, [this](bool reindexing) {
        if (!reindexing)
            consider();
    });
}

void HomeDeepLinks::log(const QString& line) const
{
    if (m_hooks.log)
        m_hooks.log(line);
}

void HomeDeepLinks::check()
{
    const std::optional<QString> pending = m_links.pendingOpenProject();
    const bool loaded = m_library.loaded();
    log(QStringLiteral("[DL-HOME] useEffect monté, pendingOpenProject: ") + pending.value_or(QStringLiteral("null"))
        + QStringLiteral(" projectsLoaded: ") + (loaded ? QStringLiteral("true") : QStringLiteral("false")));
    if (!pending || !loaded)
        return;
    log(QStringLiteral("[DL-HOME] Deep link en attente détecté au montage: ") + *pending);
    consider();
}

void HomeDeepLinks::consider()
{
    const std::optional<QString> pending = m_links.pendingOpenProject();
    if (!pending || !m_library.loaded())
        return;
    // A project file the start's re-index has not entered yet is not
    // missing: the request waits for the re-index, then for the list it
    // brings, whichever ends first.
    const HomeRow* row = m_library.find(*pending);
    if ((!row || row->entry.file_missing) && m_library.reindexing())
        return;
    handle(*pending);
}

// The request and its fallback mask are cleared before any asynchronous step, so later signals
// find nothing pending and cannot start it again.
void HomeDeepLinks::handle(const QString& id)
{
    // The same id is never handled twice at once.
    if (m_handling == id)
        return;
    m_handling = id;
    m_links.clearPendingOpenProject();
    const std::optional<MaskReference> mask = m_links.masqueDeSecours();
    m_links.setMasqueDeSecours(std::nullopt);

    // A listed row whose file is present is opened from its stored path without asking the project
    // service.
    if (const HomeRow* row = m_library.find(id); row && !row->entry.file_missing) {
        openPath(id, row->entry.file_path, mask);
        return;
    }
    whenSettled(
        m_projects.trouverProjet(id), this,
        [this, id, mask](std::optional<QString> path) {
            if (path)
                openPath(id, *path, mask);
            else
                notFound(mask);
        },
        [this, mask](std::exception_ptr) { notFound(mask); });
}

void HomeDeepLinks::openPath(const QString& id, const QString& path, const std::optional<MaskReference>& mask)
{
    // With no open hook the open counts as done at once; a throw from the hook becomes a failed
    // future, so both outcomes settle below.
    QFuture<void> opening;
    try {
        opening = m_hooks.open ? m_hooks.open(path) : QtFuture::makeReadyFuture();
    } catch (...) {
        opening = QtFuture::makeExceptionalFuture(std::current_exception());
    }
    whenSettled(
        opening, this,
        [this, id, mask] {
            m_handling.reset();
            // The mask the link came from is recorded against the opened project, with its event,
            // mode and mask id.
            if (mask)
                m_links.setMasqueDOrigine(MasqueDOrigine{id, mask->eventId, {{mask->mode, mask->maskId}}});
            if (m_hooks.navigateToEditor)
                m_hooks.navigateToEditor();
        },
        [this](std::exception_ptr error) {
            m_handling.reset();
            qWarning().noquote() << "[Vellumo:Accueil] lien profond : ouverture du projet impossible :"
                                 << errorMessage(error);
            // A failed open shows the not-found notice and does not hand the fallback mask to the
            // mask import.
            setNotFound(true);
        });
}

void HomeDeepLinks::notFound(const std::optional<MaskReference>& mask)
{
    m_handling.reset();
    if (mask) {
        // With a fallback mask the mask import takes over, tagged projet-introuvable, and no
        // notice is shown.
        m_links.setPendingImportMasque(PendingMaskImport{*mask, QStringLiteral("projet-introuvable")});
        return;
    }
    setNotFound(true);
}

void HomeDeepLinks::setNotFound(bool shown)
{
    // projectNotFoundChanged is emitted only when the flag actually changes.
    if (shown == m_notFound)
        return;
    m_notFound = shown;
    emit projectNotFoundChanged(shown);
}

void HomeDeepLinks::dismissNotFound()
{
    setNotFound(false);
}

} // namespace vellumo

#include "moc_HomeDeepLinks.cpp"
