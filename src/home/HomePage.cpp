/*
 * Builds the home screen widget and wires it to the shared HomeLibraryModel. The screen has a
 * header, a publish banner, a filter bar, a selection bar, a folders panel and a stacked area that
 * shows a spinner, an empty library, an empty result or the card grid with pagination. Card
 * actions, imports and bulk deletion go to helper objects made in the constructor, which call back
 * into the page through hooks for toasts, questions, prompts and renames. The model's signals
 * drive the refreshes of the controls and of the area. While the trash view is shown, it replaces
 * the library view in the outer stack.
 */
#include "home/HomePage.h"

#include "controls/MultiSelection.h"
#include "controls/SelectionBar.h"
#include "controls/StatusBadge.h"
#include "controls/Shortcuts.h"
#include "controls/ShortcutsModal.h"
#include "core/Json.h"
#include "document/ProjectStatuses.h"
#include "kit/ConfirmModal.h"
#include "kit/I18n.h"
#include "kit/PromptModal.h"
#include "kit/Toast.h"
#include "home/HomeBulkDeletion.h"
#include "home/HomeCardFiling.h"
#include "home/HomeCardMenus.h"
#include "home/HomeFilterBar.h"
#include "home/HomeHeader.h"
#include "home/HomeImportRun.h"
#include "home/HomeLibraryModel.h"
#include "home/HomePagination.h"
#include "home/LibraryFoldersPanel.h"
#include "home/ProjectCardListModel.h"
#include "home/ProjectGrid.h"
#include "home/PublishRequestBanner.h"
#include "home/PublishRequestFlow.h"
#include "home/RangerDossierPrompt.h"
#include "imaging/FileThumbnailLoader.h"
#include "projects/DossiersBibliotheque.h"
#include "projects/ProjectService.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vellumo {

