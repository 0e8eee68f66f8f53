#pragma once

// The toolbar's exports: the PNG, the shared preview and the project file,
// and the hidden-layer check that comes before the PNG and a publication.
// While some element is left out of renders (hidden itself or in a hidden
// folder), the user is told how many and chooses to go on or not.

#include "editor/panels/ToolbarActions.h"

#include <QPointer>

#include <functional>

class QWidget;

namespace vellumo {

class ConfirmSlot;
class TemplateModel;
class ToolbarProject;

class ExportFlow
{
public:
    // Dialogs show over `owner`, which outlives the flow's answers.
    ExportFlow(TemplateModel& document, ToolbarProject& project, PngExportServices png, ConfirmSlot& confirm,
        QWidget* owner);

    // Runs `action` now when nothing is hidden; else once the user confirms
    // (a cancel drops it, as does a later check replacing the question).
    void afterHiddenCheck(std::function<void()> action);

    void requestPngExport();
    void openSharePreview();
    void exportProjectFile();

private:
    void exportPng();

    TemplateModel& m_document;
    ToolbarProject& m_project;
    PngExportServices m_png;
    ConfirmSlot& m_confirm;
    QWidget* m_owner;
    QPointer<QWidget> m_sharePreview;
};

} // namespace vellumo
