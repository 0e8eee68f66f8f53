#pragma once

// Adapting the open document to other formats from the toolbar: opens the
// adapt-to-another-format dialog, makes one adapted project from a single
// choice (saying why when it cannot), and runs a batch for the whole group
// after asking, with its progress in the question and its count (or the
// font that stopped it) at the end.

#include "editor/panels/ToolbarActions.h"

#include <QObject>
#include <QPointer>

#include <vector>

class QWidget;

namespace vellumo {

class ConfirmSlot;
class TemplateModel;
class ToolbarLaunchers;
class ToolbarProject;

class AdaptationRun : public QObject
{
    Q_OBJECT
public:
    struct Models
    {
        TemplateModel& document;
        ToolbarProject& project;
        ToolbarLaunchers& launchers;
        ConfirmSlot& confirm;
    };

    // Dialogs show over `owner`; failures are told through `show`.
    AdaptationRun(Models models, AdaptationServices services, ShowMessage show, QWidget* owner);

    // Opens the dialog unless it is open or not registered.
    void openDialog();
    // One adapted project, opened as a new one.
    void adaptOne(const AdaptationChoice& choice);
    // Asks before adapting to each of `choices`.
    void askBatch(const std::vector<AdaptationChoice>& choices);
    bool isBatchRunning() const { return m_batchRunning; }

private:
    QString baseName(const Template& source) const;
    void runBatch(const std::vector<AdaptationChoice>& choices);
    void batchDone(const GroupAdaptationResult& result);

    TemplateModel& m_document;
    ToolbarProject& m_project;
    ToolbarLaunchers& m_launchers;
    ConfirmSlot& m_confirm;
    AdaptationServices m_services;
    ShowMessage m_show;
    QWidget* m_owner;
    QPointer<QWidget> m_dialog;
    bool m_batchRunning = false;
};

} // namespace vellumo
