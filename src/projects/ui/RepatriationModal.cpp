/*
 * Runs the repatriation flow: a controller checks for projects stored outside the projects folder
 * and drives a dialog that lists them, forgets entries after a confirmation, moves the movable
 * ones and shows a summary. Each check first initialises or reinitialises the database and then
 * lists the external projects. Only the newest check's result is shown, and a result that arrives
 * during a move waits until the summary is closed. The dialog only draws and forwards presses
 * through its Actions callbacks, while the controller keeps all state as it moves through Hidden,
 * List, Moving and Summary. Removals and moves run one item at a time, each completion starting
 * the next step, with a shared work struct carrying the progress.
 */
#include "projects/ui/RepatriationModal.h"

#include "core/Timeouts.h"
#include "database/LibraryThread.h"
#include "kit/ConfirmModal.h"
#include "kit/I18n.h"
#include "projects/ProjectService.h"
#include "projects/ui/RepatriationList.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace vellumo {

namespace {

// Plain text keeps characters in translated or project-supplied text from being read as markup;
// the object name identifies the label to stylesheets and findChild.
QLabel* plainLabel(QWidget* parent, const char* name, bool wrap = false)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    return label;
}

QStringList idsOf(const ExternalProjectReport& report)
{
    // A report with no ids list stands for the single entry named by its id, so with ids empty and
    // id "a" the result is {"a"}; otherwise every listed id is an entry to forget.
    return report.ids.isEmpty() ? QStringList {report.id} : report.ids;
}

} // namespace

// ---- the dialog -------------------------------------------------------------

RepatriationDialog::RepatriationDialog(Actions actions)
    : ModalFrame([] {
        // A click on the backdrop does nothing, so a stray click cannot close the list, while
        // Escape still cancels and reaches cancelRequested.
        Options o = Options::named(QStringLiteral("repatriation-modal"), layers::Z_MODAL, MAX_WIDTH);
        o.backdropCancels = false;
        o.escapeCancels = true;
        return o;
    }())
    , m_actions(std::move(actions))
{
    m_description = plainLabel(body(), "repatriation-description", true);
    I18n::bindText(m_description, Tr("repatriation.description"));
    bodyLayout()->addWidget(m_description);
    m_list = new RepatriationList(
        [this](int report) {
            // Row removals are ignored while the dialog is busy, such as during a move, so the
            // reports are not changed under running work.
            if (!isBusy())
                m_actions.remove(report);
        },
        body());
    bodyLayout()->addWidget(m_list);
    // A list action, under the rows it acts on: the button row keeps room for
    // the dialog's own answers in every language.
    m_removeAllMissing = new QPushButton(body());
    m_removeAllMissing->setObjectName(QStringLiteral("repatriation-remove-all-missing"));
    m_removeAllMissing->setCursor(Qt::PointingHandCursor);
    // Not auto-default, so pressing Enter in the dialog cannot trigger removal of every missing
    // entry.
    m_removeAllMissing->setAutoDefault(false);
    I18n::bindText(m_removeAllMissing, Tr("repatriation.removeAllMissing"));
    connect(m_removeAllMissing, &QPushButton::clicked, this, [this] {
        if (!isBusy())
            m_actions.removeAllMissing();
    });
    bodyLayout()->addWidget(m_removeAllMissing, 0, Qt::AlignRight);

    m_summary = new QWidget(body());
    auto* summary = new QVBoxLayout(m_summary);
    summary->setContentsMargins(0, 0, 0, 0);
    m_success = plainLabel(m_summary, "repatriation-recap-success", true);
    m_fail = plainLabel(m_summary, "repatriation-recap-failed", true);
    summary->addWidget(m_success);
    summary->addWidget(m_fail);
    bodyLayout()->addWidget(m_summary);
    // Hidden until showSummary swaps it in place of the description and list.
    m_summary->hide();

    // The answers go into the frame's button row; done stays hidden until the summary, which in
    // turn hides later and repatriate.
    m_later = addButton("repatriation-later", Tr("repatriation.later"), ButtonVariant::Ghost, [this] { m_actions.later(); });
    m_repatriate = addButton("repatriation-now", Tr("repatriation.repatriateNow"), ButtonVariant::Accent,
        [this] { m_actions.repatriate(); });
    m_done = addButton("repatriation-done", Tr("repatriation.done"), ButtonVariant::Accent, [this] { m_actions.done(); });
    m_done->hide();
}

