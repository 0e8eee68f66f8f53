#pragma once

// What the home screen does with one card: open it (or open it for
// publishing), rename it in place, duplicate it, show it in the file
// explorer, move it to the trash or take a missing file out of the index,
// and change its status. It also lists the entries of a card's menu. The
// questions and messages go through the hooks, shown by the page; the work
// goes to the project service and the library model. Widget-free.

#include "home/HomeActions.h"
#include "projects/ProjectEntry.h"

#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <vector>

namespace vellumo {

struct ConfirmModalProps;
struct PromptModalProps;
class DossiersBibliotheque;
class HomeLibraryModel;
class ProjectService;

// One entry of a card's menu; without `run` it shows disabled.
struct CardMenuItem
{
    const char* name;
    const char* key;
    std::function<void()> run;
    bool danger = false;
};

class HomeCardActions : public QObject
{
    Q_OBJECT

public:
    struct Hooks
    {
        std::function<void(const QString& text)> showToast;
        // A question; it is closed before its answer runs.
        std::function<void(ConfirmModalProps props)> ask;
        std::function<void(PromptModalProps props)> prompt;
        // The question before a published project's status is changed by hand.
        std::function<void(std::function<void()> confirmed)> confirmStatus;
        // The card's name editor, and the folder question.
        std::function<void(const QString& id)> startRename;
        std::function<void(const QString& id)> askFiling;
    };

    HomeCardActions(ProjectService& projects, HomeLibraryModel& library, DossiersBibliotheque& folders,
        HomeActions actions, Hooks hooks, QObject* parent = nullptr);

    // The menu of a card, in its order.
    std::vector<CardMenuItem> menuItems(const ProjectEntry& project);

    void open(const QString& id);
    // Opens a library file (one just imported); `name` for the failure.
    void openPath(const QString& path, const QString& name);
    // Opens the project with its publish dialog.
    void publish(const QString& id);

    // The card whose name is being edited; its end commits once.
    void beginRename(const QString& id) { m_renaming = id; }
    bool renaming() const { return m_renaming.has_value(); }
    void commitRename(const QString& id, const QString& text);

    void askDuplicate(const QString& id);
    void askDelete(const QString& id);
    void showInExplorer(const QString& id);
    // A status chosen in a card's badge menu: leaving an automatic one asks first.
    void chooseStatus(const QString& id, ProjectStatus current, ProjectStatus chosen);

    // Logs a failed opening and tells the user why.
    void reportOpenFailure(const QString& name, const std::exception_ptr& error);

signals:
    // A deletion ended and the list was asked again.
    void deletionFinished();

private:
    const ProjectEntry* entry(const QString& id) const;
    void openThenNavigate(const QString& path, const QString& name, std::function<void()> onFailure);
    void changeStatus(const QString& id, ProjectStatus status);
    void deleteOne(const ProjectEntry& project);

    ProjectService& m_projects;
    HomeLibraryModel& m_library;
    DossiersBibliotheque& m_folders;
    HomeActions m_actions;
    Hooks m_hooks;
    std::optional<QString> m_renaming;
};

} // namespace vellumo
