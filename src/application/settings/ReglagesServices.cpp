/*
 * Adapts the program's services into the pointers and functions of ReglagesServices. The project
 * service is held through a QPointer, so each function checks that it still exists. Once it is
 * gone, they return a failed future or do nothing. The dialog and shell services are kept alive by
 * the shared pointers their lambdas capture.
 */
#include "application/settings/ReglagesServices.h"

#include "core/Futures.h"
#include "platform/ShellService.h"
#include "projects/ProjectService.h"

#include <QPointer>

#include <stdexcept>

namespace vellumo {

ReglagesServices ReglagesServices::from(Settings& settings, LiveEngineSetting& moteurLive, ProjectService& projects,
    std::shared_ptr<DialogService> dialogs, std::shared_ptr<ShellService> shell)
{
    ReglagesServices services;
    // Settings and the live switch are stored as raw pointers, so those objects must outlive every
    // use of the returned struct.
    services.settings = &settings;
    services.moteurLive = &moteurLive;
    QPointer<ProjectService> service(&projects);
    services.getProjectsDir = [service] {
        if (!service)
            return failedFuture<QString>(std::runtime_error("the project service is gone"));
        return service->getProjectsDir();
    };
    services.compterFichiersProjet = [service](const QString& folder) {
        if (!service)
            return failedFuture<int>(std::runtime_error("the project service is gone"));
        return service->compterFichiersProjet(folder);
    };
    services.notifyProjectsDirChanged = [service] {
        if (service)
            service->notifyProjectsDirChanged();
    };
    services.choisirDossier = [dialogs](const OpenDialogOptions& options) {
        if (!dialogs)
            return failedFuture<QStringList>(std::runtime_error("no dialog service"));
        return dialogs->open(options);
    };
    services.executer = executerPar(std::move(shell));
    return services;
}

std::function<void(const QString&, const QStringList&)> ReglagesServices::executerPar(std::shared_ptr<ShellService> shell)
{
    return [shell](const QString& program, const QStringList& arguments) {
        // With no shell the call throws right away, synchronously, instead of returning a failure.
        if (!shell)
            throw std::runtime_error("no shell service");
        shell->execute(program, arguments);
    };
}

} // namespace vellumo