void RepatriationDialog::showList(const std::vector<ExternalProjectReport>& reports)
{
    // Reset so that Escape on the list maps to later again.
    m_summaryShown = false;
    setIcon(QStringLiteral("📁"));
    setTitle(Tr("repatriation.title"));
    using Kind = ExternalProjectReport::Kind;
    // Repatriate is enabled only when some report is movable, and remove-all is shown only when
    // some report is missing; with no reports, both flags are false.
    const bool movable = std::any_of(reports.begin(), reports.end(), [](const ExternalProjectReport& r) { return r.kind == Kind::Movable; });
    const bool missing = std::any_of(reports.begin(), reports.end(), [](const ExternalProjectReport& r) { return r.kind == Kind::Missing; });
    // Never taller than the window while the box is not placed yet.
    if (height() > 0)
        m_list->setHeightCap(height());
    m_list->setReports(reports);
    m_description->show();
    m_list->show();
    m_summary->hide();
    m_removeAllMissing->setVisible(missing);
    m_later->show();
    m_repatriate->show();
    m_repatriate->setEnabled(movable);
    m_done->hide();
    relayout();
}

void RepatriationDialog::showSummary(int ok, int fail)
{
    m_summaryShown = true;
    setIcon(QStringLiteral("✅"));
    setTitle(Tr("repatriation.recapTitle"));
    I18n::bindText(m_success, Tr("repatriation.recapSuccess", {{QStringLiteral("count"), ok}}));
    I18n::bindText(m_fail, Tr("repatriation.recapFailed", {{QStringLiteral("count"), fail}}));
    // The failure line shows only when a move failed: with ok 3 and fail 0, only the success line
    // is visible.
    m_fail->setVisible(fail > 0);
    m_description->hide();
    m_list->hide();
    m_summary->show();
    m_removeAllMissing->hide();
    m_later->hide();
    m_repatriate->hide();
    m_done->show();
    relayout();
}

void RepatriationDialog::cancelRequested()
{
    // Escape: "later" on the list, "done" on the summary.
    if (m_summaryShown)
        m_actions.done();
    else
        m_actions.later();
}

void RepatriationDialog::showEvent(QShowEvent* event)
{
    // The base runs first, so the box has its shown size before the list cap is measured.
    ModalFrame::showEvent(event);
    fitList();
}

void RepatriationDialog::resizeEvent(QResizeEvent* event)
{
    ModalFrame::resizeEvent(event);
    fitList();
}

bool RepatriationDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The base's answer is kept and returned, so its own handling is not overridden; a layout
    // request on the body means its contents changed size, so the list's room is measured again.
    const bool done = ModalFrame::eventFilter(watched, event);
    if (watched == body() && event->type() == QEvent::LayoutRequest)
        fitList();
    return done;
}

void RepatriationDialog::fitList()
{
    // Each cap set here asks for one more layout pass, which comes back
    // here and finds nothing to change.
    if (m_fitting || !isVisible() || m_list->isHidden())
        return;
    // The guard is restored on every return, so a later show or resize can fit again; while it is
    // set, the re-entrant call from the layout pass returns at once.
    const QScopedValueRollback fitting(m_fitting, true);
    // The body sits two parents below the scroll area, with the viewport between; if that
    // structure is absent, no cap is set.
    auto* scroll = qobject_cast<QScrollArea*>(body()->parentWidget() ? body()->parentWidget()->parentWidget() : nullptr);
    if (!scroll)
        return;
    // What the box holds besides the scrolled body, and the body besides
    // the list, at the widths they have now.
    const int chrome = box()->height() - scroll->height();
    const int bodyWidth = body()->width();
    // Height for width measures wrapped description text at the width it has now, not at its
    // unwrapped hint.
    const int bodyHeight = body()->hasHeightForWidth() ? body()->heightForWidth(bodyWidth) : body()->sizeHint().height();
    const int others = bodyHeight - m_list->sizeHint().height();
    const int room = maxBoxHeight() - chrome - others;
    // At least two rows stay visible even when the room is small or negative.
    m_list->setHeightCap(std::max(room, m_list->heightOfRows(2)));
}

// ---- the controller ---------------------------------------------------------

struct RepatriationModal::Forgetting
{
    std::vector<ExternalProjectReport> reports;
    // Reports before this index are wholly forgotten; they leave the list when the work ends.
    size_t report = 0;
    // Position in idsOf of the current report for the next entry to remove.
    int id = 0;
    // Set by the first success, so libraryChanged still fires when a later removal fails.
    bool forgotAny = false;
};

struct RepatriationModal::Moving
{
    // Copied when the move starts, so later list edits cannot change what is moved.
    std::vector<ExternalProjectReport> movable;
    size_t next = 0;
    Summary summary;
};

RepatriationModal::RepatriationModal(QWidget* page, ProjectService& projects, LibraryThread& library)
    : QObject(page)
    , m_page(page)
    , m_projects(projects)
    , m_library(library)
{
    // Each change of the projects folder reruns the check with a reinitialised database; the
    // unsubscribe callable is kept for the destructor.
    m_unsubscribe = m_projects.onProjectsDirChanged([this] { check(true); });
    check(false);
}

