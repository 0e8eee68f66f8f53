// The image library dialog's pages: favourites, the user's images, the
// catalogue's ornaments, backgrounds, collections and one collection.

#include "library/ui/ImageLibraryModal.h"

#include "library/ui/FondsGeneriquesPanel.h"
#include "controls/SelectionBar.h"
#include "core/Futures.h"
#include "kit/I18n.h"
#include "library/CatalogVocabulary.h"
#include "library/CatalogueContext.h"
#include "library/CollectionSuggestions.h"
#include "library/ElementsRepository.h"
#include "library/PieceQueue.h"
#include "library/ui/CatalogueSync.h"
#include "library/ui/ImageLibraryParts.h"
#include "library/ui/LibraryFilterRules.h"
#include "library/ui/UserImageActions.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace vellumo {

namespace {

// A collection's palette: one dot per suggested plain background.
void addPalette(QVBoxLayout* into, const LibraryElements& suggested, QWidget* parent)
{
    // Returns before creating any layout, so a collection with no suggested backgrounds gets
    // neither the label nor an empty row.
    if (suggested.empty())
        return;
    auto* palette = new QHBoxLayout;
    palette->addWidget(boundLabel(QStringLiteral("image-library-palette-label"), Tr(QStringLiteral("imageLibrary.suggestedColors")), parent));
    for (const LibraryElement& s : suggested) {
        auto* dot = new QLabel(parent);
        dot->setObjectName(QStringLiteral("image-library-palette-dot"));
        dot->setFixedSize(16, 16);
        // Each dot is a 16 by 16 circle (radius 8) filled with the background's colour from
        // fondColour, and the tooltip shows the same colour as text.
        dot->setStyleSheet(
            QStringLiteral("background:%1;border-radius:8px;border:1px solid rgba(0,0,0,0.2);").arg(fondColour(s)));
        dot->setToolTip(fondColour(s));
        palette->addWidget(dot);
    }
    // The stretch keeps the dots packed to the left instead of spread across the card.
    palette->addStretch(1);
    into->addLayout(palette);
}

} // namespace

// ---- pages ----------------------------------------------------------------

ElementGrid* ImageLibraryModal::addGrid(QVBoxLayout* into, const QString& key, const ElementGridOptions& options,
    std::function<ElementGridQuery()> query, const QString& emptyKey)
{
    // Builds one grid wired to the dialog. The options are copied with the dialog's offline flag,
    // tile signals go to the dialog's own pick, favourite, menu and selection handlers, and the
    // query function is kept in m_grids under its key before the first load runs at the end.
    auto* grid = new ElementGrid(*m_services.elements, m_services.downloads, m_services.thumbnails);
    grid->setTextures(m_services.textures);
    if (m_services.thumbnailUrls)
        grid->view()->setThumbnailUrls(m_services.thumbnailUrls);
    grid->setObjectName(QStringLiteral("grid-") + key);
    ElementGridOptions o = options;
    // The offline flag is taken from the shared state when the grid is built.
    o.offline = m_state->offline;
    grid->setOptions(o);
    // Tiles are labelled through composedName rather than with the element's raw name.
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
        // Hover prefetching applies only to catalogue elements, and only when a piece queue
        // service is present.
        if (m_services.queue && e.isCatalog())
            m_services.queue->prefetchPiece(e);
    });
    // Each grid reports its visible tiles under its own key, and the queue receives the union of
    // all keys. A collection page showing 4 backgrounds under coll-fonds and 6 ornaments under
    // coll-orn sends all 10 pieces.
    connect(view, &ElementGridView::visibleChanged, this, [this, key](const LibraryElements& elements) {
        m_visible.insert(key, elements);
        if (!m_services.queue)
            return;
        LibraryElements all;
        for (const LibraryElements& list : std::as_const(m_visible))
            all.insert(all.end(), list.begin(), list.end());
        m_services.queue->setVisiblePieces(all);
    });
    // Only virtualized grids take the layout's stretch; non-virtualized grids such as collection
    // previews keep their natural height.
    into->addWidget(grid, options.virtualize ? 1 : 0);
    m_grids.push_back({key, grid, query});
    // A freshly built grid gets the current flash id and selection, so a page rebuild keeps the
    // highlighted tile and the ticked tiles.
    grid->view()->setFlashId(m_flashId);
    grid->view()->setSelectedIds(m_selected);
    // The query reads the shared state each time it is called, so calling it again later yields
    // the filters current at that moment.
    grid->setQuery(query());
    return grid;
}

