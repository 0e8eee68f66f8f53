#include "library/ui/ImageLibraryModal.h"

#include "controls/FondsGeneriquesPanel.h"
#include "controls/SelectionBar.h"
#include "core/Timeouts.h"
#include "frame/base/ClickOutside.h"
#include "frame/base/ConfirmModal.h"
#include "frame/base/I18n.h"
#include "frame/base/Layers.h"
#include "frame/base/OverlayHost.h"
#include "frame/base/PromptModal.h"
#include "frame/base/Theme.h"
#include "library/CatalogLocalLoader.h"
#include "library/CatalogRemoteLoader.h"
#include "library/CatalogVitrine.h"
#include "library/CatalogVocabulary.h"
#include "library/CatalogueContext.h"
#include "library/CollectionSuggestions.h"
#include "library/ElementFiltering.h"
#include "library/ElementNames.h"
#include "library/ElementsRepository.h"
#include "library/ImageUtilities.h"
#include "library/LibraryFolders.h"
#include "library/LibraryTags.h"
#include "library/PieceDownloads.h"
#include "library/PieceQueue.h"
#include "core/Futures.h"

#include <QThreadPool>
#include "library/ui/CatalogueSync.h"
#include "library/ui/ImportFlow.h"
#include "library/ui/LibraryFilterRules.h"
#include "library/ui/PlacementFlow.h"
#include "library/ui/TagsModal.h"
#include "library/ui/UserImageActions.h"
#include "platform/FileSystemService.h"
#include "platform/LocalStorage.h"
#include "render/BackgroundPainters.h"

#include <QCheckBox>
#include <QCollator>
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace vellumo {

namespace {

constexpr char VIEW_KEY[] = "kestrane.elementBrowser.view";
constexpr char TAB_KEY[] = "kestrane.elementBrowser.catalogTab";
constexpr char ADD_KEY[] = "kestrane.elementBrowser.addToLibrary";
constexpr int MESSAGE_MS = 4500;
constexpr int FLASH_MS = 1000;

QPushButton* flatButton(const QString& name, Tr text, QWidget* parent)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    I18n::bindText(b, std::move(text));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QLabel* boundLabel(const QString& name, Tr text, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    I18n::bindText(l, std::move(text));
    return l;
}

// A small round chip of a colour, hatched when the colour has none.
QIcon colourDot(const std::optional<QColor>& colour)
{
    QPixmap pix(14, 14);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 0, 80), 1));
    if (colour) {
        p.setBrush(*colour);
    } else {
        p.setBrush(QBrush(QColor(0x999999), Qt::BDiagPattern));
    }
    p.drawEllipse(QRectF(1, 1, 12, 12));
    return QIcon(pix);
}

// A collection's palette: one dot per suggested plain background.
void addPalette(QVBoxLayout* into, const LibraryElements& suggested, QWidget* parent)
{
    if (suggested.empty())
        return;
    auto* palette = new QHBoxLayout;
    palette->addWidget(boundLabel(QStringLiteral("image-library-palette-label"), Tr(QStringLiteral("imageLibrary.suggestedColors")), parent));
    for (const LibraryElement& s : suggested) {
        auto* dot = new QLabel(parent);
        dot->setObjectName(QStringLiteral("image-library-palette-dot"));
        dot->setFixedSize(16, 16);
        dot->setStyleSheet(
            QStringLiteral("background:%1;border-radius:8px;border:1px solid rgba(0,0,0,0.2);").arg(fondColour(s)));
        dot->setToolTip(fondColour(s));
        palette->addWidget(dot);
    }
    palette->addStretch(1);
    into->addLayout(palette);
}

} // namespace

// The dialog as its pending work sees it: gone once its destruction began.
// (Destroying its children can settle futures whose continuations would
// otherwise find the dialog's members already destroyed.)
class ModalRef
{
public:
    ModalRef(ImageLibraryModal* modal)
        : m_modal(modal)
    {
    }
    explicit operator bool() const { return m_modal && !m_modal->isClosing(); }
    ImageLibraryModal* operator->() const { return m_modal.data(); }
    ImageLibraryModal* data() const { return m_modal.data(); }

private:
    QPointer<ImageLibraryModal> m_modal;
};

bool LibraryFilterState::anySet(bool userView) const
{
    return !search.trimmed().isEmpty() || !type.isEmpty() || !colours.isEmpty() || !material.isEmpty()
        || !motif.isEmpty() || !occasion.isEmpty() || !orientation.isEmpty() || !collection.isEmpty()
        || (userView && untagged);
}

ImageLibraryState ImageLibraryState::remembered()
{
    ImageLibraryState s;
    const QString view = LocalStorage::getItem(QString::fromLatin1(VIEW_KEY)).value_or(QString());
    s.view = view == QLatin1String("favorites") || view == QLatin1String("user") ? view : QStringLiteral("catalog");
    const QString tab = LocalStorage::getItem(QString::fromLatin1(TAB_KEY)).value_or(QString());
    s.catalogTab = tab == QLatin1String("fonds") || tab == QLatin1String("ornements") ? tab : QStringLiteral("collections");
    s.addToLibrary = LocalStorage::getItem(QString::fromLatin1(ADD_KEY)) == QStringLiteral("true");
    return s;
}

ImageLibraryModal::ImageLibraryModal(ImageLibraryServices services, ImageLibraryProps props,
    std::shared_ptr<ImageLibraryState> state, QWidget* parent)
    : ModalFrame(
          [] {
              auto o = Options::named(QStringLiteral("image-library"), layers::Z_MODAL, 1180);
              o.maxHeightRatio = 0.92;
              o.fillHeight = true;
              o.closeButton = Tr(QStringLiteral("imageLibrary.close"));
              return o;
          }(),
          parent)
    , m_services(std::move(services))
    , m_props(std::move(props))
    , m_state(state ? std::move(state) : std::make_shared<ImageLibraryState>(ImageLibraryState::remembered()))
{
    setTitle(Tr(m_props.manageOnly ? QStringLiteral("imageLibrary.manageTitle") : QStringLiteral("imageLibrary.title")));
    m_placedTimer.setSingleShot(true);
    m_placedTimer.setInterval(MESSAGE_MS);
    connect(&m_placedTimer, &QTimer::timeout, this, [this] {
        m_placedName.clear();
        refreshStatus();
    });
    m_importTimer.setSingleShot(true);
    m_importTimer.setInterval(MESSAGE_MS);
    connect(&m_importTimer, &QTimer::timeout, this, [this] {
        m_importFlow->clearReport(false);
        refreshStatus();
    });
    m_downloadedDebounce.setSingleShot(true);
    m_downloadedDebounce.setInterval(150);
    connect(&m_downloadedDebounce, &QTimer::timeout, this, [this] {
        ++m_thumbCounter;
        refreshThumbnails();
    });
    m_sync = new CatalogueSync(m_services, m_state, this);
    m_placement = new PlacementFlow(m_services, m_props, m_state, this);
    m_actions = new UserImageActions(m_services.elements, this);
    m_importFlow = new ImportFlow(
        m_services, m_props, m_state, [placement = m_placement] { return placement->takePlacementIndex(); }, this);
    build();
    connectCatalogue();
    connectPlacement();
    connectImport();
    connectActions();
    onOpened();
    connect(&I18n::instance(), &I18n::languageChanged, this, [this] {
        m_sync->loadCatalogueData();
        rebuildFilterBlock();
        refreshSyncStatus();
        refreshStatus();
    });
}

ImageLibraryModal::~ImageLibraryModal()
{
    m_closing = true;
    // Nothing the flows still await may reach a dialog being taken apart;
    // they go with the dialog's children.
    m_sync->blockSignals(true);
    m_placement->blockSignals(true);
    m_importFlow->blockSignals(true);
    m_actions->blockSignals(true);
    restoreViewBeforeManaging();
    if (m_services.queue) {
        PieceQueueOptions options;
        options.onDownloaded = std::function<void(const QString&)>();
        m_services.queue->configurePieceQueue(options);
        m_services.queue->setVisiblePieces({});
    }
    closeMenu();
}

ImageLibraryModal* ImageLibraryModal::open(
    QWidget* owner, ImageLibraryServices services, ImageLibraryProps props, std::shared_ptr<ImageLibraryState> state)
{
    auto* modal = new ImageLibraryModal(std::move(services), std::move(props), std::move(state));
    modal->openOver(owner);
    return modal;
}

ImageOptions toImageOptions(const PlaceImageRequest& request)
{
    ImageOptions options;
    options.src = ImageSource::make(request.src.toStdString());
    options.originalWidth = request.width;
    options.originalHeight = request.height;
    options.crop = request.crop;
    options.placementIndex = request.placementIndex;
    if (request.catalogElementId)
        options.catalogElementId = request.catalogElementId->toStdString();
    options.asBackground = request.asBackground;
    options.tintable = request.tintable;
    return options;
}

