/*
 * Runs the toolbar's exports on the current document and project. A PNG export goes through
 * afterHiddenCheck, which either runs at once or waits behind a confirmation that gives the
 * hidden-element count. The share preview keeps at most one modal open, tracked through a guarded
 * pointer. The project-file export passes the project together with the document's content type
 * name.
 */
#include "editor/panels/ExportFlow.h"

#include "controls/SharePreviewModal.h"
#include "editor/panels/ToolbarProject.h"
#include "editor/panels/ToolbarWidgets.h"
#include "editor/state/TemplateModel.h"

namespace vellumo {

ExportFlow::ExportFlow(
    TemplateModel& document, ToolbarProject& project, PngExportServices png, ConfirmSlot& confirm, QWidget* owner)
    : m_document(document)
    , m_project(project)
    , m_png(std::move(png))
    , m_confirm(confirm)
    , m_owner(owner)
{
}

void ExportFlow::afterHiddenCheck(std::function<void()> action)
{
    // Any count above zero asks the user first.
    const int hidden = hiddenElementCount(m_document.currentTemplate());
    if (hidden <= 0) {
        action();
        return;
    }
    ConfirmModalProps props;
    props.title = Tr(QStringLiteral("export.hiddenWarningTitle"));
    props.message = {Tr(QStringLiteral("export.hiddenWarningMessage"), {{QStringLiteral("count"), hidden}})};
    props.confirmLabel = Tr(QStringLiteral("export.hiddenWarningConfirm"));
    props.cancelLabel = Tr(QStringLiteral("export.hiddenWarningCancel"));
    props.onConfirm = [this, action = std::move(action)] {
        // The dismissal may end the modal holding this very callback.
        const std::function<void()> run = action;
        m_confirm.dismiss();
        run();
    };
    props.onCancel = [this] { m_confirm.dismiss(); };
    m_confirm.open(std::move(props));
}

void ExportFlow::requestPngExport()
{
    afterHiddenCheck([this] { exportPng(); });
}

void ExportFlow::exportPng()
{
    exportDocumentPng(m_document.currentTemplate(), pngExportName(m_project.currentProject()), m_png, m_owner);
}

void ExportFlow::openSharePreview()
{
    // m_sharePreview is a QPointer, so it turns null once the modal is destroyed, and a later call
    // can then open a new one.
    if (m_sharePreview)
        return;
    SharePreviewProps props;
    props.document = m_document.currentTemplate();
    // Without an open project, "template" is used as the name.
    props.projectName = m_project.currentProject() ? projectName(m_project.currentProject()) : QStringLiteral("template");
    props.depuisEditeur = true;
    props.savePng = m_png.savePng;
    props.render = m_png.render;
    m_sharePreview = SharePreviewModal::open(m_owner, std::move(props));
}

void ExportFlow::exportProjectFile()
{
    vellumo::exportProjectFile(m_project, contentTypeName(m_document.currentTemplate()));
}

} // namespace vellumo
