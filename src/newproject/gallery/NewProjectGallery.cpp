/*
 * Shows the print side of the new-project dialog: the built-in layouts, the layouts of each print
 * collection series, and a blank canvas of a chosen size. Every choice goes into m_state (chosen
 * layout id, empty-page flag, canvas, filters), while the shared flow tells which collection is
 * open, whether a creation runs and which error shows. build() and buildSeriesList() redraw the
 * content from that state after scheduleRebuild(). Headings, holders and layout buttons are kept
 * by name between builds and taken back, so an unchanged button survives a rebuild with only its
 * check updated. canCreate() and creation() turn the same state into what the dialog creates.
 */
#include "newproject/gallery/NewProjectGallery.h"

#include "kit/FlowLayout.h"
#include "kit/I18n.h"
#include "newproject/FeatureSwitches.h"
#include "newproject/TemplateCatalog.h"
#include "newproject/TemplateRegistry.h"
#include "controls/TemplateThumbnailSvg.h"
#include "newproject/gallery/BlankPagePreview.h"
#include "newproject/gallery/CanvasOptions.h"
#include "newproject/gallery/LayoutChoiceButton.h"
#include "library/TemplateCollections.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vellumo {

namespace {

// Four of them fit the widest choices column on one row.
constexpr QSize POPULAR_BUTTON(84, 124);
// The room on each side of the empty page's words, inside its tile.
constexpr int EMPTY_PAGE_PADDING = 10;

QString idOf(const std::string& id)
{
    // Ids become QString for combo data and object names; fromStdString reads the bytes as UTF-8.
    return QString::fromStdString(id);
}

// What a layout button shows of its layout.
bool sameLayout(const TemplateCatalogEntry& a, const TemplateCatalogEntry& b)
{
    // Used by layoutButton: when all six fields match, the kept button is reused as it is; any
    // difference makes a new button replace it.
    return a.id == b.id && a.reference == b.reference && a.width == b.width && a.height == b.height
        && a.photoCount == b.photoCount && a.orientation == b.orientation;
}

} // namespace

// The built-ins are read once here and never refreshed; only the collection series are reloaded
// later.
NewProjectGallery::NewProjectGallery(GalleryEnvironment& environment, QWidget* parent)
    : GalleryPage(environment, std::nullopt, parent)
    , m_builtins(printEntries(BUILTIN_TEMPLATES))
{
    setObjectName(QStringLiteral("NewProjectGallery"));
    // Loaded before any build, so the first build already sees the series.
    reloadSeries();
}

void NewProjectGallery::reloadSeries()
{
    // Without collections the list is empty, so in Collections no series can be open and canCreate
    // stays false there.
    m_series = m_env.collections ? printCollectionSeries(m_env.collections->getCollectionCards(), m_env.language())
                                 : std::vector<PrintCollectionSeries>{};
    // An open collection that left takes the page back to the series list.
    seriesReloaded(!m_series.empty());
}

bool NewProjectGallery::listsSeries(const QString& slug) const
{
    // A linear search by slug; true as soon as one series matches.
    return std::any_of(m_series.begin(), m_series.end(), [&](const auto& one) { return one.slug == slug; });
}

void NewProjectGallery::chooseInSeries(const QString& slug)
{
    // Acts only on the series that is already open; any other slug changes nothing.
    if (const PrintCollectionSeries* series = openSeriesRecord(); series && series->slug == slug)
        openCollection(m_state, slug, series->entries());
}

void NewProjectGallery::leaveSeries()
{
    // Only the chosen layout is dropped; the filters, empty-page flag and canvas stay as they
    // were.
    m_state.layoutId.reset();
}

void NewProjectGallery::sourceChanged(GallerySource source)
{
    // Only a switch to Blank resets the state; going to Collections or Canvas keeps it.
    if (source == GallerySource::Blank)
        resetToBlank(m_state);
}

