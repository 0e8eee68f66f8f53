/*
 * Builds and runs the fonts dialog: an add section above a searchable list of FontRow widgets kept
 * in m_rowByFamily. Library and face changes, and search edits, go through scheduleRefresh, which
 * merges them into one refresh on the next pass of the event loop. refresh matches the rows to the
 * library's order, then refreshSelection brings the rows and the SelectionBar in line with
 * MultiSelection. Library calls finish later through whenSettled callbacks, which set the message
 * and the busy flags. A bulk delete moves from the confirmation to runBulkDelete, then to
 * deleteNext one family at a time, and ends by closing the confirmation and narrowing the
 * selection.
 */
#include "controls/FontsModal.h"

#include "controls/FontRow.h"
#include "controls/MultiSelection.h"
#include "controls/SelectionBar.h"
#include "core/Timeouts.h"
#include "fonts/FontFaceSet.h"
#include "fonts/FontImportRules.h"
#include "fonts/FontLibrary.h"
#include "fonts/FontLibraryErrors.h"
#include "kit/ConfirmModal.h"
#include "kit/I18n.h"
#include "kit/InfoTooltip.h"
#include "telemetry/Telemetry.h"
#include "platform/DialogService.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace vellumo {

namespace {

// The samples' pixel size; with it FontSample asks for 160×30.
constexpr int SAMPLE_PIXEL_SIZE = 20;
// Rows made per pass of the event loop: the first ones fill the view and
// the dialog shows at once; a long list fills in just after.
constexpr int ROWS_PER_PASS = 24;

// A list that asks for the room its rows take, so that the dialog grows
// with it up to its largest height and only the list scrolls beyond.
class FittingScrollArea : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;

    // The width keeps room for the vertical scroll bar even while it is hidden, so the rows do not
    // reflow when it appears.
    QSize sizeHint() const override
    {
        const QSize content = widget() ? widget()->sizeHint() : QSize();
        const int frame = 2 * frameWidth();
        return {content.width() + frame + verticalScrollBar()->sizeHint().width(), content.height() + frame};
    }
    // However short the box, the list keeps at least 120 pixels.
    QSize minimumSizeHint() const override { return {0, 120}; }
};

// The dialog's content. Its wrapped message would make its height depend on
// its width, and the frame's scroll area then keeps such a body at its full
// height and scrolls it whole; without that, the body takes the height the
// box has and only the list scrolls.
class DialogContent : public QWidget
{
public:
    using QWidget::QWidget;
    bool hasHeightForWidth() const override { return false; }
};

ModalFrame::Options frameOptions()
{
    ModalFrame::Options o;
    o.name = QStringLiteral("fonts-modal");
    o.maxWidth = 480;
    o.maxHeightRatio = 0.85;
    o.closeButton = Tr("fonts.close");
    return o;
}

} // namespace

// A bulk delete under way: the families taken when it was confirmed, in
// selection order, and those that could not be deleted.
struct FontsModal::BulkRun
{
    // A copy of the selection taken at confirmation, so later selection changes do not alter a run
    // already under way.
    QStringList families;
    // The index of the next family to delete; deleteNext advances it before each request.
    qsizetype next = 0;
    QStringList failed;
};