RepatriationModal::~RepatriationModal()
{
    // Detached first, so a folder change can no longer call into this object.
    if (m_unsubscribe)
        m_unsubscribe();
    // QPointer members are null if the windows are already gone, so only live ones are dismissed.
    closeQuestion();
    if (m_dialog)
        m_dialog->dismiss();
}

void RepatriationModal::check(bool rerun)
{
    // Each check takes a serial number; if checks 1 and 2 overlap and 1 ends last, m_checks is 2
    // and the listing from 1 is dropped.
    const quint64 n = ++m_checks;
    whenSettled(
        rerun ? m_library.reinitDatabase() : m_library.initDatabase(), this, [this, n] { list(n); },
        [this, n](const std::exception_ptr& error) {
            // The listing then fails as well and counts as finding nothing.
            qWarning().noquote() << "[Vellumo:Repatriation] Base de donnees indisponible:" << errorMessage(error);
            list(n);
        });
}

void RepatriationModal::list(quint64 check)
{
    whenSettled(
        m_projects.listerProjetsExternes(), this,
        [this, check](std::vector<ExternalProjectReport> reports) {
            // A stale result is dropped but still counted, so checkCount grows once per ended
            // listing.
            if (check == m_checks)
                found(std::move(reports));
            ++m_checked;
            emit checked();
        },
        [this](const std::exception_ptr& error) {
            qWarning().noquote() << "[Vellumo:Repatriation] Liste des projets externes indisponible:" << errorMessage(error);
            ++m_checked;
            emit checked();
        });
}

void RepatriationModal::found(std::vector<ExternalProjectReport> reports)
{
    // Finding nothing leaves any open dialog as it is; with the page destroyed there is nowhere to
    // show the list.
    if (reports.empty() || !m_page)
        return;
    // A move must not lose its dialog; the newest find replaces any waiting one and is shown when
    // done is pressed.
    if (m_state == State::Moving) {
        m_waiting = std::move(reports);
        return;
    }
    // An open question refers to the old list's indices, so it closes before the reports change.
    closeQuestion();
    m_reports = std::move(reports);
    m_summary.reset();
    showList();
}

void RepatriationModal::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

void RepatriationModal::showList()
{
    // Filled before it opens: the box opens centred on its full height
    // rather than growing down from an empty one.
    const bool opening = !m_dialog;
    if (opening) {
        // The actions, in order, are remove, remove all missing, later, repatriate and done; done
        // hides the dialog and then replays a find that came during the move.
        m_dialog = new RepatriationDialog({
            [this](int report) { askRemove(report); },
            [this] { askRemoveAllMissing(); },
            [this] { hide(); },
            [this] { repatriate(); },
            [this] {
                hide();
                if (m_waiting) {
                    // Taken out and reset before found runs, since found while Hidden opens a
                    // fresh dialog with it.
                    auto waiting = std::move(*m_waiting);
                    m_waiting.reset();
                    found(std::move(waiting));
                }
            },
        });
    }
    // A reused dialog may still be marked busy; clearing it makes the list usable again.
    m_dialog->setBusy(false);
    m_dialog->showList(m_reports);
    // Only a new dialog is opened over the page; an open one is just refilled.
    if (opening)
        m_dialog->openOver(m_page);
    setState(State::List);
}

void RepatriationModal::hide()
{
    closeQuestion();
    if (m_dialog) {
        // Nulled so that the next showList builds a fresh dialog.
        m_dialog->dismiss();
        m_dialog = nullptr;
    }
    m_reports.clear();
    m_summary.reset();
    setState(State::Hidden);
}

void RepatriationModal::closeQuestion()
{
    if (m_question) {
        m_question->dismiss();
        m_question = nullptr;
    }
}

void RepatriationModal::askRemove(int index)
{
    // One question at a time, and the index must name a current report; a stale index is ignored.
    if (m_question || index < 0 || index >= int(m_reports.size()))
        return;
    // A copy, because the confirm callback runs after m_reports may have changed.
    const ExternalProjectReport report = m_reports[size_t(index)];
    ConfirmModalProps p;
    p.icon = QStringLiteral("🗑️");
    p.title = Tr("repatriation.confirmRemoveTitle");
    p.message = {Tr("repatriation.confirmRemoveMessage", {{QStringLiteral("name"), report.name}})};
    p.confirmLabel = Tr("repatriation.confirmRemoveConfirm");
    p.cancelLabel = Tr("repatriation.confirmRemoveCancel");
    p.onCancel = [this] { closeQuestion(); };
    p.onConfirm = [this, report] { forget({report}); };
    m_question = ConfirmModal::open(m_page, std::move(p));
}