const PrintCollectionSeries* NewProjectGallery::openSeriesRecord() const
{
    // The returned pointer points into m_series and stays valid only until reloadSeries replaces
    // that vector.
    const std::optional<QString>& open = flow().collection();
    if (!open)
        return nullptr;
    for (const PrintCollectionSeries& one : m_series) {
        if (one.slug == *open)
            return &one;
    }
    return nullptr;
}

std::vector<TemplateCatalogEntry> NewProjectGallery::shownEntries() const
{
    // Collections with no open series shows nothing; Blank and Canvas both show the built-ins.
    if (source() == GallerySource::Collections) {
        if (const PrintCollectionSeries* series = openSeriesRecord())
            return series->entries();
        return {};
    }
    return m_builtins;
}

const TemplateCatalogEntry* NewProjectGallery::selectedEntry() const
{
    if (!m_state.layoutId)
        return nullptr;
    // The lookup goes to the open series' cards only in Collections; every other case searches the
    // built-ins by id.
    if (const PrintCollectionSeries* series = openSeriesRecord(); series && source() == GallerySource::Collections) {
        const CollectionTemplateItem* card = series->card(*m_state.layoutId);
        // The entry belongs to the card, so it lives as long as the series in m_series.
        return card ? &card->entry : nullptr;
    }
    for (const TemplateCatalogEntry& entry : m_builtins) {
        if (entry.id == *m_state.layoutId)
            return &entry;
    }
    return nullptr;
}

bool NewProjectGallery::canCreate() const
{
    // Nothing is created while a creation runs, or in Collections before a series is open;
    // everything else is left to canCreatePrint.
    if (flow().isCreating() || (source() == GallerySource::Collections && !openSeriesRecord()))
        return false;
    return canCreatePrint(m_state, source(), flow().collection());
}

GalleryCreation NewProjectGallery::creation() const
{
    // An empty variant tells the dialog there is nothing to create.
    if (!canCreate())
        return std::monostate{};
    // The chosen layout is resolved from the same list the buttons show.
    return printCreation(m_state, source(), shownEntries(), flow().collection());
}

bool NewProjectGallery::offersAi() const
{
    // The AI button shows on Blank and Canvas only, and only while fondIaEnabled is on.
    return fondIaEnabled() && source() != GallerySource::Collections;
}

void NewProjectGallery::chooseLayout(const std::string& layoutId)
{
    // An id missing from the shown list is ignored: no state change, no error cleared, no rebuild.
    for (const TemplateCatalogEntry& entry : shownEntries()) {
        if (entry.id == layoutId) {
            // With no collection open, an empty slug is passed.
            selectLayout(m_state, entry, flow().collection().value_or(QString()));
            flow().clearError();
            scheduleRebuild();
            return;
        }
    }
}

void NewProjectGallery::chooseEmptyPage()
{
    // Clearing the error makes the error line of a failed creation go once the choice changes.
    resetToBlank(m_state);
    flow().clearError();
    scheduleRebuild();
}

void NewProjectGallery::setFilter(PrintFilter filter, const std::string& value)
{
    flow().clearError();
    // The filter is applied against the shown entries; the rebuild then redraws the selects and
    // the grid.
    changeFilter(m_state, filter, value, shownEntries());
    scheduleRebuild();
}