// The widgets are all built before the signals are connected. The constructor then calls
// updateGoogleButton and refresh directly, so the button state and the first rows exist before the
// dialog is shown.
FontsModal::FontsModal(
    FontLibrary& library, DialogService& dialogs, FontFaceSet& faces, std::function<void()> onClose, QWidget* parent)
    : ModalFrame(frameOptions(), parent)
    , m_library(library)
    , m_dialogs(dialogs)
    , m_faces(faces)
    , m_onClose(std::move(onClose))
    , m_selection(new MultiSelection(this))
{
    setTitle(Tr("fonts.title"));
    auto* content = new DialogContent(this);
    bodyLayout()->addWidget(content);
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(14);

    // Adding a font.
    auto* add = new QFrame(content);
    add->setObjectName(QStringLiteral("fonts-modal-add"));
    auto* addLayout = new QVBoxLayout(add);
    addLayout->setContentsMargins(0, 0, 0, 0);
    addLayout->setSpacing(8);
    auto* addHeader = new QHBoxLayout;
    addHeader->setSpacing(6);
    auto* addTitle = new QLabel(add);
    addTitle->setObjectName(QStringLiteral("fonts-modal-section-title"));
    I18n::bindText(addTitle, Tr("fonts.addTitle"));
    addHeader->addWidget(addTitle);
    addHeader->addWidget(new InfoTooltip(Tr("fonts.methodsInfo"), Tr("fonts.methodsInfoLabel"), add));
    addHeader->addStretch(1);
    addLayout->addLayout(addHeader);

    m_import = new QPushButton(add);
    m_import->setObjectName(QStringLiteral("fonts-modal-import"));
    m_import->setProperty("variant", QStringLiteral("accent"));
    m_import->setAutoDefault(false);
    m_import->setCursor(Qt::PointingHandCursor);
    I18n::bindText(m_import, Tr("fonts.import"));
    addLayout->addWidget(m_import);

    auto* googleRow = new QHBoxLayout;
    googleRow->setSpacing(8);
    m_google = new QLineEdit(add);
    m_google->setObjectName(QStringLiteral("fonts-modal-google"));
    I18n::bindPlaceholder(m_google, Tr("fonts.googlePlaceholder"));
    I18n::bindAccessibleName(m_google, Tr("fonts.googlePlaceholder"));
    googleRow->addWidget(m_google, 1);
    m_googleAdd = new QPushButton(add);
    m_googleAdd->setObjectName(QStringLiteral("fonts-modal-google-add"));
    m_googleAdd->setProperty("variant", QStringLiteral("ghost"));
    m_googleAdd->setAutoDefault(false);
    m_googleAdd->setCursor(Qt::PointingHandCursor);
    googleRow->addWidget(m_googleAdd);
    addLayout->addLayout(googleRow);

    m_message = new QLabel(add);
    m_message->setObjectName(QStringLiteral("fonts-modal-error"));
    m_message->setProperty("role", QStringLiteral("alert"));
    m_message->setTextFormat(Qt::PlainText); // messages may quote a server's text
    m_message->setWordWrap(true);
    // Hidden until setMessage gives it a text.
    m_message->hide();
    addLayout->addWidget(m_message);
    body->addWidget(add);

    // The list.
    m_empty = new QLabel(content);
    m_empty->setObjectName(QStringLiteral("fonts-modal-empty"));
    m_empty->setAlignment(Qt::AlignCenter);
    I18n::bindText(m_empty, Tr("fonts.empty"));
    body->addWidget(m_empty);

    m_listSection = new QWidget(content);
    auto* listLayout = new QVBoxLayout(m_listSection);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(8);
    auto* tools = new QHBoxLayout;
    tools->setSpacing(8);
    m_search = new QLineEdit(m_listSection);
    m_search->setObjectName(QStringLiteral("fonts-modal-search"));
    m_search->setClearButtonEnabled(true);
    I18n::bindPlaceholder(m_search, Tr("fonts.searchPlaceholder"));
    I18n::bindAccessibleName(m_search, Tr("fonts.searchPlaceholder"));
    tools->addWidget(m_search, 1);
    m_select = new QPushButton(m_listSection);
    m_select->setObjectName(QStringLiteral("fonts-modal-select"));
    m_select->setProperty("variant", QStringLiteral("ghost"));
    m_select->setAutoDefault(false);
    m_select->setCursor(Qt::PointingHandCursor);
    I18n::bindText(m_select, Tr("fonts.select"));
    tools->addWidget(m_select);
    listLayout->addLayout(tools);
    m_bar = new SelectionBar({QStringLiteral("fonts.selectedCount"), QStringLiteral("fonts.selectAll"),
                                 QStringLiteral("fonts.deselectAll"), QStringLiteral("fonts.deleteSelected"),
                                 QStringLiteral("fonts.cancelSelection")},
        m_listSection);
    // Hidden until selection mode; refreshSelection shows it in place of the select button.
    m_bar->hide();
    listLayout->addWidget(m_bar);
    m_noMatch = new QLabel(m_listSection);
    m_noMatch->setObjectName(QStringLiteral("fonts-modal-no-match"));
    m_noMatch->setAlignment(Qt::AlignCenter);
    I18n::bindText(m_noMatch, Tr("fonts.searchEmpty"));
    listLayout->addWidget(m_noMatch);
    m_listArea = new FittingScrollArea(m_listSection);
    m_listArea->setObjectName(QStringLiteral("fonts-modal-list"));
    m_listArea->setFrameShape(QFrame::NoFrame);
    m_listArea->setWidgetResizable(true);
    m_listArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listArea->viewport()->setAutoFillBackground(false);
    // Made without a parent; setWidget hands it to the scroll area.
    m_rows = new QWidget;
    m_rows->setObjectName(QStringLiteral("fonts-modal-rows"));
    m_rows->setAutoFillBackground(false);
    auto* rowsLayout = new QVBoxLayout(m_rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(6);
    // The stretch stays last: refresh inserts rows at positions ahead of it, so the rows pack to
    // the top.
    rowsLayout->addStretch(1);
    m_listArea->setWidget(m_rows);
    listLayout->addWidget(m_listArea, 1);
    body->addWidget(m_listSection, 1);

    connect(m_import, &QPushButton::clicked, this, &FontsModal::chooseFile);
    connect(m_google, &QLineEdit::returnPressed, this, &FontsModal::addGoogleFont);
    connect(m_google, &QLineEdit::textChanged, this, &FontsModal::updateGoogleButton);
    connect(m_googleAdd, &QPushButton::clicked, this, &FontsModal::addGoogleFont);
    connect(m_search, &QLineEdit::textChanged, this, &FontsModal::scheduleRefresh);
    connect(m_select, &QPushButton::clicked, m_selection, &MultiSelection::enterSelection);
    connect(m_bar, &SelectionBar::toggleSelectAllRequested, m_selection, &MultiSelection::toggleSelectAllVisible);
    connect(m_bar, &SelectionBar::deleteRequested, this, &FontsModal::openBulkConfirmation);
    connect(m_bar, &SelectionBar::cancelRequested, m_selection, &MultiSelection::exitSelection);
    connect(m_selection, &MultiSelection::changed, this, &FontsModal::refreshSelection);
    // Library changes, face changes and search edits all go through scheduleRefresh, so a burst of
    // them costs one refresh.
    connect(&m_library, &FontLibrary::importedFontsChanged, this, &FontsModal::scheduleRefresh);
    connect(&m_faces, &FontFaceSet::facesChanged, this, &FontsModal::scheduleRefresh);

    updateGoogleButton();
    refresh();
}

FontsModal* FontsModal::open(
    QWidget* owner, FontLibrary& library, DialogService& dialogs, FontFaceSet& faces, std::function<void()> onClose)
{
    auto* modal = new FontsModal(library, dialogs, faces, std::move(onClose));
    library.rechargerSiEchec();
    modal->openOver(owner);
    return modal;
}

QStringList FontsModal::listedFamilies() const
{
    // The search is trimmed and matched as a case-insensitive substring; an empty search lists
    // every family. For example, "ro" lists "Roboto" and "Prompt" but not "Lato".
    const QString search = m_search->text().trimmed();
    QStringList out;
    for (const ImportedFont& font : m_library.importedFonts())
        if (search.isEmpty() || font.family.contains(search, Qt::CaseInsensitive))
            out.append(font.family);
    return out;
}

QString FontsModal::shownMessage() const
{
    // Reads the text of the stored Tr, and is empty when no message is set.
    return m_messageText ? m_messageText->text() : QString();
}

ConfirmModal* FontsModal::bulkConfirmation() const
{
    return m_confirm;
}

FontRow* FontsModal::rowOf(const QString& family) const
{
    // Null for a family that is unknown or whose row a later pass has not made yet.
    return m_rowByFamily.value(family);
}

void FontsModal::cancelRequested()
{
    // Closes directly, not through escape, so the close button and the dim layer close the dialog
    // even in selection mode or with the confirmation open.
    close();
}

void FontsModal::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Handled here and not passed on to ModalFrame, so Escape follows the steps in escape.
        event->accept();
        escape();
        return;
    }
    ModalFrame::keyPressEvent(event);
}

