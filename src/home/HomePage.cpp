#include "home/HomePage.h"

#include "controls/MultiSelection.h"
#include "controls/SelectionBar.h"
#include "controls/StatusBadge.h"
#include "controls/Shortcuts.h"
#include "controls/ShortcutsModal.h"
#include "core/Json.h"
#include "core/Timeouts.h"
#include "document/ProjectFileReader.h"
#include "document/ProjectStatuses.h"
#include "frame/base/ClickOutside.h"
#include "frame/base/ConfirmModal.h"
#include "frame/base/I18n.h"
#include "frame/base/OverlayHost.h"
#include "frame/base/PromptModal.h"
#include "frame/base/Theme.h"
#include "frame/base/Toast.h"
#include "home/HomeDeepLinks.h"
#include "home/HomeLibraryModel.h"
#include "home/LibraryFoldersPanel.h"
#include "home/RangerDossierPrompt.h"
#include "home/ProjectCardListModel.h"
#include "home/ProjectGrid.h"
#include "imaging/FileThumbnailLoader.h"
#include "live/DeepLinkModel.h"
#include "live/LiveEngineSetting.h"
#include "projects/DossiersBibliotheque.h"
#include "projects/ProjectService.h"
#include "projects/ProjectTags.h"
#include "projects/ui/TrashView.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace vellumo {

namespace {

QString txt(const char* key, const TrParams& params = {})
{
    return I18n::t(QString::fromLatin1(key), params);
}

QPushButton* button(const char* objectName, Tr text, QWidget* parent, const char* variant = "ghost")
{
    auto* b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(objectName));
    b->setProperty("variant", QString::fromLatin1(variant));
    b->setCursor(Qt::PointingHandCursor);
    I18n::bindText(b, std::move(text));
    return b;
}

// Runs `action` when it is there; the control stays disabled otherwise.
template <class F>
void wire(QAbstractButton* b, const F& action, std::function<void()> run)
{
    b->setEnabled(bool(action));
    QObject::connect(b, &QAbstractButton::clicked, b, [run = std::move(run)] { run(); });
}

} // namespace

// One import: the files chosen and what became of each.
struct HomePage::ImportRun
{
    QStringList paths;
    int next = 0;
    std::optional<QString> folder;
    struct Imported
    {
        QString id;
        QString name;
        QString path;
    };
    std::vector<Imported> imported;
    std::vector<std::pair<QString, QString>> alreadyThere; // name, path
    QStringList unreadable;
    std::optional<QString> newerVersion;
    std::exception_ptr stopped;
};

// One bulk deletion, one project after the other.
struct HomePage::BulkDeletion
{
    std::vector<ProjectEntry> projects;
    size_t next = 0;
    QStringList failed;
};

// Opens `widget` as a dropdown over the page: not modal, sized by itself,
// closed with `owner`.
OverlayHost* HomePage::openDropdown(QWidget* widget, QWidget* owner)
{
    OverlayHost::Options options;
    options.layer = layers::Z_DROPDOWN;
    options.modal = false;
    options.fillWindow = false;
    options.owner = owner;
    OverlayHost* host = OverlayHost::of(this);
    host->open(widget, options);
    return host;
}

HomePage::HomePage(Dependencies dependencies, HomeActions actions, QWidget* parent)
    : QWidget(parent)
    , m_projects(dependencies.projects)
    , m_library(dependencies.library)
    , m_thumbnails(dependencies.thumbnails)
    , m_deepLinks(dependencies.deepLinks)
    , m_liveEngine(dependencies.liveEngine)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("home-page"));
    setFocusPolicy(Qt::StrongFocus);
    m_selection = new MultiSelection(this);
    m_dossiers = new DossiersBibliotheque(
        [this](const QString& id, const QStringList& tags) { return m_projects.ecrireEtiquettes(id, tags); },
        [this] { m_library.refresh(); },
        [this] {
            // Back to the folder a search set aside: the project search ends too.
            m_search->clear();
        },
        this);

    m_library.beginVisit();

    m_cards = new ProjectCardListModel(
        m_library, [this](const QString& id, const QString& text) { commitRename(id, text); }, this);
    ProjectCardDelegate::Context context;
    context.thumbnails = &m_thumbnails;
    context.now = m_actions.now;
    context.selecting = [this] { return m_selection->selectionMode(); };
    context.selected = [this](const QString& id) { return m_selection->isSelected(id); };
    m_delegate = new ProjectCardDelegate(*m_cards, std::move(context), this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 24, 32, 16);
    column->setSpacing(16);

    auto* header = new QHBoxLayout;
    buildHeader(header);
    column->addLayout(header);
    m_banner = buildBanner();
    column->addWidget(m_banner);
    m_notFoundAlert = buildNotFoundAlert();
    column->addWidget(m_notFoundAlert);

    m_main = new QStackedWidget(this);
    column->addWidget(m_main, 1);

    m_libraryView = new QWidget(m_main);
    auto* library = new QVBoxLayout(m_libraryView);
    library->setContentsMargins(0, 0, 0, 0);
    library->setSpacing(12);
    m_controls = buildControls();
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
    m_unfiledHeading = new QLabel(m_libraryView);
    m_unfiledHeading->setObjectName(QStringLiteral("home-unfiled-heading"));
    I18n::bindText(m_unfiledHeading, Tr(QStringLiteral("home.dossiers.horsDossier")));
    library->addWidget(m_unfiledHeading);

    m_area = new QStackedWidget(m_libraryView);
    library->addWidget(m_area, 1);

    auto* spinner = new QLabel(QStringLiteral("⏳"), m_area);
    spinner->setObjectName(QStringLiteral("home-spinner"));
    spinner->setAlignment(Qt::AlignCenter);
    m_spinner = spinner;
    m_area->addWidget(m_spinner);

    m_emptyLibrary = new QWidget(m_area);
    m_emptyLibrary->setObjectName(QStringLiteral("home-empty-library"));
    {
        auto* l = new QVBoxLayout(m_emptyLibrary);
        l->addStretch();
        auto* icon = new QLabel(QStringLiteral("🎨"), m_emptyLibrary);
        icon->setObjectName(QStringLiteral("home-empty-icon"));
        icon->setAlignment(Qt::AlignCenter);
        auto* title = new QLabel(m_emptyLibrary);
        title->setObjectName(QStringLiteral("home-empty-title"));
        title->setAlignment(Qt::AlignCenter);
        I18n::bindText(title, Tr(QStringLiteral("home.emptyLibraryTitle")));
        auto* create = button("home-empty-new", Tr(QStringLiteral("home.newProject")), m_emptyLibrary, "primary");
        wire(create, m_actions.newProject, [this] { m_actions.newProject(); });
        l->addWidget(icon);
        l->addWidget(title);
        l->addWidget(create, 0, Qt::AlignHCenter);
        l->addStretch();
    }
    m_area->addWidget(m_emptyLibrary);

    m_emptyResult = new QWidget(m_area);
    m_emptyResult->setObjectName(QStringLiteral("home-empty-result"));
    {
        auto* l = new QVBoxLayout(m_emptyResult);
        l->addStretch();
        auto* icon = new QLabel(QStringLiteral("🔍"), m_emptyResult);
        icon->setObjectName(QStringLiteral("home-empty-icon"));
        icon->setAlignment(Qt::AlignCenter);
        m_emptyResultText = new QLabel(m_emptyResult);
        m_emptyResultText->setObjectName(QStringLiteral("home-empty-title"));
        m_emptyResultText->setAlignment(Qt::AlignCenter);
        m_emptyResultText->setTextFormat(Qt::PlainText);
        auto* reset = button("home-reset-filters", Tr(QStringLiteral("home.resetFilters")), m_emptyResult);
        connect(reset, &QPushButton::clicked, this, [this] {
            m_search->clear();
            m_dossiers->changerRequete(QString());
            m_library.resetFilters();
        });
        l->addWidget(icon);
        l->addWidget(m_emptyResultText);
        l->addWidget(reset, 0, Qt::AlignHCenter);
        l->addStretch();
    }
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
            [this] { return !m_selection->selectionMode() && !m_renaming; });
        l->addWidget(m_grid, 1);
        m_pagination = buildPagination();
        l->addWidget(m_pagination);
    }
    m_area->addWidget(m_listPage);
    m_main->addWidget(m_libraryView);

    connect(&m_thumbnails, &FileThumbnailLoader::thumbnailReady, m_grid->viewport(), [this] { m_grid->viewport()->update(); });
    connect(m_cards, &QAbstractItemModel::modelReset, this, [this] { m_delegate->resetRequests(); });
    connect(&m_library, &HomeLibraryModel::viewChanged, this, [this] {
        m_selection->setVisibleIds(m_library.filteredIds());
        refreshControls();
        refreshPagination();
        refreshListArea();
        refreshHeader();
    });
    connect(&m_library, &HomeLibraryModel::loadedChanged, this, [this] { refreshListArea(); });
    connect(&m_library, &HomeLibraryModel::listChanged, this, [this] { m_dossiers->setProjets(m_library.entries()); });
    connect(m_dossiers, &DossiersBibliotheque::changed, this, [this] { refreshFolders(); });
    m_dossiers->setProjets(m_library.entries());
    connect(&m_library, &HomeLibraryModel::trashCountChanged, this, [this] { refreshHeader(); });
    connect(&m_library, &HomeLibraryModel::preferencesChanged, this, [this] {
        m_grid->setCardWidth(m_library.cardSize());
        refreshControls();
    });
    connect(m_selection, &MultiSelection::changed, this, [this] { refreshSelection(); });
    connect(&m_projects, &ProjectService::projectChanged, this, [this](const QString& id, const ProjectChange& what) {
        if (what.what == ProjectChange::Kind::Status) {
            if (auto status = jsonString(what.metadata, "status"))
                if (auto parsed = fromString<ProjectStatus>(*status))
                    m_library.setEntryStatus(id, *parsed);
        }
    });

    if (m_liveEngine) {
        m_library.setPublicationFiltersShown(m_liveEngine->moteurLiveActif()
            || (m_deepLinks && m_deepLinks->pendingPublish()));
        connect(m_liveEngine, &LiveEngineSetting::moteurLiveActifChanged, this, [this](bool on) {
            m_library.setPublicationFiltersShown(on || (m_deepLinks && m_deepLinks->pendingPublish()));
        });
    }

    if (m_deepLinks) {
        connect(m_deepLinks, &DeepLinkModel::pendingPublishChanged, this, [this] { refreshPublishRequest(); });
        m_links = new HomeDeepLinks(*m_deepLinks, m_library, m_projects,
            {m_actions.openProjectFromPath, m_actions.navigateToEditor, m_actions.logDeepLink}, this);
        connect(m_links, &HomeDeepLinks::projectNotFoundChanged, m_notFoundAlert, &QWidget::setVisible);
    }
    refreshPublishRequest();

    // The texts the refreshes compose (counts, names, paging) follow the
    // language as the bound ones do; the painted cards too.
    I18n::bind(this, [this] {
        refreshEventFilter();
        refreshPagination();
        refreshListArea();
        refreshBannerTitle();
        m_grid->viewport()->update();
    });

    m_selection->setVisibleIds(m_library.filteredIds());
    refreshControls();
    refreshPagination();
    refreshListArea();
    refreshHeader();
    refreshSelection();

    m_library.refresh();
    if (m_links)
        m_links->check();
}