GalleryPage::EnlargedMaker NewProjectGallery::enlargedPreview() const
{
    // An empty maker means there is nothing to enlarge. Each maker captures copies, not pointers
    // into m_series or m_builtins, so a later reload cannot leave it dangling. For example, Canvas
    // enlarges the user's canvas, Blank with the empty page enlarges DEFAULT_BLANK_CANVAS, and
    // Blank with neither a layout nor the empty page returns nothing.
    const GallerySource shown = source();
    if (shown == GallerySource::Collections) {
        const PrintCollectionSeries* series = openSeriesRecord();
        const CollectionTemplateItem* card = series && m_state.layoutId ? series->card(*m_state.layoutId) : nullptr;
        if (!card)
            return {};
        // A copy, because the card lives inside m_series.
        const CollectionTemplateItem item = *card;
        return [this, item](QWidget* parent) { return collectionPicture(item, true, true, parent); };
    }
    if (shown != GallerySource::Canvas) {
        if (const TemplateCatalogEntry* entry = selectedEntry()) {
            const TemplateCatalogEntry copy = *entry;
            return [copy](QWidget* parent) {
                auto* schematic = new TemplateThumbnailSvg(copy, parent);
                schematic->setMaxWidth(900);
                schematic->setMaxHeight(650);
                return static_cast<QWidget*>(schematic);
            };
        }
        // At this point the source is Blank with no layout chosen: without the empty page there is
        // nothing to show.
        if (!m_state.emptyPage)
            return {};
    }
    // Canvas shows the user's size; the empty page of Blank always uses the default canvas.
    const BlankCanvas canvas = shown == GallerySource::Canvas ? m_state.canvas : DEFAULT_BLANK_CANVAS;
    return [canvas](QWidget* parent) {
        auto* page = new BlankPagePreview(canvas, parent);
        page->setMinimumSize(600, 600);
        return static_cast<QWidget*>(page);
    };
}

void NewProjectGallery::build(QVBoxLayout* layout)
{
    // The previous build's widgets may be gone, and canvasChanged tests these pointers before use.
    m_blankPreview = nullptr;
    m_sizeLine = nullptr;
    const GallerySource shown = source();
    // The heading follows the source: the canvas heading, the open series with a link back to the
    // series list, or the blank-layout heading for every other case.
    if (shown == GallerySource::Canvas)
        addHeading(layout, Tr(QStringLiteral("galleryRefinements.emptyTitle")), Tr(QStringLiteral("galleryRefinements.emptyHint")));
    else if (const PrintCollectionSeries* series = openSeriesRecord(); series && shown == GallerySource::Collections)
        addCollectionHeading(layout, *series, [this] { backToSeries(); });
    else
        addHeading(layout, Tr(QStringLiteral("projectGallery.blankTitle")), Tr(QStringLiteral("projectGallery.blankHint")));
    buildDetail(layout);
}

void NewProjectGallery::buildSeriesList(QVBoxLayout* layout)
{
    addHeading(layout, Tr(QStringLiteral("projectGallery.galleryTitle")), Tr(QStringLiteral("projectGallery.galleryHint")));
    // The series' headings feed the filter row above the cards.
    const std::vector<const CollectionSeriesHeading*> headings = headingsOf(m_series);
    auto* filters = new QHBoxLayout;
    addSeriesFilters(layout, headings);
    filters->addWidget(thumbnailSlider(content()));
    layout->addLayout(filters);

    std::vector<SeriesCard> cards;
    for (const PrintCollectionSeries& series : m_series) {
        // Each card copies its cover, so its two picture makers hold their own item: a small
        // picture without a parent and an enlarged one under the given parent.
        const CollectionTemplateItem cover = series.cover;
        cards.push_back({series, [this, cover] { return collectionPicture(cover, false, false, nullptr); },
            [this, cover](QWidget* parent) { return collectionPicture(cover, true, true, parent); }});
    }
    addSeriesCards(layout, std::move(cards));
    auto* note = new QLabel(content());
    note->setObjectName(QStringLiteral("npg-reference"));
    I18n::bindText(note, Tr(QStringLiteral("projectGallery.reference")));
    layout->addWidget(note);
    layout->addStretch(1);
}

