/*
 * Runs the toolbar's adapt-to-format flow. openDialog hands the current template and three
 * callbacks to the registered duplicate-format opener. A single choice goes to adaptOne, which
 * adapts the document in the background and opens the result as a new project. A batch goes
 * through askBatch's confirmation, then runBatch, then batchDone. m_dialog stops a second dialog
 * from opening, and m_batchRunning keeps the confirm slot in place while a batch is under way.
 */
#include "editor/panels/AdaptationRun.h"

#include "core/Futures.h"
#include "core/Timeouts.h"
#include "editor/panels/ToolbarProject.h"
#include "editor/panels/ToolbarWidgets.h"
#include "editor/state/TemplateModel.h"

#include <QDebug>

namespace vellumo {

AdaptationRun::AdaptationRun(Models models, AdaptationServices services, ShowMessage show, QWidget* owner)
    : m_document(models.document)
    , m_project(models.project)
    , m_launchers(models.launchers)
    , m_confirm(models.confirm)
    , m_services(std::move(services))
    , m_show(std::move(show))
    , m_owner(owner)
{
}

QString AdaptationRun::baseName(const Template& source) const
{
    // The open project's name wins over the template's own name; with no current project the
    // template's name is used.
    return m_project.currentProject() ? projectName(m_project.currentProject()) : QString::fromStdString(source.name);
}

void AdaptationRun::openDialog()
{
    // Does nothing when no opener is registered or the previous dialog still exists; m_dialog is a
    // QPointer, so it turns null once that widget is destroyed.
    if (!m_launchers.duplicateFormat() || m_dialog)
        return;
    // The callbacks can fire after this object is gone, so they capture a QPointer and do nothing
    // once it is null.
    QPointer<AdaptationRun> self(this);
    DuplicateFormatRequest request;
    request.source = m_document.currentTemplate();
    request.onChoose = [self](const AdaptationChoice& choice) {
        if (!self)
            return;
        // The dialog is closed before the choice is acted on.
        closeDialog(self->m_dialog);
        self->adaptOne(choice);
    };
    request.onBatch = [self](const std::vector<AdaptationChoice>& choices) {
        if (!self)
            return;
        closeDialog(self->m_dialog);
        self->askBatch(choices);
    };
    request.onClose = [self] {
        if (self)
            closeDialog(self->m_dialog);
    };
    m_dialog = m_launchers.duplicateFormat()(m_owner, std::move(request));
}

void AdaptationRun::adaptOne(const AdaptationChoice& choice)
{
    const Template source = m_document.currentTemplate();
    // For a project named "Affiche" and a choice labelled "A4", the new project is named "Affiche
    // — A4".
    const QString name = baseName(source) + QStringLiteral(" — ") + choice.label;
    // Shared by both asynchronous stages: it logs the error and, only when a message sink was
    // given, shows a translated failure text.
    auto failed = [this](std::exception_ptr error) {
        qWarning().noquote() << "[Toolbar] Déclinaison échouée :" << errorMessage(error);
        if (m_show)
            m_show(failureMessage(error, Tr(QStringLiteral("toolbar.adaptFailed"))));
    };
    const BackgroundResolver resolver = prepareResolver(m_services, source);
    whenSettled(
        adaptDocument(source, choice, m_services, resolver), this,
        [this, name, failed](const Template& adapted) {
            NewFromTemplateOptions options;
            options.name = name.toStdString();
            QFuture<bool> created;
            // newProjectFromTemplate can throw before returning a future; the catch sends that
            // error down the same failure path as a failed future.
            try {
                created = m_project.newProjectFromTemplate(templateToProjectFile(adapted), options);
            } catch (...) {
                failed(std::current_exception());
                return;
            }
            // Only failure needs handling here; a settled success requires no further step.
            whenSettled(created, this, [](bool) {}, failed);
        },
        failed);
}

void AdaptationRun::askBatch(const std::vector<AdaptationChoice>& choices)
{
    const int count = int(choices.size());
    ConfirmModalProps props;
    props.icon = QStringLiteral("🧩");
    props.title = Tr(QStringLiteral("duplicateFormat.batchTitle"));
    props.message = {Tr(QStringLiteral("duplicateFormat.batchConfirm"), {{QStringLiteral("count"), count}})};
    props.confirmLabel = Tr(QStringLiteral("duplicateFormat.batchGo"));
    props.cancelLabel = Tr(QStringLiteral("duplicateFormat.batchCancel"));
    // The choices are copied into the lambda, so confirming does not depend on the caller's vector
    // still existing.
    props.onConfirm = [this, choices] { runBatch(choices); };
    // Cancel is ignored while a batch runs, so the progress display stays until batchDone replaces
    // it.
    props.onCancel = [this] {
        if (!m_batchRunning)
            m_confirm.dismiss();
    };
    m_confirm.open(std::move(props));
}

void AdaptationRun::runBatch(const std::vector<AdaptationChoice>& choices)
{
    // A second confirm while a batch is running is dropped.
    if (m_batchRunning)
        return;
    m_batchRunning = true;
    // The confirm modal becomes a progress display; each progress callback rewrites its text with
    // done and total counts.
    m_confirm.setEnCours(Tr(QStringLiteral("duplicateFormat.batchRunning")));
    const Template source = m_document.currentTemplate();
    // Any failure is reported as a default-constructed result, so batchDone runs on every outcome
    // and m_batchRunning is always cleared.
    whenSettled(
        adaptGroup(source, baseName(source), choices, m_services, this,
            [this](int created, int total) {
                m_confirm.setEnCours(Tr(QStringLiteral("duplicateFormat.batchProgress"),
                    {{QStringLiteral("done"), created}, {QStringLiteral("total"), total}}));
            }),
        this,
        [this](const GroupAdaptationResult& result) { batchDone(result); },
        [this](std::exception_ptr) { batchDone({}); });
}

void AdaptationRun::batchDone(const GroupAdaptationResult& result)
{
    // The flag is cleared before the progress modal is swapped for the outcome, so cancel works
    // again.
    m_batchRunning = false;
    m_confirm.dismiss();
    ConfirmModalProps props;
    // The confirm button dismisses the modal and then closes the current project.
    auto home = [this] {
        m_confirm.dismiss();
        m_project.closeProject();
    };
    props.onCancel = [this] { m_confirm.dismiss(); };
    props.confirmLabel = Tr(QStringLiteral("duplicateFormat.batchDoneHome"));
    props.onConfirm = home;
    // A font message takes precedence over the success summary; in both cases the confirm button
    // goes home and cancel just dismisses.
    if (result.fontMessage) {
        props.icon = QStringLiteral("⚠️");
        props.title = Tr(QStringLiteral("renderFonts.title"));
        props.message = {*result.fontMessage};
        props.cancelLabel = Tr(QStringLiteral("renderFonts.close"));
    } else {
        props.icon = QStringLiteral("✅");
        props.title = Tr(QStringLiteral("duplicateFormat.batchDoneTitle"));
        props.message = {
            Tr(QStringLiteral("duplicateFormat.batchDoneMessage"), {{QStringLiteral("count"), result.created}})};
        props.cancelLabel = Tr(QStringLiteral("duplicateFormat.batchDoneOk"));
    }
    m_confirm.open(std::move(props));
}

} // namespace vellumo

#include "moc_AdaptationRun.cpp"
