/*
 * A modal steps from the engine connection to an event (from a searchable list or a six-digit
 * code), then the capture modes, an optional confirmation of masks to replace, the shared
 * PublishRun's progress and its results. m_step drives the view: each setStep() rebuilds the page
 * from scratch, and the refresh helpers update the current page's widgets between rebuilds. Each
 * asynchronous answer carries the m_generation it was asked under and is dropped once the counter
 * has moved, so a retry, a step change or a close makes late answers harmless. The run is the
 * caller's; the dialog only starts it and follows its signals.
 */
#include "live/ui/PublishDialog.h"

#include "kit/I18n.h"
#include "live/DeepLinkModel.h"
#include "core/Futures.h"
#include "live/PublishRules.h"
#include "live/ui/PublishSpinner.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtDebug>

#include <algorithm>
#include <atomic>
#include <memory>

namespace vellumo {

namespace {

constexpr const char* PUBLISH_DIALOG_TAG = "[Vellumo:Publication]";

constexpr int CARD_WIDTH = 480;
constexpr int LIST_HEIGHT = 280;

// Unknown or empty statuses get the neutral dot.
QString statusDot(const QString& status)
{
    if (status == QLatin1String("active"))
        return QStringLiteral("🟢");
    if (status == QLatin1String("ready"))
        return QStringLiteral("🔵");
    if (status == QLatin1String("in_progress"))
        return QStringLiteral("🟡");
    return QStringLiteral("⚪");
}

// Returns a reference into PUBLISH_MODES; the fallback reads element 4, so the table must hold at
// least five rows.
const PublishMode& modeRow(CaptureMode mode)
{
    for (const PublishMode& row : PUBLISH_MODES)
        if (row.mode == mode)
            return row;
    return PUBLISH_MODES[4]; // video_hd is shown as video
}

// folded is already accent-folded; the name, the client and the event code are folded here and
// searched for it as a substring, an absent field never matching.
bool matches(const LiveEvent& e, const QString& folded)
{
    auto has = [&](const std::optional<QString>& text) { return text && plierAccents(*text).contains(folded); };
    return plierAccents(e.name).contains(folded) || has(e.client) || has(e.eventCode);
}

} // namespace

PublishDialog::PublishDialog(Context context, QWidget* parent)
    : ModalFrame(
        [] {
            Options o = Options::named(QStringLiteral("pd-card"), layers::Z_MODAL, CARD_WIDTH);
            o.maxHeightRatio = 0.9;
            o.escapeCancels = true;
            o.backdropCancels = true;
            return o;
        }(),
        parent)
    , m_ctx(std::move(context))
{
    setTitle(Tr("publish.title"));
    setIcon(QStringLiteral("📤"));
    // Zone count and offered modes are fixed from the layout at construction; a later edit of the
    // layout is not seen by this dialog.
    m_zoneCount = int(analyserZones(m_ctx.layout).zones.size());
    for (const PublishMode& row : modesPourContenu(m_ctx.layout.contentType))
        m_offered.push_back(row.mode);
    // The project's last-published event is only preselected; the event step is still shown.
    if (m_ctx.project)
        if (const auto last = jsonString(m_ctx.project->metadata, "lastPublishedEventId"))
            m_selectedId = QString::fromStdString(*last);

    m_page = new QWidget(body());
    m_page->setObjectName(QStringLiteral("pd-page"));
    m_pageLayout = new QVBoxLayout(m_page);
    m_pageLayout->setContentsMargins(0, 0, 0, 0);
    m_pageLayout->setSpacing(10);
    bodyLayout()->addWidget(m_page);

    // A run already going on (the dialog reopened) skips the connection and joins that run's
    // progress; otherwise the dialog connects to the engine.
    if (m_ctx.run && m_ctx.run->running()) {
        followRun();
        setStep(Step::Publishing);
    } else {
        connectToEngine();
    }
}

PublishDialog* PublishDialog::open(QWidget* owner, Context context)
{
    // Created without a parent and shown over owner; the pointer is handed back to the caller.
    auto* dialog = new PublishDialog(std::move(context));
    dialog->openOver(owner);
    return dialog;
}

// ---- flow -------------------------------------------------------------------

void PublishDialog::connectToEngine()
{
    // Bumping the generation drops any answer still due from an earlier connection, event load or
    // code lookup.
    const int generation = ++m_generation;
    m_codeError.reset();
    setStep(Step::Loading);
    m_engine = m_ctx.engine ? m_ctx.engine() : std::nullopt;
    if (!m_engine) {
        setStep(Step::ConnectionError);
        return;
    }
    // Shared and atomic so the refusal callback can set it wherever it runs; it is read once
    // checkConnection has settled, turning a false answer into ScopeError rather than
    // ConnectionError.
    auto refused = std::make_shared<std::atomic<bool>>(false);
    onOutcome(m_engine->checkConnection([refused](const QString&) { *refused = true; }), this, PUBLISH_DIALOG_TAG,
        [this, generation, refused](std::optional<bool> ok, const std::exception_ptr&) {
            if (generation != m_generation)
                return;
            // A missing answer, from an exception, counts as false.
            if (!ok.value_or(false)) {
                setStep(*refused ? Step::ScopeError : Step::ConnectionError);
                return;
            }
            onOutcome(m_engine->getEvents(), this, PUBLISH_DIALOG_TAG,
                [this, generation](std::optional<std::vector<LiveEvent>> events, const std::exception_ptr& error) {
                    if (generation != m_generation)
                        return;
                    if (!events) {
                        // A failed event load is sorted by refusParLaPortee into a scope refusal
                        // or a plain connection error.
                        setStep(refusParLaPortee(error) ? Step::ScopeError : Step::ConnectionError);
                        return;
                    }
                    // Only the events kept by evenementsProposes are listed, and the pending
                    // publish request is looked up in this filtered list only.
                    m_events = evenementsProposes(*events);
                    setStep(Step::Events);
                    applyPendingPublish();
                });
        });
}

void PublishDialog::retry()
{
    // Only the two error steps can retry; elsewhere the call does nothing.
    if (m_step == Step::ConnectionError || m_step == Step::ScopeError)
        connectToEngine();
}

void PublishDialog::applyPendingPublish()
{
    // Acts once per dialog, so a retried connection does not jump again. A request whose event is
    // not listed leaves the flag unset and the user on the list.
    if (m_pendingHandled || m_step != Step::Events || m_events.empty() || !m_ctx.deepLinks)
        return;
    const auto& pending = m_ctx.deepLinks->pendingPublish();
    if (!pending)
        return;
    const auto it = std::find_if(m_events.begin(), m_events.end(), [&](const LiveEvent& e) { return e.id == pending->eventId; });
    if (it == m_events.end())
        return;
    m_pendingHandled = true;
    m_selectedId = it->id;
    enterModes(it->id);
}

// Only the button is updated; the clicked row is already the list's current one.
void PublishDialog::selectEvent(const QString& eventId)
{
    m_selectedId = eventId;
    if (m_publishButton)
        m_publishButton->setEnabled(!m_selectedId.isEmpty());
}

void PublishDialog::setSearch(const QString& text)
{
    m_search = text;
    refreshEventList();
}

// Keeps digits only, at most six: "ab12-34567" gives "1234567", cut to "123456". Each edit clears
// the previous error and code-found event and bumps the generation, so a lookup for an earlier
// code is dropped; only a full six-digit code starts a new one.
void PublishDialog::setCode(const QString& text)
{
    QString digits;
    for (const QChar ch : text)
        if (ch >= u'0' && ch <= u'9')
            digits.append(ch);
    m_code = digits.left(6);
    m_codeError.reset();
    m_foundByCode.reset();
    const int generation = ++m_generation;
    if (m_code.size() == 6 && m_engine) {
        const QString code = m_code;
        onOutcome(m_engine->getEventByCode(code), this, PUBLISH_DIALOG_TAG,
            [this, generation, code](std::optional<std::optional<LiveEvent>> found, const std::exception_ptr&) {
                // Kept only while still on the event step and for the same code as the one asked.
                if (generation != m_generation || m_step != Step::Events || m_code != code)
                    return;
                // No value means the lookup failed; an empty inner value means no event has that
                // code.
                if (!found) {
                    m_codeError = Tr("publish.codeSearchError");
                } else if (!*found) {
                    m_codeError = Tr("publish.codeNotFound");
                } else {
                    const LiveEvent& event = **found;
                    m_selectedId = event.id;
                    // A found event that is already listed is only selected; one outside the list
                    // is kept in m_foundByCode so visibleEvents() shows it first.
                    const bool offered = std::any_of(
                        m_events.begin(), m_events.end(), [&](const LiveEvent& e) { return e.id == event.id; });
                    if (!offered)
                        m_foundByCode = event;
                }
                refreshEventList();
            });
    }
    // Refreshed at once to show the cleared error and selection, and again when a lookup answers.
    refreshEventList();
}

// An empty search shows every event; the code-found event goes in front unless the filtered list
// already holds it.
std::vector<LiveEvent> PublishDialog::visibleEvents() const
{
    std::vector<LiveEvent> out;
    const QString folded = plierAccents(m_search);
    for (const LiveEvent& e : m_events)
        if (folded.isEmpty() || matches(e, folded))
            out.push_back(e);
    if (m_foundByCode
        && std::none_of(out.begin(), out.end(), [&](const LiveEvent& e) { return e.id == m_foundByCode->id; }))
        out.insert(out.begin(), *m_foundByCode);
    return out;
}

void PublishDialog::goToModes()
{
    if (m_step == Step::Events && !m_selectedId.isEmpty())
        enterModes(m_selectedId);
}

// The origin masks count only when the link model's origin names this layout's id and the given
// event.
MaskIds PublishDialog::originMasks(const QString& eventId) const
{
    return masquesDOrigine(m_ctx.deepLinks ? m_ctx.deepLinks->masqueDOrigine() : std::nullopt,
        QString::fromStdString(m_ctx.layout.id), eventId);
}

// The event is looked up in the list, then in the code-found event; when neither holds it
// m_chosenEvent stays empty and startRun() refuses.
void PublishDialog::enterModes(const QString& eventId)
{
    m_chosenEvent.reset();
    for (const LiveEvent& e : m_events)
        if (e.id == eventId)
            m_chosenEvent = e;
    if (!m_chosenEvent && m_foundByCode && m_foundByCode->id == eventId)
        m_chosenEvent = m_foundByCode;
    // The entry selection is kept so toggleMode() can let a mode chosen at entry be ticked again
    // even when its event is full.
    m_chosen = modesInitiaux(originMasks(eventId), m_offered, m_zoneCount);
    m_chosenAtEntry = m_chosen;
    // Reset so the previous event's counts are not shown while the new ones load.
    m_counts = MaskCounts{};
    const int generation = ++m_generation;
    setStep(Step::Loading);
    // Without an engine the modes are shown with zero counts.
    if (!m_engine) {
        setStep(Step::ModeSelection);
        return;
    }
    onOutcome(m_engine->getMasksByMode(eventId), this, PUBLISH_DIALOG_TAG,
        [this, generation](std::optional<MaskCounts> counts, const std::exception_ptr&) {
            if (generation != m_generation)
                return;
            // A failed count query shows zero counts rather than holding the step.
            m_counts = counts.value_or(MaskCounts{});
            setStep(Step::ModeSelection);
        });
}

void PublishDialog::toggleMode(CaptureMode mode)
{
    // Unticking always works. Ticking is refused for a mode that is full and was not chosen at
    // entry, one whose zone count does not fit, or one not offered; push_back keeps the modes in
    // the order they were ticked.
    const auto it = std::find(m_chosen.begin(), m_chosen.end(), mode);
    if (it != m_chosen.end()) {
        m_chosen.erase(it);
    } else {
        const bool atEntry = std::find(m_chosenAtEntry.begin(), m_chosenAtEntry.end(), mode) != m_chosenAtEntry.end();
        const bool full = m_counts.count(mode) >= MAX_MASQUES_PAR_MODE && !atEntry;
        if (full || !nombreDeZonesAccepte(mode, m_zoneCount)
            || std::find(m_offered.begin(), m_offered.end(), mode) == m_offered.end())
            return;
        m_chosen.push_back(mode);
    }
    if (m_step == Step::ModeSelection)
        refreshModeChoices();
}

// Asks the run which of the masks known for this event and these modes, from the origin masks and
// the project's metadata, are still on the engine; m_checking blocks a second press until it
// answers.
void PublishDialog::requestPublish()
{
    if (m_step != Step::ModeSelection || m_checking || m_selectedId.isEmpty() || m_chosen.empty())
        return;
    const Json metadata = m_ctx.project ? m_ctx.project->metadata : Json::object();
    const MaskIds known = masquesConnus(originMasks(m_selectedId), metadata, m_selectedId, m_chosen);
    if (!m_ctx.run)
        return;
    m_checking = true;
    refreshModeChoices();
    const int generation = ++m_generation;
    onOutcome(m_ctx.run->masquesExistants(m_selectedId, m_chosen, known), this, PUBLISH_DIALOG_TAG,
        [this, generation](std::optional<std::map<CaptureMode, std::vector<QString>>> found, const std::exception_ptr&) {
            // Cleared before the generation test so that even a dropped answer leaves the flag
            // down.
            m_checking = false;
            if (generation != m_generation || m_step != Step::ModeSelection)
                return;
            // An empty or failed answer means nothing to replace, and the run starts at once as
            // new masks; otherwise the user chooses on the confirmation step.
            m_toReplace = found.value_or(std::map<CaptureMode, std::vector<QString>>{});
            if (m_toReplace.empty())
                startRun(false);
            else
                setStep(Step::ConfirmUpdate);
        });
}

// With replace the found masks go into the job as remplacer; without it the map is empty and the
// old masks stay on the event.
void PublishDialog::startRun(bool replace)
{
    if (!m_chosenEvent || !m_ctx.run || m_chosen.empty())
        return;
    if (m_step != Step::ModeSelection && m_step != Step::ConfirmUpdate)
        return;
    PublishJob job{m_ctx.layout, m_ctx.project, *m_chosenEvent, m_chosen,
        replace ? m_toReplace : std::map<CaptureMode, std::vector<QString>>{}};
    // Any answer still due on the modes step is dropped once the run is asked to start.
    ++m_generation;
    // A refusal while a run is going on, started from elsewhere, still moves to following that
    // run; only a refusal with nothing running leaves the step as it was.
    if (!m_ctx.run->start(std::move(job)) && !m_ctx.run->running())
        return;
    followRun();
    setStep(Step::Publishing);
}

// The connections use this dialog as context, so they end with it; on finished every connection
// from the run to this dialog is cut, so a later run does not drive a finished dialog.
void PublishDialog::followRun()
{
    PublishRun* run = m_ctx.run;
    connect(run, &PublishRun::progressChanged, this, [this] {
        // Progress ticks are shown only on the publishing step; rebuilding that step reads the
        // run's progress anyway.
        if (m_step == Step::Publishing)
            refreshProgress();
    });
    connect(run, &PublishRun::finished, this, [this, run] {
        disconnect(run, nullptr, this, nullptr);
        setStep(Step::Results);
    });
}

void PublishDialog::backToEvents()
{
    if (m_step != Step::ModeSelection)
        return;
    // Leaving the modes drops a pending existence check, whose answer finds a new generation, and
    // frees the publish button.
    ++m_generation;
    m_checking = false;
    setStep(Step::Events);
}

void PublishDialog::backToModes()
{
    if (m_step == Step::ConfirmUpdate)
        setStep(Step::ModeSelection);
}

void PublishDialog::close()
{
    // Drops every answer still due; onClose runs before the dialog is dismissed, and a running
    // PublishRun is not stopped.
    ++m_generation;
    if (m_ctx.onClose)
        m_ctx.onClose();
    dismiss();
}

void PublishDialog::cancelRequested()
{
    close();
}

// ---- views ------------------------------------------------------------------

void PublishDialog::setStep(Step step)
{
    // Rebuilt before the signal, so listeners find the new step's widgets in place.
    m_step = step;
    rebuild();
    emit stepChanged(step);
}

// Plain text, so event names and other engine texts are never read as markup.
QLabel* PublishDialog::label(const char* name, bool wrap)
{
    auto* l = new QLabel(m_page);
    l->setObjectName(QLatin1String(name));
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(wrap);
    return l;
}

// The stretch goes first, so the buttons added afterwards sit at the right.
QWidget* PublishDialog::buttonRow()
{
    auto* row = new QWidget(m_page);
    row->setObjectName(QStringLiteral("pd-actions"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->addStretch(1);
    m_pageLayout->addWidget(row);
    return row;
}

namespace {

// Not auto-default, so Enter in a line edit presses no button; the click is connected with the
// button as context and ends with it.
QPushButton* actionButton(QWidget* row, const char* name, Tr text, bool accent, std::function<void()> onClick)
{
    auto* b = new QPushButton(row);
    b->setObjectName(QLatin1String(name));
    b->setProperty("variant", accent ? "accent" : "ghost");
    b->setAutoDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    I18n::bindText(b, std::move(text));
    QObject::connect(b, &QPushButton::clicked, b, [onClick = std::move(onClick)] { onClick(); });
    row->layout()->addWidget(b);
    return b;
}

} // namespace

void PublishDialog::rebuild()
{
    // Each step draws its page afresh: the steps share nothing on screen.
    m_list = nullptr;
    // Nulled because the refresh helpers test these pointers: an answer arriving later then
    // touches no widget of the old page.
    m_codeErrorLabel = nullptr;
    m_progress = nullptr;
    m_publishButton = nullptr;
    m_modeBoxes.clear();
    m_noModeLabel = nullptr;
    // The focus often lies on a widget of the page that goes (the button or
    // the row just clicked): the dialog keeps it, or the keys would reach
    // nothing, Escape included, until the next click.
    if (QWidget* focus = QApplication::focusWidget(); isVisible() && (!focus || m_page->isAncestorOf(focus)))
        setFocus(Qt::OtherFocusReason);
    // Built hidden and shown at once whole, so that the box is placed for
    // the new step's size (widgets added to a shown page would only appear
    // at the next turn of the event loop).
    m_page->hide();
    // Only the page's direct items are taken; nested widgets go with their parents. deleteLater,
    // because the button just clicked may still be inside its own signal.
    while (QLayoutItem* item = m_pageLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Out of the tree at once, so that nothing finds the old page.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        // Deletes the layout item only; its widget is already scheduled for deletion.
        delete item;
    }
    switch (m_step) {
    case Step::Loading:
        buildWaiting(Tr("publish.connecting"), Tr("publish.loadingAriaLabel"));
        break;
    case Step::ConnectionError:
        buildConnectionError(false);
        break;
    case Step::ScopeError:
        buildConnectionError(true);
        break;
    case Step::Events:
        buildEvents();
        break;
    case Step::ModeSelection:
        buildModes();
        break;
    case Step::ConfirmUpdate:
        buildConfirm();
        break;
    case Step::Publishing:
        buildWaiting(Tr("publish.publishing"), Tr("publish.publishingAriaLabel"));
        // Filled at once, so a reopened dialog shows the run's current mode without waiting for
        // the next tick.
        refreshProgress();
        break;
    case Step::Results:
        buildResults();
        break;
    }
    m_page->show();
    // Another step, another size: placed centred for it. While the user
    // works inside the step the box keeps this top edge.
    recentre();
}

void PublishDialog::buildWaiting(const Tr& text, const Tr& accessible)
{
    auto* spinner = new PublishSpinner(m_page);
    spinner->setObjectName(QStringLiteral("pd-spinner"));
    I18n::bindAccessibleName(spinner, accessible);
    m_pageLayout->addWidget(spinner, 0, Qt::AlignHCenter);
    QLabel* caption = label("pd-waiting-text");
    caption->setAlignment(Qt::AlignHCenter);
    I18n::bindText(caption, text);
    m_pageLayout->addWidget(caption);
    // The progress line exists only on the publishing step; on loading m_progress stays null and
    // refreshProgress() does nothing.
    if (m_step == Step::Publishing) {
        m_progress = label("pd-progress");
        m_progress->setAlignment(Qt::AlignHCenter);
        m_pageLayout->addWidget(m_progress);
    }
}

// No progress yet gives an empty line. For the second of three modes the text gets index 2, total
// 3 and the mode's label, translated now and passed as a value.
void PublishDialog::refreshProgress()
{
    if (!m_progress || !m_ctx.run)
        return;
    const auto& progress = m_ctx.run->progress();
    if (!progress) {
        m_progress->clear();
        return;
    }
    const QString mode = I18n::t(QString::fromLatin1(modeRow(progress->mode).labelKey));
    I18n::bindText(m_progress, Tr("publish.publishingProgress",
                                   {{"mode", mode}, {"index", progress->index}, {"total", progress->total}}));
}

void PublishDialog::buildConnectionError(bool scope)
{
    QLabel* icon = label("pd-error-icon");
    icon->setText(QStringLiteral("⚠️"));
    icon->setAlignment(Qt::AlignHCenter);
    m_pageLayout->addWidget(icon);
    QLabel* title = label("pd-error-title");
    title->setAlignment(Qt::AlignHCenter);
    I18n::bindText(title, Tr(scope ? QStringLiteral("publish.scopeError") : QStringLiteral("publish.connectionError")));
    m_pageLayout->addWidget(title);
    QLabel* hint = label("pd-error-hint");
    hint->setAlignment(Qt::AlignHCenter);
    I18n::bindText(hint, Tr(scope ? QStringLiteral("publish.scopeErrorHint") : QStringLiteral("publish.connectionErrorHint")));
    m_pageLayout->addWidget(hint);
    // The extra hint appears only for a connection error, not for a scope refusal.
    if (!scope) {
        QLabel* offline = label("pd-error-sans-borne");
        offline->setAlignment(Qt::AlignHCenter);
        I18n::bindText(offline, Tr("publish.connectionErrorSansBorne"));
        m_pageLayout->addWidget(offline);
    }
    QWidget* row = buttonRow();
    actionButton(row, "pd-close", Tr("publish.close"), false, [this] { close(); });
    actionButton(row, "pd-retry", Tr("publish.retry"), true, [this] { retry(); });
}

void PublishDialog::buildEvents()
{
    auto* search = new QLineEdit(m_page);
    search->setObjectName(QStringLiteral("pd-search"));
    search->setText(m_search);
    search->setClearButtonEnabled(true);
    I18n::bindPlaceholder(search, Tr("publish.searchPlaceholder"));
    I18n::bindAccessibleName(search, Tr("publish.searchAriaLabel"));
    // textEdited fires for user edits only, so the restored text set above starts nothing.
    connect(search, &QLineEdit::textEdited, this, &PublishDialog::setSearch);
    m_pageLayout->addWidget(search);

    auto* codeRow = new QWidget(m_page);
    auto* codeLayout = new QHBoxLayout(codeRow);
    codeLayout->setContentsMargins(0, 0, 0, 0);
    QLabel* codeLabel = label("pd-code-label", false);
    I18n::bindText(codeLabel, Tr("publish.codeLabel"));
    codeLayout->addWidget(codeLabel);
    auto* code = new QLineEdit(codeRow);
    code->setObjectName(QStringLiteral("pd-code"));
    code->setText(m_code);
    // The length limit does not stop pasted non-digits; setCode() filters them.
    code->setMaxLength(6);
    code->setInputMethodHints(Qt::ImhDigitsOnly);
    code->setFixedWidth(110);
    I18n::bindAccessibleName(code, Tr("publish.codeAriaLabel"));
    connect(code, &QLineEdit::textEdited, this, [this, code](const QString& text) {
        setCode(text);
        // The field is rewritten only when filtering changed it, for example a typed letter
        // removed; setText does not emit textEdited, so this does not recurse.
        if (code->text() != m_code)
            code->setText(m_code);
    });
    codeLayout->addWidget(code);
    codeLayout->addStretch(1);
    m_pageLayout->addWidget(codeRow);
    m_codeErrorLabel = label("pd-code-error");
    m_pageLayout->addWidget(m_codeErrorLabel);

    m_list = new QListWidget(m_page);
    m_list->setObjectName(QStringLiteral("pd-events"));
    m_list->setMaximumHeight(LIST_HEIGHT);
    m_list->setTextElideMode(Qt::ElideRight);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The last-published event takes two lines.
    m_list->setUniformItemSizes(false);
    I18n::bindAccessibleName(m_list, Tr("publish.eventsAriaLabel"));
    // Each row holds its event id under Qt::UserRole; a click selects it, a double click selects
    // it and goes on to the modes.
    connect(m_list, &QListWidget::itemClicked, this,
        [this](QListWidgetItem* item) { selectEvent(item->data(Qt::UserRole).toString()); });
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        selectEvent(item->data(Qt::UserRole).toString());
        goToModes();
    });
    m_pageLayout->addWidget(m_list);
    // Styled before the rows are measured: a remembered event is scrolled
    // to at once, and the rows' height measured then would be kept.
    m_list->ensurePolished();

    QWidget* row = buttonRow();
    actionButton(row, "pd-cancel", Tr("publish.cancel"), false, [this] { close(); });
    m_publishButton = actionButton(row, "pd-publish", Tr("publish.publish"), true, [this] { goToModes(); });
    refreshEventList();
    // The rows are written in the language of the moment ("no events", the
    // last-published mark, the dates).
    I18n::bind(m_list, [this] { refreshEventList(); });
    search->setFocus();
}

// Called after each change of search, code, selection or lookup answer: updates the error line and
// button, then clears and refills the list from visibleEvents().
void PublishDialog::refreshEventList()
{
    if (m_codeErrorLabel) {
        m_codeErrorLabel->setVisible(m_codeError.has_value());
        if (m_codeError)
            I18n::bindText(m_codeErrorLabel, *m_codeError);
    }
    if (m_publishButton)
        m_publishButton->setEnabled(!m_selectedId.isEmpty());
    if (!m_list)
        return;
    m_list->clear();
    const QString lastPublished = m_ctx.project
        ? QString::fromStdString(jsonStringOr(m_ctx.project->metadata, "lastPublishedEventId", ""))
        : QString();
    const std::vector<LiveEvent> shown = visibleEvents();
    // The placeholder row has no flags, so it can be neither selected nor clicked into an id.
    if (shown.empty()) {
        auto* empty = new QListWidgetItem(I18n::t("publish.noEvents"), m_list);
        empty->setFlags(Qt::NoItemFlags);
        return;
    }
    QListWidgetItem* selected = nullptr;
    for (const LiveEvent& e : shown) {
        QStringList parts;
        parts << statusDot(e.status) + QLatin1Char(' ') + e.name;
        if (e.client && !e.client->isEmpty())
            parts << *e.client;
        if (e.startDate) {
            const QString date = formatIsoDate(*e.startDate, I18n::currentLanguage());
            if (!date.isEmpty())
                parts << date;
        }
        QString text = parts.join(QStringLiteral(" · "));
        // On a line of its own: in front of the name it pushed the client
        // and the date out of the row.
        if (!lastPublished.isEmpty() && e.id == lastPublished)
            text = QStringLiteral("⭐ ") + I18n::t("publish.lastPublished") + QLatin1Char('\n') + text;
        auto* item = new QListWidgetItem(text, m_list);
        item->setData(Qt::UserRole, e.id);
        item->setToolTip(e.name);
        if (e.id == m_selectedId)
            selected = item;
    }
    // The selected event, for instance the last-published one preselected at construction, is made
    // current and scrolled into view.
    if (selected) {
        m_list->setCurrentItem(selected);
        m_list->scrollToItem(selected);
    }
}

void PublishDialog::buildModes()
{
    QLabel* heading = label("pd-modes-title");
    I18n::bindText(heading, Tr("publish.selectModes"));
    m_pageLayout->addWidget(heading);
    QLabel* eventName = label("pd-modes-event");
    eventName->setText(m_chosenEvent ? m_chosenEvent->name : QString());
    m_pageLayout->addWidget(eventName);

    // One row per offered mode, whatever its state; incompatible and full modes are shown but
    // disabled.
    for (CaptureMode mode : m_offered) {
        const PublishMode& row = modeRow(mode);
        const int count = m_counts.count(mode);
        const bool incompatible = !nombreDeZonesAccepte(mode, m_zoneCount);
        const bool full = count >= MAX_MASQUES_PAR_MODE;
        const bool chosen = std::find(m_chosen.begin(), m_chosen.end(), mode) != m_chosen.end();

        auto* line = new QWidget(m_page);
        line->setObjectName(QStringLiteral("pd-mode-row"));
        line->setAttribute(Qt::WA_StyledBackground);
        line->setProperty("mode", captureModeText(mode));
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(8, 4, 8, 4);
        auto* box = new QCheckBox(line);
        box->setObjectName(QStringLiteral("pd-mode-") + captureModeText(mode));
        I18n::bindText(box, Tr(QString::fromLatin1(row.labelKey)));
        box->setChecked(chosen);
        // A chosen mode stays enabled even when incompatible or full, so it can still be unticked.
        box->setEnabled(!(incompatible || full) || chosen);
        connect(box, &QCheckBox::clicked, this, [this, mode] { toggleMode(mode); });
        layout->addWidget(box);
        m_modeBoxes.emplace_back(mode, box);
        if (conseilMasqueVideo(m_ctx.layout.contentType, mode)) {
            auto* advice = new QLabel(QStringLiteral("ℹ️"), line);
            advice->setObjectName(QStringLiteral("pd-mode-advice"));
            I18n::bindToolTip(advice, Tr("publish.printMaskVideoAdvice"));
            I18n::bindAccessibleName(advice, Tr("publish.printMaskVideoAdvice"));
            layout->addWidget(advice);
        }
        layout->addStretch(1);
        auto* status = new QLabel(line);
        status->setObjectName(QStringLiteral("pd-mode-status"));
        if (incompatible) {
            status->setProperty("state", QStringLiteral("incompatible"));
            // PhotoIa has its own incompatibility text and every other mode the other one; both
            // are given the zone count.
            I18n::bindText(status, Tr(mode == CaptureMode::PhotoIa ? QStringLiteral("publish.modeIncompatible.maxTwoZones")
                                                                  : QStringLiteral("publish.modeIncompatible.exactlyOneZone"),
                                       {{"count", m_zoneCount}}));
        } else if (full) {
            status->setProperty("state", QStringLiteral("full"));
            I18n::bindText(status, Tr("publish.modeMaxReached"));
        } else {
            // Warns from four fifths of the maximum, compared without division: with a maximum of
            // 10, counts 8 and 9 warn and 7 does not.
            status->setProperty("state", count * 5 >= MAX_MASQUES_PAR_MODE * 4 ? QStringLiteral("warning") : QString());
            I18n::bindText(status, Tr("publish.modeCount", {{"count", count}, {"max", MAX_MASQUES_PAR_MODE}}));
        }
        layout->addWidget(status);
        m_pageLayout->addWidget(line);
    }
    // Its room is kept while hidden: the card would otherwise shrink and move
    // every row at the first tick.
    m_noModeLabel = label("pd-no-mode");
    I18n::bindText(m_noModeLabel, Tr("publish.noModeSelected"));
    QSizePolicy keepRoom = m_noModeLabel->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    m_noModeLabel->setSizePolicy(keepRoom);
    m_pageLayout->addWidget(m_noModeLabel);
    QWidget* row = buttonRow();
    actionButton(row, "pd-back", Tr("publish.back"), false, [this] { backToEvents(); });
    m_publishButton = actionButton(row, "pd-publish", Tr("publish.publish"), true, [this] { requestPublish(); });
    refreshModeChoices();
}

// Runs on each toggle without rebuilding, keeping the same enable rule as buildModes() and the
// count in the button text.
void PublishDialog::refreshModeChoices()
{
    for (const auto& [mode, box] : m_modeBoxes) {
        const bool chosen = std::find(m_chosen.begin(), m_chosen.end(), mode) != m_chosen.end();
        const bool incompatible = !nombreDeZonesAccepte(mode, m_zoneCount);
        const bool full = m_counts.count(mode) >= MAX_MASQUES_PAR_MODE;
        box->setChecked(chosen);
        box->setEnabled(!(incompatible || full) || chosen);
    }
    if (m_noModeLabel)
        m_noModeLabel->setVisible(m_chosen.empty());
    if (m_publishButton) {
        I18n::bindText(m_publishButton,
            m_chosen.empty() ? Tr("publish.publish") : Tr("publish.publishCount", {{"count", int(m_chosen.size())}}));
        // Disabled while the existence check runs, so one press gives one check.
        m_publishButton->setEnabled(!m_chosen.empty() && !m_checking);
    }
}

// Lists only the chosen modes that have masks to replace, each by its first id cut to 12
// characters; the user can go back, publish new masks or replace the old ones.
void PublishDialog::buildConfirm()
{
    QLabel* title = label("pd-confirm-title");
    I18n::bindText(title, Tr("publish.alreadyPublishedTitle"));
    m_pageLayout->addWidget(title);
    QLabel* eventName = label("pd-confirm-event");
    eventName->setText(m_chosenEvent ? m_chosenEvent->name : QString());
    m_pageLayout->addWidget(eventName);
    QLabel* modes = label("pd-confirm-modes");
    I18n::bindText(modes, Tr("publish.alreadyPublishedModes"));
    m_pageLayout->addWidget(modes);
    for (CaptureMode mode : m_chosen) {
        const auto it = m_toReplace.find(mode);
        if (it == m_toReplace.end() || it->second.empty())
            continue;
        QLabel* line = label("pd-confirm-row");
        const QString id = it->second.front();
        const QString key = QString::fromLatin1(modeRow(mode).labelKey);
        I18n::bindText(line, Tr::computed([key, id] {
            return QStringLiteral("✅ ") + I18n::t(key) + QStringLiteral(" — ") + id.left(12) + QStringLiteral("…");
        }));
        m_pageLayout->addWidget(line);
    }
    QLabel* question = label("pd-confirm-question");
    I18n::bindText(question, Tr("publish.replaceOrCreate"));
    m_pageLayout->addWidget(question);
    QWidget* row = buttonRow();
    actionButton(row, "pd-back", Tr("publish.back"), false, [this] { backToModes(); });
    actionButton(row, "pd-new-mask", Tr("publish.newMask"), false, [this] { startRun(false); });
    actionButton(row, "pd-update", Tr("publish.update"), true, [this] { startRun(true); });
}

// The heading is all-success only when every result succeeded and there is at least one; none
// succeeded, an empty list included, gives failed; anything else partial.
void PublishDialog::buildResults()
{
    const std::vector<PublishResult> results = m_ctx.run ? m_ctx.run->results() : std::vector<PublishResult>{};
    const auto successes = std::count_if(results.begin(), results.end(), [](const PublishResult& r) { return r.success; });
    QLabel* heading = label("pd-result-heading");
    heading->setAlignment(Qt::AlignHCenter);
    const bool all = successes == qsizetype(results.size()) && !results.empty();
    heading->setProperty("state", all ? QStringLiteral("success") : successes == 0 ? QStringLiteral("failed") : QStringLiteral("partial"));
    I18n::bindText(heading, Tr(all ? QStringLiteral("publish.result.allSuccess")
                                  : successes == 0 ? QStringLiteral("publish.result.allFailed")
                                                   : QStringLiteral("publish.result.partial")));
    m_pageLayout->addWidget(heading);
    for (const PublishResult& r : results) {
        auto* line = new QWidget(m_page);
        line->setObjectName(QStringLiteral("pd-result-row"));
        line->setAttribute(Qt::WA_StyledBackground);
        line->setProperty("success", r.success);
        auto* layout = new QVBoxLayout(line);
        layout->setContentsMargins(8, 4, 8, 4);
        auto* head = new QLabel(line);
        head->setObjectName(QStringLiteral("pd-result-mode"));
        head->setTextFormat(Qt::PlainText);
        const QString mark = r.success ? QStringLiteral("✅ ") : QStringLiteral("⚠️ ");
        const QString key = QString::fromLatin1(modeRow(r.mode).labelKey);
        I18n::bindText(head, Tr::computed([mark, key] { return mark + I18n::t(key); }));
        layout->addWidget(head);
        auto* detail = new QLabel(line);
        detail->setObjectName(QStringLiteral("pd-result-detail"));
        detail->setTextFormat(Qt::PlainText);
        detail->setWordWrap(true);
        // A success is reported first, then a scope refusal, then no answer; any other failure
        // shows its error text with its tag stripped.
        if (r.success)
            I18n::bindText(detail, Tr("publish.result.published"));
        else if (r.scopeRefused)
            I18n::bindText(detail, Tr("publish.result.scopeRefused"));
        else if (r.noAnswer)
            I18n::bindText(detail, Tr("publish.result.noAnswer"));
        else
            detail->setText(messageSansEtiquette(r.error));
        layout->addWidget(detail);
        // Shown beside the mode's own outcome, for a result whose old mask was not removed.
        if (r.ancienNonRetire) {
            auto* old = new QLabel(line);
            old->setObjectName(QStringLiteral("pd-result-old"));
            old->setTextFormat(Qt::PlainText);
            old->setWordWrap(true);
            I18n::bindText(old, Tr("publish.result.ancienNonRetire"));
            layout->addWidget(old);
        }
        m_pageLayout->addWidget(line);
    }
    QWidget* row = buttonRow();
    actionButton(row, "pd-close", Tr("publish.close"), true, [this] { close(); });
}

// Id and name come from the metadata, empty when absent; the whole metadata goes along for the
// record.
PublishProject publishProjectOf(const ProjectFile& file)
{
    return PublishProject{QString::fromStdString(jsonStringOr(file.metadata, "id", "")),
        QString::fromStdString(jsonStringOr(file.metadata, "name", "")), file.metadata};
}

// The run and the link model are captured by address and must outlive every dialog opened; the
// engine provider is copied into each dialog's context.
PublishLauncher makePublishLauncher(
    PublishRun& run, DeepLinkModel& deepLinks, std::function<std::optional<LiveEngineClient>()> engine)
{
    return [run = &run, links = &deepLinks, engine = std::move(engine)](
               QWidget* owner, const Template& layout, const std::optional<ProjectFile>& project,
               std::function<void()> onClose) {
        std::optional<PublishProject> published;
        if (project)
            published = publishProjectOf(*project);
        return PublishDialog::open(owner, {layout, published, run, links, engine, std::move(onClose)});
    };
}

} // namespace vellumo

#include "moc_PublishDialog.cpp"