void NewProjectGallery::buildDetail(QVBoxLayout* layout)
{
    const GallerySource shown = source();
    const Detail detail = addDetail(layout);
    // Kept so that canvasChanged can update the size without a rebuild.
    m_sizeLine = detail.size;
    const QSize bounds = previewBounds();
    // In Canvas no layout entry is used, even if a layout id is still set.
    const TemplateCatalogEntry* entry = shown == GallerySource::Canvas ? nullptr : selectedEntry();

    // A layout shows its label and its width by height; the canvas or the empty page shows the
    // empty-page words and the canvas size.
    if (entry) {
        I18n::bindText(detail.selection, layoutLabel(*entry));
        setSizeLine(detail.size, QSize(entry->width, entry->height));
    } else if (shown == GallerySource::Canvas || m_state.emptyPage) {
        I18n::bindText(detail.selection, Tr(QStringLiteral("projectGallery.emptyPage")));
        const BlankCanvas canvas = shown == GallerySource::Canvas ? m_state.canvas : DEFAULT_BLANK_CANVAS;
        setSizeLine(detail.size, QSize(canvas.width, canvas.height));
    }

    QWidget* picture = nullptr;
    const PrintCollectionSeries* series = openSeriesRecord();
    if (entry && shown == GallerySource::Collections && series) {
        picture = collectionPicture(*series->card(entry->id), true, false, content());
        picture->setMaximumSize(bounds);
        // At least 220 pixels tall, but never taller than the preview bounds allow.
        picture->setMinimumHeight(std::min(bounds.height(), 220));
    } else if (entry) {
        auto* schematic = new TemplateThumbnailSvg(*entry, content());
        schematic->setMaxWidth(bounds.width());
        schematic->setMaxHeight(bounds.height());
        picture = schematic;
    } else if (shown == GallerySource::Canvas || m_state.emptyPage) {
        // Kept so that canvasChanged can redraw the canvas in place.
        m_blankPreview = new BlankPagePreview(shown == GallerySource::Canvas ? m_state.canvas : DEFAULT_BLANK_CANVAS, content());
        m_blankPreview->setMaximumSize(bounds);
        // When narrow, the preview takes the full bound height; otherwise at least 300 pixels.
        m_blankPreview->setMinimumHeight(narrow() ? bounds.height() : 300);
        picture = m_blankPreview;
    }
    if (picture) {
        // A picture that already has an object name keeps it; an unnamed one gets npg-preview.
        picture->setObjectName(picture->objectName().isEmpty() ? QStringLiteral("npg-preview") : picture->objectName());
        detail.preview->addWidget(picture, 1, Qt::AlignHCenter | Qt::AlignTop);
    } else {
        detail.preview->addStretch(1);
    }
    // No layout passes the filters and the empty page is not chosen: there is
    // nothing to enlarge.
    detail.enlarge->setVisible(picture != nullptr);

    if (shown == GallerySource::Canvas) {
        auto* options = new PrintCanvasOptions(m_state.canvas, detail.choicesBody);
        // Canvas edits do not rebuild the page, since a rebuild would replace this options widget;
        // canvasChanged updates the preview and the size line in place.
        connect(options, &CanvasOptions::valueChanged, this, [this](const BlankCanvas& canvas) { canvasChanged(canvas); });
        detail.choices->addWidget(options);
    } else {
        addLayoutChoices(detail.choices);
    }
    addEditLater(detail.choices);
    detail.choices->addStretch(1);
}

void NewProjectGallery::canvasChanged(const BlankCanvas& canvas)
{
    // No rebuild here: the preview and the size line are changed directly, and changed() lets
    // watchers of the page refresh.
    m_state.canvas = canvas;
    flow().clearError();
    if (m_blankPreview)
        m_blankPreview->setCanvas(canvas);
    if (m_sizeLine)
        setSizeLine(m_sizeLine, QSize(canvas.width, canvas.height));
    emit changed();
}

