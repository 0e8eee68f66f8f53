#pragma once

#include "document/ProjectFile.h"

#include <QFuture>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace vellumo {

class DialogService;

// Where a new project is to be written, and the project named after the
// chosen file.
struct EmplacementCreation
{
    QString chemin;
    ProjectFile projet;
};

// The library's file dialogs, on the interface thread. Every answer is a
// future that ends when the user closes the dialog; a cancelled dialog
// answers nothing (an empty list for several files). What the user picks
// joins the file scope through the dialog service. Every one starts in the
// Documents folder, then where the last project file was picked or saved.
class ProjectDialogs
{
public:
    // `translate` gives the text of a translation key in the interface's
    // language (I18n::t).
    using Traduire = std::function<QString(const QString& key)>;

    ProjectDialogs(std::shared_ptr<DialogService> dialogs, Traduire translate);

    // Save dialog proposing "<name>.vlmo"; the project comes back with the
    // name of the chosen file.
    QFuture<std::optional<EmplacementCreation>> choisirEmplacementCreation(const ProjectFile& file) const;
    // One .vlmo or .vlmdoc file.
    QFuture<std::optional<QString>> choisirFichierAOuvrir() const;
    // Several .vlmo or .vlmdoc files.
    QFuture<QStringList> choisirFichiersAOuvrir() const;
    // Save dialog for an exported copy.
    QFuture<std::optional<QString>> choisirEmplacementExport(const QString& defaultPath) const;

private:
    std::shared_ptr<DialogService> m_dialogs;
    Traduire m_translate;
};

} // namespace vellumo