HomePage::~HomePage() = default;

QListView* HomePage::grid() const
{
    return m_grid;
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

const ProjectEntry* HomePage::entry(const QString& id) const
{
    const HomeRow* row = m_library.find(id);
    return row ? &row->entry : nullptr;
}

// ---- building -----------------------------------------------------------------

void HomePage::buildHeader(QHBoxLayout* row)
{
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* title = new QLabel(this);
    title->setObjectName(QStringLiteral("home-title"));
    I18n::bindText(title, Tr(QStringLiteral("home.title")));
    auto* subtitle = new QLabel(this);
    subtitle->setObjectName(QStringLiteral("home-subtitle"));
    I18n::bindText(subtitle, Tr(QStringLiteral("home.subtitle")));
    titles->addWidget(title);
    titles->addWidget(subtitle);
    row->addLayout(titles);
    row->addStretch();

    const auto tool = [this](const char* name, const QString& icon, const char* label,
                          const std::function<void()>& action) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(icon);
        b->setCursor(Qt::PointingHandCursor);
        I18n::bindToolTip(b, Tr(QString::fromLatin1(label)));
        I18n::bindAccessibleName(b, Tr(QString::fromLatin1(label)));
        b->setEnabled(bool(action));
        connect(b, &QToolButton::clicked, this, [action] {
            if (action)
                action();
        });
        return b;
    };
    row->addWidget(tool("home-fonts", QStringLiteral("🔤"), "reglages.outils.polices", m_actions.openFonts));
    row->addWidget(tool("home-image-library", QStringLiteral("🖼️"), "reglages.outils.bibliotheque", m_actions.openImageLibrary));
    if (!m_actions.openShortcuts)
        m_actions.openShortcuts = [this] { openShortcuts(); };
    row->addWidget(tool("home-shortcuts", QStringLiteral("⌨️"), "reglages.outils.raccourcis", m_actions.openShortcuts));

    m_trash = new QToolButton(this);
    m_trash->setObjectName(QStringLiteral("home-trash"));
    m_trash->setText(QStringLiteral("🗑️"));
    m_trash->setCheckable(true);
    m_trash->setCursor(Qt::PointingHandCursor);
    I18n::bindToolTip(m_trash, Tr(QStringLiteral("trash.title")));
    I18n::bindAccessibleName(m_trash, Tr(QStringLiteral("trash.title")));
    connect(m_trash, &QToolButton::clicked, this, [this] { setTrashShown(!m_trashView); });
    m_trashBadge = new QLabel(m_trash);
    m_trashBadge->setObjectName(QStringLiteral("home-trash-count"));
    m_trashBadge->setAlignment(Qt::AlignCenter);
    m_trashBadge->hide();
    row->addWidget(m_trash);

    row->addWidget(tool("home-settings", QStringLiteral("⚙️"), "reglages.ouvrir", m_actions.openSettings));

    m_select = button("home-select", Tr(QStringLiteral("home.select")), this);
    connect(m_select, &QPushButton::clicked, this, [this] { m_selection->enterSelection(); });
    // Hidden while selecting, it keeps its room: the tools before it would
    // otherwise slide under the pointer as selection begins and ends, and a
    // click aimed at the trash button land on this one.
    QSizePolicy keepRoom = m_select->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    m_select->setSizePolicy(keepRoom);
    row->addWidget(m_select);

    m_import = button("home-import", Tr(QStringLiteral("home.importProject")), this);
    connect(m_import, &QPushButton::clicked, this, [this] { importProjects(); });
    row->addWidget(m_import);

    m_newProject = button("home-new-project", Tr(QStringLiteral("home.newProject")), this, "primary");
    wire(m_newProject, m_actions.newProject, [this] { m_actions.newProject(); });
    row->addWidget(m_newProject);
}