HomePage::HomePage(Dependencies dependencies, HomeActions actions, QWidget* parent)
    : QWidget(parent)
    , m_projects(dependencies.projects)
    , m_library(dependencies.library)
    , m_thumbnails(dependencies.thumbnails)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("home-page"));
    // A click on the page itself gives it the keys (the help key), but Tab
    // passes it by: it shows nothing to go to.
    setFocusPolicy(Qt::ClickFocus);
    m_selection = new MultiSelection(this);
    // Three callbacks: writing tags through the project service, refreshing the library, and
    // clearing the search field. The third uses m_controls, which is created further down this
    // constructor.
    m_dossiers = new DossiersBibliotheque(
        [this](const QString& id, const QStringList& tags) { return m_projects.ecrireEtiquettes(id, tags); },
        [this] { m_library.refresh(); },
        [this] {
            // Back to the folder a search set aside: the project search ends too.
            m_controls->searchField()->clear();
        },
        this);

    // Called before anything reads the model, so the filters start afresh and the card width set
    // on the grid is the stored one; rows from an earlier visit stay and show at once.
    m_library.beginVisit();

    m_cards = new ProjectCardListModel(
        m_library, [this](const QString& id, const QString& text) { commitRename(id, text); }, this);
    // The lambdas read the selection state each time they are called, so the delegate's painting
    // follows selection changes.
    ProjectCardDelegate::Context context;
    context.thumbnails = &m_thumbnails;
    context.now = m_actions.now;
    context.selecting = [this] { return m_selection->selectionMode(); };
    context.selected = [this](const QString& id) { return m_selection->isSelected(id); };
    m_delegate = new ProjectCardDelegate(*m_cards, std::move(context), this);

    m_publishRequest = new PublishRequestFlow(m_library, dependencies.deepLinks, dependencies.liveEngine, this);
    m_cardActions = new HomeCardActions(m_projects, m_library, *m_dossiers, m_actions, cardHooks(), this);
    connect(m_cardActions, &HomeCardActions::deletionFinished, this, &HomePage::deletionFinished);
    // openProject goes through m_cardActions, so the card actions must exist before an import can
    // finish.
    HomeImportRun::Hooks importHooks;
    importHooks.chooseFiles = m_actions.chooseImportFiles;
    importHooks.refreshThumbnail = m_actions.refreshThumbnail;
    importHooks.showToast = [this](const QString& text) { showToast(text); };
    importHooks.ask = [this](ConfirmModalProps props) { ask(std::move(props)); };
    importHooks.openProject = [this](const QString& path, const QString& name) { m_cardActions->openPath(path, name); };
    m_importRun = new HomeImportRun(m_projects, m_library, std::move(importHooks), this);
    connect(m_importRun, &HomeImportRun::finished, this, &HomePage::importFinished);
    m_bulkDeletion = new HomeBulkDeletion(m_projects, m_library, *m_selection, this);
    // A change in the deletion's running state refreshes the selection bar, which disables delete
    // while a deletion runs.
    connect(m_bulkDeletion, &HomeBulkDeletion::runningChanged, this, [this] { refreshSelection(); });
    connect(m_bulkDeletion, &HomeBulkDeletion::finished, this, &HomePage::deletionFinished);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 24, 32, 16);
    column->setSpacing(16);

    // Falls back to the page's own shortcuts dialog; this is set before the header is built from
    // m_actions.
    if (!m_actions.openShortcuts)
        m_actions.openShortcuts = [this] { openShortcuts(); };
    m_header = new HomeHeader(m_actions, this);
    connect(m_header, &HomeHeader::trashClicked, this, [this] { setTrashShown(!m_trashView); });
    connect(m_header, &HomeHeader::selectClicked, this, [this] { m_selection->enterSelection(); });
    connect(m_header, &HomeHeader::importClicked, this, [this] { importProjects(); });
    column->addWidget(m_header);
    m_banner = new PublishRequestBanner(*m_publishRequest, this);
    column->addWidget(m_banner);
    m_notFoundAlert = new ProjectNotFoundAlert(*m_publishRequest, this);
    column->addWidget(m_notFoundAlert);

    // The outer stack switches between the library view and the trash view.
    m_main = new QStackedWidget(this);
    column->addWidget(m_main, 1);

    m_libraryView = new QWidget(m_main);
    auto* library = new QVBoxLayout(m_libraryView);
    library->setContentsMargins(0, 0, 0, 0);
    library->setSpacing(12);
    m_controls = new HomeFilterBar(m_library, *m_dossiers, *m_publishRequest, m_libraryView);
    library->addWidget(m_controls);

    m_selectionBar = new SelectionBar({QStringLiteral("home.selectedCount"), QStringLiteral("home.selectAll"),
                                          QStringLiteral("home.deselectAll"), QStringLiteral("home.deleteSelected"),
                                          QStringLiteral("home.cancelSelection")},
        m_libraryView);
    m_selectionBar->setObjectName(QStringLiteral("selection-bar"));
    library->addWidget(m_selectionBar);
    connect(m_selectionBar, &SelectionBar::toggleSelectAllRequested, this, [this] { m_selection->toggleSelectAllVisible(); });
    connect(m_selectionBar, &SelectionBar::cancelRequested, this, [this] { m_selection->exitSelection(); });
    connect(m_selectionBar, &SelectionBar::deleteRequested, this, [this] { deleteSelected(); });

    m_foldersPanel = new LibraryFoldersPanel(*m_dossiers, m_libraryView);
    library->addWidget(m_foldersPanel);
    // The filing helper takes the folders panel, so it is built after the panel.
    m_filing = std::make_unique<HomeCardFiling>(*this, *m_dossiers, m_library, *m_foldersPanel);
    m_unfiledHeading = new QLabel(m_libraryView);
    m_unfiledHeading->setObjectName(QStringLiteral("home-unfiled-heading"));
    I18n::bindText(m_unfiledHeading, Tr(QStringLiteral("home.dossiers.horsDossier")));
    library->addWidget(m_unfiledHeading);

    // The inner stack holds four pages; refreshListArea chooses which one is current.
    m_area = new QStackedWidget(m_libraryView);
    library->addWidget(m_area, 1);

    auto* spinner = new QLabel(QStringLiteral("⏳"), m_area);
    spinner->setObjectName(QStringLiteral("home-spinner"));
    spinner->setAlignment(Qt::AlignCenter);
    m_spinner = spinner;
    m_area->addWidget(m_spinner);
    m_emptyLibrary = buildEmptyLibrary();
    m_area->addWidget(m_emptyLibrary);
    m_emptyResult = buildEmptyResult();
    m_area->addWidget(m_emptyResult);

    m_listPage = new QWidget(m_area);
    {
        auto* l = new QVBoxLayout(m_listPage);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(8);
        m_grid = new ProjectGrid(
            *m_delegate, [this](int row, ProjectCardDelegate::Part part) { cardClicked(row, part); }, m_listPage);
        m_grid->setModel(m_cards);
        m_grid->setCardWidth(m_library.cardSize());
        m_grid->setDragHandler(
            [this](ProjectGrid::DragPhase phase, int row, QPoint global) { cardDragged(int(phase), row, global); },
            [this] { return !m_selection->selectionMode() && !m_cardActions->renaming(); });
        l->addWidget(m_grid, 1);
        m_pagination = new HomePagination(m_library, m_listPage);
        l->addWidget(m_pagination);
    }
    m_area->addWidget(m_listPage);
    m_main->addWidget(m_libraryView);
    // The menus need the grid, the delegate and the card actions, so they are built last.
    m_menus = new HomeCardMenus(*this, *m_grid, *m_delegate, *m_cardActions);

    connect(&m_thumbnails, &FileThumbnailLoader::thumbnailReady, m_grid->viewport(), [this] { m_grid->viewport()->update(); });
    connect(m_cards, &QAbstractItemModel::modelReset, this, [this] { m_delegate->resetRequests(); });
    connect(&m_library, &HomeLibraryModel::viewChanged, this, [this] {
        // Select-all works on every filtered id, not just the current page.
        m_selection->setVisibleIds(m_library.filteredIds());
        m_controls->refresh();
        m_pagination->refresh();
        refreshListArea();
        refreshHeader();
    });
    connect(&m_library, &HomeLibraryModel::loadedChanged, this, [this] { refreshListArea(); });
    // A list change is passed to the folders, whose changed signal leads to refreshFolders and a
    // new folder scope.
    connect(&m_library, &HomeLibraryModel::listChanged, this, [this] { m_dossiers->setProjets(m_library.entries()); });
    connect(m_dossiers, &DossiersBibliotheque::changed, this, [this] { refreshFolders(); });
    // The initial feed covers rows kept from an earlier visit, which produce no listChanged until
    // the next listing.
    m_dossiers->setProjets(m_library.entries());
    connect(&m_library, &HomeLibraryModel::trashCountChanged, this, [this] { refreshHeader(); });
    connect(&m_library, &HomeLibraryModel::preferencesChanged, this, [this] {
        m_grid->setCardWidth(m_library.cardSize());
        m_controls->refresh();
    });
    connect(m_selection, &MultiSelection::changed, this, [this] { refreshSelection(); });
    connect(&m_projects, &ProjectService::projectChanged, this, [this](const QString& id, const ProjectChange& what) {
        // Only a Status change whose metadata holds a parseable status updates the row, and that
        // is done without listing again.
        if (what.what == ProjectChange::Kind::Status) {
            if (auto status = jsonString(what.metadata, "status"))
                if (auto parsed = fromString<ProjectStatus>(*status))
                    m_library.setEntryStatus(id, *parsed);
        }
    });

    m_publishRequest->followOpenLinks(
        m_projects, {m_actions.openProjectFromPath, m_actions.navigateToEditor, m_actions.logDeepLink});
    m_publishRequest->refresh();

    // The texts the refreshes compose follow the language as the bound ones
    // do; the painted cards too.
    I18n::bind(this, [this] {
        refreshListArea();
        m_grid->viewport()->update();
    });

    // beginVisit emitted its signals before these connections existed, so the first refresh is
    // made here by hand.
    m_selection->setVisibleIds(m_library.filteredIds());
    m_controls->refresh();
    m_pagination->refresh();
    refreshListArea();
    refreshHeader();
    refreshSelection();

    // Starts the listing; pending deep links are checked after it has been started.
    m_library.refresh();
    if (HomeDeepLinks* links = m_publishRequest->openLinks())
        links->check();
}