void ImageLibraryModal::rebuildPage()
{
    // Everything tied to the old page is dropped first: the tile menu, the grid slots and their
    // visible lists, and the pointers to the adaptable toggle and the selection bar.
    // computeAdaptable and refreshSelection test those pointers for null.
    closeMenu();
    m_grids.clear();
    m_visible.clear();
    m_adaptableToggle = nullptr;
    m_selectionBar = nullptr;
    // The old page may hold the button whose click got us here.
    if (QWidget* old = m_pageArea->takeWidget()) {
        // Hidden at once so the old page does not stay on screen until its deferred deletion runs.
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

    // The order of the tests decides the page. An empty catalogue replaces every catalogue tab,
    // and favourites and the user's images come next. Only in the catalogue does the tab, then a
    // chosen collection, pick the page; with no collection chosen, the collection list is shown.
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
    // The filter block and the adaptable count are refreshed after the page exists, because
    // computeAdaptable needs the toggle that buildOrnementsPage creates.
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
    // No source is set, so favourites from the catalogue and from the user's images appear
    // together, newest first, with their origin shown on each tile.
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
    // In selection mode a selection bar takes the place of the Select button. Otherwise the button
    // appears only when the user has at least one image.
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
            // Select all works as a toggle. If every shown id is already selected, the selection
            // becomes empty; otherwise it becomes exactly the shown ids. With a and b shown, {a}
            // becomes {a, b}, and {a, b} becomes empty.
            m_selected = m_selected.contains(all) ? QSet<QString>() : all;
            refreshSelection();
        });
        connect(bar, &SelectionBar::deleteRequested, this, [this] { deleteSelected(); });
        // Cancel leaves selection mode, forgets the ticked ids and rebuilds the page, so the
        // Select button and the normal tiles come back.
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
    // A manage-only opening hides the favourite star on the user's images.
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
    // Held by QPointer because it is null in selection mode and may be deleted with the page
    // before a late load arrives.
    QPointer<QPushButton> selectButton(select);
    connect(grid, &ElementGrid::loaded, this, [this, selectButton](const LibraryElements& items) {
        // The button stays visible when the filters empty the grid, as long as the user has any
        // images at all.
        if (selectButton)
            selectButton->setVisible(!items.empty() || !m_sync->userElements().empty());
        // Each load re-counts the shown tiles, so the bar's count and all-selected state follow
        // the new list.
        refreshSelection();
    });
    return page;
}

