/*
 * Runs the image library dialog: browsing the favourites, catalogue and user views, filtering, and
 * placing, importing and managing images. The constructor builds the widgets, then wires four
 * child helpers that share the services, props and one ImageLibraryState: CatalogueSync loads the
 * catalogue and vocabulary, PlacementFlow fetches and places a picked image, ImportFlow imports
 * files, and UserImageActions edits the user's images. Their signals funnel into rebuildPage,
 * applyFilters or reloadGrids for the tiles, and into refreshStatus and refreshSyncStatus for the
 * message lines. The state may be shared across openings, so the manage-only and
 * background-picking modes override it in onOpened and put it back in close or the destructor.
 */
#include "library/ui/ImageLibraryModal.h"

#include "core/Futures.h"
#include "kit/I18n.h"
#include "library/CatalogRemoteLoader.h"
#include "library/CatalogueContext.h"
#include "library/ElementNames.h"
#include "library/ElementsRepository.h"
#include "library/PieceDownloads.h"
#include "library/PieceQueue.h"
#include "library/ui/CatalogueSync.h"
#include "library/ui/ImageLibraryParts.h"
#include "library/ui/ImportFlow.h"
#include "library/ui/LibraryFilterRules.h"
#include "library/ui/PlacementFlow.h"
#include "library/ui/UserImageActions.h"
#include "platform/LocalStorage.h"

#include <QCheckBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace vellumo {

namespace {

// Storage keys for the remembered view, catalogue tab and add-to-library choice; remembered reads
// them, while rememberChoices and the checkbox write them.
constexpr char VIEW_KEY[] = "kestrane.elementBrowser.view";
constexpr char TAB_KEY[] = "kestrane.elementBrowser.catalogTab";
constexpr char ADD_KEY[] = "kestrane.elementBrowser.addToLibrary";
// How long a placed or import message stays before its timer clears it; FLASH_MS is how long a
// just-placed tile stays highlighted.
constexpr int MESSAGE_MS = 4500;
constexpr int FLASH_MS = 1000;

} // namespace


// Search counts only when it has non-space text, so a search of "  " alone sets no filter; the
// untagged flag counts only in the user's own view.
bool LibraryFilterState::anySet(bool userView) const
{
    return !search.trimmed().isEmpty() || !type.isEmpty() || !colours.isEmpty() || !material.isEmpty()
        || !motif.isEmpty() || !occasion.isEmpty() || !orientation.isEmpty() || !collection.isEmpty()
        || (userView && untagged);
}

// Unknown or missing values fall back: view to "catalog", tab to "collections", and addToLibrary
// to false unless stored exactly as "true". A null storage gives all three defaults.
ImageLibraryState ImageLibraryState::remembered(const LocalStorage* storage)
{
    const auto stored = [storage](const char* key) {
        return storage ? storage->getItem(QString::fromLatin1(key)) : std::nullopt;
    };
    ImageLibraryState s;
    const QString view = stored(VIEW_KEY).value_or(QString());
    s.view = view == QLatin1String("favorites") || view == QLatin1String("user") ? view : QStringLiteral("catalog");
    const QString tab = stored(TAB_KEY).value_or(QString());
    s.catalogTab = tab == QLatin1String("fonds") || tab == QLatin1String("ornements") ? tab : QStringLiteral("collections");
    s.addToLibrary = stored(ADD_KEY) == QStringLiteral("true");
    return s;
}