ImageLibraryModal* openImageLibraryManager(
    QWidget* owner, ImageLibraryServices services, std::shared_ptr<ImageLibraryState> state)
{
    ImageLibraryProps props;
    props.manageOnly = true;
    return ImageLibraryModal::open(owner, std::move(services), std::move(props), std::move(state));
}

void ImageLibraryModal::cancelRequested()
{
    if (m_menu) {
        closeMenu();
        return;
    }
    close();
}

void ImageLibraryModal::restoreViewBeforeManaging()
{
    if (!m_viewBeforeManaging)
        return;
    m_state->view = *m_viewBeforeManaging;
    m_viewBeforeManaging.reset();
}

void ImageLibraryModal::close()
{
    closeMenu();
    m_placedTimer.stop();
    m_importTimer.stop();
    m_downloadedDebounce.stop();
    restoreViewBeforeManaging();
    if (m_savedForBackground) {
        // Back to what the user was browsing before the background button.
        ImageLibraryState restored = *m_savedForBackground;
        m_state->view = restored.view;
        m_state->catalogTab = restored.catalogTab;
        m_state->filters = restored.filters;
        m_savedForBackground.reset();
    }
    if (m_props.onClose)
        m_props.onClose();
    dismiss();
}

void ImageLibraryModal::onOpened()
{
    if (m_props.manageOnly) {
        // Shown here only: the view the other openings share stays theirs.
        m_viewBeforeManaging = m_state->view;
        m_state->view = QStringLiteral("user");
    }
    if (m_props.pickBackground) {
        m_savedForBackground = *m_state;
        m_state->view = QStringLiteral("catalog");
        m_state->catalogTab = QStringLiteral("fonds");
        m_state->filters = {};
    }
    {
        QSignalBlocker block(m_search);
        m_search->setText(m_state->filters.search);
    }
    if (m_services.queue) {
        PieceQueueOptions options;
        if (m_services.downloads) {
            PieceDownloads* downloads = m_services.downloads;
            options.download = [downloads](const LibraryElement& e) { return downloads->downloadPieceThumbnail(e); };
        }
        ModalRef self(this);
        options.onDownloaded = std::function<void(const QString&)>([self](const QString&) {
            if (self)
                self->m_downloadedDebounce.start();
        });
        m_services.queue->configurePieceQueue(options);
    }
    if (m_services.usedPieces) {
        ModalRef self(this);
        whenSettled(
            m_services.usedPieces->scanUsedPieces(), this,
            [self](UsedPieces used) {
                if (!self)
                    return;
                self->m_used = std::move(used);
                self->rebuildFilterBlock();
                self->applyFilters();
            },
            [](std::exception_ptr error) {
                qWarning().noquote() << QStringLiteral("[ImageLibraryModal] pièces utilisées indisponibles :")
                                     << errorMessage(error);
            });
    }
    m_sync->loadVocabulary();
    m_sync->loadCatalogueData();
    if (m_state->view == QLatin1String("catalog"))
        m_sync->syncCatalogue();
    rebuildPage();
    refreshStatus();
}

void ImageLibraryModal::connectCatalogue()
{
    connect(m_sync, &CatalogueSync::vocabularyChanged, this, [this] {
        rebuildFilterBlock();
        reloadGrids();
    });
    connect(m_sync, &CatalogueSync::tagsReconciled, this, [this] { reloadGrids(); });
    connect(m_sync, &CatalogueSync::userElementsLoaded, this, [this] {
        if (isUserView())
            rebuildFilterBlock();
    });
    connect(m_sync, &CatalogueSync::catalogueLoaded, this, [this] {
        rebuildFilterBlock();
        if (m_state->view == QLatin1String("catalog") && m_state->catalogTab == QLatin1String("collections"))
            rebuildPage();
        else
            applyFilters();
    });
    connect(m_sync, &CatalogueSync::synced, this, [this] {
        rebuildPage();
        refreshSyncStatus();
        emit catalogueReady();
    });
    connect(m_sync, &CatalogueSync::refreshed, this, [this](bool ok) {
        m_refresh->setEnabled(true);
        if (ok) {
            ++m_reload;
            rebuildPage();
        }
        refreshSyncStatus();
    });
}

// ---- layout -------------------------------------------------------------

void ImageLibraryModal::build()
{
    auto* root = new QHBoxLayout;
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(12);
    bodyLayout()->addLayout(root, 1);

    if (!m_props.manageOnly) {
        m_rail = new QWidget(body());
        m_rail->setObjectName(QStringLiteral("image-library-rail"));
        auto* rail = new QVBoxLayout(m_rail);
        rail->setContentsMargins(0, 0, 0, 0);
        const std::pair<const char*, const char*> views[] = {{"favorites", "imageLibrary.railFavorites"},
            {"catalog", "imageLibrary.railCatalog"}, {"user", "imageLibrary.railMyElements"}};
        for (const auto& [view, key] : views) {
            auto* b = flatButton(QStringLiteral("image-library-rail-") + QLatin1String(view), Tr(QLatin1String(key)), m_rail);
            b->setCheckable(true);
            const QString v = QLatin1String(view);
            connect(b, &QPushButton::clicked, this, [this, v] { setView(v); });
            rail->addWidget(b);
            m_railButtons << b;
        }
        rail->addStretch(1);
        root->addWidget(m_rail);
    }

    auto* main = new QVBoxLayout;
    main->setSpacing(8);
    root->addLayout(main, 1);

    // Catalogue tabs, sync status and refresh.
    m_catalogBar = new QWidget(body());
    m_catalogBar->setObjectName(QStringLiteral("image-library-tabs"));
    auto* tabs = new QHBoxLayout(m_catalogBar);
    tabs->setContentsMargins(0, 0, 0, 0);
    const std::pair<const char*, const char*> tabKeys[] = {{"collections", "imageLibrary.viewCollections"},
        {"fonds", "imageLibrary.tabFonds"}, {"ornements", "imageLibrary.tabOrnements"}};
    for (const auto& [tab, key] : tabKeys) {
        auto* b = flatButton(QStringLiteral("image-library-tab-") + QLatin1String(tab), Tr(QLatin1String(key)), m_catalogBar);
        b->setCheckable(true);
        const QString t = QLatin1String(tab);
        connect(b, &QPushButton::clicked, this, [this, t] { setCatalogTab(t); });
        tabs->addWidget(b);
        m_tabButtons << b;
    }
    tabs->addStretch(1);
    m_syncStatus = new QLabel(m_catalogBar);
    m_syncStatus->setObjectName(QStringLiteral("image-library-sync-status"));
    tabs->addWidget(m_syncStatus);
    m_refresh = new QPushButton(QStringLiteral("⟳"), m_catalogBar);
    m_refresh->setObjectName(QStringLiteral("image-library-refresh"));
    I18n::bindToolTip(m_refresh, Tr(QStringLiteral("imageLibrary.refresh")));
    I18n::bindAccessibleName(m_refresh, Tr(QStringLiteral("imageLibrary.refresh")));
    connect(m_refresh, &QPushButton::clicked, this, [this] {
        if (!m_services.loader)
            return;
        m_refresh->setEnabled(false);
        m_sync->refreshCatalogue();
    });
    tabs->addWidget(m_refresh);
    main->addWidget(m_catalogBar);

    // Search, import.
    auto* top = new QHBoxLayout;
    m_search = new QLineEdit(body());
    m_search->setObjectName(QStringLiteral("image-library-search"));
    m_search->setClearButtonEnabled(true);
    I18n::bindPlaceholder(m_search, Tr(QStringLiteral("imageLibrary.searchPlaceholder")));
    m_search->setText(m_state->filters.search);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_state->filters.search = text;
        rebuildFilterBlock();
        applyFilters();
    });
    top->addWidget(m_search, 1);
    if (!m_props.manageOnly) {
        m_addToLibrary = new QCheckBox(body());
        m_addToLibrary->setObjectName(QStringLiteral("image-library-add-to-library"));
        I18n::bindText(m_addToLibrary, Tr(QStringLiteral("imageLibrary.addToLibrary")));
        m_addToLibrary->setChecked(m_state->addToLibrary);
        connect(m_addToLibrary, &QCheckBox::toggled, this, [this](bool on) {
            m_state->addToLibrary = on;
            LocalStorage::setItem(QString::fromLatin1(ADD_KEY), on ? QStringLiteral("true") : QStringLiteral("false"));
        });
        top->addWidget(m_addToLibrary);
    }
    m_import = new QPushButton(body());
    m_import->setObjectName(QStringLiteral("image-library-import"));
    I18n::bindText(m_import, Tr::computed([] { return QStringLiteral("⬆ ") + I18n::t(QStringLiteral("imageLibrary.importButton")); }));
    connect(m_import, &QPushButton::clicked, this, [this] {
        if (!m_services.chooseFiles)
            return;
        OpenDialogOptions options;
        options.title = I18n::t(QStringLiteral("imageLibrary.importButton"));
        options.filters = {{I18n::t(QStringLiteral("imageLibrary.importFilter")),
            {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("webp"), QStringLiteral("gif")}}};
        options.multiple = m_props.manageOnly || bool(m_props.onPlaceImages);
        options.startIn = DialogStartFolder::Pictures;
        ModalRef self(this);
        whenSettled(m_services.chooseFiles(options), this,
            [self](QStringList paths) {
                if (self && !paths.isEmpty())
                    self->importFiles(paths);
            },
            [](std::exception_ptr error) {
                qWarning().noquote() << QStringLiteral("[ImageLibraryModal] Import échoué :") << errorMessage(error);
            });
    });
    top->addWidget(m_import);
    main->addLayout(top);

    // Status lines.
    auto* statusRow = new QHBoxLayout;
    m_status = new QLabel(body());
    m_status->setObjectName(QStringLiteral("image-library-status"));
    m_status->setWordWrap(true);
    m_statusClose = flatButton(QStringLiteral("image-library-placed-close"), Tr(QStringLiteral("imageLibrary.placeClose")), body());
    connect(m_statusClose, &QPushButton::clicked, this, [this] { close(); });
    statusRow->addWidget(m_status, 1);
    statusRow->addWidget(m_statusClose);
    main->addLayout(statusRow);
    auto* importRow = new QHBoxLayout;
    m_importLine = new QLabel(body());
    m_importLine->setObjectName(QStringLiteral("image-library-import-report"));
    m_importLine->setWordWrap(true);
    m_importClose = flatButton(QStringLiteral("image-library-import-close"), Tr(QStringLiteral("imageLibrary.placeClose")), body());
    connect(m_importClose, &QPushButton::clicked, this, [this] {
        m_importFlow->clearReport(true);
        refreshStatus();
    });
    importRow->addWidget(m_importLine, 1);
    importRow->addWidget(m_importClose);
    main->addLayout(importRow);

    m_offlineBanner = boundLabel(QStringLiteral("image-library-offline"), Tr(QStringLiteral("imageLibrary.catalogOffline")), body());
    main->addWidget(m_offlineBanner);

    m_filterBlock = new QWidget(body());
    m_filterBlock->setObjectName(QStringLiteral("image-library-filters"));
    m_filterHolder = new QVBoxLayout(m_filterBlock);
    m_filterHolder->setContentsMargins(0, 0, 0, 0);
    main->addWidget(m_filterBlock);

    m_pageArea = new QScrollArea(body());
    m_pageArea->setObjectName(QStringLiteral("image-library-page"));
    m_pageArea->setWidgetResizable(true);
    m_pageArea->setFrameShape(QFrame::NoFrame);
    m_pageArea->setMinimumHeight(420);
    main->addWidget(m_pageArea, 1);

    m_deletingCover = boundLabel(QStringLiteral("image-library-deleting"), Tr(QStringLiteral("imageLibrary.deletingInProgress")), body());
    m_deletingCover->setAlignment(Qt::AlignCenter);
    m_deletingCover->hide();
    main->addWidget(m_deletingCover);
}