void ImageLibraryModal::refreshSelection()
{
    // Ids are pushed to every grid before the early return, so grids update even on pages without
    // a selection bar.
    for (ElementGrid* g : grids())
        g->view()->setSelectedIds(m_selected);
    if (!m_selectionBar)
        return;
    int shown = 0;
    for (ElementGrid* g : grids())
        if (g->items())
            shown += int(g->items()->size());
    m_selectionBar->setCount(int(m_selected.size()));
    // All-selected compares sizes only. With 5 tiles shown and 5 ids selected it is true; with 0
    // tiles shown it is false.
    m_selectionBar->setAllSelected(shown > 0 && int(m_selected.size()) >= shown);
    // Delete stays disabled while nothing is selected and while a deletion is already running.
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
            // Unless the user asked to include their own images, the grid is limited to catalogue
            // elements.
            if (!m_state->filters.includeMine)
                q.source = QString::fromLatin1(ELEMENT_SOURCE_CATALOG);
            q.filters = storeFilters();
            q.postFilter = postFilter();
            return q;
        },
        QStringLiteral("imageLibrary.noResults"));
    // The toggle starts hidden. computeAdaptable runs after the page is built, sets the toggle's
    // text and shows it only once the count is above zero.
    m_adaptableToggle = new QPushButton(page);
    m_adaptableToggle->setObjectName(QStringLiteral("image-library-adaptable-toggle"));
    m_adaptableToggle->hide();
    connect(m_adaptableToggle, &QPushButton::clicked, this, [this] {
        m_adaptableOpen = !m_adaptableOpen;
        rebuildPage();
    });
    layout->addWidget(m_adaptableToggle);
    // The second grid is built only while the toggle is open and at least one colour filter is
    // set.
    if (m_adaptableOpen && !m_state->filters.colours.isEmpty()) {
        ElementGridOptions a = o;
        // Variants are listed one by one here rather than grouped.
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
                const QString language = searchLanguage();
                // This grid uses the colour-adaptation test in place of the usual post filter, on
                // top of the same store filters as the main grid. The values are copied into the
                // closure each time the query is called.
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
    // Each call takes a new generation number. A listing that settles after a newer call has
    // started sees a different number and is dropped, so with calls 3 and 4 in flight only call
    // 4's count is kept.
    const quint64 generation = ++m_adaptableGeneration;
    ElementFilters filters = storeFilters();
    if (!m_state->filters.includeMine)
        filters.source = QString::fromLatin1(ELEMENT_SOURCE_CATALOG);
    const QStringList colours = m_state->filters.colours;
    const QString search = m_state->filters.search.trimmed();
    const std::shared_ptr<const Vocabulary> vocabulary = m_sync->vocabulary();
    const QString language = searchLanguage();
    ModalRef self(this);
    whenSettled(m_services.elements->listElements(filters), this,
        [self, generation, colours, search, vocabulary, language](LibraryElements all) {
            // Also stops when self no longer refers to a dialog.
            if (!self || generation != self->m_adaptableGeneration)
                return;
            int count = 0;
            for (const LibraryElement& e : all)
                if (adaptsToColours(e, colours, search, vocabulary.get(), language))
                    ++count;
            self->m_adaptableCount = count;
            if (self->m_adaptableToggle) {
                self->m_adaptableToggle->setText(self->adaptableText());
                // The toggle shows only when at least one element adapts. A failed listing leaves
                // the previous count and the toggle as they were.
                self->m_adaptableToggle->setVisible(count > 0);
            }
        },
        [](std::exception_ptr) {});
}

