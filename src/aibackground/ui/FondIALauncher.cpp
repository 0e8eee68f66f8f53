/*
 * Turns the page's services into the dialog's Context and registers an opener for it with the
 * toolbar launchers. The document and content type are asked for each time the opener runs.
 * Without an HTTP client, the context has no generer, lireSolde or ouvrirLien, so generate has no
 * effect and no balance is read. The generer and lireSolde callbacks share one FondIAService
 * through a shared_ptr.
 */
#include "aibackground/ui/FondIALauncher.h"

#include "aibackground/FondIAService.h"
#include "editor/launchers/ToolbarLaunchers.h"
#include "editor/state/TemplateModel.h"

#include <memory>

namespace vellumo {

FondIADialog::Context fondIAContext(const FondIAServices& services, std::function<void()> onClose)
{
    FondIADialog::Context c;
    c.document = services.document ? services.document() : nullptr;
    // The service's function comes first, then the document's current template, then Layout.
    c.contentType = services.contentType ? services.contentType()
        : c.document                     ? c.document->currentTemplate().contentType
                                         : ContentType::Layout;
    c.onClose = std::move(onClose);
    if (!services.http)
        return c;

    FondIAService::Config config;
    config.base = services.cloudBase;
    Settings* settings = services.settings;
    // The key is read on each call, through a settings pointer that may be null.
    config.cle = [settings] { return lireCleCloud(settings); };
    // Owned by the dialog's callbacks: it goes with the dialog, and so do the
    // answers still on their way.
    auto service = std::make_shared<FondIAService>(*services.http, std::move(config));
    c.generer = [service, render = services.render, pool = services.pool](const DemandeFondIA& demande) {
        // Each generation builds fresh dependencies; the raw service pointer stays valid because
        // the lambda holds the shared_ptr.
        DependancesFondIA deps{FondIAAtelier(render, pool), [service](const DemandePasse& d) { return service->demanderImage(d); }};
        return genererFondIA(demande, deps, service.get());
    };
    c.lireSolde = [service] { return service->lireSolde(); };
    const ShellService* shell = services.shell;
    // Returns false when no shell service was given.
    c.ouvrirLien = [shell](const QString& url) { return shell && ouvrirLienExterne(*shell, url); };
    return c;
}

void registerFondIADialog(ToolbarLaunchers& launchers, FondIAServices services)
{
    // The services are copied into the opener, so each opening builds a new context and service.
    launchers.registerFondIA([services](QWidget* owner, FondIARequest request) -> QWidget* {
        return FondIADialog::open(owner, fondIAContext(services, std::move(request.onClose)));
    });
}

} // namespace vellumo