bool FontsModal::eventFilter(QObject* watched, QEvent* event)
{
    // The confirmation ignores Escape; over this dialog, Escape closes it.
    if (watched == m_confirm && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        escape();
        return true;
    }
    return ModalFrame::eventFilter(watched, event);
}

void FontsModal::escape()
{
    // While a bulk delete runs, Escape leaves the confirmation open; deleteNext closes it when the
    // run ends.
    if (m_confirm) {
        if (!m_bulkDeleting)
            closeBulkConfirmation();
    } else if (m_selection->selectionMode()) {
        m_selection->exitSelection();
    } else {
        close();
    }
}

void FontsModal::close()
{
    // Makes close run once: later calls neither dismiss again nor run onClose a second time.
    if (m_closed)
        return;
    m_closed = true;
    // The confirmation is closed first so it does not stay over a dismissed dialog.
    closeBulkConfirmation();
    dismiss();
    if (m_onClose)
        m_onClose();
}

void FontsModal::setMessage(std::optional<Tr> message)
{
    // The message is kept as a Tr, which both the label binding and shownMessage use. nullopt only
    // hides the label; its last text stays bound.
    m_messageText = std::move(message);
    if (m_messageText)
        I18n::bindText(m_message, *m_messageText);
    m_message->setVisible(m_messageText.has_value());
}

