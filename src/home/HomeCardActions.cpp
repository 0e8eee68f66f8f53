/*
 * Carries out each action of a home card by looking the card up in the library model by id. The
 * work then goes to the project service, the folders model or a HomeActions callback, and the
 * questions and messages go to the Hooks. The work is asynchronous: whenSettled takes one callback
 * for success and one for failure. Those callbacks capture copies of ids, paths and names instead
 * of the looked-up entry. When a HomeActions callback is missing, its action does nothing or shows
 * as a disabled menu item.
 */
#include "home/HomeCardActions.h"

#include "core/Futures.h"
#include "document/ProjectFileReader.h"
#include "kit/ConfirmModal.h"
#include "kit/I18n.h"
#include "kit/PromptModal.h"
#include "home/HomeBulkDeletion.h"
#include "home/HomeLibraryModel.h"
#include "projects/DossiersBibliotheque.h"
#include "projects/ProjectService.h"
#include "projects/ProjectTags.h"

#include <QDebug>

namespace vellumo {

namespace {

QString txt(const char* key, const TrParams& params = {})
{
    return I18n::t(QString::fromLatin1(key), params);
}

} // namespace

HomeCardActions::HomeCardActions(ProjectService& projects, HomeLibraryModel& library, DossiersBibliotheque& folders,
    HomeActions actions, Hooks hooks, QObject* parent)
    : QObject(parent)
    , m_projects(projects)
    , m_library(library)
    , m_folders(folders)
    , m_actions(std::move(actions))
    , m_hooks(std::move(hooks))
{
}

// The pointer refers into the model's row, so callers copy the fields they keep across a callback.
const ProjectEntry* HomeCardActions::entry(const QString& id) const
{
    const HomeRow* row = m_library.find(id);
    return row ? &row->entry : nullptr;
}

// The order is rename, file, and unfile when the project has a folder tag. A present file then
// adds duplicate, the two exports and publish, the last only while publication filters show.
// Explorer and delete come last. For example, a missing file with no folder tag gets rename, file,
// explorer and delete.
std::vector<CardMenuItem> HomeCardActions::menuItems(const ProjectEntry& project)
{
    const QString id = project.id;
    std::vector<CardMenuItem> items;
    items.push_back({"home-menu-rename", "home.rename", [this, id] { m_hooks.startRename(id); }});
    items.push_back({"home-menu-file", "home.dossiers.ranger", [this, id] { m_hooks.askFiling(id); }});
    if (lireTagDossier(project.tags))
        items.push_back({"home-menu-unfile", "home.dossiers.sortir", [this, project] { m_folders.sortirCreation(project); }});
    if (!project.file_missing) {
        items.push_back({"home-menu-duplicate", "home.duplicate", [this, id] { askDuplicate(id); }});
        // A null run, used when the HomeActions callback is absent, makes the menu show this entry
        // disabled.
        items.push_back({"home-menu-export-png", "home.exportPng",
            m_actions.exportPng ? std::function<void()>([this, project] { m_actions.exportPng(project); }) : nullptr});
        items.push_back({"home-menu-export-preview", "home.exportPreview",
            m_actions.exportPreview ? std::function<void()>([this, project] { m_actions.exportPreview(project); })
                                    : nullptr});
        if (m_library.publicationFiltersShown())
            items.push_back({"home-menu-publish", "home.publishToOrlane",
                m_actions.setOpenPublishOnLoad ? std::function<void()>([this, id] { publish(id); }) : nullptr});
    }
    items.push_back({"home-menu-explorer", "home.showInExplorer",
        m_actions.runShell ? std::function<void()>([this, id] { showInExplorer(id); }) : nullptr});
    // The trailing true marks the entry as dangerous, which the menu styles differently.
    items.push_back({"home-menu-delete", "layers.deleteTitle", [this, id] { askDelete(id); }, true});
    return items;
}

// The reason defaults to an unreadable file. The exception is rethrown only to test its type: a
// too-recent format error that carries a version switches to the too-recent message. Any other
// exception is swallowed by the empty catch, so nothing escapes.
void HomeCardActions::reportOpenFailure(const QString& name, const std::exception_ptr& error)
{
    qWarning().noquote() << "[Vellumo:Accueil] ouverture du projet impossible :" << errorMessage(error);
    QString reason = txt("home.fichierIllisible");
    try {
        std::rethrow_exception(error);
    } catch (const FormatTropRecentErreur& newer) {
        if (!newer.version().empty())
            reason = txt("home.formatTropRecent");
    } catch (...) {
    }
    if (m_hooks.showToast)
        m_hooks.showToast(txt("bibliothequeEnLigne.ouvertureImpossible",
            {{QStringLiteral("nom"), name}, {QStringLiteral("raison"), reason}}));
}

// It calls openProjectFromPath without checking it, so callers check it first. On failure,
// onFailure runs before the message is shown.
void HomeCardActions::openThenNavigate(const QString& path, const QString& name, std::function<void()> onFailure)
{
    whenSettled(
        m_actions.openProjectFromPath(path), this,
        [this] {
            if (m_actions.navigateToEditor)
                m_actions.navigateToEditor();
        },
        [this, name, onFailure](std::exception_ptr error) {
            if (onFailure)
                onFailure();
            reportOpenFailure(name, error);
        });
}

// It does nothing for an unknown id, a missing file or an absent open callback. The name shown on
// failure falls back to the path when it is empty. The try block catches an exception thrown
// before any future exists and reports it the same way as a failed future.
void HomeCardActions::open(const QString& id)
{
    const ProjectEntry* project = entry(id);
    if (!project || project->file_missing || !m_actions.openProjectFromPath)
        return;
    const QString name = project->name.isEmpty() ? project->file_path : project->name;
    QFuture<void> opening;
    try {
        opening = m_actions.openProjectFromPath(project->file_path);
    } catch (...) {
        reportOpenFailure(name, std::current_exception());
        return;
    }
    whenSettled(
        opening, this,
        [this] {
            if (m_actions.navigateToEditor)
                m_actions.navigateToEditor();
        },
        [this, name](std::exception_ptr error) { reportOpenFailure(name, error); });
}

void HomeCardActions::openPath(const QString& path, const QString& name)
{
    if (m_actions.openProjectFromPath)
        openThenNavigate(path, name, nullptr);
}

void HomeCardActions::publish(const QString& id)
{
    // The flag is raised before the project is opened so that the editor sees it when loading. A
    // failed opening lowers it through onFailure.
    if (!m_actions.setOpenPublishOnLoad)
        return;
    m_actions.setOpenPublishOnLoad(true);
    const ProjectEntry* p = entry(id);
    if (!p || !m_actions.openProjectFromPath)
        return;
    openThenNavigate(p->file_path, p->name, [this] { m_actions.setOpenPublishOnLoad(false); });
}

void HomeCardActions::commitRename(const QString& id, const QString& text)
{
    // Enter and the loss of focus both end the editor: confirm once.
    if (m_renaming != id)
        return;
    // It is cleared before any early return, so a second end of the same editor is ignored.
    m_renaming.reset();
    const ProjectEntry* project = entry(id);
    const QString name = text.trimmed();
    // The name is trimmed first. For example, "  Plan  " on a project already named "Plan" becomes
    // "Plan" and changes nothing, as does an empty text.
    if (!project || name.isEmpty() || name == project->name)
        return;
    const QString oldName = project->name;
    const QString path = project->file_path;
    // The pending name is set before the service call, so the card can show the new name at once.
    // The callbacks use the model as their context and capture it, not this.
    m_library.setPendingRename(id, name);
    whenSettled(
        m_projects.renommerProjet(id, path, name), &m_library,
        [library = &m_library, id](QString) {
            library->clearPendingRename(id);
            library->refresh();
        },
        [library = &m_library, id, oldName](std::exception_ptr error) {
            qWarning().noquote() << "[Vellumo:Accueil] renommage impossible :" << errorMessage(error);
            library->clearPendingRename(id);
            library->setPendingRename(id, oldName);
            library->clearPendingRename(id);
        });
}

// The default name comes from a translated template filled with the project's name. The copied
// path is what onConfirm duplicates. Success refreshes the list; a failure is only logged.
void HomeCardActions::askDuplicate(const QString& id)
{
    const ProjectEntry* project = entry(id);
    if (!project || !m_hooks.prompt)
        return;
    const QString path = project->file_path;
    PromptModalProps props;
    props.title = Tr(QStringLiteral("duplicatePrompt.title"));
    props.label = Tr(QStringLiteral("duplicatePrompt.label"));
    props.defaultValue = txt("duplicatePrompt.defaultName", {{QStringLiteral("name"), project->name}});
    props.confirmLabel = Tr(QStringLiteral("duplicatePrompt.confirm"));
    props.cancelLabel = Tr(QStringLiteral("duplicatePrompt.cancel"));
    props.onConfirm = [this, path](const QString& name) {
        whenSettled(
            m_projects.dupliquerProjet(path, name), this, [this](ProjetEtChemin) { m_library.refresh(); },
            [](std::exception_ptr error) {
                qWarning().noquote() << "[Vellumo:Accueil] duplication impossible :" << errorMessage(error);
            });
    };
    m_hooks.prompt(std::move(props));
}

void HomeCardActions::showInExplorer(const QString& id)
{
    const ProjectEntry* project = entry(id);
    if (!project || !m_actions.runShell)
        return;
    try {
        // "/select," and the path make one argument, so the path is not split.
        m_actions.runShell(QStringLiteral("explorer"), {QStringLiteral("/select,") + project->file_path});
    } catch (const std::exception& error) {
        qWarning().noquote() << "[Vellumo] Impossible d'ouvrir l'explorateur:" << error.what();
    }
}

// The entry is copied so that onConfirm still has it after the question closes. The three wordings
// depend on the file's state.
void HomeCardActions::askDelete(const QString& id)
{
    const ProjectEntry* project = entry(id);
    if (!project || !m_hooks.ask)
        return;
    const ProjectEntry card = *project;
    ConfirmModalProps props;
    props.confirmLabel = Tr(QStringLiteral("layers.deleteTitle"));
    // This is tested before file_missing, so an entry with both flags gets the unreachable wording
    // and its own confirm label.
    if (card.file_unreachable) {
        // The file may well be there, on a drive not plugged in or in a
        // folder the program may not open: only its entry goes.
        props.title = Tr(QStringLiteral("home.fileUnreachable"));
        props.message = {Tr(QStringLiteral("home.fileUnreachableDeleteMessage"))};
        props.icon = QStringLiteral("⚠️");
        props.confirmLabel = Tr(QStringLiteral("repatriation.confirmRemoveConfirm"));
    } else if (card.file_missing) {
        props.title = Tr(QStringLiteral("home.fileMissing"));
        props.message = {Tr(QStringLiteral("home.fileMissingDeleteMessage"))};
        props.icon = QStringLiteral("⚠️");
    } else {
        props.title = Tr(QStringLiteral("trash.moveToTrash"));
        props.message = {Tr(QStringLiteral("trash.moveToTrashMessage"))};
        props.icon = QStringLiteral("🗑️");
    }
    props.cancelLabel = Tr(QStringLiteral("dialogs.cancelDiscard"));
    props.onConfirm = [this, card] { deleteOne(card); };
    m_hooks.ask(std::move(props));
}

// Both outcomes refresh the list and emit deletionFinished, so the page hears the end either way;
// a failure is also logged.
void HomeCardActions::deleteOne(const ProjectEntry& project)
{
    const QString id = project.id;
    whenSettled(
        HomeBulkDeletion::removeEntry(m_projects, project), this,
        [this] {
            m_library.refresh();
            emit deletionFinished();
        },
        [this, id](std::exception_ptr error) {
            qWarning().noquote() << "[Vellumo:Home] Suppression echouee pour " + id << errorMessage(error);
            m_library.refresh();
            emit deletionFinished();
        });
}

void HomeCardActions::chooseStatus(const QString& id, ProjectStatus current, ProjectStatus chosen)
{
    if (chosen == current)
        return;
    // A non-automatic status changes at once. Leaving an automatic one waits for confirmStatus,
    // and without that hook nothing happens.
    if (!isAutomaticStatus(current)) {
        changeStatus(id, chosen);
        return;
    }
    // The mask stays on the live engine: leaving a published status is
    // confirmed first.
    if (m_hooks.confirmStatus)
        m_hooks.confirmStatus([this, id, chosen] { changeStatus(id, chosen); });
}

void HomeCardActions::changeStatus(const QString& id, ProjectStatus status)
{
    // The model's status changes only after the write succeeds, through setEntryStatus and without
    // a full refresh.
    whenSettled(
        m_projects.ecrireStatut(id, status), this, [this, id, status] { m_library.setEntryStatus(id, status); },
        [](std::exception_ptr error) {
            qWarning().noquote() << "[Vellumo:Accueil] statut non écrit :" << errorMessage(error);
        });
}

} // namespace vellumo

#include "moc_HomeCardActions.cpp"
