/*
 * Shows the trash as a header with a count and an empty-all button, a status block, and a stack of
 * two pages: the drawn list of trashed projects or an empty-trash message. Entries come from the
 * project service asynchronously through reload, and each finished restore, deletion or emptying
 * reloads them, with a counter so that only the latest load is shown. Deleting one project and
 * emptying the trash both go through one confirmation modal at a time, held in m_question; a click
 * on a thumbnail opens one full-size preview.
 */
#include "projects/ui/TrashView.h"

#include "core/Timeouts.h"
#include "kit/ConfirmModal.h"
#include "kit/I18n.h"
#include "kit/ToastSlot.h"
#include "imaging/FileThumbnailLoader.h"
#include "projects/ProjectService.h"
#include "projects/ui/TrashListModel.h"
#include "projects/ui/TrashPreview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vellumo {

namespace {

const QString TRASH_ICON = QStringLiteral("🗑️");

QLabel* trashViewPlainLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    // Plain text, so project names and translations are shown as written and never read as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

TrashView::TrashView(ProjectService& projects, FileThumbnailLoader& thumbnails, Props props, QWidget* parent)
    : QWidget(parent)
    , m_projects(projects)
    , m_thumbnails(thumbnails)
    , m_props(std::move(props))
{
    setObjectName(QStringLiteral("trash-view"));
    m_model = new TrashListModel(m_thumbnails, this);
    m_toasts = new ToastSlot(this, Tr("publish.close"));

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    auto* column = new QWidget(this);
    column->setObjectName(QStringLiteral("trash-column"));
    column->setMaximumWidth(MAX_WIDTH);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Stretches of 1 on each side of a weight of 100 centre the column once it reaches its maximum
    // width.
    outer->addStretch(1);
    outer->addWidget(column, 100);
    outer->addStretch(1);

    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    auto* header = new QHBoxLayout;
    m_title = trashViewPlainLabel(column, "trash-title");
    m_title->setProperty("role", QStringLiteral("heading"));
    m_title->setProperty("level", 2);
    header->addWidget(m_title, 1);
    m_emptyAll = new QPushButton(column);
    m_emptyAll->setObjectName(QStringLiteral("trash-empty-all"));
    m_emptyAll->setCursor(Qt::PointingHandCursor);
    m_emptyAll->setAutoDefault(false);
    I18n::bindText(m_emptyAll, Tr("trash.emptyAll"));
    connect(m_emptyAll, &QPushButton::clicked, this, [this] { askEmpty(); });
    header->addWidget(m_emptyAll);
    layout->addLayout(header);

    m_status = new QWidget(column);
    m_status->setObjectName(QStringLiteral("trash-status"));
    auto* statusLayout = new QVBoxLayout(m_status);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(4);
    m_deletedLine = trashViewPlainLabel(m_status, "trash-deleted");
    m_deletedLine->setProperty("role", QStringLiteral("status"));
    m_deletedLine->setWordWrap(true);
    m_deletedLine->setAlignment(Qt::AlignCenter);
    m_remainingLine = trashViewPlainLabel(m_status, "trash-remaining");
    m_remainingLine->setWordWrap(true);
    m_remainingLine->setAlignment(Qt::AlignCenter);
    statusLayout->addWidget(m_deletedLine);
    statusLayout->addWidget(m_remainingLine);

    m_pages = new QStackedWidget(column);
    auto* listPage = new QWidget(m_pages);
    m_listPageLayout = new QVBoxLayout(listPage);
    m_listPageLayout->setContentsMargins(0, 0, 0, 0);
    m_listPageLayout->setSpacing(12);
    m_list = new QListView(listPage);
    m_list->setObjectName(QStringLiteral("trash-list"));
    m_list->setModel(m_model);
    // Rows all share one height from the delegate, so the view need not ask each one.
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Mouse tracking and hover on the viewport give the delegate State_MouseOver and repaint rows
    // as the pointer moves, for the card and button hover colours.
    m_list->setMouseTracking(true);
    m_list->viewport()->setAttribute(Qt::WA_Hover);
    m_list->viewport()->setAutoFillBackground(false);
    // The delegate, parented to the list, reports clicks on a row's parts back to rowClicked.
    m_delegate = new TrashRowDelegate([this](int row, TrashRowDelegate::Part part) { rowClicked(row, part); }, m_list);
    m_list->setItemDelegate(m_delegate);
    m_listPageLayout->addWidget(m_list, 1);
    m_pages->addWidget(listPage);

    m_emptyView = new QWidget(m_pages);
    m_emptyView->setObjectName(QStringLiteral("trash-empty"));
    auto* empty = new QVBoxLayout(m_emptyView);
    empty->setSpacing(12);
    empty->addStretch(1);
    auto* icon = trashViewPlainLabel(m_emptyView, "trash-empty-icon");
    icon->setText(TRASH_ICON);
    icon->setAlignment(Qt::AlignCenter);
    empty->addWidget(icon);
    auto* message = trashViewPlainLabel(m_emptyView, "trash-empty-message");
    message->setAlignment(Qt::AlignCenter);
    I18n::bindText(message, Tr("trash.emptyMessage"));
    empty->addWidget(message);
    m_emptyStatusSlot = new QVBoxLayout;
    empty->addLayout(m_emptyStatusSlot);
    m_close = new QPushButton(m_emptyView);
    m_close->setObjectName(QStringLiteral("trash-close"));
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setAutoDefault(false);
    I18n::bindText(m_close, Tr("publish.close"));
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (m_props.onEmpty)
            m_props.onEmpty();
    });
    empty->addWidget(m_close, 0, Qt::AlignHCenter);
    empty->addStretch(2);
    m_pages->addWidget(m_emptyView);
    layout->addWidget(m_pages, 1);

    // Header and status are rebuilt on a language change; both are also filled once now, before
    // any entries arrive.
    I18n::bind(this, [this] {
        refreshHeader();
        refreshStatus();
    });
    refreshHeader();
    refreshStatus();
    // Nothing is said about an empty trash before the first load.
    m_pages->setCurrentIndex(0);
    reload();
}