void FontsModal::chooseFile()
{
    OpenDialogOptions options;
    options.title = I18n::t("fonts.chooserTitle");
    options.startIn = DialogStartFolder::Documents;
    QStringList extensions;
    for (const char* extension : FONT_FILE_EXTENSIONS)
        extensions.append(QString::fromLatin1(extension));
    // Every file too: a font saved under another extension is told apart
    // by a clear message rather than hidden.
    options.filters = {{I18n::t("fonts.filterFonts"), extensions},
        {I18n::t("fonts.filterAll"), {QStringLiteral("*")}}};
    whenSettled(
        m_dialogs.open(options), this,
        [this](const QStringList& paths) {
            // An empty list of paths imports nothing.
            if (!paths.isEmpty())
                importFile(paths.front());
        },
        [this](std::exception_ptr error) {
            qWarning().noquote() << "[FontsModal] Import échoué :" << errorMessage(error);
            // A failure of the file chooser itself gets the same message as a failed import.
            setMessage(Tr("fonts.importEchec"));
        });
}

void FontsModal::importFile(const QString& path)
{
    // Each attempt clears the previous message.
    setMessage(std::nullopt);
    // Success does nothing here; the list changes only through the refreshes its connected signals
    // schedule.
    whenSettled(
        m_library.importFont(path), this, [](const ImportedFont&) {},
        [this](std::exception_ptr error) {
            try {
                // Rethrown so the error can be sorted by type: an UnsupportedFontError gets its
                // own message, and any other error is logged and gets the generic one.
                std::rethrow_exception(error);
            } catch (const UnsupportedFontError&) {
                setMessage(Tr("fonts.unsupported"));
            } catch (...) {
                qWarning().noquote() << "[FontsModal] Import échoué :" << errorMessage(error);
                setMessage(Tr("fonts.importEchec"));
            }
        });
}

void FontsModal::addGoogleFont()
{
    const QString text = m_google->text().trimmed();
    // An empty field or a request already running does nothing.
    if (text.isEmpty() || m_adding)
        return;
    setMessage(std::nullopt);
    // Marked before the request leaves: a second Enter finds it running.
    m_adding = true;
    updateGoogleButton();
    whenSettled(
        m_library.importGoogleFont(text), this,
        [this](const ImportedFont&) {
            // The field is cleared only on success, so a rejected entry stays in place to be
            // corrected.
            m_google->clear();
            m_adding = false;
            updateGoogleButton();
        },
        [this](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const InvalidGoogleFontError&) {
                setMessage(Tr("fonts.googleInvalid"));
            } catch (...) {
                qWarning().noquote() << "[FontsModal] Ajout Google Font échoué :" << errorMessage(error);
                setMessage(Tr("fonts.googleFetchError"));
            }
            // The flag is reset on this failure path as well; otherwise the button would stay in
            // its adding state and disabled.
            m_adding = false;
            updateGoogleButton();
        });
}

void FontsModal::updateGoogleButton()
{
    // The button's label follows m_adding. It is enabled only when no request is running and the
    // trimmed field is not empty.
    I18n::bindText(m_googleAdd, m_adding ? Tr("fonts.googleAdding") : Tr("fonts.googleAdd"));
    m_googleAdd->setEnabled(!m_adding && !m_google->text().trimmed().isEmpty());
}