QWidget* HomePage::buildControls()
{
    auto* box = new QWidget(m_libraryView);
    box->setObjectName(QStringLiteral("home-controls"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* first = new QHBoxLayout;
    m_search = new QLineEdit(box);
    m_search->setObjectName(QStringLiteral("home-search"));
    m_search->setClearButtonEnabled(true);
    I18n::bindPlaceholder(m_search, Tr(QStringLiteral("home.searchPlaceholder")));
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_dossiers->setRechercheAccueil(text);
        m_library.setSearch(text);
    });
    first->addWidget(m_search, 1);

    auto* sortLabel = new QLabel(box);
    I18n::bindText(sortLabel, Tr(QStringLiteral("home.sortBy")));
    m_sort = new QComboBox(box);
    m_sort->setObjectName(QStringLiteral("home-sort"));
    // Sized again when the language changes its texts, not only when first shown.
    m_sort->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (HomeSort s : {HomeSort::Modified, HomeSort::Created, HomeSort::NameAsc, HomeSort::NameDesc})
        m_sort->addItem(QString(), toString(s));
    I18n::bind(m_sort, [this] {
        const char* keys[] = {"home.sortModified", "home.sortCreated", "home.sortNameAsc", "home.sortNameDesc"};
        for (int i = 0; i < 4; ++i)
            m_sort->setItemText(i, txt(keys[i]));
    });
    connect(m_sort, &QComboBox::activated, this,
        [this](int i) { m_library.setSort(readSortPreference(m_sort->itemData(i).toString())); });
    first->addWidget(sortLabel);
    first->addWidget(m_sort);

    auto* perPage = new QLabel(box);
    I18n::bindText(perPage, Tr(QStringLiteral("home.perPage")));
    m_pageSize = new QComboBox(box);
    m_pageSize->setObjectName(QStringLiteral("home-page-size"));
    for (int n : {20, 50, 100})
        m_pageSize->addItem(QString::number(n), n);
    connect(m_pageSize, &QComboBox::activated, this,
        [this](int i) { m_library.setPageSize(m_pageSize->itemData(i).toInt()); });
    first->addWidget(perPage);
    first->addWidget(m_pageSize);

    auto* small = new QLabel(box);
    I18n::bindText(small, Tr(QStringLiteral("home.cardSizeSmall")));
    m_cardSize = new QSlider(Qt::Horizontal, box);
    m_cardSize->setObjectName(QStringLiteral("home-card-size"));
    m_cardSize->setRange(CARD_SIZE_MIN, CARD_SIZE_MAX);
    m_cardSize->setSingleStep(CARD_SIZE_STEP);
    m_cardSize->setPageStep(CARD_SIZE_STEP * 3);
    m_cardSize->setFixedWidth(110);
    I18n::bindAccessibleName(m_cardSize, Tr(QStringLiteral("home.cardSize")));
    connect(m_cardSize, &QSlider::valueChanged, this, [this](int value) {
        const int stepped = CARD_SIZE_MIN + (value - CARD_SIZE_MIN + CARD_SIZE_STEP / 2) / CARD_SIZE_STEP * CARD_SIZE_STEP;
        m_library.setCardSize(stepped);
    });
    auto* large = new QLabel(box);
    I18n::bindText(large, Tr(QStringLiteral("home.cardSizeLarge")));
    first->addWidget(small);
    first->addWidget(m_cardSize);
    first->addWidget(large);
    column->addLayout(first);

    auto* second = new QHBoxLayout;
    m_statusRow = new QHBoxLayout;
    m_statusRow->setSpacing(6);
    second->addLayout(m_statusRow);
    m_eventButton = new QPushButton(box);
    m_eventButton->setObjectName(QStringLiteral("home-event-filter"));
    m_eventButton->setProperty("variant", QStringLiteral("chip"));
    m_eventButton->setCheckable(true);
    connect(m_eventButton, &QPushButton::clicked, this, [this] {
        if (m_eventMenu)
            closeEventMenu();
        else
            openEventMenu();
    });
    second->addWidget(m_eventButton);
    second->addStretch();
    const std::pair<const char*, std::optional<ContentType>> types[] = {
        {"screen.filterAll", std::nullopt},
        {"screen.filterLayouts", ContentType::Layout},
        {"screen.filterScreens", ContentType::Screen},
        {"video.filterVideos", ContentType::Video},
    };
    for (const auto& [key, type] : types) {
        auto* b = button("home-type-filter", Tr(QString::fromLatin1(key)), box, "chip");
        b->setCheckable(true);
        b->setProperty("contentType", type ? QString::fromLatin1(toString(*type).data()) : QString());
        connect(b, &QPushButton::clicked, this, [this, type = type] { m_library.setContentType(type); });
        m_typeButtons.append(b);
        second->addWidget(b);
    }
    column->addLayout(second);
    I18n::bind(box, [this] {
        m_statusShown.clear();
        if (m_controls)
            refreshStatusButtons();
    });
    // The dots and the chosen button take the theme's status colours.
    Theme::onChanged(box, [this] {
        if (m_controls)
            refreshStatusButtons();
    });
    return box;
}