ImageLibraryModal::ImageLibraryModal(ImageLibraryServices services, ImageLibraryProps props,
    std::shared_ptr<ImageLibraryState> state, QWidget* parent)
    : ModalFrame(
          [] {
              auto o = Options::named(QStringLiteral("image-library"), layers::Z_MODAL, 1180);
              // The dialog is capped at 92% of the available height and fills it, so the tile area
              // takes the spare room.
              o.maxHeightRatio = 0.92;
              o.fillHeight = true;
              o.closeButton = Tr(QStringLiteral("imageLibrary.close"));
              return o;
          }(),
          parent)
    , m_services(std::move(services))
    , m_props(std::move(props))
    , m_state(state ? std::move(state)
                    : std::make_shared<ImageLibraryState>(ImageLibraryState::remembered(m_services.storage)))
{
    // The title follows the mode; manage-only openings get their own title.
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
    // Thumbnails arrive one download at a time; this 150 ms debounce turns a burst of downloads
    // into a single thumbnail refresh.
    m_downloadedDebounce.setInterval(150);
    connect(&m_downloadedDebounce, &QTimer::timeout, this, [this] { refreshThumbnails(); });
    // The helpers are children of the dialog and share its services, props and state; ImportFlow
    // takes the next placement index from PlacementFlow through the lambda rather than keeping its
    // own count.
    m_sync = new CatalogueSync(m_services, m_state, this);
    m_placement = new PlacementFlow(m_services, m_props, m_state, this);
    m_actions = new UserImageActions(m_services.elements, this);
    m_importFlow = new ImportFlow(
        m_services, m_props, m_state, [placement = m_placement] { return placement->takePlacementIndex(); }, this);
    // build must run before the connect calls and onOpened, which use widgets it creates such as
    // m_search, m_refresh and m_pageArea.
    build();
    connectCatalogue();
    connectPlacement();
    connectImport();
    connectActions();
    onOpened();
    // A language change reloads the catalogue data and redraws every translated text that is not
    // bound through I18n.
    I18n::onLanguageChanged(this, [this] {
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
    // The shared state gets its view back even when the dialog is destroyed without going through
    // close.
    restoreViewBeforeManaging();
    // The download callback installed in onOpened points at this dialog; it is replaced with an
    // empty one and the visible set emptied, so the queue stops reporting downloads here.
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
    // Created without a parent; openOver shows it over owner. The returned pointer is the caller's
    // handle to the open dialog.
    auto* modal = new ImageLibraryModal(std::move(services), std::move(props), std::move(state));
    modal->openOver(owner);
    return modal;
}

ImageOptions toImageOptions(const PlaceImageRequest& request)
{
    ImageOptions options;
    options.src = request.source;
    options.originalWidth = request.width;
    options.originalHeight = request.height;
    options.crop = request.crop;
    options.placementIndex = request.placementIndex;
    // The catalogue id is converted and set only when the request carries one; otherwise the
    // option stays unset, as for the user's own images.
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
    // Manage-only mode hides the view rail and locks the dialog to the user's images.
    props.manageOnly = true;
    return ImageLibraryModal::open(owner, std::move(services), std::move(props), std::move(state));
}

void ImageLibraryModal::cancelRequested()
{
    // A cancel while the tile menu is open only closes the menu; a second cancel closes the
    // dialog.
    if (m_menu) {
        closeMenu();
        return;
    }
    close();
}

void ImageLibraryModal::restoreViewBeforeManaging()
{
    // Set only by onOpened in manage-only mode, so for other openings this does nothing; resetting
    // it makes a second call, from the destructor after close, a no-op.
    if (!m_viewBeforeManaging)
        return;
    m_state->view = *m_viewBeforeManaging;
    m_viewBeforeManaging.reset();
}

void ImageLibraryModal::close()
{
    closeMenu();
    // Timers are stopped first so none fires into a dismissed dialog.
    m_placedTimer.stop();
    m_importTimer.stop();
    m_downloadedDebounce.stop();
    restoreViewBeforeManaging();
    // Only view, tab and filters are restored; the add-to-library choice made during background
    // picking is kept. E.g. opened for a background while in the user view searching "rose", the
    // state was catalog, fonds and empty filters, and it goes back to user and "rose" here.
    if (m_savedForBackground) {
        // Back to what the user was browsing before the background button.
        ImageLibraryState restored = *m_savedForBackground;
        m_state->view = restored.view;
        m_state->catalogTab = restored.catalogTab;
        m_state->filters = restored.filters;
        m_savedForBackground.reset();
    }
    // Both temporary overrides are undone before onClose, so the caller sees the state as it was
    // before this opening.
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
        // The whole state is saved, then forced to the catalogue's fonds tab with no filters, so
        // every background is shown whatever the user last browsed.
        m_savedForBackground = *m_state;
        m_state->view = QStringLiteral("catalog");
        m_state->catalogTab = QStringLiteral("fonds");
        m_state->filters = {};
    }
    {
        // Blocked so that textChanged does not rebuild the filters here; rebuildPage at the end
        // covers the new text.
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
        // Each finished download only restarts the debounce timer; the self check drops reports
        // that come after the dialog is gone.
        options.onDownloaded = std::function<void(const QString&)>([self](const QString&) {
            if (self)
                self->m_downloadedDebounce.start();
        });
        m_services.queue->configurePieceQueue(options);
    }
    if (m_services.usedPieces) {
        ModalRef self(this);
        // The scan runs in the background; when it settles the used pieces feed the filter block
        // and the tile filter. On failure m_used keeps what it held and only a warning is logged.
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
    // Only the catalogue view syncs at opening; setView syncs when the user switches to it later.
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
    // The collections overview without a chosen collection shows cards rather than grids, so new
    // data needs a full rebuild there; every other page only reapplies the filters.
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
    // The refresh button is enabled again whether or not the refresh worked; only a successful one
    // rebuilds the page.
    connect(m_sync, &CatalogueSync::refreshed, this, [this](bool ok) {
        m_refresh->setEnabled(true);
        if (ok)
            rebuildPage();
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

    // The view rail exists only outside manage-only mode, and setView refuses other views there
    // too.
    if (!m_props.manageOnly) {
        m_rail = new QWidget(body());
        m_rail->setObjectName(QStringLiteral("image-library-rail"));
        auto* rail = new QVBoxLayout(m_rail);
        rail->setContentsMargins(0, 0, 0, 0);
        // Each pair is a view id and its label key; the id goes both into the object name and into
        // setView.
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
    m_syncStatus = new QLabel(m_catalogBar);
    m_syncStatus->setObjectName(QStringLiteral("image-library-sync-status"));
    // A refused address takes a sentence: it wraps beside the tabs rather
    // than push the refresh button out of the dialog.
    m_syncStatus->setWordWrap(true);
    // Right-aligned with stretch 1, so the status takes the space between the tabs and the refresh
    // button.
    m_syncStatus->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    tabs->addWidget(m_syncStatus, 1);
    m_refresh = new QPushButton(QStringLiteral("⟳"), m_catalogBar);
    m_refresh->setObjectName(QStringLiteral("image-library-refresh"));
    I18n::bindToolTip(m_refresh, Tr(QStringLiteral("imageLibrary.refresh")));
    I18n::bindAccessibleName(m_refresh, Tr(QStringLiteral("imageLibrary.refresh")));
    connect(m_refresh, &QPushButton::clicked, this, [this] {
        // Without a loader a click does nothing and the button stays enabled.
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
        // The filter block is rebuilt as well as the tiles, since its content follows the search
        // text.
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
            // Written at once as "true" or "false", the exact text remembered reads back.
            if (m_services.storage)
                m_services.storage->setItem(QString::fromLatin1(ADD_KEY), on ? QStringLiteral("true") : QStringLiteral("false"));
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
        // Several files at once only when managing or when the caller accepts several placements
        // through onPlaceImages; otherwise one file.
        options.multiple = m_props.manageOnly || bool(m_props.onPlaceImages);
        options.startIn = DialogStartFolder::Pictures;
        ModalRef self(this);
        whenSettled(m_services.chooseFiles(options), this,
            [self](QStringList paths) {
                // A cancelled chooser gives an empty list and nothing is imported.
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
    // This button sits beside the placed message, and it closes the whole dialog rather than just
    // the message.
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
    // Two rows of tiles at least; on a laptop's window the filters above
    // may take three lines and the box still holds everything, the tiles
    // scrolling inside.
    m_pageArea->setMinimumHeight(300);
    main->addWidget(m_pageArea, 1);

    // Hidden until a bulk delete starts; confirmBulkDelete shows it and the bulkDeleteFinished
    // handler hides it.
    m_deletingCover = boundLabel(QStringLiteral("image-library-deleting"), Tr(QStringLiteral("imageLibrary.deletingInProgress")), body());
    m_deletingCover->setAlignment(Qt::AlignCenter);
    m_deletingCover->hide();
    main->addWidget(m_deletingCover);
}

void ImageLibraryModal::setView(const QString& view)
{
    // Manage-only openings stay in the user view; choosing the current view does nothing.
    if (m_props.manageOnly && view != QLatin1String("user"))
        return;
    if (m_state->view == view)
        return;
    m_state->view = view;
    // Leaving a view drops its visible pieces from the download queue and ends any selection,
    // since the selected ids belong to the old view.
    m_visible.clear();
    if (m_services.queue)
        m_services.queue->setVisiblePieces({});
    m_selectionMode = false;
    m_selected.clear();
    rememberChoices();
    // Switching to the catalogue triggers a sync each time.
    if (view == QLatin1String("catalog"))
        m_sync->syncCatalogue();
    rebuildPage();
}

void ImageLibraryModal::setCatalogTab(const QString& tab)
{
    // Returns early only when the tab is already current in the catalogue view; otherwise filters,
    // chosen collection and search are reset, even when the tab itself is unchanged.
    if (m_state->catalogTab == tab && m_state->view == QLatin1String("catalog"))
        return;
    m_state->catalogTab = tab;
    m_state->filters = {};
    m_chosenCollection.clear();
    // Blocked so clearing the search does not run its own filter rebuild; rebuildPage below
    // redraws everything once.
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
    // When the colour filter changes, m_adaptableOpen goes back to false; other filter changes
    // leave it alone.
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
    // Only ordinary openings are remembered: choices made while managing or picking a background
    // are temporary and must not overwrite the stored view and tab.
    if (m_props.pickBackground || m_props.manageOnly || !m_services.storage)
        return;
    m_services.storage->setItem(QString::fromLatin1(VIEW_KEY), m_state->view);
    m_services.storage->setItem(QString::fromLatin1(TAB_KEY), m_state->catalogTab);
}

QString ImageLibraryModal::preferredOrientation() const
{
    return preferredOrientationFor(m_state->filters, m_props.contentType, m_props.canvasWidth, m_props.canvasHeight);
}

QString ImageLibraryModal::composedName(const LibraryElement& e) const
{
    const QString language = I18n::currentLanguage();
    // Types are labelled through background.fondType.<type>; when no translation exists I18n::t
    // returns the key, and the raw type is shown instead, e.g. an untranslated "stone" stays
    // "stone".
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
    return postFilterFor(*m_state, m_used, m_sync->vocabulary(), searchLanguage());
}

QString ImageLibraryModal::searchLanguage() const
{
    return I18n::currentLanguage();
}

void ImageLibraryModal::applyFilters()
{
    // The collections overview shows cards rather than grids, so there is no grid query to update
    // and the page is rebuilt.
    if (m_state->view == QLatin1String("catalog") && m_state->catalogTab == QLatin1String("collections")
        && m_chosenCollection.isEmpty()) {
        // The cards themselves follow the occasion.
        rebuildPage();
        return;
    }
    // Grids that have a query function get a fresh query from the current state; the others keep
    // theirs.
    for (GridSlot& slot : m_grids)
        if (slot.grid && slot.query)
            slot.grid->setQuery(slot.query());
    computeAdaptable();
}

void ImageLibraryModal::reloadGrids()
{
    // Reloads with each grid's current query, for when the data changed rather than the filters.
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
    // Built only by build; the check keeps a call before it harmless.
    if (!m_syncStatus)
        return;
    const QString reason = m_state->syncReason;
    QString text;
    bool error = true;
    // A known failure reason shows its message as an error; otherwise the last successful sync is
    // shown, taken from the state or, failing that, from the catalogue storage.
    if (reason == QLatin1String(SYNC_REASON_SCOPE))
        text = I18n::t(QStringLiteral("imageLibrary.syncScope"));
    else if (reason == QLatin1String(SYNC_REASON_OFFLINE))
        text = I18n::t(QStringLiteral("imageLibrary.syncOffline"));
    else if (reason == QLatin1String(SYNC_REASON_SERVER_ERROR))
        text = I18n::t(QStringLiteral("imageLibrary.syncServerError"));
    else {
        error = false;
        std::optional<qint64> last = m_state->lastSyncOk;
        if (!last && m_services.catalogue)
            last = CatalogRemoteLoader::getLastCatalogSyncOk(m_services.catalogue->storage());
        if (last) {
            const QLocale locale = I18n::currentLocale();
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
    // Unpolish and polish make the style sheet read the changed error property again.
    m_syncStatus->style()->unpolish(m_syncStatus);
    m_syncStatus->style()->polish(m_syncStatus);
    // The offline banner is shown only in the catalogue view.
    m_offlineBanner->setVisible(m_state->view == QLatin1String("catalog") && m_state->offline);
}

void ImageLibraryModal::refreshStatus()
{
    QString text;
    bool error = false;
    // Priority: an ongoing fetch, then an error, then the placed name; the close button appears
    // only with the placed message.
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

    // While an import runs the line shows its progress as (done, total), e.g. 2 of 5, and the
    // import button is disabled; afterwards it shows the report.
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
    // Only a failed import's report gets a close button; a successful one is cleared by the import
    // timer.
    m_importClose->setVisible(!progress && m_importFlow->failed() && !m_importFlow->report().isEmpty());
    m_import->setEnabled(!progress);
}

int ImageLibraryModal::placementCounter() const
{
    return m_placement->placementCounter();
}

QString ImageLibraryModal::statusText() const
{
    // Empty while the status line is hidden, even if the label still holds old text.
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
    connect(m_placement, &PlacementFlow::imageTooLarge, this, [this](QSize size) {
        m_error = I18n::t(QStringLiteral("imageLibrary.placeTooLarge"),
            {{QStringLiteral("width"), size.width()}, {QStringLiteral("height"), size.height()}});
        refreshStatus();
    });
}

void ImageLibraryModal::afterPick(const LibraryElement& element, const QString& name)
{
    m_flashId = element.id;
    // The flash id is set on every grid, then cleared on all of them after FLASH_MS; self guards
    // against a dialog closed meanwhile.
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
    // Grids switch to offline options so their tiles show the offline state; the banner is shown
    // only in the catalogue view.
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
    // Writes the inverse of the element's current flag and reloads the grids on success; a failure
    // only logs a warning.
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
    // Ignored while an import runs; the timer is stopped so an earlier report's timeout does not
    // clear the new one.
    if (paths.isEmpty() || m_importFlow->isRunning())
        return;
    m_importTimer.stop();
    m_importFlow->importFiles(paths);
}

void ImageLibraryModal::connectImport()
{
    connect(m_importFlow, &ImportFlow::progressed, this, [this] { refreshStatus(); });
    connect(m_importFlow, &ImportFlow::finished, this, [this](bool handedOver) {
        // When the import handed the images over, the dialog closes; otherwise a clean import
        // starts the message timer, while a failed one keeps its report until the user closes it.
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

} // namespace vellumo

#include "moc_ImageLibraryModal.cpp"