HomePage::~HomePage() = default;

HomeCardActions::Hooks HomePage::cardHooks()
{
    HomeCardActions::Hooks hooks;
    hooks.showToast = [this](const QString& text) { showToast(text); };
    hooks.ask = [this](ConfirmModalProps props) { ask(std::move(props)); };
    // Wraps the prompt's answers so the modal is dismissed first; the original confirm then
    // receives the text.
    hooks.prompt = [this](PromptModalProps props) {
        const auto dismiss = [this] {
            // qobject_cast yields null when m_prompt holds no PromptModal, so dismissing a prompt
            // that is already gone does nothing.
            if (auto* prompt = qobject_cast<PromptModal*>(m_prompt.data()))
                prompt->dismiss();
        };
        props.onConfirm = [dismiss, confirm = std::move(props.onConfirm)](const QString& text) {
            dismiss();
            if (confirm)
                confirm(text);
        };
        props.onCancel = dismiss;
        m_prompt = PromptModal::open(this, std::move(props));
    };
    hooks.confirmStatus = [this](std::function<void()> confirmed) {
        // One status confirmation at a time: a second request is ignored while m_statusConfirm is
        // set.
        if (m_statusConfirm)
            return;
        auto* confirm = new StatusConfirm(
            [this, confirmed] {
                if (m_statusConfirm)
                    m_statusConfirm->dismiss();
                // The confirmed action runs only after the confirmation has been dismissed.
                confirmed();
            },
            [this] {
                if (m_statusConfirm)
                    m_statusConfirm->dismiss();
            });
        m_statusConfirm = confirm;
        confirm->openOver(this);
    };
    hooks.startRename = [this](const QString& id) { startRename(id); };
    hooks.askFiling = [this](const QString& id) { askFiling(id); };
    return hooks;
}