void NewProjectGallery::addLayoutChoices(QVBoxLayout* choices)
{
    // Computed once per build and shared by the common layouts, the selects and the grid.
    const std::vector<TemplateCatalogEntry> entries = shownEntries();
    QWidget* body = choices->parentWidget();
    const auto heading = [this, choices, body](const char* key) {
        // A heading from the last build is taken back by its key; a new one is created and bound
        // only when none was kept.
        auto* label = takeBack<QLabel>(QLatin1String(key), body);
        if (!label) {
            label = new QLabel(body);
            label->setProperty("npgPart", QStringLiteral("choiceHeading"));
            I18n::bindText(label, Tr(QLatin1String(key)));
            keep(QLatin1String(key), label);
        }
        choices->addWidget(label);
    };

    heading("projectGallery.commonLayouts");
    // Four buttons are wider than the narrowest choices column: they wrap.
    auto* commonHolder = takeBack<QWidget>(QStringLiteral("common-layouts"), body);
    if (!commonHolder) {
        commonHolder = new QWidget(body);
        commonHolder->setObjectName(QStringLiteral("npg-common-layouts"));
        keep(QStringLiteral("common-layouts"), commonHolder, true);
    }
    auto* common = new FlowLayout(commonHolder, 6);
    // The empty-page tile is offered only on the Blank source.
    if (source() == GallerySource::Blank) {
        auto* empty = new QPushButton(commonHolder);
        empty->setObjectName(QStringLiteral("npg-empty-page"));
        empty->setProperty("npgPart", QStringLiteral("layout"));
        empty->setCheckable(true);
        empty->setChecked(m_state.emptyPage);
        empty->setAutoDefault(false);
        I18n::bindText(empty, Tr(QStringLiteral("projectGallery.emptyPage")));
        empty->ensurePolished();
        // "Página vazia" is wider than the other common layouts: the tile
        // widens to keep its words clear of its borders, in each language.
        I18n::bind(empty, [empty] {
            // For example, words 90 pixels wide give a tile of 110 by 124, while words 50 pixels
            // wide keep the 84-pixel minimum.
            const QString text = I18n::t(QStringLiteral("projectGallery.emptyPage"));
            const int words = empty->fontMetrics().horizontalAdvance(text) + 2 * EMPTY_PAGE_PADDING;
            empty->setFixedSize(std::max(POPULAR_BUTTON.width(), words), POPULAR_BUTTON.height());
        });
        connect(empty, &QPushButton::clicked, this, [this] { chooseEmptyPage(); });
        common->addWidget(empty);
    }
    // The common layouts come from the shown entries and ignore the filters below.
    for (const TemplateCatalogEntry& entry : popularLayouts(entries))
        common->addWidget(layoutButton(entry, true, commonHolder));
    choices->addWidget(commonHolder);

    heading("projectGallery.allLayouts");
    choices->addWidget(thumbnailSlider(body));

    // Two rows: the three selects do not fit the choices column side by side.
    auto* selects = new QHBoxLayout;
    selects->setSpacing(6);
    auto* secondRow = new QHBoxLayout;
    secondRow->setSpacing(6);
    QComboBox* paper = addSelect(selects, QStringLiteral("npg-filter-paper"), Tr(QStringLiteral("newProject.paperFilter")), body);
    for (const std::string& one : papersOf(entries))
        paper->addItem(paperLabel(one), idOf(one));
    // findData gives -1 when the current value is not listed, and max(0, ...) then selects the
    // first item.
    paper->setCurrentIndex(std::max(0, paper->findData(idOf(m_state.filters.paper))));
    connect(paper, &QComboBox::activated, this,
        [this, paper](int) { setFilter(PrintFilter::Paper, paper->currentData().toString().toStdString()); });

    QComboBox* orientation = addSelect(selects, QStringLiteral("npg-filter-orientation"), Tr(QStringLiteral("newProject.orientationFilter")), body);
    orientation->addItem(I18n::t(QStringLiteral("newProject.filterAll")), QLatin1String(FILTER_ALL));
    // The orientations offered depend on the paper filter already chosen.
    for (const std::string& one : orientationsOf(entries, m_state.filters.paper))
        orientation->addItem(orientationWord(one).text(), idOf(one));
    orientation->setCurrentIndex(std::max(0, orientation->findData(idOf(m_state.filters.orientation))));
    connect(orientation, &QComboBox::activated, this, [this, orientation](int) {
        setFilter(PrintFilter::Orientation, orientation->currentData().toString().toStdString());
    });

    selects->addStretch(1);
    choices->addLayout(selects);
    QComboBox* photos = addSelect(secondRow, QStringLiteral("npg-filter-photos"), Tr(QStringLiteral("newProject.photosFilter")), body);
    photos->addItem(I18n::t(QStringLiteral("newProject.filterAll")), QLatin1String(FILTER_ALL));
    // The photo choices are fixed whatever the entries hold: all, 1, 2, 3 and 4+.
    for (const char* count : {"1", "2", "3", "4+"})
        photos->addItem(QLatin1String(count), QLatin1String(count));
    photos->setCurrentIndex(std::max(0, photos->findData(idOf(m_state.filters.photos))));
    connect(photos, &QComboBox::activated, this,
        [this, photos](int) { setFilter(PrintFilter::Photos, photos->currentData().toString().toStdString()); });
    secondRow->addStretch(1);
    choices->addLayout(secondRow);

    const std::vector<TemplateCatalogEntry> passing = filterLayouts(entries, m_state.filters);
    // When no layout passes, only the message is shown and no grid is built.
    if (passing.empty()) {
        auto* none = new QLabel(body);
        none->setObjectName(QStringLiteral("npg-none-found"));
        I18n::bindText(none, Tr(QStringLiteral("newProject.noTemplatesFound")));
        choices->addWidget(none);
        return;
    }
    auto* gridHolder = takeBack<QWidget>(QStringLiteral("layout-grid"), body);
    if (!gridHolder) {
        gridHolder = new QWidget(body);
        keep(QStringLiteral("layout-grid"), gridHolder, true);
    }
    auto* grid = new FlowLayout(gridHolder, 8);
    // On a tiny page the grid is held to two columns.
    if (tiny())
        grid->setMaxColumns(2);
    for (const TemplateCatalogEntry& entry : passing)
        grid->addWidget(layoutButton(entry, false, gridHolder));
    choices->addWidget(gridHolder);
}