void ImageLibraryModal::setView(const QString& view)
{
    if (m_props.manageOnly && view != QLatin1String("user"))
        return;
    if (m_state->view == view)
        return;
    m_state->view = view;
    m_visible.clear();
    if (m_services.queue)
        m_services.queue->setVisiblePieces({});
    m_selectionMode = false;
    m_selected.clear();
    rememberChoices();
    if (view == QLatin1String("catalog"))
        m_sync->syncCatalogue();
    rebuildPage();
}

void ImageLibraryModal::setCatalogTab(const QString& tab)
{
    if (m_state->catalogTab == tab && m_state->view == QLatin1String("catalog"))
        return;
    m_state->catalogTab = tab;
    m_state->filters = {};
    m_chosenCollection.clear();
    QSignalBlocker block(m_search);
    m_search->clear();
    rememberChoices();
    rebuildPage();
}

void ImageLibraryModal::setFondsSubTab(const QString& subTab)
{
    m_fondsSubTab = subTab;
    rebuildPage();
}

void ImageLibraryModal::chooseCollection(const QString& slug)
{
    m_chosenCollection = slug;
    rebuildPage();
}

void ImageLibraryModal::setFilters(const LibraryFilterState& filters)
{
    const bool coloursChanged = filters.colours != m_state->filters.colours;
    m_state->filters = filters;
    if (coloursChanged)
        m_adaptableOpen = false;
    {
        QSignalBlocker block(m_search);
        m_search->setText(filters.search);
    }
    rebuildFilterBlock();
    applyFilters();
}

void ImageLibraryModal::rememberChoices()
{
    if (m_props.pickBackground || m_props.manageOnly)
        return;
    LocalStorage::setItem(QString::fromLatin1(VIEW_KEY), m_state->view);
    LocalStorage::setItem(QString::fromLatin1(TAB_KEY), m_state->catalogTab);
}

QString ImageLibraryModal::preferredOrientation() const
{
    return preferredOrientationFor(m_state->filters, m_props.contentType, m_props.canvasWidth, m_props.canvasHeight);
}

QString ImageLibraryModal::composedName(const LibraryElement& e) const
{
    const QString language = I18n::instance().language();
    return composeElementName(e, language, I18n::t(QStringLiteral("imageLibrary.nameBackground")),
        [](const QString& type) {
            if (type == QLatin1String("degrade"))
                return I18n::t(QStringLiteral("background.gradientLabel"));
            const QString key = QStringLiteral("background.fondType.") + type;
            const QString text = I18n::t(key);
            return text == key ? type : text;
        },
        m_sync->vocabulary().get());
}

ElementFilters ImageLibraryModal::storeFilters() const
{
    return storeFiltersFor(*m_state, m_sync->collections());
}

std::function<bool(const LibraryElement&)> ImageLibraryModal::postFilter() const
{
    return postFilterFor(*m_state, m_used, m_sync->vocabulary(), I18n::instance().language());
}

// ---- pages ----------------------------------------------------------------

ElementGrid* ImageLibraryModal::addGrid(QVBoxLayout* into, const QString& key, const ElementGridOptions& options,
    std::function<ElementGridQuery()> query, const QString& emptyKey)
{
    auto* grid = new ElementGrid(*m_services.elements, m_services.downloads, m_services.thumbnails);
    grid->setObjectName(QStringLiteral("grid-") + key);
    ElementGridOptions o = options;
    o.offline = m_state->offline;
    grid->setOptions(o);
    grid->view()->setNamer([this](const LibraryElement& e) { return composedName(e); });
    if (!emptyKey.isEmpty())
        grid->setEmptyText(Tr(emptyKey));
    ElementGridView* view = grid->view();
    connect(view, &ElementGridView::picked, this, [this](const LibraryElement& e) { pick(e); });
    connect(view, &ElementGridView::favoriteToggled, this, [this](const LibraryElement& e) { toggleFavorite(e); });
    connect(view, &ElementGridView::menuRequested, this,
        [this](const LibraryElement& e, const QRect& r) { openTileMenu(e, r); });
    connect(view, &ElementGridView::selectionToggled, this, [this](const LibraryElement& e) { toggleSelected(e); });
    connect(view, &ElementGridView::hoverPrefetch, this, [this](const LibraryElement& e) {
        if (m_services.queue && e.isCatalog())
            m_services.queue->prefetchPiece(e);
    });
    connect(view, &ElementGridView::visibleChanged, this, [this, key](const LibraryElements& elements) {
        m_visible.insert(key, elements);
        if (!m_services.queue)
            return;
        LibraryElements all;
        for (const LibraryElements& list : std::as_const(m_visible))
            all.insert(all.end(), list.begin(), list.end());
        m_services.queue->setVisiblePieces(all);
    });
    into->addWidget(grid, options.virtualize ? 1 : 0);
    m_grids.push_back({key, grid, query});
    grid->view()->setFlashId(m_flashId);
    grid->view()->setSelectedIds(m_selected);
    grid->setQuery(query());
    return grid;
}