// Deletes a single family without asking first; a failure is logged, tracked, and named in the
// message.
void FontsModal::deleteOne(const QString& family)
{
    setMessage(std::nullopt);
    whenSettled(
        m_library.deleteFont(family), this, [] {},
        [this, family](std::exception_ptr error) {
            qWarning().noquote() << "[FontsModal] Suppression échouée :" << family << "—" << errorMessage(error);
            trackErrorHandled(QStringLiteral("save"), QStringLiteral("E_FONT_DELETE"));
            setMessage(Tr("fonts.deleteEchec", {{QStringLiteral("nom"), family}}));
        });
}

void FontsModal::openBulkConfirmation()
{
    // Only one confirmation at a time, none for an empty selection, and none while a run is going.
    if (m_confirm || m_selection->selectedIds().isEmpty() || m_bulkDeleting)
        return;
    ConfirmModalProps props;
    // The title's count is the selection's size at this moment, for example 3 when three families
    // are checked.
    props.title = Tr("fonts.bulkDeleteTitle", {{QStringLiteral("count"), int(m_selection->selectedIds().size())}});
    props.message = {Tr("fonts.bulkDeleteMessage")};
    props.confirmLabel = Tr("fonts.delete");
    props.cancelLabel = Tr("fonts.cancel");
    props.onConfirm = [this] { runBulkDelete(); };
    props.onCancel = [this] { closeBulkConfirmation(); };
    props.icon = QStringLiteral("🗑️");
    m_confirm = ConfirmModal::open(this, std::move(props));
    // Lets eventFilter catch Escape while the confirmation has the keys.
    m_confirm->installEventFilter(this);
    refreshSelection();
}

void FontsModal::closeBulkConfirmation()
{
    // m_confirm is a QPointer, so it is null if the confirmation is already gone, and only a live
    // one is dismissed.
    if (m_confirm)
        m_confirm->dismiss();
    m_confirm = nullptr;
    // Refreshes the bar, whose delete button depends on the run state.
    refreshSelection();
}

void FontsModal::runBulkDelete()
{
    if (m_bulkDeleting)
        return;
    // Shared so that each callback in the chain keeps the run alive until the last request
    // settles.
    auto run = std::make_shared<BulkRun>();
    run->families = m_selection->selectedIds();
    // Set before the first request: it disables the bar's delete button and makes Escape leave the
    // confirmation open.
    m_bulkDeleting = true;
    setMessage(std::nullopt);
    if (m_confirm)
        m_confirm->setEnCours(Tr("fonts.delete"));
    refreshSelection();
    deleteNext(run);
}

void FontsModal::deleteNext(std::shared_ptr<BulkRun> run)
{
    // The next delete starts only after the previous one settles, whether it succeeded or failed.
    // For [A, B, C] where B fails: A succeeds, B fails and failed becomes [B], then C succeeds.
    // The run ends with a message for count 1 naming "B", and the selection keeps only B.
    if (run->next < run->families.size()) {
        const QString family = run->families.at(run->next++);
        whenSettled(
            m_library.deleteFont(family), this, [this, run] { deleteNext(run); },
            [this, run, family](std::exception_ptr error) {
                run->failed.append(family);
                qWarning().noquote() << "[FontsModal] Suppression groupée échouée :" << family << "—" << errorMessage(error);
                deleteNext(run);
            });
        return;
    }
    if (!run->failed.isEmpty()) {
        trackErrorHandled(QStringLiteral("save"), QStringLiteral("E_FONT_DELETE"));
        setMessage(Tr("fonts.bulkDeleteEchecs", {{QStringLiteral("count"), int(run->failed.size())},
                                                     {QStringLiteral("noms"), run->failed.join(QStringLiteral(", "))}}));
    }
    // Cleared before closeBulkConfirmation, whose refreshSelection then re-enables the delete
    // button.
    m_bulkDeleting = false;
    closeBulkConfirmation();
    // With no failures the selection ends; otherwise only the families that failed stay selected,
    // ready for another try.
    if (run->failed.isEmpty())
        m_selection->exitSelection();
    else
        m_selection->keepOnly(run->failed);
}