TrashView::~TrashView()
{
    // The open modal's callbacks capture this view, so it is dismissed when the view goes, and an
    // open preview is closed with it.
    if (m_question)
        m_question->dismiss();
    if (m_preview)
        m_preview->close();
}

const std::vector<ProjectEntry>& TrashView::entries() const
{
    return m_model->entries();
}

void TrashView::reload()
{
    // Each call takes a new number, and a result is shown only if no later reload started: if load
    // 1 finishes after load 2, it is dropped.
    const quint64 load = ++m_loads;
    whenSettled(
        m_projects.listerCorbeille(), this,
        [this, load](std::vector<ProjectEntry> entries) {
            if (load == m_loads)
                showEntries(std::move(entries));
        },
        [](const std::exception_ptr& error) {
            // On failure the list keeps what it showed before; only a warning is logged.
            qWarning().noquote() << "[Vellumo:Trash] Lecture de la corbeille echouee:" << errorMessage(error);
        });
}

void TrashView::showEntries(std::vector<ProjectEntry> entries)
{
    // Counted before the entries are moved into the model.
    const int count = int(entries.size());
    m_model->setEntries(std::move(entries));
    refreshHeader();
    refreshStatus();
    // The list page is reached through its container, the list's parent widget.
    m_pages->setCurrentWidget(count == 0 ? m_emptyView : m_list->parentWidget());
    // m_shown counts completed displays, and listShown fires after the model and pages are
    // updated.
    ++m_shown;
    emit listShown();
    if (m_props.onTrashChange)
        m_props.onTrashChange(count);
}

void TrashView::refreshHeader()
{
    const int count = int(m_model->entries().size());
    QString title = TRASH_ICON + QLatin1Char(' ') + I18n::t("trash.title");
    // For 3 entries the title reads the icon, the translated title and " (3)"; an empty trash has
    // no count and no empty-all button.
    if (count > 0)
        title += QStringLiteral(" (%1)").arg(count);
    m_title->setText(title);
    m_emptyAll->setVisible(count > 0);
    // Disabled while an emptying is in progress.
    m_emptyAll->setEnabled(!m_emptying);
}

void TrashView::refreshStatus()
{
    const bool shown = m_deleted.has_value();
    // The status block appears only after an emptying has reported its result, and the remaining
    // line only when some projects stayed.
    if (shown) {
        m_deletedLine->setText(I18n::t("trash.videe", {{QStringLiteral("count"), *m_deleted}}));
        m_remainingLine->setText(I18n::t("trash.restants", {{QStringLiteral("count"), m_remaining}}));
    }
    m_deletedLine->setVisible(shown);
    m_remainingLine->setVisible(shown && m_remaining > 0);
    m_status->setVisible(shown);
    // Under the empty trash's message, or above the projects that stayed.
    QVBoxLayout* place = m_model->entries().empty() ? m_emptyStatusSlot : m_listPageLayout;
    // The block is moved only when it is not yet in its place, and is taken out of both layouts
    // first so it is never in two.
    if (m_status->parentWidget() == nullptr || place->indexOf(m_status) < 0) {
        m_listPageLayout->removeWidget(m_status);
        m_emptyStatusSlot->removeWidget(m_status);
        place->insertWidget(0, m_status);
    }
}

QRect TrashView::partRect(int row, TrashRowDelegate::Part part) const
{
    // The part's rectangle in the list viewport's coordinates, laid out by the delegate's own
    // geometry; None gives the whole row.
    const QRect rowRect = m_list->visualRect(m_model->index(row));
    const TrashRowDelegate::Geometry g = TrashRowDelegate::geometry(rowRect, m_list->font());
    switch (part) {
    case TrashRowDelegate::Part::Thumbnail:
        return g.thumbnail;
    case TrashRowDelegate::Part::Restore:
        return g.restore;
    case TrashRowDelegate::Part::Delete:
        return g.remove;
    case TrashRowDelegate::Part::None:
        break;
    }
    return rowRect;
}