void ImageLibraryModal::rebuildPage()
{
    closeMenu();
    m_grids.clear();
    m_visible.clear();
    m_adaptableToggle = nullptr;
    m_selectionBar = nullptr;
    // The old page may hold the button whose click got us here.
    if (QWidget* old = m_pageArea->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    for (QPushButton* b : m_railButtons)
        b->setChecked(b->objectName().endsWith(m_state->view));
    for (QPushButton* b : m_tabButtons)
        b->setChecked(b->objectName().endsWith(m_state->catalogTab));
    const bool catalog = m_state->view == QLatin1String("catalog");
    m_catalogBar->setVisible(catalog);
    m_offlineBanner->setVisible(catalog && m_state->offline);
    refreshSyncStatus();

    if (catalog && m_state->catalogState == QLatin1String("empty"))
        m_page = boundLabel(QStringLiteral("image-library-catalog-empty"), Tr(QStringLiteral("imageLibrary.catalogEmpty")), nullptr);
    else if (m_state->view == QLatin1String("favorites"))
        m_page = buildFavoritesPage();
    else if (isUserView())
        m_page = buildUserPage();
    else if (m_state->catalogTab == QLatin1String("fonds"))
        m_page = buildFondsPage();
    else if (m_state->catalogTab == QLatin1String("ornements"))
        m_page = buildOrnementsPage();
    else if (!m_chosenCollection.isEmpty())
        m_page = buildCollectionPage(m_chosenCollection);
    else
        m_page = buildCollectionsPage();
    m_pageArea->setWidget(m_page);
    rebuildFilterBlock();
    computeAdaptable();
}

QWidget* ImageLibraryModal::buildFavoritesPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    ElementGridOptions o;
    o.showOrigin = true;
    o.showFavorite = true;
    o.hoverPrefetch = true;
    addGrid(layout, QStringLiteral("flat"), o,
        [] {
            ElementGridQuery q;
            q.filters.favorite = true;
            q.sort = QStringLiteral("recent");
            return q;
        },
        QStringLiteral("imageLibrary.favoritesEmpty"));
    return page;
}

QWidget* ImageLibraryModal::buildUserPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    QPushButton* select = nullptr;
    if (m_selectionMode) {
        auto* bar = new SelectionBar({QStringLiteral("imageLibrary.selectedCount"), QStringLiteral("imageLibrary.selectAll"),
                                         QStringLiteral("imageLibrary.deselectAll"), QStringLiteral("imageLibrary.deleteSelected"),
                                         QStringLiteral("imageLibrary.cancel")},
            page);
        bar->setObjectName(QStringLiteral("image-library-selection-bar"));
        m_selectionBar = bar;
        connect(bar, &SelectionBar::toggleSelectAllRequested, this, [this] {
            QSet<QString> all;
            for (ElementGrid* g : grids())
                if (g->items())
                    for (const LibraryElement& e : *g->items())
                        all.insert(e.id);
            m_selected = m_selected.contains(all) ? QSet<QString>() : all;
            refreshSelection();
        });
        connect(bar, &SelectionBar::deleteRequested, this, [this] { deleteSelected(); });
        connect(bar, &SelectionBar::cancelRequested, this, [this] {
            m_selectionMode = false;
            m_selected.clear();
            rebuildPage();
        });
        layout->addWidget(bar);
    } else {
        select = flatButton(QStringLiteral("image-library-select"), Tr(QStringLiteral("imageLibrary.select")), page);
        select->setVisible(!m_sync->userElements().empty());
        connect(select, &QPushButton::clicked, this, [this] { enterSelectionMode(); });
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(select);
        layout->addLayout(row);
    }
    ElementGridOptions o;
    o.markUntagged = true;
    o.showFavorite = !m_props.manageOnly;
    o.showMenu = true;
    o.selectionMode = m_selectionMode;
    ElementGrid* grid = addGrid(layout, QStringLiteral("user"), o,
        [this] {
            ElementGridQuery q;
            q.source = QString::fromLatin1(ELEMENT_SOURCE_USER);
            q.filters = storeFilters();
            q.postFilter = postFilter();
            q.sort = QStringLiteral("recent");
            return q;
        },
        QStringLiteral("imageLibrary.empty"));
    QPointer<QPushButton> selectButton(select);
    connect(grid, &ElementGrid::loaded, this, [this, selectButton](const LibraryElements& items) {
        if (selectButton)
            selectButton->setVisible(!items.empty() || !m_sync->userElements().empty());
        refreshSelection();
    });
    return page;
}

void ImageLibraryModal::refreshSelection()
{
    for (ElementGrid* g : grids())
        g->view()->setSelectedIds(m_selected);
    if (!m_selectionBar)
        return;
    int shown = 0;
    for (ElementGrid* g : grids())
        if (g->items())
            shown += int(g->items()->size());
    m_selectionBar->setCount(int(m_selected.size()));
    m_selectionBar->setAllSelected(shown > 0 && int(m_selected.size()) >= shown);
    m_selectionBar->setDeleteDisabled(m_selected.isEmpty() || m_actions->isDeleting());
}

QWidget* ImageLibraryModal::buildOrnementsPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    ElementGridOptions o;
    o.groupVariants = true;
    o.preferredOrientation = preferredOrientation();
    o.showFavorite = true;
    o.hoverPrefetch = true;
    addGrid(layout, QStringLiteral("flat"), o,
        [this] {
            ElementGridQuery q;
            if (!m_state->filters.includeMine)
                q.source = QString::fromLatin1(ELEMENT_SOURCE_CATALOG);
            q.filters = storeFilters();
            q.postFilter = postFilter();
            return q;
        },
        QStringLiteral("imageLibrary.noResults"));
    m_adaptableToggle = new QPushButton(page);
    m_adaptableToggle->setObjectName(QStringLiteral("image-library-adaptable-toggle"));
    m_adaptableToggle->hide();
    connect(m_adaptableToggle, &QPushButton::clicked, this, [this] {
        m_adaptableOpen = !m_adaptableOpen;
        rebuildPage();
    });
    layout->addWidget(m_adaptableToggle);
    if (m_adaptableOpen && !m_state->filters.colours.isEmpty()) {
        ElementGridOptions a = o;
        a.groupVariants = false;
        addGrid(layout, QStringLiteral("adaptable"), a,
            [this] {
                ElementGridQuery q;
                if (!m_state->filters.includeMine)
                    q.source = QString::fromLatin1(ELEMENT_SOURCE_CATALOG);
                q.filters = storeFilters();
                const QStringList colours = m_state->filters.colours;
                const QString search = m_state->filters.search.trimmed();
                const std::shared_ptr<const Vocabulary> vocabulary = m_sync->vocabulary();
                const QString language = I18n::instance().language();
                q.postFilter = [colours, search, vocabulary, language](const LibraryElement& e) {
                    return adaptsToColours(e, colours, search, vocabulary.get(), language);
                };
                return q;
            },
            {});
    }
    return page;
}

void ImageLibraryModal::computeAdaptable()
{
    if (!m_adaptableToggle || m_state->filters.colours.isEmpty() || !m_services.elements) {
        m_adaptableCount = 0;
        if (m_adaptableToggle)
            m_adaptableToggle->hide();
        return;
    }
    const quint64 generation = ++m_adaptableGeneration;
    ElementFilters filters = storeFilters();
    if (!m_state->filters.includeMine)
        filters.source = QString::fromLatin1(ELEMENT_SOURCE_CATALOG);
    const QStringList colours = m_state->filters.colours;
    const QString search = m_state->filters.search.trimmed();
    const std::shared_ptr<const Vocabulary> vocabulary = m_sync->vocabulary();
    const QString language = I18n::instance().language();
    ModalRef self(this);
    whenSettled(m_services.elements->listElements(filters), this,
        [self, generation, colours, search, vocabulary, language](LibraryElements all) {
            if (!self || generation != self->m_adaptableGeneration)
                return;
            int count = 0;
            for (const LibraryElement& e : all)
                if (adaptsToColours(e, colours, search, vocabulary.get(), language))
                    ++count;
            self->m_adaptableCount = count;
            if (self->m_adaptableToggle) {
                self->m_adaptableToggle->setText(self->adaptableText());
                self->m_adaptableToggle->setVisible(count > 0);
            }
        },
        [](std::exception_ptr) {});
}

QString ImageLibraryModal::adaptableText() const
{
    if (m_adaptableCount <= 0)
        return {};
    QStringList labels;
    const QString language = I18n::instance().language();
    for (const QString& c : m_state->filters.colours)
        labels << (m_sync->vocabulary() ? m_sync->vocabulary()->tagLabel(c, language) : c);
    return (m_adaptableOpen ? QStringLiteral("▾ ") : QStringLiteral("▸ "))
        + I18n::t(QStringLiteral("imageLibrary.colorAdaptable"),
            {{QStringLiteral("count"), m_adaptableCount}, {QStringLiteral("color"), labels.join(QStringLiteral(", "))}});
}

