/*
 * Builds the options of each file dialog, passes them to the dialog service and maps its answer,
 * an empty path becoming no choice. Titles and filter labels come through the translation
 * function, and every dialog starts in the projects folder.
 */
#include "projects/ProjectDialogs.h"

#include "platform/DialogService.h"
#include "projects/ProjectNaming.h"
#include "core/Futures.h"

namespace vellumo {

namespace {

std::optional<QString> chosen(const QString& path)
{
    return path.isEmpty() ? std::nullopt : std::optional(path);
}

} // namespace

ProjectDialogs::ProjectDialogs(std::shared_ptr<DialogService> dialogs, Traduire translate)
    : m_dialogs(std::move(dialogs))
    , m_translate(std::move(translate))
{
}

QFuture<std::optional<EmplacementCreation>> ProjectDialogs::choisirEmplacementCreation(const ProjectFile& file) const
{
    SaveDialogOptions options;
    options.title = m_translate(QStringLiteral("projectDialogs.saveTitle"));
    // The proposed file name is the project's metadata name made safe by assainirNom, so a
    // nameless project proposes "projet.vlmo".
    options.defaultPath = assainirNom(QString::fromStdString(jsonStringOr(file.metadata, "name", ""))) + QStringLiteral(".vlmo");
    options.startIn = DialogStartFolder::Projects;
    options.filters = {{m_translate(QStringLiteral("projectDialogs.vellumoFilter")), {QStringLiteral("vlmo")}}};
    // The lambda holds its own copy of the project, so the caller's file may change or go before
    // the user answers.
    return mapFuture(m_dialogs->save(options), [file](const QString& path) -> std::optional<EmplacementCreation> {
        if (path.isEmpty())
            return std::nullopt;
        EmplacementCreation place{path, file};
        // The project is renamed after the chosen file, extension dropped, whatever was typed over
        // the proposed name.
        jsonSet(place.projet.metadata, "name", nomDepuisChemin(path).toStdString());
        return place;
    });
}

QFuture<std::optional<QString>> ProjectDialogs::choisirFichierAOuvrir() const
{
    OpenDialogOptions options;
    options.title = m_translate(QStringLiteral("projectDialogs.openTitle"));
    options.startIn = DialogStartFolder::Projects;
    options.filters = {{m_translate(QStringLiteral("projectDialogs.projectFilter")), PROJECT_EXTENSIONS}};
    return mapFuture(m_dialogs->open(options), [](const QStringList& paths) {
        // Only the first path counts, and an empty one also answers nothing.
        return paths.isEmpty() ? std::nullopt : chosen(paths.first());
    });
}

QFuture<QStringList> ProjectDialogs::choisirFichiersAOuvrir() const
{
    OpenDialogOptions options;
    options.title = m_translate(QStringLiteral("projectDialogs.importTitle"));
    options.filters = {{m_translate(QStringLiteral("projectDialogs.projectFilter")), PROJECT_EXTENSIONS}};
    options.multiple = true;
    options.startIn = DialogStartFolder::Projects;
    // Unlike the others, the service's list is passed through unmapped.
    return m_dialogs->open(options);
}

QFuture<std::optional<QString>> ProjectDialogs::choisirEmplacementExport(const QString& defaultPath) const
{
    SaveDialogOptions options;
    options.title = m_translate(QStringLiteral("projectDialogs.exportTitle"));
    options.defaultPath = defaultPath;
    options.startIn = DialogStartFolder::Projects;
    options.filters = {{m_translate(QStringLiteral("projectDialogs.vellumoFilter")), {QStringLiteral("vlmo")}}};
    return mapFuture(m_dialogs->save(options), [](const QString& path) { return chosen(path); });
}

} // namespace vellumo