void FontsModal::scheduleRefresh()
{
    // Signals that arrive in the same pass add nothing: the single timer already queued does one
    // refresh.
    if (m_refreshScheduled)
        return;
    m_refreshScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_refreshScheduled = false;
        refresh();
    });
}

void FontsModal::refresh()
{
    // Cleared here too, so that a direct call still lets the trailing scheduleRefresh for
    // remaining rows queue a new pass.
    m_refreshScheduled = false;
    const std::vector<ImportedFont>& fonts = m_library.importedFonts();
    auto* rowsLayout = static_cast<QVBoxLayout*>(m_rows->layout());

    // Rows are kept by family: a change adds and removes rows, it does not
    // rebuild the list.
    QHash<QString, FontRow*> kept;
    int position = 0;
    int made = 0;
    bool more = false;
    for (const ImportedFont& font : fonts) {
        // take removes the row from the map, so the rows left in the map afterwards belong to
        // families no longer in the library.
        FontRow* row = m_rowByFamily.take(font.family);
        // At most ROWS_PER_PASS new rows are made per pass, while existing rows are still
        // reordered. A skipped font does not advance position, so the rows made so far stay
        // together. With 60 new fonts, the passes make 24, then 24, then 12.
        if (!row && made == ROWS_PER_PASS) {
            more = true;
            continue;
        }
        if (!row) {
            ++made;
            QFont sample;
            sample.setFamilies(m_faces.qtFamilies(font.family));
            sample.setPixelSize(SAMPLE_PIXEL_SIZE);
            row = new FontRow(font.family, sample, m_rows);
            const QString family = font.family;
            // The family is captured by value because the row's signals carry none.
            connect(row, &FontRow::toggled, m_selection, [this, family] { m_selection->toggle(family); });
            connect(row, &FontRow::deleteRequested, this, [this, family] { deleteOne(family); });
        } else {
            // An existing row keeps its pixel size and only takes the families FontFaceSet gives
            // now, which picks up face changes.
            QFont sample = row->sample()->font();
            sample.setFamilies(m_faces.qtFamilies(font.family));
            row->sample()->setFace(sample);
        }
        // A row is moved only when it is out of place, so an unchanged list does no layout work.
        if (rowsLayout->indexOf(row) != position) {
            rowsLayout->removeWidget(row);
            rowsLayout->insertWidget(position, row);
        }
        ++position;
        kept.insert(font.family, row);
    }
    for (FontRow* gone : std::as_const(m_rowByFamily))
        gone->deleteLater();
    m_rowByFamily = std::move(kept);

    const QStringList listed = listedFamilies();
    // Rows are shown or hidden by the search; families whose rows do not exist yet are simply
    // absent.
    for (FontRow* row : std::as_const(m_rowByFamily))
        row->setVisible(listed.contains(row->family()));
    m_selection->setVisibleIds(listed);

    // No fonts shows only the empty label. Fonts with no match show the no-match label and hide
    // the list.
    m_empty->setVisible(fonts.empty());
    m_listSection->setVisible(!fonts.empty());
    m_noMatch->setVisible(!fonts.empty() && listed.isEmpty());
    m_listArea->setVisible(!listed.isEmpty());
    refreshSelection();
    relayout();
    // More rows are left to make, so another pass is queued.
    if (more)
        scheduleRefresh();
}

void FontsModal::refreshSelection()
{
    const bool mode = m_selection->selectionMode();
    // In selection mode the bar replaces the select button.
    m_select->setVisible(!mode);
    m_bar->setVisible(mode);
    m_bar->setCount(int(m_selection->selectedIds().size()));
    m_bar->setAllSelected(m_selection->isAllVisibleSelected());
    // Delete is disabled when nothing is selected or while a run is going.
    m_bar->setDeleteDisabled(m_selection->selectedIds().isEmpty() || m_bulkDeleting);
    for (FontRow* row : std::as_const(m_rowByFamily)) {
        row->setSelectionMode(mode);
        // setChecked emits no clicked, so updating the checks does not toggle the selection back.
        row->setChecked(m_selection->isSelected(row->family()));
    }
}

} // namespace vellumo

#include "moc_FontsModal.cpp"