QWidget* ImageLibraryModal::buildFondsPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* subTabs = new QHBoxLayout;
    for (const auto& [sub, key] : {std::pair {"generiques", "imageLibrary.genericFonds"}, std::pair {"images", "imageLibrary.imageFonds"}}) {
        auto* b = flatButton(QStringLiteral("image-library-fonds-") + QLatin1String(sub), Tr(QLatin1String(key)), page);
        b->setCheckable(true);
        b->setChecked(m_fondsSubTab == QLatin1String(sub));
        const QString s = QLatin1String(sub);
        connect(b, &QPushButton::clicked, this, [this, s] { setFondsSubTab(s); });
        subTabs->addWidget(b);
    }
    subTabs->addStretch(1);
    layout->addLayout(subTabs);
    if (m_fondsSubTab == QLatin1String("generiques")) {
        std::vector<TextureRecord> textures;
        for (const LibraryElement& e : m_sync->catalog())
            if (e.fond && e.fond->is_object())
                textures.push_back({e.file_path.toStdString(), *e.fond});
        auto* panel = new FondsGeneriquesPanel(textures, m_props.canvasWidth, m_props.canvasHeight, page);
        panel->setObjectName(QStringLiteral("image-library-generic-fonds"));
        ModalRef self(this);
        panel->setOnApply([self](const BackgroundValue& value, const QString& label) {
            if (!self || self->m_props.manageOnly)
                return;
            if (self->m_props.onApplyBackgroundFill)
                self->m_props.onApplyBackgroundFill(value);
            self->showPlaced(label);
            self->reloadGrids();
        });
        layout->addWidget(panel);
        layout->addStretch(1);
        return page;
    }
    ElementGridOptions o;
    o.groupVariants = true;
    o.preferredOrientation = preferredOrientation();
    o.showFavorite = true;
    o.hoverPrefetch = true;
    o.tileAspect = m_props.canvasWidth > 0 && m_props.canvasHeight > 0 ? m_props.canvasWidth / m_props.canvasHeight : 1.0;
    addGrid(layout, QStringLiteral("fonds-images"), o,
        [this] {
            ElementGridQuery q;
            if (!m_state->filters.includeMine)
                q.source = QString::fromLatin1(ELEMENT_SOURCE_CATALOG);
            q.filters = storeFilters();
            auto base = postFilter();
            q.postFilter = [base](const LibraryElement& e) { return !e.isGeneratedBackground() && (!base || base(e)); };
            return q;
        },
        QStringLiteral("imageLibrary.noResults"));
    return page;
}

QWidget* ImageLibraryModal::buildCollectionsPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    const QString occasion = m_state->filters.occasion;
    int shown = 0;
    for (const LibraryCollection& c : m_sync->collections()) {
        if (!occasion.isEmpty()
            && std::none_of(m_sync->catalog().begin(), m_sync->catalog().end(), [&](const LibraryElement& e) {
                   return e.collection_id == c.id && e.occasion_tags.contains(occasion);
               }))
            continue;
        ++shown;
        auto* card = new QFrame(page);
        card->setObjectName(QStringLiteral("image-library-collection-card"));
        auto* cardLayout = new QVBoxLayout(card);
        auto* head = new QPushButton(card);
        head->setObjectName(QStringLiteral("image-library-collection-head"));
        head->setProperty("slug", c.id);
        head->setText(c.name + QStringLiteral("  · %1 ").arg(c.count) + I18n::t(QStringLiteral("imageLibrary.elements")));
        head->setCursor(Qt::PointingHandCursor);
        const QString slug = c.id;
        connect(head, &QPushButton::clicked, this, [this, slug] { chooseCollection(slug); });
        cardLayout->addWidget(head);
        if (!c.description.isEmpty()) {
            auto* d = new QLabel(c.description, card);
            d->setObjectName(QStringLiteral("image-library-collection-description"));
            d->setWordWrap(true);
            cardLayout->addWidget(d);
        }
        addPalette(cardLayout, c.suggested, card);
        ElementGridOptions o;
        o.compact = true;
        o.virtualize = false;
        o.groupVariants = true;
        o.preferredOrientation = preferredOrientation();
        const LibraryElements preview = collectionPreviewPieces(m_sync->catalog(), c.id, c.invitedIds,
            m_services.catalogue ? m_services.catalogue->memory().metas.collectionPreview(c.id) : CollectionPreview {});
        ElementGrid* grid = addGrid(cardLayout, QStringLiteral("coll:") + c.id, o,
            [preview] {
                ElementGridQuery q;
                q.elements = preview;
                return q;
            },
            {});
        // A pick in a card opens the collection rather than placing.
        disconnect(grid->view(), &ElementGridView::picked, this, nullptr);
        connect(grid->view(), &ElementGridView::picked, this, [this, slug] { chooseCollection(slug); });
        layout->addWidget(card);
    }
    if (shown == 0 && m_state->catalogState != QLatin1String("loading"))
        layout->addWidget(boundLabel(QStringLiteral("image-library-no-results"), Tr(QStringLiteral("imageLibrary.noResults")), page));
    layout->addStretch(1);
    return page;
}

QWidget* ImageLibraryModal::buildCollectionPage(const QString& slug)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    const LibraryCollection* collection = nullptr;
    for (const LibraryCollection& c : m_sync->collections())
        if (c.id == slug)
            collection = &c;
    auto* head = new QHBoxLayout;
    auto* back = new QPushButton(page);
    back->setObjectName(QStringLiteral("image-library-all-collections"));
    I18n::bindText(back, Tr::computed([] { return QStringLiteral("← ") + I18n::t(QStringLiteral("imageLibrary.allCollections")); }));
    connect(back, &QPushButton::clicked, this, [this] { chooseCollection({}); });
    head->addWidget(back);
    auto* title = new QLabel(collection ? collection->name : slug, page);
    title->setObjectName(QStringLiteral("image-library-collection-title"));
    head->addWidget(title, 1);
    layout->addLayout(head);
    QStringList invited;
    if (collection) {
        invited = collection->invitedIds;
        addPalette(layout, collection->suggested, page);
        const auto fonts = recommendedFonts(collection->polices,
            m_services.importedFontFamilies ? m_services.importedFontFamilies() : QStringList());
        if (!fonts.empty()) {
            auto* row = new QHBoxLayout;
            for (const RecommendedFont& f : fonts) {
                auto* chip = new QLabel(f.name, page);
                chip->setObjectName(QStringLiteral("image-library-font-chip"));
                QFont font(f.family);
                font.setPixelSize(15);
                chip->setFont(font);
                row->addWidget(chip);
            }
            row->addStretch(1);
            layout->addLayout(row);
        }
    }
    for (const auto& [kind, key, section] : {std::tuple {ELEMENT_KIND_BACKGROUND, "coll-fonds", "imageLibrary.tabFonds"},
             std::tuple {ELEMENT_KIND_ORNAMENT, "coll-orn", "imageLibrary.tabOrnements"}}) {
        layout->addWidget(boundLabel(QStringLiteral("image-library-section"), Tr(QLatin1String(section)), page));
        ElementGridOptions o;
        o.virtualize = false;
        o.groupVariants = true;
        o.preferredOrientation = preferredOrientation();
        o.showFavorite = true;
        o.hoverPrefetch = true;
        if (QLatin1String(kind) == QLatin1String(ELEMENT_KIND_BACKGROUND) && m_props.canvasWidth > 0 && m_props.canvasHeight > 0)
            o.tileAspect = m_props.canvasWidth / m_props.canvasHeight;
        const QString k = QLatin1String(kind);
        addGrid(layout, QLatin1String(key), o,
            [this, slug, invited, k] {
                ElementGridQuery q;
                q.filters = storeFilters();
                q.filters.kind = k;
                q.filters.collection_id = slug;
                // The collection's own sections admit only its invited pieces.
                q.filters.includeIds = invited;
                q.postFilter = postFilter();
                q.sort = QStringLiteral("catalog");
                return q;
            },
            QStringLiteral("imageLibrary.noResults"));
    }
    layout->addStretch(1);
    return page;
}