QString ImageLibraryModal::adaptableText() const
{
    // A zero count gives an empty text.
    if (m_adaptableCount <= 0)
        return {};
    QStringList labels;
    const QString language = I18n::currentLanguage();
    for (const QString& c : m_state->filters.colours)
        labels << (m_sync->vocabulary() ? m_sync->vocabulary()->tagLabel(c, language) : c);
    // The arrow points down while the adaptable grid is open and right while it is closed.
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
    // Two checkable sub-tab buttons, each named after its sub-tab, switch pages through
    // setFondsSubTab.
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
        // Only catalogue elements whose fond value is an object become textures for the generic
        // backgrounds panel, each paired with its file path.
        for (const LibraryElement& e : m_sync->catalog())
            if (e.fond && e.fond->is_object())
                textures.push_back({e.file_path.toStdString(), *e.fond});
        auto* panel = new FondsGeneriquesPanel(textures, m_props.canvasWidth, m_props.canvasHeight, page);
        panel->setObjectName(QStringLiteral("image-library-generic-fonds"));
        panel->setTextureLoader([textures = m_services.textures](const QString& path, const QString& tint, int width) {
            return textures.load(path, tint, width);
        });
        ModalRef self(this);
        panel->setOnApply([self](const BackgroundValue& value, const QString& label) {
            // A manage-only opening never applies a background. Otherwise the fill goes to the
            // editor, the placed label is shown and the grids reload, while the dialog stays open.
            if (!self || self->m_props.manageOnly)
                return;
            if (self->m_props.onApplyBackgroundFill)
                self->m_props.onApplyBackgroundFill(value);
            self->showPlaced(label);
            self->reloadGrids();
        });
        layout->addWidget(panel);
        layout->addStretch(1);
        // The generic sub-tab has no element grid, so it returns before any grid is added.
        return page;
    }
    ElementGridOptions o;
    o.groupVariants = true;
    o.preferredOrientation = preferredOrientation();
    o.showFavorite = true;
    o.hoverPrefetch = true;
    // Tiles follow the canvas proportions when both sides are positive, and are square otherwise.
    o.tileAspect = m_props.canvasWidth > 0 && m_props.canvasHeight > 0 ? m_props.canvasWidth / m_props.canvasHeight : 1.0;
    addGrid(layout, QStringLiteral("fonds-images"), o,
        [this] {
            ElementGridQuery q;
            if (!m_state->filters.includeMine)
                q.source = QString::fromLatin1(ELEMENT_SOURCE_CATALOG);
            q.filters = storeFilters();
            auto base = postFilter();
            // Generated backgrounds are left to the generic sub-tab. When no base post filter
            // exists, only this exclusion applies.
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
        // With an occasion filter, a collection is listed only if at least one catalogue element
        // belongs to it and carries that occasion tag.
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
        // The header shows the collection's name and element count, and opens the collection when
        // clicked.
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
        // The preview pieces are computed once here from the catalogue, the invited ids and any
        // remembered preview. The card's grid therefore shows this fixed list rather than querying
        // the store.
        const LibraryElements preview = collectionPreviewPieces(m_sync->catalog(), c.id, c.invitedIds,
            m_services.catalogue ? m_services.catalogue->memory().metas.collectionPreview(c.id) : CollectionPreview {});
        // Each card's grid has its own key, so its visible tiles are tracked apart from those of
        // the other cards.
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
    // The no-results message waits until the catalogue is no longer loading, so a list that is
    // still loading does not show it.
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
    // Looks the slug up among the synchronised collections. When it is not found, the title falls
    // back to the slug and the palette and font chips are left out.
    for (const LibraryCollection& c : m_sync->collections())
        if (c.id == slug)
            collection = &c;
    auto* head = new QHBoxLayout;
    auto* back = new QPushButton(page);
    back->setObjectName(QStringLiteral("image-library-all-collections"));
    I18n::bindText(back, Tr::computed([] { return QStringLiteral("← ") + I18n::t(QStringLiteral("imageLibrary.allCollections")); }));
    // An empty slug takes the user back to the list of collections.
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
        // Recommended fonts are matched against the user's imported font families when that
        // service is present. Each font is shown as a chip set in its own family at 15 pixels.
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
    // Two sections are built, backgrounds then ornaments. Each is a non-virtualized grid filtered
    // to this collection and kind, sorted in catalogue order.
    for (const auto& [kind, key, section] : {std::tuple {ELEMENT_KIND_BACKGROUND, "coll-fonds", "imageLibrary.tabFonds"},
             std::tuple {ELEMENT_KIND_ORNAMENT, "coll-orn", "imageLibrary.tabOrnements"}}) {
        layout->addWidget(boundLabel(QStringLiteral("image-library-section"), Tr(QLatin1String(section)), page));
        ElementGridOptions o;
        o.virtualize = false;
        o.groupVariants = true;
        o.preferredOrientation = preferredOrientation();
        o.showFavorite = true;
        o.hoverPrefetch = true;
        // Only the background section takes the canvas proportions for its tiles.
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

} // namespace vellumo