// ---- parts ------------------------------------------------------------------------

QListView* HomePage::grid() const
{
    return m_grid;
}

QPushButton* HomePage::newProjectButton() const
{
    return m_header->newProjectButton();
}

QPushButton* HomePage::importButton() const
{
    return m_header->importButton();
}

QPushButton* HomePage::selectButton() const
{
    return m_header->selectButton();
}

QToolButton* HomePage::trashButton() const
{
    return m_header->trashButton();
}

QWidget* HomePage::cardMenu() const
{
    return m_menus->menu();
}

QLineEdit* HomePage::searchField() const
{
    return m_controls->searchField();
}

QComboBox* HomePage::sortBox() const
{
    return m_controls->sortBox();
}

QComboBox* HomePage::pageSizeBox() const
{
    return m_controls->pageSizeBox();
}

QSlider* HomePage::cardSizeSlider() const
{
    return m_controls->cardSizeSlider();
}

QPushButton* HomePage::eventFilterButton() const
{
    return m_controls->eventFilterButton();
}

QWidget* HomePage::eventMenu() const
{
    return m_controls->eventMenu();
}

QWidget* HomePage::paginationBar() const
{
    return m_pagination;
}

QWidget* HomePage::publishBanner() const
{
    return m_banner;
}

QWidget* HomePage::notFoundAlert() const
{
    return m_notFoundAlert;
}

HomeDeepLinks* HomePage::deepLinks() const
{
    return m_publishRequest->openLinks();
}

RangerDossierPrompt* HomePage::filingPrompt() const
{
    return m_filing->prompt();
}

QWidget* HomePage::dragGhost() const
{
    return m_filing->ghost();
}

ConfirmModal* HomePage::question() const
{
    return m_question;
}

QWidget* HomePage::statusQuestion() const
{
    return m_statusConfirm;
}

Toast* HomePage::toast() const
{
    return m_toast;
}

QRect HomePage::partRect(int row, ProjectCardDelegate::Part part) const
{
    return cardPartRect(*m_grid, row, part);
}

// ---- building -----------------------------------------------------------------