void ImageLibraryModal::rebuildFilterBlock()
{
    if (!m_filterHolder)
        return;
    while (QLayoutItem* item = m_filterHolder->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    const bool catalog = m_state->view == QLatin1String("catalog");
    const bool collectionsHome = catalog && m_state->catalogTab == QLatin1String("collections") && m_chosenCollection.isEmpty();
    const bool genericFonds = catalog && m_state->catalogTab == QLatin1String("fonds") && m_fondsSubTab == QLatin1String("generiques");
    const bool show = m_state->view != QLatin1String("favorites") && !genericFonds
        && !(catalog && m_state->catalogState == QLatin1String("empty"));
    m_filterBlock->setVisible(show);
    if (!show)
        return;
    const LibraryFilterState& f = m_state->filters;
    const QString language = I18n::instance().language();
    auto label = [this, &language](const QString& tag) { return m_sync->vocabulary() ? m_sync->vocabulary()->tagLabel(tag, language) : tag; };

    // Facets of what the view lists.
    const LibraryFacets facets = facetsOf(*m_state, m_sync->catalog(), m_sync->userElements());
    const QSet<QString>& motifs = facets.motifs;
    const QSet<QString>& colours = facets.colours;
    const QSet<QString>& materials = facets.materials;
    const QSet<QString>& occasions = facets.occasions;
    const QSet<QString>& orientations = facets.orientations;
    auto sorted = [](const QSet<QString>& s) {
        QStringList l(s.begin(), s.end());
        l.sort();
        return l;
    };

    auto* row = new QWidget(m_filterBlock);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    auto combo = [this, row, rowLayout](const QString& name, const QString& placeholderKey,
                     const std::vector<std::pair<QString, QString>>& options, const QString& current,
                     std::function<void(LibraryFilterState&, const QString&)> apply) {
        auto* box = new QComboBox(row);
        box->setObjectName(name);
        box->addItem(I18n::t(placeholderKey), QString());
        for (const auto& [value, text] : options)
            box->addItem(text, value);
        const int at = box->findData(current);
        box->setCurrentIndex(at < 0 ? 0 : at);
        connect(box, &QComboBox::activated, this, [this, box, apply](int index) {
            LibraryFilterState next = m_state->filters;
            apply(next, box->itemData(index).toString());
            QMetaObject::invokeMethod(this, [this, next] { setFilters(next); }, Qt::QueuedConnection);
        });
        rowLayout->addWidget(box);
        return box;
    };
    const bool typeSelect = isUserView() || (catalog && m_state->catalogTab == QLatin1String("collections"));
    if (typeSelect && !collectionsHome) {
        std::vector<std::pair<QString, QString>> types = {
            {QString::fromLatin1(ELEMENT_KIND_ORNAMENT), I18n::t(QStringLiteral("imageLibrary.typeOrnament"))},
            {QString::fromLatin1(ELEMENT_KIND_BACKGROUND), I18n::t(QStringLiteral("imageLibrary.typeBackground"))}};
        if (isUserView())
            types.push_back({QString::fromLatin1(ELEMENT_KIND_LOGO), I18n::t(QStringLiteral("imageLibrary.typeLogo"))});
        combo(QStringLiteral("image-library-filter-type"), QStringLiteral("imageLibrary.filterType"), types, f.type,
            [](LibraryFilterState& s, const QString& v) {
                s.type = v;
                if (v != QLatin1String(ELEMENT_KIND_BACKGROUND))
                    s.orientation.clear();
            });
    }
    if (!occasions.isEmpty()) {
        std::vector<std::pair<QString, QString>> options;
        QSet<QString> categorised;
        if (m_sync->vocabulary())
            for (const OccasionCategory& c : m_sync->vocabulary()->occasionCategories())
                for (const QString& o : c.occasions)
                    categorised.insert(o);
        for (const QString& o : sorted(occasions))
            if (!categorised.contains(o))
                options.push_back({o, label(o)});
        if (m_sync->vocabulary())
            for (const OccasionCategory& c : m_sync->vocabulary()->occasionCategories())
                for (const QString& o : c.occasions)
                    if (occasions.contains(o))
                        options.push_back({o, categoryLabel(c, language) + QStringLiteral(" › ") + label(o)});
        combo(QStringLiteral("image-library-filter-occasion"), QStringLiteral("imageLibrary.filterOccasion"), options,
            f.occasion, [](LibraryFilterState& s, const QString& v) { s.occasion = v; });
    }
    if (!collectionsHome) {
        if ((m_state->catalogTab == QLatin1String("fonds") && catalog) || f.type == QLatin1String(ELEMENT_KIND_BACKGROUND)) {
            if (!orientations.isEmpty()) {
                std::vector<std::pair<QString, QString>> options;
                for (const QString& o : sorted(orientations)) {
                    QString key;
                    if (o == QLatin1String("square"))
                        key = QStringLiteral("imageLibrary.orientationSquare");
                    else if (o == QLatin1String("landscape"))
                        key = QStringLiteral("imageLibrary.orientationLandscape");
                    else if (o == QLatin1String("portrait"))
                        key = QStringLiteral("imageLibrary.orientationPortrait");
                    else if (o == QLatin1String("screen-landscape"))
                        key = QStringLiteral("imageLibrary.orientationScreenLandscape");
                    else if (o == QLatin1String("screen-portrait"))
                        key = QStringLiteral("imageLibrary.orientationScreenPortrait");
                    options.push_back({o, key.isEmpty() ? o : I18n::t(key)});
                }
                combo(QStringLiteral("image-library-filter-orientation"), QStringLiteral("imageLibrary.filterOrientation"),
                    options, f.orientation, [](LibraryFilterState& s, const QString& v) { s.orientation = v; });
            }
        }
        if (catalog || isUserView()) {
            auto* usage = new QComboBox(row);
            usage->setObjectName(QStringLiteral("image-library-filter-usage"));
            usage->addItem(I18n::t(QStringLiteral("imageLibrary.filterUsage")), QStringLiteral("tous"));
            usage->addItem(I18n::t(QStringLiteral("imageLibrary.filterUsageUsed")), QStringLiteral("utilises"));
            usage->addItem(I18n::t(QStringLiteral("imageLibrary.filterUsageNever")), QStringLiteral("jamais"));
            usage->setCurrentIndex(std::max(0, usage->findData(f.usage)));
            usage->setEnabled(m_used.has_value());
            connect(usage, &QComboBox::activated, this, [this, usage](int index) {
                LibraryFilterState next = m_state->filters;
                next.usage = usage->itemData(index).toString();
                QMetaObject::invokeMethod(this, [this, next] { setFilters(next); }, Qt::QueuedConnection);
            });
            rowLayout->addWidget(usage);
        }
        if (catalog && m_chosenCollection.isEmpty()) {
            std::vector<std::pair<QString, QString>> options;
            for (const LibraryCollection& c : m_sync->collections())
                options.push_back({c.id, c.name});
            combo(QStringLiteral("image-library-filter-collection"), QStringLiteral("imageLibrary.filterCollection"),
                options, f.collection, [](LibraryFilterState& s, const QString& v) { s.collection = v; });
        }
        if (catalog) {
            auto* mine = new QCheckBox(row);
            mine->setObjectName(QStringLiteral("image-library-include-mine"));
            I18n::bindText(mine, Tr(QStringLiteral("imageLibrary.includeMine")));
            mine->setChecked(f.includeMine);
            connect(mine, &QCheckBox::clicked, this, [this](bool on) {
                LibraryFilterState next = m_state->filters;
                next.includeMine = on;
                QMetaObject::invokeMethod(this, [this, next] { setFilters(next); }, Qt::QueuedConnection);
            });
            rowLayout->addWidget(mine);
        } else if (isUserView()) {
            auto* untagged = new QCheckBox(row);
            untagged->setObjectName(QStringLiteral("image-library-untagged"));
            I18n::bindText(untagged, Tr(QStringLiteral("imageLibrary.filterUntagged")));
            untagged->setChecked(f.untagged);
            connect(untagged, &QCheckBox::clicked, this, [this](bool on) {
                LibraryFilterState next = m_state->filters;
                next.untagged = on;
                QMetaObject::invokeMethod(this, [this, next] { setFilters(next); }, Qt::QueuedConnection);
            });
            rowLayout->addWidget(untagged);
        }
        auto options = [&label, &sorted](const QSet<QString>& set) {
            std::vector<std::pair<QString, QString>> out;
            for (const QString& v : sorted(set))
                out.push_back({v, label(v)});
            return out;
        };
        if (!materials.isEmpty())
            combo(QStringLiteral("image-library-filter-material"), QStringLiteral("imageLibrary.filterMaterial"),
                options(materials), f.material, [](LibraryFilterState& s, const QString& v) { s.material = v; });
        if (!motifs.isEmpty())
            combo(QStringLiteral("image-library-filter-motif"), QStringLiteral("imageLibrary.filterMotif"), options(motifs),
                f.motif, [](LibraryFilterState& s, const QString& v) { s.motif = v; });
    }
    rowLayout->addStretch(1);
    if (f.anySet(isUserView())) {
        auto* clear = flatButton(QStringLiteral("image-library-clear-filters"), Tr(QStringLiteral("imageLibrary.clearFilters")), row);
        connect(clear, &QPushButton::clicked, this, [this] {
            LibraryFilterState next;
            next.includeMine = m_state->filters.includeMine;
            QMetaObject::invokeMethod(this, [this, next] { setFilters(next); }, Qt::QueuedConnection);
        });
        rowLayout->addWidget(clear);
    }
    m_filterHolder->addWidget(row);

    if (!colours.isEmpty() && !collectionsHome) {
        auto* chips = new QWidget(m_filterBlock);
        chips->setObjectName(QStringLiteral("image-library-colours"));
        auto* chipsLayout = new QHBoxLayout(chips);
        chipsLayout->setContentsMargins(0, 0, 0, 0);
        for (const QString& c : sorted(colours)) {
            auto* chip = new QPushButton(colourDot(colourOfTag(c)), label(c), chips);
            chip->setObjectName(QStringLiteral("image-library-colour-chip"));
            chip->setProperty("colour", c);
            chip->setCheckable(true);
            chip->setChecked(f.colours.contains(c));
            connect(chip, &QPushButton::clicked, this, [this, c] {
                LibraryFilterState next = m_state->filters;
                if (next.colours.contains(c))
                    next.colours.removeAll(c);
                else
                    next.colours << c;
                QMetaObject::invokeMethod(this, [this, next] { setFilters(next); }, Qt::QueuedConnection);
            });
            chipsLayout->addWidget(chip);
        }
        chipsLayout->addStretch(1);
        m_filterHolder->addWidget(chips);
    }
}

void ImageLibraryModal::applyFilters()
{
    if (m_state->view == QLatin1String("catalog") && m_state->catalogTab == QLatin1String("collections")
        && m_chosenCollection.isEmpty()) {
        // The cards themselves follow the occasion.
        rebuildPage();
        return;
    }
    for (GridSlot& slot : m_grids)
        if (slot.grid && slot.query)
            slot.grid->setQuery(slot.query());
    computeAdaptable();
}

void ImageLibraryModal::reloadGrids()
{
    ++m_reload;
    for (GridSlot& slot : m_grids)
        if (slot.grid)
            slot.grid->reload();
    computeAdaptable();
}

void ImageLibraryModal::refreshThumbnails()
{
    for (GridSlot& slot : m_grids)
        if (slot.grid)
            slot.grid->view()->refreshThumbnails();
}

QList<ElementGrid*> ImageLibraryModal::grids() const
{
    QList<ElementGrid*> out;
    for (const GridSlot& slot : m_grids)
        if (slot.grid)
            out << slot.grid;
    return out;
}

ElementGrid* ImageLibraryModal::gridByKey(const QString& key) const
{
    for (const GridSlot& slot : m_grids)
        if (slot.key == key && slot.grid)
            return slot.grid;
    return nullptr;
}

void ImageLibraryModal::refreshSyncStatus()
{
    if (!m_syncStatus)
        return;
    const QString reason = m_state->syncReason;
    QString text;
    bool error = true;
    if (reason == QLatin1String(SYNC_REASON_SCOPE))
        text = I18n::t(QStringLiteral("imageLibrary.syncScope"));
    else if (reason == QLatin1String(SYNC_REASON_OFFLINE))
        text = I18n::t(QStringLiteral("imageLibrary.syncOffline"));
    else if (reason == QLatin1String(SYNC_REASON_SERVER_ERROR))
        text = I18n::t(QStringLiteral("imageLibrary.syncServerError"));
    else {
        error = false;
        const std::optional<qint64> last = m_state->lastSyncOk ? m_state->lastSyncOk : CatalogRemoteLoader::getLastCatalogSyncOk();
        if (last) {
            const QLocale locale = I18n::instance().locale();
            const QDateTime at = QDateTime::fromMSecsSinceEpoch(*last);
            text = I18n::t(QStringLiteral("imageLibrary.syncOkAt"),
                {{QStringLiteral("date"), locale.toString(at.date(), QLocale::ShortFormat) + QLatin1Char(' ')
                        + locale.toString(at.time(), QLocale::ShortFormat)}});
        } else {
            text = I18n::t(QStringLiteral("imageLibrary.syncNever"));
        }
    }
    m_syncStatus->setText(text);
    m_syncStatus->setProperty("error", error);
    m_syncStatus->style()->unpolish(m_syncStatus);
    m_syncStatus->style()->polish(m_syncStatus);
    m_offlineBanner->setVisible(m_state->view == QLatin1String("catalog") && m_state->offline);
}

void ImageLibraryModal::refreshStatus()
{
    QString text;
    bool error = false;
    if (m_placement->isFetching()) {
        text = I18n::t(QStringLiteral("imageLibrary.placeFetching"));
    } else if (!m_error.isEmpty()) {
        text = m_error;
        error = true;
    } else if (!m_placedName.isEmpty()) {
        text = I18n::t(QStringLiteral("imageLibrary.placed"), {{QStringLiteral("name"), m_placedName}});
    }
    m_status->setText(text);
    m_status->setVisible(!text.isEmpty());
    m_status->setProperty("error", error);
    m_status->style()->unpolish(m_status);
    m_status->style()->polish(m_status);
    m_statusClose->setVisible(!m_placement->isFetching() && m_error.isEmpty() && !m_placedName.isEmpty());

    const std::optional<std::pair<int, int>>& progress = m_importFlow->progress();
    QString import;
    if (progress)
        import = I18n::t(QStringLiteral("imageLibrary.importEnCours"),
            {{QStringLiteral("fait"), progress->first}, {QStringLiteral("total"), progress->second}});
    else
        import = m_importFlow->report();
    m_importLine->setText(import);
    m_importLine->setVisible(!import.isEmpty());
    m_importLine->setProperty("error", !progress && m_importFlow->failed());
    m_importLine->style()->unpolish(m_importLine);
    m_importLine->style()->polish(m_importLine);
    m_importClose->setVisible(!progress && m_importFlow->failed() && !m_importFlow->report().isEmpty());
    m_import->setEnabled(!progress);
}

int ImageLibraryModal::placementCounter() const
{
    return m_placement->placementCounter();
}

QString ImageLibraryModal::statusText() const
{
    return m_status->isHidden() ? QString() : m_status->text();
}

QString ImageLibraryModal::importText() const
{
    return m_importLine->text();
}

// ---- picking --------------------------------------------------------------

void ImageLibraryModal::pick(const LibraryElement& element)
{
    m_placement->pick(element);
}

void ImageLibraryModal::connectPlacement()
{
    connect(m_placement, &PlacementFlow::fetchStarted, this, [this] {
        m_error.clear();
        refreshStatus();
    });
    connect(m_placement, &PlacementFlow::fetchingChanged, this, [this] { refreshStatus(); });
    connect(m_placement, &PlacementFlow::placed, this, [this](const LibraryElement& e) { afterPick(e, composedName(e)); });
    connect(m_placement, &PlacementFlow::wentOffline, this, [this] { showOffline(); });
}

void ImageLibraryModal::afterPick(const LibraryElement& element, const QString& name)
{
    m_flashId = element.id;
    for (ElementGrid* g : grids())
        g->view()->setFlashId(element.id);
    ModalRef self(this);
    QTimer::singleShot(FLASH_MS, this, [self] {
        if (!self)
            return;
        self->m_flashId.clear();
        for (ElementGrid* g : self->grids())
            g->view()->setFlashId({});
    });
    showPlaced(name);
    if (m_services.elements)
        whenSettled(m_services.elements->markUsed(element.id), this, [] {}, [](std::exception_ptr) {});
    reloadGrids();
}

void ImageLibraryModal::showPlaced(const QString& name)
{
    m_placedName = name;
    m_error.clear();
    m_placedTimer.start();
    refreshStatus();
}

void ImageLibraryModal::showOffline()
{
    m_error = I18n::t(QStringLiteral("imageLibrary.placeOfflineError"));
    refreshStatus();
    for (ElementGrid* g : grids()) {
        ElementGridOptions o = g->view()->options();
        o.offline = true;
        g->setOptions(o);
    }
    m_offlineBanner->setVisible(m_state->view == QLatin1String("catalog"));
    reloadGrids();
}

void ImageLibraryModal::toggleFavorite(const LibraryElement& element)
{
    ModalRef self(this);
    whenSettled(m_services.elements->setFavorite(element.id, !element.is_favorite), this,
        [self] {
            if (self)
                self->reloadGrids();
        },
        [id = element.id](std::exception_ptr error) {
            qWarning().noquote() << QStringLiteral("[ImageLibraryModal] Favori non enregistré pour") << id << errorMessage(error);
        });
}

// ---- import ---------------------------------------------------------------

void ImageLibraryModal::importFiles(const QStringList& paths)
{
    if (paths.isEmpty() || m_importFlow->isRunning())
        return;
    m_importTimer.stop();
    m_importFlow->importFiles(paths);
}

void ImageLibraryModal::connectImport()
{
    connect(m_importFlow, &ImportFlow::progressed, this, [this] { refreshStatus(); });
    connect(m_importFlow, &ImportFlow::finished, this, [this](bool handedOver) {
        if (handedOver) {
            close();
            return;
        }
        if (!m_importFlow->failed())
            m_importTimer.start();
        refreshStatus();
        m_sync->loadCatalogueData();
        reloadGrids();
        if (isUserView())
            rebuildPage();
    });
}

// ---- managing the user's images ------------------------------------------

void ImageLibraryModal::closeMenu()
{
    if (m_menu) {
        m_menu->hide();
        m_menu->deleteLater();
        m_menu.clear();
    }
}

void ImageLibraryModal::openTileMenu(const LibraryElement& element, const QRect& anchorGlobal)
{
    closeMenu();
    if (!element.isUser())
        return;
    auto* menu = new QFrame;
    menu->setObjectName(QStringLiteral("image-library-tile-menu"));
    menu->setAutoFillBackground(true);
    menu->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(menu);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(2);
    ModalRef self(this);
    auto item = [menu, layout, self](const char* name, Tr text, std::function<void()> action) {
        auto* b = flatButton(QLatin1String(name), std::move(text), menu);
        b->setFlat(true);
        QObject::connect(b, &QPushButton::clicked, menu, [self, action] {
            if (!self)
                return;
            self->closeMenu();
            action();
        });
        layout->addWidget(b);
        return b;
    };
    item("tile-menu-rename", Tr(QStringLiteral("imageLibrary.menuRename")), [self, element] { self->renameElement(element); });
    item("tile-menu-tags", Tr(QStringLiteral("imageLibrary.menuEditTags")), [self, element] { self->editTags(element); });
    layout->addWidget(boundLabel(QStringLiteral("tile-menu-heading"), Tr(QStringLiteral("imageLibrary.changeType")), menu));
    for (const auto& [kind, key] : {std::pair {ELEMENT_KIND_ORNAMENT, "imageLibrary.typeOrnament"},
             std::pair {ELEMENT_KIND_BACKGROUND, "imageLibrary.typeBackground"}, std::pair {ELEMENT_KIND_LOGO, "imageLibrary.typeLogo"}}) {
        const QString k = QLatin1String(kind);
        QPushButton* b = item((QByteArray("tile-menu-type-") + kind).constData(), Tr(QLatin1String(key)),
            [self, element, k] { self->changeType(element, k); });
        b->setCheckable(true);
        b->setChecked(element.kind == k);
    }
    QPushButton* del = item("tile-menu-delete", Tr(QStringLiteral("imageLibrary.menuDelete")), [self, element] { self->deleteElement(element); });
    del->setProperty("danger", true);
    OverlayHost* host = OverlayHost::of(this);
    host->open(menu, {layers::Z_MODAL + 1, false, false, this});
    menu->adjustSize();
    QPoint at = host->mapFromGlobal(anchorGlobal.bottomRight()) - QPoint(menu->width(), 0);
    at.setX(std::clamp(at.x(), 4, std::max(4, host->width() - menu->width() - 4)));
    at.setY(std::clamp(at.y(), 4, std::max(4, host->height() - menu->height() - 4)));
    menu->move(at);
    menu->raise();
    // A press anywhere else closes it, after the press did its own work.
    auto* outside = new ClickOutside(menu, [self] {
        if (self)
            QTimer::singleShot(0, self.data(), [self] {
                if (self)
                    self->closeMenu();
            });
    });
    outside->setActive(true);
    m_menu = menu;
}

void ImageLibraryModal::connectActions()
{
    connect(m_actions, &UserImageActions::changed, this, [this] {
        m_sync->loadCatalogueData();
        reloadGrids();
    });
    connect(m_actions, &UserImageActions::bulkDeleteFinished, this, [this](const QStringList& failed) {
        m_deletingCover->hide();
        m_pageArea->setEnabled(true);
        if (failed.isEmpty()) {
            m_selectionMode = false;
            m_selected.clear();
        } else {
            m_selected = QSet<QString>(failed.begin(), failed.end());
        }
        m_sync->loadCatalogueData();
        rebuildPage();
    });
}

void ImageLibraryModal::renameElement(const LibraryElement& element)
{
    ModalRef self(this);
    auto modal = std::make_shared<QPointer<PromptModal>>();
    *modal = PromptModal::open(this,
        {Tr(QStringLiteral("imageLibrary.renameTitle")), Tr(QStringLiteral("imageLibrary.renameLabel")), element.name,
            Tr(QStringLiteral("imageLibrary.renameConfirm")), Tr(QStringLiteral("imageLibrary.cancel")),
            [self, element, modal](const QString& name) {
                if (!self)
                    return;
                // The dialog stays until the new name is written.
                self->m_actions->rename(element, name, [modal] {
                    if (*modal)
                        (*modal)->dismiss();
                });
            },
            [modal] {
                if (*modal)
                    (*modal)->dismiss();
            }});
}

void ImageLibraryModal::editTags(const LibraryElement& element)
{
    ModalRef self(this);
    auto modal = std::make_shared<QPointer<TagsModal>>();
    *modal = TagsModal::open(this,
        {element.tags, element.free_tags,
            [self, element, modal](const QStringList& tags, const QStringList& freeTags) {
                if (!self)
                    return;
                self->m_actions->retag(element, tags, freeTags, [modal] {
                    if (*modal)
                        (*modal)->dismiss();
                });
            },
            [modal] {
                if (*modal)
                    (*modal)->dismiss();
            }});
    if (m_services.catalogue)
        whenSettled(m_services.catalogue->loadVocabulary(), this,
            [modal](std::shared_ptr<const Vocabulary> vocabulary) {
                if (*modal)
                    (*modal)->setVocabulary(std::move(vocabulary));
            },
            [](std::exception_ptr) {});
}

void ImageLibraryModal::changeType(const LibraryElement& element, const QString& kind)
{
    m_actions->changeType(element, kind);
}

void ImageLibraryModal::deleteElement(const LibraryElement& element)
{
    ModalRef self(this);
    auto modal = std::make_shared<QPointer<ConfirmModal>>();
    ConfirmModalProps props;
    props.title = Tr(QStringLiteral("imageLibrary.deleteTitle"));
    props.message = {Tr(QStringLiteral("imageLibrary.deleteMessage"))};
    props.confirmLabel = Tr(QStringLiteral("imageLibrary.deleteConfirm"));
    props.cancelLabel = Tr(QStringLiteral("imageLibrary.cancel"));
    props.onConfirm = [self, modal, id = element.id] {
        if (*modal)
            (*modal)->dismiss();
        if (self)
            self->m_actions->remove(id);
    };
    props.onCancel = [modal] {
        if (*modal)
            (*modal)->dismiss();
    };
    *modal = ConfirmModal::open(this, std::move(props));
}

void ImageLibraryModal::enterSelectionMode()
{
    m_selectionMode = true;
    m_selected.clear();
    rebuildPage();
}

void ImageLibraryModal::toggleSelected(const LibraryElement& element)
{
    if (m_selected.contains(element.id))
        m_selected.remove(element.id);
    else
        m_selected.insert(element.id);
    refreshSelection();
}

void ImageLibraryModal::deleteSelected()
{
    if (m_selected.isEmpty() || m_actions->isDeleting())
        return;
    ModalRef self(this);
    auto modal = std::make_shared<QPointer<ConfirmModal>>();
    ConfirmModalProps props;
    props.title = Tr(QStringLiteral("imageLibrary.bulkDeleteTitle"), {{QStringLiteral("count"), int(m_selected.size())}});
    props.message = {Tr(QStringLiteral("imageLibrary.bulkDeleteMessage"))};
    props.confirmLabel = Tr(QStringLiteral("imageLibrary.deleteConfirm"));
    props.cancelLabel = Tr(QStringLiteral("imageLibrary.cancel"));
    props.onConfirm = [self, modal] {
        if (*modal)
            (*modal)->dismiss();
        if (self)
            self->confirmBulkDelete();
    };
    props.onCancel = [modal] {
        if (*modal)
            (*modal)->dismiss();
    };
    *modal = ConfirmModal::open(this, std::move(props));
}

void ImageLibraryModal::confirmBulkDelete()
{
    if (m_actions->isDeleting())
        return;
    QStringList ids(m_selected.begin(), m_selected.end());
    ids.sort();
    m_deletingCover->show();
    m_pageArea->setEnabled(false);
    m_actions->removeAll(ids);
    refreshSelection();
}

} // namespace vellumo
