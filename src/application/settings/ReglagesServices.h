#pragma once

// What the settings dialog reads and changes, handed down from the page
// root. The settings and the live-publishing switch are the program's own
// objects; the projects folder, the folder dialog and the file manager are
// functions so that a test can stand in for them.

#include "platform/DialogService.h"

#include <QFuture>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace vellumo {

class LiveEngineSetting;
class ProjectService;
class Settings;
class ShellService;

struct ReglagesServices
{
    Settings* settings = nullptr;
    LiveEngineSetting* moteurLive = nullptr;
    std::function<QFuture<QString>()> getProjectsDir;
    std::function<QFuture<int>(const QString& folder)> compterFichiersProjet;
    std::function<void()> notifyProjectsDirChanged;
    // The native folder dialog: the chosen folder, or none when cancelled.
    std::function<QFuture<QStringList>(const OpenDialogOptions&)> choisirDossier;
    // Runs a program of the shell's scope; throws when refused.
    std::function<void(const QString& program, const QStringList& arguments)> executer;

    // The program's own services.
    static ReglagesServices from(Settings& settings, LiveEngineSetting& moteurLive, ProjectService& projects,
        std::shared_ptr<DialogService> dialogs, std::shared_ptr<ShellService> shell);
    // `shell`'s execute(), or a refusal without one.
    static std::function<void(const QString&, const QStringList&)> executerPar(std::shared_ptr<ShellService> shell);
};

} // namespace vellumo