void TrashView::rowClicked(int row, TrashRowDelegate::Part part)
{
    const ProjectEntry* entry = m_model->entry(row);
    // A row with no entry in the model is ignored.
    if (!entry)
        return;
    switch (part) {
    case TrashRowDelegate::Part::Restore:
        restore(*entry);
        break;
    case TrashRowDelegate::Part::Delete:
        askDelete(*entry);
        break;
    case TrashRowDelegate::Part::Thumbnail:
        openPreview(*entry);
        break;
    case TrashRowDelegate::Part::None:
        break;
    }
}

void TrashView::failed(const char* what, const QString& id, Tr message, const std::exception_ptr& error)
{
    qWarning().noquote() << QStringLiteral("[Vellumo:Trash] %1 echouee pour %2:").arg(QLatin1String(what), id)
                         << errorMessage(error);
    // The log names the operation and the project id; the user sees only the translated message.
    m_toasts->show(std::move(message));
}

void TrashView::restore(const ProjectEntry& entry)
{
    // Id and name are copied because entry refers into the model, which a reload replaces before
    // these callbacks may run.
    const QString id = entry.id;
    const QString name = entry.name;
    whenSettled(
        m_projects.restaurer(id), this, [this] { reload(); },
        [this, id, name](const std::exception_ptr& error) { failed("Restauration", id, Tr("trash.restoreFailed", {{QStringLiteral("name"), name}}), error); });
}

void TrashView::askDelete(const ProjectEntry& entry)
{
    // Only one confirmation is open at a time; a second request is ignored.
    if (m_question)
        return;
    const QString id = entry.id;
    const QString name = entry.name;
    ConfirmModalProps p;
    p.icon = TRASH_ICON;
    p.title = Tr("trash.confirmDelete", {{QStringLiteral("name"), name}});
    p.message = {Tr("trash.confirmDeleteMessage")};
    p.confirmLabel = Tr("trash.deletePermanently");
    p.cancelLabel = Tr("dialogs.cancelDiscard");
    p.onCancel = [this] { closeQuestion(); };
    p.onConfirm = [this, id, name] {
        // Busy blocks a second confirm while the deletion runs; a failure clears it so the user
        // can retry or cancel, and the modal stays open.
        if (!m_question || m_question->isBusy())
            return;
        m_question->setBusy(true);
        whenSettled(
            m_projects.supprimerDefinitivement(id), this,
            [this] {
                closeQuestion();
                reload();
            },
            [this, id, name](const std::exception_ptr& error) {
                if (m_question)
                    m_question->setBusy(false);
                failed("Suppression", id, Tr("trash.deleteFailed", {{QStringLiteral("name"), name}}), error);
            });
    };
    m_question = ConfirmModal::open(this, std::move(p));
    m_question->setObjectName(QStringLiteral("trash-confirm-delete"));
}

void TrashView::askEmpty()
{
    // Refused while a modal is open or an emptying runs.
    if (m_question || m_emptying)
        return;
    ConfirmModalProps p;
    p.icon = TRASH_ICON;
    p.title = Tr("trash.confirmEmptyAll");
    p.message = {Tr("trash.confirmEmptyAllMessage")};
    p.confirmLabel = Tr("trash.emptyAll");
    p.cancelLabel = Tr("dialogs.cancelDiscard");
    p.onCancel = [this] { closeQuestion(); };
    p.onConfirm = [this] { empty(); };
    m_question = ConfirmModal::open(this, std::move(p));
    m_question->setObjectName(QStringLiteral("trash-confirm-empty"));
}

void TrashView::empty()
{
    if (m_emptying || !m_question)
        return;
    const int listed = int(m_model->entries().size());
    // m_emptying holds the number of listed projects while the store works, which also disables
    // the empty-all button through refreshHeader.
    m_emptying = listed;
    m_question->setEnCours(Tr("trash.videEnCours", {{QStringLiteral("count"), listed}}));
    refreshHeader();
    whenSettled(
        m_projects.viderCorbeille(), this,
        [this](const ProjectStore::ResultatVidage& result) {
            m_emptying.reset();
            closeQuestion();
            // What the store really deleted: a file that could not be removed
            // keeps its project in the trash, and in the list.
            m_deleted = result.supprimes;
            m_remaining = result.restants;
            refreshHeader();
            refreshStatus();
            reload();
        },
        [this](const std::exception_ptr& error) {
            m_emptying.reset();
            // On failure the modal stays open with its in-progress message removed, so the user
            // can try again.
            if (m_question)
                m_question->setEnCours(std::nullopt);
            refreshHeader();
            failed("Vidage", QStringLiteral("la corbeille"), Tr("trash.emptyFailed"), error);
        });
}

void TrashView::closeQuestion()
{
    if (m_question) {
        m_question->dismiss();
        // Cleared so askDelete and askEmpty can open a new modal.
        m_question = nullptr;
    }
}

void TrashView::openPreview(const ProjectEntry& entry)
{
    // Nothing opens for a project without a thumbnail file, or while a preview is already open.
    if (!entry.thumbnail_path || m_preview)
        return;
    m_preview = new TrashPreview(m_thumbnails, *entry.thumbnail_path, entry.name);
    m_preview->openOver(this);
}

} // namespace vellumo

#include "moc_TrashView.cpp"