QWidget* HomePage::buildEmptyLibrary()
{
    auto* empty = new QWidget(m_area);
    empty->setObjectName(QStringLiteral("home-empty-library"));
    auto* l = new QVBoxLayout(empty);
    l->addStretch();
    auto* icon = new QLabel(QStringLiteral("🎨"), empty);
    icon->setObjectName(QStringLiteral("home-empty-icon"));
    icon->setAlignment(Qt::AlignCenter);
    auto* title = new QLabel(empty);
    title->setObjectName(QStringLiteral("home-empty-title"));
    title->setAlignment(Qt::AlignCenter);
    I18n::bindText(title, Tr(QStringLiteral("home.emptyLibraryTitle")));
    auto* create = homeButton("home-empty-new", Tr(QStringLiteral("home.newProject")), empty, "primary");
    // The empty library's button starts the same newProject action that the page's actions
    // provide.
    wireHomeButton(create, m_actions.newProject);
    l->addWidget(icon);
    l->addWidget(title);
    l->addWidget(create, 0, Qt::AlignHCenter);
    l->addStretch();
    return empty;
}

QWidget* HomePage::buildEmptyResult()
{
    auto* empty = new QWidget(m_area);
    empty->setObjectName(QStringLiteral("home-empty-result"));
    auto* l = new QVBoxLayout(empty);
    l->addStretch();
    auto* icon = new QLabel(QStringLiteral("🔍"), empty);
    icon->setObjectName(QStringLiteral("home-empty-icon"));
    icon->setAlignment(Qt::AlignCenter);
    m_emptyResultText = new QLabel(empty);
    m_emptyResultText->setObjectName(QStringLiteral("home-empty-title"));
    m_emptyResultText->setAlignment(Qt::AlignCenter);
    // Plain text, so a translated message is shown literally.
    m_emptyResultText->setTextFormat(Qt::PlainText);
    auto* reset = homeButton("home-reset-filters", Tr(QStringLiteral("home.resetFilters")), empty);
    // Clears the search field, the folder query and the model's filters; the sort, page size and
    // folder scope stay.
    connect(reset, &QPushButton::clicked, this, [this] {
        m_controls->searchField()->clear();
        m_dossiers->changerRequete(QString());
        m_library.resetFilters();
    });
    l->addWidget(icon);
    l->addWidget(m_emptyResultText);
    l->addWidget(reset, 0, Qt::AlignHCenter);
    l->addStretch();
    return empty;
}

// ---- refreshing -----------------------------------------------------------------

void HomePage::refreshFolders()
{
    m_library.setFolderScope({m_dossiers->dossierEffectif(), m_dossiers->rechercheEnCours()});
    refreshListArea();
}

void HomePage::refreshListArea()
{
    QWidget* show = m_listPage;
    // With rows but no filtered match: if everything is filed, the list page stays (with the
    // unfiled heading) instead of the empty result. With no rows, a spinner shows until the first
    // listing, then the empty library.
    const bool allFiled = m_dossiers->toutEstRange();
    m_unfiledHeading->setVisible(allFiled && !m_library.rows().empty());
    if (m_library.rows().empty())
        show = m_library.loaded() ? m_emptyLibrary : m_spinner;
    else if (m_library.filtered().empty() && !allFiled) {
        show = m_emptyResult;
        const auto& requested = m_library.requestedEvent();
        // The no-projects-for-event message is shown only when the current event filter is the
        // requested event; every other empty result gets the search message.
        const bool forEvent = requested && m_library.filters().eventId == requested;
        m_emptyResultText->setText(I18n::t(forEvent ? QStringLiteral("deepLink.noProjectsForEvent")
                                                    : QStringLiteral("home.noSearchResults")));
    }
    m_area->setCurrentWidget(show);
}

void HomePage::refreshHeader()
{
    m_header->refresh(m_library.trashCount(), m_trashView != nullptr,
        !m_selection->selectionMode() && !m_library.rows().empty() && !m_trashView);
}

void HomePage::refreshSelection()
{
    const bool selecting = m_selection->selectionMode();
    m_selectionBar->setVisible(selecting);
    m_selectionBar->setCount(int(m_selection->selectedIds().size()));
    m_selectionBar->setAllSelected(m_selection->isAllVisibleSelected());
    // Delete is disabled while a bulk deletion runs or nothing is selected.
    m_selectionBar->setDeleteDisabled(m_bulkDeletion->running() || m_selection->selectedIds().isEmpty());
    // Entering or staying in selection mode closes any open card menu.
    if (selecting)
        closeMenu();
    refreshHeader();
    m_grid->viewport()->update();
}