QWidget* HomePage::buildPagination()
{
    auto* bar = new QWidget(m_listPage);
    bar->setObjectName(QStringLiteral("home-pagination"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    m_paginationCount = new QLabel(bar);
    m_paginationCount->setObjectName(QStringLiteral("home-pagination-count"));
    row->addWidget(m_paginationCount);
    row->addStretch();
    m_pageButtons = new QHBoxLayout;
    m_pageButtons->setSpacing(4);
    row->addLayout(m_pageButtons);
    return bar;
}

// ---- refreshing -----------------------------------------------------------------

void HomePage::refreshControls()
{
    const HomeFilters& f = m_library.filters();
    if (m_search->text() != f.search) {
        QSignalBlocker block(m_search);
        m_search->setText(f.search);
    }
    {
        QSignalBlocker block(m_sort);
        m_sort->setCurrentIndex(m_sort->findData(toString(f.sort)));
    }
    {
        QSignalBlocker block(m_pageSize);
        m_pageSize->setCurrentIndex(m_pageSize->findData(m_library.pageSize()));
    }
    {
        QSignalBlocker block(m_cardSize);
        m_cardSize->setValue(m_library.cardSize());
    }
    for (QPushButton* b : m_typeButtons) {
        const QString type = b->property("contentType").toString();
        const bool on = f.contentType ? type == QString::fromLatin1(toString(*f.contentType).data()) : type.isEmpty();
        b->setChecked(on);
    }
    m_controls->setVisible(!m_library.rows().empty());
    refreshStatusButtons();
    refreshEventFilter();
}

void HomePage::refreshEventFilter()
{
    const auto& counts = m_library.eventCounts();
    const auto& chosen = m_library.filters().eventId;
    m_eventButton->setVisible(!counts.empty());
    m_eventButton->setChecked(bool(chosen));
    QString name;
    if (chosen) {
        for (const EventCount& e : counts)
            if (e.eventId == *chosen)
                name = e.eventName;
        if (name.isEmpty() && m_deepLinks && m_deepLinks->pendingPublish())
            name = m_deepLinks->pendingPublish()->eventName;
    }
    m_eventButton->setText(I18n::buttonText(QStringLiteral("📤 ") + (chosen ? name : txt("eventFilter.byEvent"))));
    m_eventButton->setToolTip(chosen ? txt("eventFilter.filteredBy", {{QStringLiteral("name"), name}})
                                     : txt("eventFilter.filterByEvent"));
}

void HomePage::closeEventMenu()
{
    if (m_eventMenu)
        m_eventMenu->deleteLater();
    m_eventMenu = nullptr;
    refreshEventFilter();
}

void HomePage::openEventMenu()
{
    closeEventMenu();
    auto* menu = new QFrame;
    menu->setObjectName(QStringLiteral("home-event-menu"));
    auto* column = new QVBoxLayout(menu);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(2);
    auto* search = new QLineEdit(menu);
    search->setObjectName(QStringLiteral("home-event-search"));
    I18n::bindPlaceholder(search, Tr(QStringLiteral("eventFilter.searchPlaceholder")));
    column->addWidget(search);
    auto* entries = new QVBoxLayout;
    entries->setSpacing(2);
    column->addLayout(entries);

    const auto fill = [this, menu, entries](const QString& query) {
        while (QLayoutItem* item = entries->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        const auto add = [&](const QString& text, std::optional<QString> eventId) {
            auto* b = new QPushButton(I18n::buttonText(text), menu);
            b->setObjectName(QStringLiteral("home-event-option"));
            b->setProperty("variant", QStringLiteral("menu"));
            b->setProperty("eventId", eventId.value_or(QString()));
            connect(b, &QPushButton::clicked, this, [this, eventId] {
                m_library.setEventId(eventId);
                closeEventMenu();
            });
            entries->addWidget(b);
        };
        int total = 0;
        for (const EventCount& e : m_library.eventCounts())
            total += e.count;
        add(txt("eventFilter.allEvents") + QStringLiteral(" (%1)").arg(total), std::nullopt);
        const QString folded = foldText(query.trimmed());
        int shown = 0;
        for (const EventCount& e : m_library.eventCounts()) {
            if (!folded.isEmpty() && !foldText(e.eventName).contains(folded))
                continue;
            add(e.eventName + QStringLiteral(" (%1)").arg(e.count), e.eventId);
            ++shown;
        }
        if (shown == 0) {
            auto* none = new QLabel(txt("eventFilter.noEvents"), menu);
            none->setObjectName(QStringLiteral("home-event-none"));
            entries->addWidget(none);
        }
        menu->adjustSize();
    };
    fill(QString());
    connect(search, &QLineEdit::textChanged, menu, fill);

    OverlayHost* host = openDropdown(menu, m_eventButton);
    menu->adjustSize();
    menu->move(host->mapFrom(window(), m_eventButton->mapTo(window(), QPoint(0, m_eventButton->height() + 4))));
    menu->raise();
    auto* outside = new ClickOutside(menu, [this] { closeEventMenu(); });
    outside->setActive(true);
    m_eventMenu = menu;
    search->setFocus();
}

QWidget* HomePage::buildBanner()
{
    auto* banner = new QFrame(this);
    banner->setObjectName(QStringLiteral("home-publish-banner"));
    auto* row = new QHBoxLayout(banner);
    row->setContentsMargins(14, 10, 10, 10);
    auto* icon = new QLabel(QStringLiteral("📤"), banner);
    row->addWidget(icon);
    auto* texts = new QVBoxLayout;
    m_bannerTitle = new QLabel(banner);
    m_bannerTitle->setObjectName(QStringLiteral("home-publish-banner-title"));
    m_bannerTitle->setTextFormat(Qt::PlainText);
    auto* hint = new QLabel(banner);
    hint->setObjectName(QStringLiteral("home-publish-banner-hint"));
    I18n::bindText(hint, Tr(QStringLiteral("deepLink.bannerHint")));
    texts->addWidget(m_bannerTitle);
    texts->addWidget(hint);
    row->addLayout(texts, 1);
    auto* close = new QToolButton(banner);
    close->setObjectName(QStringLiteral("home-publish-banner-close"));
    close->setText(QStringLiteral("✕"));
    I18n::bindAccessibleName(close, Tr(QStringLiteral("publish.close")));
    connect(close, &QToolButton::clicked, this, [this] {
        if (m_deepLinks)
            m_deepLinks->clearPendingPublish();
    });
    row->addWidget(close, 0, Qt::AlignTop);
    banner->hide();
    return banner;
}

QWidget* HomePage::buildNotFoundAlert()
{
    auto* alert = new QFrame(this);
    alert->setObjectName(QStringLiteral("home-not-found"));
    auto* row = new QHBoxLayout(alert);
    row->setContentsMargins(14, 8, 10, 8);
    auto* text = new QLabel(alert);
    I18n::bindText(text, Tr(QStringLiteral("deepLink.projectNotFound")));
    row->addWidget(text, 1);
    auto* close = new QToolButton(alert);
    close->setObjectName(QStringLiteral("home-not-found-close"));
    close->setText(QStringLiteral("✕"));
    connect(close, &QToolButton::clicked, this, [this] {
        if (m_links)
            m_links->dismissNotFound();
    });
    row->addWidget(close);
    alert->hide();
    return alert;
}

RangerDossierPrompt* HomePage::filingPrompt() const
{
    return m_filing;
}

void HomePage::refreshFolders()
{
    m_library.setFolderScope({m_dossiers->dossierEffectif(), m_dossiers->rechercheEnCours()});
    refreshListArea();
}

void HomePage::askFiling(const QString& id)
{
    const ProjectEntry* project = entry(id);
    if (!project)
        return;
    m_dossiers->demanderRangement(*project);
    RangerDossierPrompt::Props props;
    props.projets = m_library.entries();
    props.dossierActuel = lireTagDossier(project->tags);
    props.onRanger = [this](const QString& dossier) {
        if (m_filing)
            m_filing->dismiss();
        m_dossiers->confirmerRangement(dossier);
    };
    props.onAnnuler = [this] {
        if (m_filing)
            m_filing->dismiss();
        m_dossiers->annulerRangement();
    };
    if (m_filing)
        m_filing->dismiss();
    m_filing = new RangerDossierPrompt(std::move(props));
    m_filing->openOver(this);
}

void HomePage::cardDragged(int phase, int row, QPoint global)
{
    const HomeRow* card = m_cards->rowAt(row);
    switch (ProjectGrid::DragPhase(phase)) {
    case ProjectGrid::DragPhase::Start: {
        if (!card)
            return;
        closeMenu();
        m_dossiers->demarrerGlisser(card->entry.id);
        auto* ghost = new QLabel;
        ghost->setObjectName(QStringLiteral("home-drag-ghost"));
        ghost->setTextFormat(Qt::PlainText);
        ghost->setText(QStringLiteral("📄 ") + card->entry.name);
        ghost->setAttribute(Qt::WA_TransparentForMouseEvents);
        openDropdown(ghost, this);
        ghost->adjustSize();
        m_ghost = ghost;
        break;
    }
    case ProjectGrid::DragPhase::Move:
        if (m_ghost) {
            OverlayHost* host = OverlayHost::of(this);
            m_ghost->move(host->mapFromGlobal(global) + QPoint(12, 12));
            m_ghost->raise();
        }
        if (m_dossiers->creationGlissee())
            m_dossiers->viser(m_foldersPanel->isVisible() ? m_foldersPanel->tileAt(global) : std::nullopt);
        break;
    case ProjectGrid::DragPhase::End: {
        if (m_ghost)
            m_ghost->deleteLater();
        m_ghost = nullptr;
        const std::optional<QString> target = m_foldersPanel->isVisible() ? m_foldersPanel->tileAt(global) : std::nullopt;
        if (target && m_dossiers->creationGlissee())
            m_dossiers->deposerSurDossier(*target);
        else
            m_dossiers->terminerGlisser();
        break;
    }
    }
}

void HomePage::refreshPublishRequest()
{
    const auto& request = m_deepLinks ? m_deepLinks->pendingPublish() : std::nullopt;
    m_banner->setVisible(bool(request));
    refreshBannerTitle();
    m_library.setPublicationFiltersShown(bool(request) || (m_liveEngine && m_liveEngine->moteurLiveActif()) || !m_liveEngine);
    m_library.setRequestedEvent(request ? std::optional(request->eventId) : std::nullopt);
}

void HomePage::refreshBannerTitle()
{
    const auto& request = m_deepLinks ? m_deepLinks->pendingPublish() : std::nullopt;
    if (request)
        m_bannerTitle->setText(txt("deepLink.bannerTitle", {{QStringLiteral("eventName"), request->eventName}}));
}

void HomePage::refreshStatusButtons()
{
    // The buttons are made again only when what they show changed: paging
    // and scrolling leave them as they are.
    QStringList shown{QString::number(m_library.rows().size()),
        m_library.filters().status ? QString::fromLatin1(toString(*m_library.filters().status).data()) : QString(),
        I18n::currentLanguage(), Theme::current()};
    for (const StatusCount& count : m_library.statusCounts())
        shown << QString::fromLatin1(toString(count.status).data()) + QLatin1Char(':') + QString::number(count.count);
    if (shown == m_statusShown && !m_statusButtons.isEmpty())
        return;
    m_statusShown = shown;
    // The button clicked may be the one that asked for this: it goes later.
    for (QPushButton* b : m_statusButtons) {
        b->hide();
        m_statusRow->removeWidget(b);
        b->deleteLater();
    }
    m_statusButtons.clear();
    const std::optional<ProjectStatus> chosen = m_library.filters().status;
    auto* all = new QPushButton(m_controls);
    all->setObjectName(QStringLiteral("home-status-filter"));
    all->setProperty("variant", QStringLiteral("chip"));
    all->setCheckable(true);
    all->setChecked(!chosen);
    all->setText(I18n::buttonText(txt("home.allStatuses", {{QStringLiteral("count"), int(m_library.rows().size())}})));
    connect(all, &QPushButton::clicked, this, [this] { m_library.setStatus(std::nullopt); });
    m_statusRow->addWidget(all);
    m_statusButtons.append(all);
    for (const StatusCount& count : m_library.statusCounts()) {
        const ProjectStatusRow& row = projectStatusRow(count.status);
        auto* b = new QPushButton(m_controls);
        b->setObjectName(QStringLiteral("home-status-filter"));
        b->setProperty("variant", QStringLiteral("chip"));
        b->setProperty("status", QString::fromLatin1(toString(count.status).data()));
        b->setCheckable(true);
        b->setChecked(chosen == count.status);
        // The status's icon, else a dot in its colour.
        const QString icon = row.icon.empty() ? QString() : QString::fromUtf8(row.icon.data(), qsizetype(row.icon.size())) + QLatin1Char(' ');
        if (row.icon.empty())
            b->setIcon(statusDotIcon(count.status, devicePixelRatioF()));
        b->setText(I18n::buttonText(
            icon + I18n::t(QString::fromLatin1(row.labelKey.data(), qsizetype(row.labelKey.size())))
            + QStringLiteral(" (%1)").arg(count.count)));
        // The chosen status shows in its own colours.
        if (chosen == count.status)
            b->setStyleSheet(QStringLiteral("QPushButton { color: %1; border-color: %1; background: %2; }")
                                 .arg(statusColour(count.status).name(QColor::HexArgb),
                                     statusBackground(count.status).name(QColor::HexArgb)));
        const ProjectStatus status = count.status;
        connect(b, &QPushButton::clicked, this, [this, status] {
            // Choosing the chosen status again clears it.
            m_library.setStatus(m_library.filters().status == status ? std::nullopt : std::optional(status));
        });
        m_statusRow->addWidget(b);
        m_statusButtons.append(b);
    }
}

void HomePage::refreshPagination()
{
    const PageSlice& slice = m_library.slice();
    m_pagination->setVisible(slice.pageCount > 1);
    m_paginationCount->setText(txt("home.paginationCount", {{QStringLiteral("count"), int(m_library.filtered().size())}}));
    while (QLayoutItem* item = m_pageButtons->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    if (slice.pageCount <= 1)
        return;
    const auto add = [this](const QString& text, int page, bool enabled, bool current, const char* name) {
        auto* b = new QPushButton(I18n::buttonText(text), m_pagination);
        b->setObjectName(QString::fromLatin1(name));
        b->setProperty("variant", QStringLiteral("chip"));
        b->setCheckable(true);
        b->setChecked(current);
        b->setEnabled(enabled);
        connect(b, &QPushButton::clicked, this, [this, page] { m_library.setPage(page); });
        m_pageButtons->addWidget(b);
    };
    add(txt("home.paginationPrev"), slice.page - 1, slice.page > 1, false, "home-page-prev");
    for (int n : pageNumbers(slice.page, slice.pageCount))
        add(QString::number(n), n, true, n == slice.page, "home-page-number");
    add(txt("home.paginationNext"), slice.page + 1, slice.page < slice.pageCount, false, "home-page-next");
}

void HomePage::refreshListArea()
{
    QWidget* show = m_listPage;
    const bool allFiled = m_dossiers->toutEstRange();
    m_unfiledHeading->setVisible(allFiled && !m_library.rows().empty());
    if (m_library.rows().empty())
        show = m_library.loaded() ? m_emptyLibrary : m_spinner;
    else if (m_library.filtered().empty() && !allFiled) {
        show = m_emptyResult;
        const auto& requested = m_library.requestedEvent();
        const bool forEvent = requested && m_library.filters().eventId == requested;
        m_emptyResultText->setText(txt(forEvent ? "deepLink.noProjectsForEvent" : "home.noSearchResults"));
    }
    m_area->setCurrentWidget(show);
}

void HomePage::refreshHeader()
{
    const int count = m_library.trashCount();
    m_trash->setChecked(m_trashView != nullptr);
    m_trash->setProperty("empty", count == 0);
    m_trashBadge->setVisible(count > 0);
    m_trashBadge->setText(QString::number(count));
    m_trashBadge->adjustSize();
    m_trashBadge->move(std::max(0, m_trash->width() - m_trashBadge->width()), 0);
    m_select->setVisible(!m_selection->selectionMode() && !m_library.rows().empty() && !m_trashView);
}

void HomePage::refreshSelection()
{
    const bool selecting = m_selection->selectionMode();
    m_selectionBar->setVisible(selecting);
    m_selectionBar->setCount(int(m_selection->selectedIds().size()));
    m_selectionBar->setAllSelected(m_selection->isAllVisibleSelected());
    m_selectionBar->setDeleteDisabled(m_bulkDeleting || m_selection->selectedIds().isEmpty());
    if (selecting)
        closeMenu();
    refreshHeader();
    m_grid->viewport()->update();
}

QRect HomePage::partRect(int row, ProjectCardDelegate::Part part) const
{
    const auto g = ProjectCardDelegate::geometry(m_grid->cellRect(row), m_grid->font());
    switch (part) {
    case ProjectCardDelegate::Part::Badge:
        return g.badge;
    case ProjectCardDelegate::Part::Menu:
    case ProjectCardDelegate::Part::Check:
        return g.menu;
    case ProjectCardDelegate::Part::Magnifier:
        return g.magnifier;
    case ProjectCardDelegate::Part::Card:
        return g.name;
    case ProjectCardDelegate::Part::None:
        break;
    }
    return {};
}

// ---- gestures ---------------------------------------------------------------------

void HomePage::cardClicked(int row, ProjectCardDelegate::Part part)
{
    const HomeRow* card = m_cards->rowAt(row);
    if (!card)
        return;
    const QString id = card->entry.id;
    closeMenu();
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
        if (!card->entry.file_missing)
            openProject(id);
        break;
    case ProjectCardDelegate::Part::Check:
    case ProjectCardDelegate::Part::None:
        break;
    }
}

void HomePage::openShortcuts()
{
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
    for (const ShortcutEntry& entry : SHORTCUTS)
        if (entry.id == QLatin1String("showShortcuts") && entry.matches && entry.matches(*event)) {
            entry.run(handlers, *event);
            event->accept();
            return;
        }
    if (event->key() == Qt::Key_Escape) {
        if (m_menu) {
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

void HomePage::reportOpenFailure(const QString& name, const std::exception_ptr& error)
{
    qWarning().noquote() << "[Vellumo:Accueil] ouverture du projet impossible :" << errorMessage(error);
    QString reason = txt("home.fichierIllisible");
    try {
        std::rethrow_exception(error);
    } catch (const FormatTropRecentErreur& newer) {
        if (!newer.version().empty())
            reason = txt("home.formatTropRecent");
    } catch (...) {
    }
    showToast(txt("bibliothequeEnLigne.ouvertureImpossible", {{QStringLiteral("nom"), name}, {QStringLiteral("raison"), reason}}));
}

void HomePage::openProject(const QString& id)
{
    const ProjectEntry* project = entry(id);
    if (!project || project->file_missing || !m_actions.openProjectFromPath)
        return;
    const QString name = project->name.isEmpty() ? project->file_path : project->name;
    QFuture<void> opening;
    try {
        opening = m_actions.openProjectFromPath(project->file_path);
    } catch (...) {
        reportOpenFailure(name, std::current_exception());
        return;
    }
    whenSettled(
        opening, this,
        [this] {
            if (m_actions.navigateToEditor)
                m_actions.navigateToEditor();
        },
        [this, name](std::exception_ptr error) { reportOpenFailure(name, error); });
}

void HomePage::closeMenu()
{
    if (m_menu)
        m_menu->deleteLater();
    m_menu = nullptr;
}

void HomePage::openCardMenu(const QString& id)
{
    closeMenu();
    const ProjectEntry* project = entry(id);
    const int row = m_cards->rowOf(id);
    if (!project || row < 0)
        return;
    const ProjectEntry card = *project;
    auto* menu = new QFrame;
    menu->setObjectName(QStringLiteral("home-card-menu"));
    menu->setProperty("projectId", id);
    auto* column = new QVBoxLayout(menu);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(2);
    const auto item = [&](const char* name, const char* key, std::function<void()> run, bool danger = false) {
        auto* b = new QPushButton(menu);
        b->setObjectName(QString::fromLatin1(name));
        b->setProperty("variant", danger ? QStringLiteral("menu-danger") : QStringLiteral("menu"));
        b->setText(I18n::buttonText(txt(key)));
        b->setEnabled(bool(run));
        connect(b, &QPushButton::clicked, this, [this, run = std::move(run)] {
            closeMenu();
            if (run)
                run();
        });
        column->addWidget(b);
    };
    item("home-menu-rename", "home.rename", [this, id] { startRename(id); });
    item("home-menu-file", "home.dossiers.ranger", [this, id] { askFiling(id); });
    if (lireTagDossier(card.tags))
        item("home-menu-unfile", "home.dossiers.sortir", [this, card] { m_dossiers->sortirCreation(card); });
    const bool present = !card.file_missing;
    if (present) {
        item("home-menu-duplicate", "home.duplicate", [this, id] { askDuplicate(id); });
        item("home-menu-export-png", "home.exportPng",
            m_actions.exportPng ? std::function<void()>([this, card] { m_actions.exportPng(card); }) : nullptr);
        item("home-menu-export-preview", "home.exportPreview",
            m_actions.exportPreview ? std::function<void()>([this, card] { m_actions.exportPreview(card); }) : nullptr);
        if (m_library.publicationFiltersShown())
            item("home-menu-publish", "home.publishToOrlane",
                m_actions.setOpenPublishOnLoad ? std::function<void()>([this, id] {
                    m_actions.setOpenPublishOnLoad(true);
                    const ProjectEntry* p = entry(id);
                    if (!p || !m_actions.openProjectFromPath)
                        return;
                    const QString name = p->name;
                    whenSettled(
                        m_actions.openProjectFromPath(p->file_path), this,
                        [this] {
                            if (m_actions.navigateToEditor)
                                m_actions.navigateToEditor();
                        },
                        [this, name](std::exception_ptr error) {
                            m_actions.setOpenPublishOnLoad(false);
                            reportOpenFailure(name, error);
                        });
                })
                                                 : nullptr);
    }
    item("home-menu-explorer", "home.showInExplorer", m_actions.runShell ? std::function<void()>([this, id] { showInExplorer(id); }) : nullptr);
    item("home-menu-delete", "layers.deleteTitle", [this, id] { askDelete(id); }, true);

    OverlayHost* host = openDropdown(menu, this);
    menu->adjustSize();
    const QRect anchor = partRect(row, ProjectCardDelegate::Part::Menu);
    QPoint at = m_grid->viewport()->mapTo(window(), anchor.bottomRight()) - QPoint(menu->width(), -4);
    at = host->mapFrom(window(), at);
    at.setX(std::clamp(at.x(), 4, std::max(4, host->width() - menu->width() - 4)));
    at.setY(std::clamp(at.y(), 4, std::max(4, host->height() - menu->height() - 4)));
    menu->move(at);
    menu->raise();
    auto* outside = new ClickOutside(menu, [this] { closeMenu(); });
    outside->setActive(true);
    m_menu = menu;
}

void HomePage::openStatusMenu(const QString& id)
{
    closeMenu();
    const HomeRow* card = m_library.find(id);
    const int row = m_cards->rowOf(id);
    if (!card || row < 0)
        return;
    const ProjectStatus current = card->entry.status;
    const StatusBadgeContent content = m_delegate->badgeContent(*card);
    QFrame* menu = makeStatusMenu(current, content.events, devicePixelRatioF(),
        [this, id, current](ProjectStatus chosen) { chooseStatus(id, current, chosen); });
    menu->setProperty("projectId", id);
    OverlayHost* host = openDropdown(menu, this);
    menu->adjustSize();
    menu->resize(std::max(menu->width(), StatusBadge::MENU_MIN_WIDTH), menu->height());
    const QRect anchor = partRect(row, ProjectCardDelegate::Part::Badge);
    QPoint at = host->mapFrom(window(), m_grid->viewport()->mapTo(window(), anchor.bottomLeft() + QPoint(0, 4)));
    at.setX(std::clamp(at.x(), 4, std::max(4, host->width() - menu->width() - 4)));
    if (at.y() + menu->height() > host->height() - 4) {
        // No room under the badge: above it.
        at.setY(host->mapFrom(window(), m_grid->viewport()->mapTo(window(), anchor.topLeft())).y() - 4 - menu->height());
        at.setY(std::max(4, at.y()));
    }
    menu->move(at);
    menu->raise();
    auto* outside = new ClickOutside(menu, [this] { closeMenu(); });
    outside->setActive(true);
    m_menu = menu;
}

void HomePage::chooseStatus(const QString& id, ProjectStatus current, ProjectStatus chosen)
{
    closeMenu();
    if (chosen == current)
        return;
    if (!isAutomaticStatus(current)) {
        changeStatus(id, chosen);
        return;
    }
    // The mask stays on the live engine: leaving a published status is
    // confirmed first.
    if (m_statusConfirm)
        return;
    auto* confirm = new StatusConfirm(
        [this, id, chosen] {
            if (m_statusConfirm)
                m_statusConfirm->dismiss();
            changeStatus(id, chosen);
        },
        [this] {
            if (m_statusConfirm)
                m_statusConfirm->dismiss();
        });
    m_statusConfirm = confirm;
    confirm->openOver(this);
}

void HomePage::changeStatus(const QString& id, ProjectStatus status)
{
    whenSettled(
        m_projects.ecrireStatut(id, status), this, [this, id, status] { m_library.setEntryStatus(id, status); },
        [](std::exception_ptr error) {
            qWarning().noquote() << "[Vellumo:Accueil] statut non écrit :" << errorMessage(error);
        });
}

void HomePage::startRename(const QString& id)
{
    const int row = m_cards->rowOf(id);
    if (row < 0)
        return;
    m_renaming = id;
    m_grid->edit(m_cards->index(row, 0));
}

void HomePage::commitRename(const QString& id, const QString& text)
{
    // Enter and the loss of focus both end the editor: confirm once.
    if (m_renaming != id)
        return;
    m_renaming.reset();
    const ProjectEntry* project = entry(id);
    const QString name = text.trimmed();
    if (!project || name.isEmpty() || name == project->name)
        return;
    const QString oldName = project->name;
    const QString path = project->file_path;
    m_library.setPendingRename(id, name);
    whenSettled(
        m_projects.renommerProjet(id, path, name), &m_library,
        [library = &m_library, id](QString) {
            library->clearPendingRename(id);
            library->refresh();
        },
        [library = &m_library, id, oldName](std::exception_ptr error) {
            qWarning().noquote() << "[Vellumo:Accueil] renommage impossible :" << errorMessage(error);
            library->clearPendingRename(id);
            library->setPendingRename(id, oldName);
            library->clearPendingRename(id);
        });
}

void HomePage::askDuplicate(const QString& id)
{
    const ProjectEntry* project = entry(id);
    if (!project)
        return;
    const QString path = project->file_path;
    PromptModalProps props;
    props.title = Tr(QStringLiteral("duplicatePrompt.title"));
    props.label = Tr(QStringLiteral("duplicatePrompt.label"));
    props.defaultValue = txt("duplicatePrompt.defaultName", {{QStringLiteral("name"), project->name}});
    props.confirmLabel = Tr(QStringLiteral("duplicatePrompt.confirm"));
    props.cancelLabel = Tr(QStringLiteral("duplicatePrompt.cancel"));
    props.onConfirm = [this, path](const QString& name) {
        if (auto* prompt = qobject_cast<PromptModal*>(m_prompt.data()))
            prompt->dismiss();
        whenSettled(
            m_projects.dupliquerProjet(path, name), this, [this](ProjetEtChemin) { m_library.refresh(); },
            [](std::exception_ptr error) {
                qWarning().noquote() << "[Vellumo:Accueil] duplication impossible :" << errorMessage(error);
            });
    };
    props.onCancel = [this] {
        if (auto* prompt = qobject_cast<PromptModal*>(m_prompt.data()))
            prompt->dismiss();
    };
    m_prompt = PromptModal::open(this, std::move(props));
}

void HomePage::showInExplorer(const QString& id)
{
    const ProjectEntry* project = entry(id);
    if (!project || !m_actions.runShell)
        return;
    try {
        m_actions.runShell(QStringLiteral("explorer"), {QStringLiteral("/select,") + project->file_path});
    } catch (const std::exception& error) {
        qWarning().noquote() << "[Vellumo] Impossible d'ouvrir l'explorateur:" << error.what();
    }
}

void HomePage::closeQuestion()
{
    if (m_question)
        m_question->dismiss();
    m_question = nullptr;
}

void HomePage::askDelete(const QString& id)
{
    const ProjectEntry* project = entry(id);
    if (!project)
        return;
    const ProjectEntry card = *project;
    ConfirmModalProps props;
    if (card.file_missing) {
        props.title = Tr(QStringLiteral("home.fileMissing"));
        props.message = {Tr(QStringLiteral("home.fileMissingDeleteMessage"))};
        props.icon = QStringLiteral("⚠️");
    } else {
        props.title = Tr(QStringLiteral("trash.moveToTrash"));
        props.message = {Tr(QStringLiteral("trash.moveToTrashMessage"))};
        props.icon = QStringLiteral("🗑️");
    }
    props.confirmLabel = Tr(QStringLiteral("layers.deleteTitle"));
    props.cancelLabel = Tr(QStringLiteral("dialogs.cancelDiscard"));
    props.onConfirm = [this, card] {
        closeQuestion();
        deleteOne(card);
    };
    props.onCancel = [this] { closeQuestion(); };
    closeQuestion();
    m_question = ConfirmModal::open(this, std::move(props));
}

namespace {

// A missing file's entry leaves the index without touching the file, which
// may come back (a drive reconnected); a present one goes to the trash.
QFuture<void> removeEntry(ProjectService& projects, const ProjectEntry& project)
{
    return project.file_missing ? projects.retirerDeLIndex(project.id) : projects.mettreALaCorbeille(project.id);
}

} // namespace

void HomePage::deleteOne(const ProjectEntry& project)
{
    const QString id = project.id;
    whenSettled(
        removeEntry(m_projects, project), this,
        [this] {
            m_library.refresh();
            emit deletionFinished();
        },
        [this, id](std::exception_ptr error) {
            qWarning().noquote() << "[Vellumo:Home] Suppression echouee pour " + id << errorMessage(error);
            m_library.refresh();
            emit deletionFinished();
        });
}

void HomePage::deleteSelected()
{
    const QStringList ids = m_selection->selectedIds();
    if (ids.isEmpty() || m_bulkDeleting)
        return;
    ConfirmModalProps props;
    props.title = Tr(QStringLiteral("home.confirmBulkTrash"), {{QStringLiteral("count"), int(ids.size())}});
    props.message = {Tr(QStringLiteral("home.confirmBulkTrashMessage"))};
    props.icon = QStringLiteral("🗑️");
    props.confirmLabel = Tr(QStringLiteral("layers.deleteTitle"));
    props.cancelLabel = Tr(QStringLiteral("dialogs.cancelDiscard"));
    props.onCancel = [this] { closeQuestion(); };
    props.onConfirm = [this, ids] {
        closeQuestion();
        m_bulkDeleting = true;
        refreshSelection();
        auto run = std::make_shared<BulkDeletion>();
        for (const QString& id : ids)
            if (const ProjectEntry* p = entry(id))
                run->projects.push_back(*p);
        deleteNext(run);
    };
    closeQuestion();
    m_question = ConfirmModal::open(this, std::move(props));
}

void HomePage::deleteNext(std::shared_ptr<BulkDeletion> run)
{
    if (run->next >= run->projects.size()) {
        m_bulkDeleting = false;
        if (run->failed.isEmpty())
            m_selection->exitSelection();
        else
            m_selection->keepOnly(run->failed);
        refreshSelection();
        m_library.refresh();
        emit deletionFinished();
        return;
    }
    const ProjectEntry project = run->projects[run->next++];
    whenSettled(
        removeEntry(m_projects, project), this, [this, run] { deleteNext(run); },
        [this, run, id = project.id](std::exception_ptr error) {
            qWarning().noquote() << "[Vellumo:Home] Suppression groupee echouee pour " + id << errorMessage(error);
            run->failed.append(id);
            deleteNext(run);
        });
}

void HomePage::setTrashShown(bool shown)
{
    if (shown == (m_trashView != nullptr))
        return;
    if (shown) {
        m_selection->exitSelection();
        closeMenu();
        TrashView::Props props;
        props.onTrashChange = [this](int count) { m_library.setTrashCount(count); };
        props.onEmpty = [this] { setTrashShown(false); };
        m_trashView = new TrashView(m_projects, m_thumbnails, std::move(props), m_main);
        m_main->addWidget(m_trashView);
        m_main->setCurrentWidget(m_trashView);
    } else {
        m_main->setCurrentWidget(m_libraryView);
        m_trashView->deleteLater();
        m_trashView = nullptr;
        m_library.refresh();
    }
    refreshHeader();
}

// ---- import -----------------------------------------------------------------------

void HomePage::importProjects()
{
    if (m_importing)
        return;
    m_importing = true;
    QFuture<QStringList> choosing = m_actions.chooseImportFiles ? m_actions.chooseImportFiles() : m_projects.choisirFichiersAOuvrir();
    whenSettled(
        choosing, this,
        [this](QStringList paths) {
            if (paths.isEmpty()) {
                m_importing = false;
                emit importFinished();
                return;
            }
            auto run = std::make_shared<ImportRun>();
            run->paths = paths;
            // The folder in effect when the import starts files what comes in.
            run->folder = m_library.filters().scope.folder;
            importNext(run);
        },
        [this](std::exception_ptr error) {
            qWarning().noquote() << "[Vellumo:Accueil] choix des fichiers à importer impossible :" << errorMessage(error);
            showToast(txt("import.invalid"));
            m_importing = false;
            emit importFinished();
        });
}

void HomePage::importNext(std::shared_ptr<ImportRun> run)
{
    if (run->stopped || run->next >= int(run->paths.size())) {
        finishImport(*run);
        return;
    }
    const QString path = run->paths[run->next++];
    whenSettled(
        m_projects.chargerProjet(path), this,
        [this, run](ProjectFile file) {
            const QString id = QString::fromStdString(jsonStringOr(file.metadata, "id", ""));
            if (id.isEmpty()) {
                importFile(run, std::move(file));
                return;
            }
            whenSettled(
                m_projects.trouverProjet(id), this,
                [this, run, file](std::optional<QString> existing) {
                    if (!existing) {
                        importFile(run, file);
                        return;
                    }
                    run->alreadyThere.emplace_back(QString::fromStdString(jsonStringOr(file.metadata, "name", "")), *existing);
                    importNext(run);
                },
                [this, run, file](std::exception_ptr) { importFile(run, file); });
        },
        [this, run, path](std::exception_ptr error) {
            run->unreadable.append(QFileInfo(path).fileName());
            try {
                std::rethrow_exception(error);
            } catch (const FormatTropRecentErreur& newer) {
                run->newerVersion = QString::fromStdString(newer.version());
            } catch (...) {
            }
            importNext(run);
        });
}

void HomePage::importFile(std::shared_ptr<ImportRun> run, ProjectFile file)
{
    if (run->folder) {
        QStringList tags;
        if (const Json* list = jsonFind(file.metadata, "tags"); jsonIsArray(list))
            for (const Json& tag : *list)
                if (tag.is_string())
                    tags.append(QString::fromStdString(tag.get<std::string>()));
        Json filed = Json::array();
        for (const QString& tag : poserTagDossier(tags, *run->folder))
            filed.push_back(tag.toStdString());
        jsonSet(file.metadata, "tags", std::move(filed));
    }
    whenSettled(
        m_projects.importerProjet(file), this,
        [this, run](ProjetEtChemin done) {
            run->imported.push_back({QString::fromStdString(jsonStringOr(done.project.metadata, "id", "")),
                QString::fromStdString(jsonStringOr(done.project.metadata, "name", "")), done.filePath});
            if (!m_actions.refreshThumbnail) {
                importNext(run);
                return;
            }
            // The next file waits for the thumbnail: the listing at the end
            // then holds it, and the card shows it at once.
            whenSettled(
                m_actions.refreshThumbnail(done.project, done.filePath), this, [this, run] { importNext(run); },
                [this, run](std::exception_ptr error) {
                    qWarning().noquote() << "[Vellumo:Accueil] vignette d'import non générée :" << errorMessage(error);
                    importNext(run);
                });
        },
        [this, run](std::exception_ptr error) {
            run->stopped = error;
            importNext(run);
        });
}

void HomePage::finishImport(ImportRun& run)
{
    m_importing = false;
    if (!run.imported.empty())
        m_library.refresh();
    const QString folder = run.folder.value_or(QString());
    if (run.paths.size() == 1) {
        if (run.stopped) {
            qWarning().noquote() << "[Vellumo:Accueil] import impossible :" << errorMessage(run.stopped);
            showToast(txt("importBibliotheque.echec"));
        } else if (!run.unreadable.isEmpty()) {
            showToast(run.newerVersion ? txt("import.formatTropRecent", {{QStringLiteral("version"), *run.newerVersion}})
                                       : txt("import.invalid"));
        } else {
            const bool imported = !run.imported.empty();
            const QString name = imported ? run.imported.front().name : run.alreadyThere.front().first;
            const QString path = imported ? run.imported.front().path : run.alreadyThere.front().second;
            ConfirmModalProps props;
            props.icon = imported ? QStringLiteral("✅") : QStringLiteral("ℹ️");
            props.title = Tr(imported ? QStringLiteral("importBibliotheque.titre") : QStringLiteral("importBibliotheque.dejaLaTitre"));
            if (!imported)
                props.message = {Tr(QStringLiteral("importBibliotheque.dejaLa"), {{QStringLiteral("name"), name}})};
            else if (run.folder)
                props.message = {Tr(QStringLiteral("importBibliotheque.rangeDansDossier"),
                    {{QStringLiteral("name"), name}, {QStringLiteral("folder"), folder}})};
            else
                props.message = {Tr(QStringLiteral("importBibliotheque.rangeHorsDossier"), {{QStringLiteral("name"), name}})};
            props.confirmLabel = Tr(QStringLiteral("importBibliotheque.ouvrir"));
            props.cancelLabel = Tr(QStringLiteral("importBibliotheque.ok"));
            props.onCancel = [this] { closeQuestion(); };
            props.onConfirm = [this, path, name] {
                closeQuestion();
                if (!m_actions.openProjectFromPath)
                    return;
                whenSettled(
                    m_actions.openProjectFromPath(path), this,
                    [this] {
                        if (m_actions.navigateToEditor)
                            m_actions.navigateToEditor();
                    },
                    [this, name](std::exception_ptr error) { reportOpenFailure(name, error); });
            };
            closeQuestion();
            m_question = ConfirmModal::open(this, std::move(props));
        }
        emit importFinished();
        return;
    }

    std::vector<Tr> lines;
    const int imported = int(run.imported.size());
    if (imported > 0) {
        if (run.folder)
            lines.emplace_back(QStringLiteral("importBibliotheque.plusieursDansDossier"),
                TrParams{{QStringLiteral("count"), imported}, {QStringLiteral("folder"), folder}});
        else
            lines.emplace_back(QStringLiteral("importBibliotheque.plusieursHorsDossier"), TrParams{{QStringLiteral("count"), imported}});
    }
    if (!run.alreadyThere.empty()) {
        QStringList names;
        for (const auto& [name, path] : run.alreadyThere)
            names.append(name);
        lines.emplace_back(QStringLiteral("importBibliotheque.dejaLaPlusieurs"),
            TrParams{{QStringLiteral("count"), int(names.size())}, {QStringLiteral("names"), names.join(QStringLiteral(", "))}});
    }
    if (!run.unreadable.isEmpty())
        lines.emplace_back(QStringLiteral("importBibliotheque.illisibles"),
            TrParams{{QStringLiteral("count"), int(run.unreadable.size())},
                {QStringLiteral("names"), run.unreadable.join(QStringLiteral(", "))}});
    if (run.stopped) {
        qWarning().noquote() << "[Vellumo:Accueil] import interrompu :" << errorMessage(run.stopped);
        const int notAdded = int(run.paths.size()) - imported - int(run.alreadyThere.size()) - int(run.unreadable.size());
        lines.emplace_back(QStringLiteral("importBibliotheque.interrompu"), TrParams{{QStringLiteral("count"), notAdded}});
    }
    ConfirmModalProps props;
    props.icon = QStringLiteral("✅");
    props.title = imported > 0 ? Tr(QStringLiteral("importBibliotheque.titrePlusieurs"), {{QStringLiteral("count"), imported}})
                               : Tr(QStringLiteral("importBibliotheque.aucunImporte"));
    props.message = std::move(lines);
    props.confirmLabel = Tr(QStringLiteral("importBibliotheque.ok"));
    props.sansAnnulation = true;
    props.onConfirm = [this] { closeQuestion(); };
    props.onCancel = [this] { closeQuestion(); };
    closeQuestion();
    m_question = ConfirmModal::open(this, std::move(props));
    emit importFinished();
}

} // namespace vellumo