void RepatriationModal::askRemoveAllMissing()
{
    std::vector<ExternalProjectReport> missing;
    std::copy_if(m_reports.begin(), m_reports.end(), std::back_inserter(missing),
        [](const ExternalProjectReport& r) { return r.kind == ExternalProjectReport::Kind::Missing; });
    // Filtered before the check, so an open question or no missing report returns without asking.
    if (m_question || missing.empty())
        return;
    ConfirmModalProps p;
    p.icon = QStringLiteral("🗑️");
    p.title = Tr("repatriation.confirmRemoveAllTitle");
    p.message = {Tr("repatriation.confirmRemoveAllMessage", {{QStringLiteral("count"), int(missing.size())}})};
    p.confirmLabel = Tr("repatriation.confirmRemoveAllConfirm");
    p.cancelLabel = Tr("repatriation.confirmRemoveCancel");
    p.onCancel = [this] { closeQuestion(); };
    p.onConfirm = [this, missing] { forget(missing); };
    m_question = ConfirmModal::open(m_page, std::move(p));
}

void RepatriationModal::forget(std::vector<ExternalProjectReport> reports)
{
    // Confirmation acts only while its question is open, and busy blocks a second confirm from
    // removing the entries twice.
    if (!m_question || m_question->isBusy())
        return;
    m_question->setBusy(true);
    // Shared because each completion callback hands the same progress to the next step.
    auto work = std::make_shared<Forgetting>();
    work->reports = std::move(reports);
    forgetNext(work);
}

void RepatriationModal::forgetNext(std::shared_ptr<Forgetting> work)
{
    // Runs at the end or on the first failure: drops the reports before the current one, closes
    // the question, then hides the dialog if nothing is left or redraws the list.
    const auto dropDone = [this, work] {
        // Reports whose every entry is forgotten leave the list.
        for (size_t i = 0; i < work->report; ++i) {
            const QString id = work->reports[i].id;
            m_reports.erase(std::remove_if(m_reports.begin(), m_reports.end(),
                                [&](const ExternalProjectReport& r) { return r.id == id; }),
                m_reports.end());
        }
        closeQuestion();
        if (m_reports.empty())
            hide();
        else if (m_dialog)
            m_dialog->showList(m_reports);
        if (work->forgotAny)
            emit libraryChanged();
    };
    // Skips to the first report with entries left; a report with ids {a,b} and id 2 moves on to
    // the next report at id 0.
    while (work->report < work->reports.size() && work->id >= idsOf(work->reports[work->report]).size()) {
        ++work->report;
        work->id = 0;
    }
    if (work->report >= work->reports.size()) {
        dropDone();
        return;
    }
    // One entry at a time; the next starts only after this one succeeds.
    const QString id = idsOf(work->reports[work->report]).at(work->id);
    whenSettled(
        m_projects.retirerDeLIndex(id), this,
        [this, work] {
            ++work->id;
            work->forgotAny = true;
            forgetNext(work);
        },
        [id, dropDone](const std::exception_ptr& error) {
            qWarning().noquote() << "[Vellumo:Repatriation] Retrait de l'index echoue pour" << id << ":" << errorMessage(error);
            dropDone();
        });
}

void RepatriationModal::repatriate()
{
    // A second press during a move is ignored because the state is then Moving.
    if (m_state != State::List)
        return;
    auto work = std::make_shared<Moving>();
    std::copy_if(m_reports.begin(), m_reports.end(), std::back_inserter(work->movable),
        [](const ExternalProjectReport& r) { return r.kind == ExternalProjectReport::Kind::Movable; });
    if (work->movable.empty())
        return;
    // An open removal question would act on the list the move replaces.
    closeQuestion();
    setState(State::Moving);
    if (m_dialog)
        m_dialog->setBusy(true);
    repatriateNext(work);
}

void RepatriationModal::repatriateNext(std::shared_ptr<Moving> work)
{
    // Every movable report has been tried; libraryChanged fires only if one moved, so ok 0 with
    // fail 2 emits nothing.
    if (work->next >= work->movable.size()) {
        m_summary = work->summary;
        if (m_dialog) {
            m_dialog->setBusy(false);
            m_dialog->showSummary(work->summary.ok, work->summary.fail);
        }
        setState(State::Summary);
        if (work->summary.ok > 0)
            emit libraryChanged();
        return;
    }
    // Advanced before the call, so each completion continues with the following report; the id is
    // copied for the failure log.
    const ExternalProjectReport& report = work->movable[work->next++];
    const QString id = report.id;
    whenSettled(
        m_projects.rapatrier(report.id, report.filePath), this,
        [this, work](const QString&) {
            ++work->summary.ok;
            repatriateNext(work);
        },
        [this, work, id](const std::exception_ptr& error) {
            qWarning().noquote() << "[Vellumo:Repatriation] Rapatriement echoue pour" << id << ":" << errorMessage(error);
            ++work->summary.fail;
            repatriateNext(work);
        });
}

} // namespace vellumo

#include "moc_RepatriationModal.cpp"