// ---- gestures ---------------------------------------------------------------------

void HomePage::cardClicked(int row, ProjectCardDelegate::Part part)
{
    const HomeRow* card = m_cards->rowAt(row);
    // rowAt can return null, and then the click does nothing.
    if (!card)
        return;
    const QString id = card->entry.id;
    closeMenu();
    // In selection mode every click toggles the card, whichever part was hit.
    if (m_selection->selectionMode()) {
        m_selection->toggle(id);
        return;
    }
    switch (part) {
    case ProjectCardDelegate::Part::Menu:
        openCardMenu(id);
        break;
    case ProjectCardDelegate::Part::Magnifier:
        if (m_actions.openLargePreview)
            m_actions.openLargePreview(card->entry);
        break;
    case ProjectCardDelegate::Part::Badge:
        openStatusMenu(id);
        break;
    case ProjectCardDelegate::Part::Card:
        // A card whose file is missing does not open.
        if (!card->entry.file_missing)
            openProject(id);
        break;
    case ProjectCardDelegate::Part::Check:
    case ProjectCardDelegate::Part::None:
        break;
    }
}

void HomePage::cardDragged(int phase, int row, QPoint global)
{
    // The phase arrives as an int and is cast back to the grid's enum.
    switch (ProjectGrid::DragPhase(phase)) {
    case ProjectGrid::DragPhase::Start:
        if (const HomeRow* card = m_cards->rowAt(row)) {
            closeMenu();
            m_filing->dragStarted(*card);
        }
        break;
    case ProjectGrid::DragPhase::Move:
        m_filing->dragMoved(global);
        break;
    case ProjectGrid::DragPhase::End:
        m_filing->dragEnded(global);
        break;
    }
}

void HomePage::openShortcuts()
{
    // While m_shortcuts is set, a second request does nothing.
    if (m_shortcuts)
        return;
    ShortcutsModal::Options options;
    auto* dialog = new ShortcutsModal(options);
    dialog->openOver(this);
    m_shortcuts = dialog;
}

