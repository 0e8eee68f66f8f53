#pragma once

// How the page root hands the AI background dialog to the editor's toolbar:
// one opener that builds the dialog over the real service (the cloud API of
// the configuration, the account key of the environment or the settings)
// for the document being edited.

#include "aibackground/FondIAAtelier.h"
#include "aibackground/ui/FondIADialog.h"

#include <functional>

namespace vellumo {

class HttpClient;
class Settings;
class ShellService;
class ToolbarLaunchers;

struct FondIAServices
{
    // The editor's document and the open project's content type, asked when
    // the dialog opens.
    std::function<TemplateModel*()> document;
    std::function<ContentType()> contentType;
    HttpClient* http = nullptr;
    const ShellService* shell = nullptr;
    Settings* settings = nullptr; // may be null: the environment's key only
    QString cloudBase;
    // The renderer of the reference pictures.
    FondIAAtelier::Rendu render;
    // Where the reference pictures are cut and retouched.
    QThreadPool* pool = nullptr;
};

// The dialog's context over the real client; `onClose` is the caller's.
FondIADialog::Context fondIAContext(const FondIAServices& services, std::function<void()> onClose);

// Registers the opener of the toolbar's AI background control.
void registerFondIADialog(ToolbarLaunchers& launchers, FondIAServices services);

} // namespace vellumo