QWidget* NewProjectGallery::layoutButton(const TemplateCatalogEntry& entry, bool small, QWidget* parent)
{
    // The name joins the kind and the id, so the common button and the grid button of one layout
    // are kept apart.
    const QString name = galleryName(small ? QStringLiteral("popular") : QStringLiteral("layout"), idOf(entry.id));
    // A layout is checked only when the empty page is not chosen and its id is the chosen one.
    const bool checked = !m_state.emptyPage && m_state.layoutId == entry.id;
    // The button of the same layout from the last build is taken back as it
    // is: only its check changes.
    if (auto* kept = takeBack<LayoutChoiceButton>(name, parent)) {
        if (sameLayout(kept->entry(), entry)) {
            kept->setChecked(checked);
            return kept;
        }
        // A kept button whose layout changed is hidden at once and deleted later by the event
        // loop.
        kept->hide();
        kept->deleteLater();
    }
    auto* button = new LayoutChoiceButton(entry, parent);
    keep(name, button);
    button->setObjectName(name);
    button->setProperty("npgPart", QStringLiteral("layout"));
    button->setCheckable(true);
    button->setChecked(checked);
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    const Tr label = layoutLabel(entry);
    I18n::bindAccessibleName(button, label);
    I18n::bindToolTip(button, label);
    if (small) {
        // The common layouts go by their names.
        button->setCaption(label);
        // A 72 by 68 schematic inside the fixed 84 by 124 tile, with the caption below it.
        button->setSchematicBounds(QSize(72, 68));
        button->fixSize(POPULAR_BUTTON);
    } else {
        followThumbnails(button, [button](const ThumbnailSizeStyle& s) {
            // Bounds scale with the slider's button width: 145 gives factor 1 and bounds of 118 by
            // 123, while 290 gives factor 2 and bounds of 248 by 258.
            const double factor = s.layoutButtonWidth / 145.0;
            button->setSchematicBounds(QSize(int(130 * factor) - 12, int(135 * factor) - 12));
        });
        sizeWithThumbnails(button, [](const ThumbnailSizeStyle& s) { return QSize(s.layoutButtonWidth, s.layoutButtonHeight); });
    }
    // The id is copied, since the entry belongs to a vector that is gone once the build ends.
    const std::string id = entry.id;
    connect(button, &QPushButton::clicked, this, [this, id] { chooseLayout(id); });
    return button;
}

} // namespace vellumo

#include "moc_NewProjectGallery.cpp"