void HomePage::keyPressEvent(QKeyEvent* event)
{
    // Outside the input fields (which take their keys first), the help key.
    ShortcutHandlers handlers;
    handlers.onShowShortcuts = [this] { m_actions.openShortcuts(); };
    // Looks up the showShortcuts entry in SHORTCUTS; its handler calls m_actions.openShortcuts,
    // which the constructor made sure is set.
    for (const ShortcutEntry& entry : SHORTCUTS)
        if (entry.id == QLatin1String("showShortcuts") && entry.matches && entry.matches(*event)) {
            entry.run(handlers, *event);
            event->accept();
            return;
        }
    // Escape first closes an open card menu. In selection mode it then closes an open question, or
    // else leaves selection. Any other case passes the key to QWidget.
    if (event->key() == Qt::Key_Escape) {
        if (m_menus->menu()) {
            closeMenu();
            return;
        }
        if (m_selection->selectionMode()) {
            if (m_question)
                closeQuestion();
            else
                m_selection->exitSelection();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void HomePage::showToast(const QString& text)
{
    // An open toast is reused and only its message is replaced.
    if (m_toast) {
        m_toast->setMessage(Tr::plain(text));
        return;
    }
    ToastProps props;
    props.message = Tr::plain(text);
    props.closeLabel = Tr(QStringLiteral("import.close"));
    props.onDismiss = [this] {
        if (m_toast)
            m_toast->dismiss();
    };
    m_toast = new Toast(this, std::move(props));
}

void HomePage::ask(ConfirmModalProps props)
{
    // The question is closed before the answer runs. An answer that calls ask() again therefore
    // opens its new question after the old one is gone, and that new question is not dismissed
    // with it.
    const auto closingFirst = [this](std::function<void()> answer) {
        return [this, answer = std::move(answer)] {
            closeQuestion();
            if (answer)
                answer();
        };
    };
    props.onConfirm = closingFirst(std::move(props.onConfirm));
    props.onCancel = closingFirst(std::move(props.onCancel));
    // Any earlier question is dismissed, so at most one is open.
    closeQuestion();
    m_question = ConfirmModal::open(this, std::move(props));
}

void HomePage::closeQuestion()
{
    if (m_question)
        m_question->dismiss();
    m_question = nullptr;
}

void HomePage::closeMenu()
{
    m_menus->close();
}

void HomePage::openCardMenu(const QString& id)
{
    closeMenu();
    const HomeRow* card = m_library.find(id);
    // The menu opens only when the project is known and has a row in the card model.
    const int row = m_cards->rowOf(id);
    if (card && row >= 0)
        m_menus->openCardMenu(*card, row);
}

void HomePage::openStatusMenu(const QString& id)
{
    closeMenu();
    const HomeRow* card = m_library.find(id);
    const int row = m_cards->rowOf(id);
    if (card && row >= 0)
        m_menus->openStatusMenu(*card, row);
}

void HomePage::openProject(const QString& id)
{
    m_cardActions->open(id);
}

void HomePage::startRename(const QString& id)
{
    const int row = m_cards->rowOf(id);
    // beginRename comes before edit, so renaming() is already true while the editor is open, which
    // also blocks drags.
    if (row < 0)
        return;
    m_cardActions->beginRename(id);
    m_grid->edit(m_cards->index(row, 0));
}

void HomePage::commitRename(const QString& id, const QString& text)
{
    m_cardActions->commitRename(id, text);
}

void HomePage::askDuplicate(const QString& id)
{
    m_cardActions->askDuplicate(id);
}

void HomePage::askDelete(const QString& id)
{
    m_cardActions->askDelete(id);
}

void HomePage::showInExplorer(const QString& id)
{
    m_cardActions->showInExplorer(id);
}

void HomePage::askFiling(const QString& id)
{
    if (const HomeRow* card = m_library.find(id))
        m_filing->ask(card->entry);
}

void HomePage::openEventMenu()
{
    m_controls->openEventMenu();
}

void HomePage::closeEventMenu()
{
    m_controls->closeEventMenu();
}

void HomePage::importProjects()
{
    m_importRun->start();
}

void HomePage::deleteSelected()
{
    const QStringList ids = m_selection->selectedIds();
    // Does nothing when nothing is selected or a deletion is already running.
    if (ids.isEmpty() || m_bulkDeletion->running())
        return;
    ConfirmModalProps props;
    props.title = Tr(QStringLiteral("home.confirmBulkTrash"), {{QStringLiteral("count"), int(ids.size())}});
    props.message = {Tr(QStringLiteral("home.confirmBulkTrashMessage"))};
    props.icon = QStringLiteral("🗑️");
    props.confirmLabel = Tr(QStringLiteral("layers.deleteTitle"));
    props.cancelLabel = Tr(QStringLiteral("dialogs.cancelDiscard"));
    // The ids are captured when the question is asked, so selection changes made before confirming
    // do not change what is deleted.
    props.onConfirm = [this, ids] { m_bulkDeletion->start(ids); };
    ask(std::move(props));
}

void HomePage::setTrashShown(bool shown)
{
    // Does nothing when the state already matches, or when there is no factory for the trash view.
    if (shown == (m_trashView != nullptr) || (shown && !m_actions.makeTrashView))
        return;
    if (shown) {
        // Selection mode is left and the card menu closed before the trash view replaces the
        // library.
        m_selection->exitSelection();
        closeMenu();
        m_trashView = m_actions.makeTrashView(
            m_main, [this](int count) { m_library.setTrashCount(count); }, [this] { setTrashShown(false); });
        m_main->addWidget(m_trashView);
        m_main->setCurrentWidget(m_trashView);
    } else {
        m_main->setCurrentWidget(m_libraryView);
        // The trash view is destroyed later, the pointer is cleared so refreshHeader sees it as
        // hidden, and the library is listed again.
        m_trashView->deleteLater();
        m_trashView = nullptr;
        m_library.refresh();
    }
    refreshHeader();
}

} // namespace vellumo

#include "moc_HomePage.cpp"
