/*
 * Builds and rebuilds the new-project gallery page: a GalleryFlow decides whether the series list
 * or a collection's detail shows, and every move schedules one deferred rebuild that swaps the
 * content widget. The series list and the detail are kept across rebuilds; the detail is emptied
 * and built again, with keep and takeBackWidget letting named widgets survive so their focus and
 * connections carry over. Series cards are made in batches on the event loop, after which the
 * first collection's detail is built hidden. Thumbnail-dependent sizes are registered with
 * followThumbnails and reapplied whenever the size slider moves.
 */
#include "newproject/gallery/GalleryPage.h"

#include "kit/FlowLayout.h"
#include "kit/I18n.h"
#include "library/CatalogVocabulary.h"
#include "newproject/gallery/ThumbnailSizeSlider.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace vellumo {

QString GalleryEnvironment::language() const
{
    return I18n::currentLanguage();
}

QString GalleryEnvironment::occasionLabel(const QString& occasion) const
{
    // Without a vocabulary, or when it has no label in the current language, the raw occasion tag
    // is shown.
    if (!vocabulary)
        return occasion;
    const QString label = vocabulary->tagLabel(occasion, language());
    return label.isEmpty() ? occasion : label;
}

int narrowPreviewHeight(int windowHeight)
{
    // Example: a 600 px window gives 270; 400 gives 180, raised to 220; 1000 gives 450, capped at
    // 420.
    return std::clamp(int(windowHeight * 0.45), 220, 420);
}

QString galleryName(const QString& prefix, const QString& id)
{
    // Names such as npg-series-<slug>; rebuild finds the focused widget again by its object name.
    return QStringLiteral("npg-%1-%2").arg(prefix, id);
}

namespace {

// The right column: scrolls on its own, and takes the focus (for the keys)
// only when there is something to scroll.
class ChoicesArea : public QScrollArea
{
public:
    explicit ChoicesArea(QWidget* parent)
        : QScrollArea(parent)
    {
        setObjectName(QStringLiteral("npg-choices"));
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFocusPolicy(Qt::NoFocus);
        I18n::bindAccessibleName(this, Tr(QStringLiteral("galleryRefinements.choices")));
        // Focusable only while the column has a scroll range, so Tab skips it when all the choices
        // fit.
        connect(verticalScrollBar(), &QScrollBar::rangeChanged, this,
            [this](int, int max) { setFocusPolicy(max > 0 ? Qt::StrongFocus : Qt::NoFocus); });
    }

    // As wide as allowed when the window has the room: the popular
    // layouts then fit on one row and the layouts two by two.
    QSize sizeHint() const override { return {maximumWidth(), QScrollArea::sizeHint().height()}; }
};

} // namespace

GalleryPage::GalleryPage(GalleryEnvironment& environment, std::optional<GallerySource> chosen, QWidget* parent)
    : QWidget(parent)
    , m_env(environment)
    , m_flow(chosen)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The whole page is disabled while a creation runs and enabled again when it answers.
    connect(&m_flow, &GalleryFlow::changed, this, [this] {
        setEnabled(!m_flow.isCreating());
        emit changed();
    });
}

void GalleryPage::chooseSource(GallerySource source)
{
    // Leaving the collection side drops the page's choice inside it before the new source is
    // shown.
    if (m_flow.chooseSource(source))
        leaveSeries();
    sourceChanged(source);
    emit navigated();
    scheduleRebuild();
}

void GalleryPage::takeSource(std::optional<GallerySource> source)
{
    // No rebuild when the source taken is the one already held.
    if (m_flow.takeSource(source))
        scheduleRebuild();
}

void GalleryPage::openSeries(const QString& slug)
{
    // A slug no longer among the series is ignored.
    if (!listsSeries(slug))
        return;
    m_flow.open(slug);
    chooseInSeries(slug);
    emit navigated();
    scheduleRebuild();
}

void GalleryPage::backToSeries()
{
    m_flow.backToSeries();
    leaveSeries();
    emit navigated();
    scheduleRebuild();
}

void GalleryPage::seriesReloaded(bool any)
{
    const std::optional<QString>& open = m_flow.collection();
    // The open collection counts as listed only if the new series still has it; when the flow
    // closes it the page drops its choice too. The list is always remade, since its cards came
    // from the old series.
    if (m_flow.setSeries(any, open && listsSeries(*open)))
        leaveSeries();
    rebuildSeriesList();
}

void GalleryPage::scheduleRebuild()
{
    // Several moves within one event give a single rebuild on the next event-loop pass;
    // flushRebuild can run it earlier, and the timer then finds nothing pending.
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QTimer::singleShot(0, this, [this] {
        if (m_rebuildPending)
            rebuild();
    });
}

void GalleryPage::rebuild()
{
    m_rebuildPending = false;
    QWidget* focused = QApplication::focusWidget();
    // Only the object name is remembered, since this rebuild may delete the focused widget.
    const QString focusName = focused && isAncestorOf(focused) ? focused->objectName() : QString();
    // The series list and the detail are kept, hidden; a series list made
    // again leaves the old one to go.
    if (m_content) {
        m_content->hide();
        // Only content that is neither the kept list nor the kept detail is deleted, and later,
        // since a handler inside it may still be running.
        if (m_content != m_seriesList && m_content != m_detail)
            m_content->deleteLater();
    }
    m_content = nullptr;
    // The detail is laid out for either the narrow or the wide class; on a change it is dropped
    // with every kept widget.
    if (m_detail && m_detailNarrow != narrow()) {
        // Laid out for the other size class: made afresh.
        m_detail->deleteLater();
        m_detail = nullptr;
        m_kept.clear();
    }
    // Forgets thumbnail followers whose guard widget was deleted.
    std::erase_if(m_sized, [](const Sized& sized) { return !sized.guard; });
    const bool list = inSeriesList();
    // A kept series list is shown as it is, without remaking its cards.
    if (list && m_seriesList) {
        m_content = m_seriesList;
    } else {
        // A new widget for a list or a first detail; otherwise the kept detail is emptied and
        // built into again.
        if (list || !m_detail) {
            m_content = addContent();
        } else {
            m_content = m_detail;
            emptyDetail();
        }
        QVBoxLayout* layout = contentColumn(m_content);
        if (list) {
            // References into the old list are cleared before the new grid and cards are made.
            m_seriesCards.clear();
            m_seriesGrid = nullptr;
            m_noneFound = nullptr;
            m_seriesList = m_content;
            buildSeriesList(layout);
        } else {
            buildDetail(layout);
        }
    }
    // Widgets made by this build take the current thumbnail size.
    applyThumbnailSize();
    m_content->show();
    // Focus is restored only when the build moved it: a widget that had focus gets it back through
    // a visible, enabled one of the same name in the new content, else the window takes it.
    if (!focusName.isEmpty() && QApplication::focusWidget() != focused) {
        // The one of that name the build made or took back (the others
        // are on their way out, hidden).
        QWidget* again = nullptr;
        for (QWidget* one : m_content->findChildren<QWidget*>(focusName)) {
            if (one->isVisible() && one->isEnabled()) {
                again = one;
                break;
            }
        }
        if (again)
            again->setFocus(Qt::OtherFocusReason);
        else
            window()->setFocus(Qt::OtherFocusReason);
    }
    emit changed();
}

QWidget* GalleryPage::addContent()
{
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("npg-content"));
    // Stacked in the page's layout; the contents not shown are hidden.
    static_cast<QVBoxLayout*>(this->layout())->addWidget(content);
    return content;
}

QVBoxLayout* GalleryPage::contentColumn(QWidget* content)
{
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    return layout;
}

void GalleryPage::buildDetail(QVBoxLayout* layout)
{
    m_detail = m_content;
    m_detailNarrow = narrow();
    // keep and takeBackWidget act only while this flag is set.
    m_buildingDetail = true;
    build(layout);
    m_buildingDetail = false;
    // Kept widgets this build did not take back are deleted.
    dropUntaken();
}

QWidget* GalleryPage::takeBackWidget(const QString& key, QWidget* parent)
{
    // Outside a detail build nothing is taken back, so callers make new widgets.
    if (!m_buildingDetail)
        return nullptr;
    for (Kept& kept : m_kept) {
        // A match needs the same key and the same parent, and each kept widget is given out once
        // per build.
        if (!kept.taken && kept.widget && kept.key == key && kept.widget->parentWidget() == parent) {
            kept.taken = true;
            // Tab goes through the detail in the order the build makes it:
            // a widget taken back goes where a new one would, at the end.
            QWidget* widget = kept.widget;
            if (widget->focusPolicy() != Qt::NoFocus) {
                // The window's previous widget in the focus chain is the last one; the loop walks
                // back past widgets that take no focus.
                QWidget* last = window()->previousInFocusChain();
                while (last && last != window() && last->focusPolicy() == Qt::NoFocus)
                    last = last->previousInFocusChain();
                if (last && last != widget && last != window())
                    QWidget::setTabOrder(last, widget);
            }
            return widget;
        }
    }
    return nullptr;
}

void GalleryPage::keep(const QString& key, QWidget* widget, bool container)
{
    if (!m_buildingDetail)
        return;
    // Marked taken, so dropUntaken spares a widget made in this build.
    m_kept.push_back({key, widget, container, true});
}

void GalleryPage::emptyDetail()
{
    // Entries whose widget was deleted are forgotten first.
    std::erase_if(m_kept, [](const Kept& kept) { return !kept.widget; });
    std::vector<QWidget*> containers{m_detail};
    for (Kept& kept : m_kept) {
        // Every entry has to be taken again by the coming build, or dropUntaken deletes it.
        kept.taken = false;
        if (kept.container)
            containers.push_back(kept.widget);
    }
    const auto isKept = [this](const QWidget* widget) {
        return std::any_of(m_kept.begin(), m_kept.end(), [widget](const Kept& kept) { return kept.widget == widget; });
    };
    for (QWidget* container : containers) {
        // Deleting a layout frees its items only; the widgets stay children of the container.
        delete container->layout();
        for (QObject* child : container->children()) {
            auto* widget = qobject_cast<QWidget*>(child);
            // Kept widgets survive; kept containers are emptied the same way, so a kept choices
            // body loses its old children.
            if (!widget || widget->isWindow() || isKept(widget))
                continue;
            // It may be running the handler that asked for this build.
            widget->hide();
            widget->deleteLater();
        }
    }
}

void GalleryPage::dropUntaken()
{
    std::erase_if(m_kept, [](const Kept& kept) {
        // Taken by this build and still alive: kept for the next.
        if (kept.taken && kept.widget)
            return false;
        if (kept.widget) {
            kept.widget->hide();
            kept.widget->deleteLater();
        }
        return true;
    });
}

void GalleryPage::flushRebuild()
{
    // Runs a scheduled rebuild now, for callers that need the page current at once.
    if (m_rebuildPending)
        rebuild();
}

void GalleryPage::rebuildSeriesList()
{
    if (QWidget* list = m_seriesList) {
        m_seriesList = nullptr;
        // A list on screen is not deleted here: the coming rebuild deletes it once it has replaced
        // it.
        if (list != m_content)
            list->deleteLater();
    }
    m_seriesCards.clear();
    m_seriesGrid = nullptr;
    m_noneFound = nullptr;
    scheduleRebuild();
}

void GalleryPage::setWindowSize(QSize size)
{
    // Only crossing a size class, or a narrow preview height change, costs a rebuild. Example:
    // narrow, height 600 to 620 gives 270 and 279, a rebuild; 1000 to 1100 stays at 420, none.
    const bool wasNarrow = narrow();
    const bool wasTiny = tiny();
    const int oldHeight = m_window.height();
    m_window = size;
    // The series list changes with the tiny class only (two columns).
    if (wasTiny != tiny())
        rebuildSeriesList();
    else if (wasNarrow != narrow() || (narrow() && narrowPreviewHeight(oldHeight) != narrowPreviewHeight(size.height())))
        scheduleRebuild();
}

void GalleryPage::applyThumbnailSize()
{
    const ThumbnailSizeStyle style = thumbnailSizeStyle(m_env.thumbnailSize);
    for (const Sized& sized : m_sized) {
        // Followers whose guard widget was deleted are skipped.
        if (sized.guard)
            sized.apply(style);
    }
}

void GalleryPage::followThumbnails(QWidget* guard, std::function<void(const ThumbnailSizeStyle&)> apply)
{
    // Applied once straight away, so a new widget starts at the current size.
    apply(thumbnailSizeStyle(m_env.thumbnailSize));
    m_sized.push_back({guard, std::move(apply)});
}

void GalleryPage::sizeWithThumbnails(QWidget* widget, std::function<QSize(const ThumbnailSizeStyle&)> size)
{
    // The style sheet sets minimum sizes when it polishes a widget: polish
    // first, so that the size given here is the one that stays.
    widget->ensurePolished();
    // applyThumbnailSize calls this only while the widget itself, the guard, is alive.
    followThumbnails(widget, [widget, size = std::move(size)](const ThumbnailSizeStyle& style) { widget->setFixedSize(size(style)); });
}

void GalleryPage::addHeading(QVBoxLayout* layout, Tr title, Tr hint)
{
    // Heading and hint are taken back from the previous detail when possible; only their text is
    // bound anew.
    auto* heading = takeBack<QLabel>(QStringLiteral("heading"), m_content);
    if (!heading) {
        heading = new QLabel(m_content);
        heading->setObjectName(QStringLiteral("npg-heading"));
        heading->setWordWrap(true);
        keep(QStringLiteral("heading"), heading);
    }
    I18n::bindText(heading, std::move(title));
    layout->addWidget(heading);
    auto* line = takeBack<QLabel>(QStringLiteral("hint"), m_content);
    if (!line) {
        line = new QLabel(m_content);
        line->setObjectName(QStringLiteral("npg-hint"));
        line->setWordWrap(true);
        keep(QStringLiteral("hint"), line);
    }
    I18n::bindText(line, std::move(hint));
    layout->addWidget(line);
}

void GalleryPage::addCollectionHeading(QVBoxLayout* layout, const CollectionSeriesHeading& series, std::function<void()> back)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    auto* arrow = takeBack<QPushButton>(QStringLiteral("back"), m_content);
    if (!arrow) {
        arrow = new QPushButton(QStringLiteral("←"), m_content);
        arrow->setObjectName(QStringLiteral("npg-back"));
        arrow->setAutoDefault(false);
        arrow->setCursor(Qt::PointingHandCursor);
        I18n::bindAccessibleName(arrow, Tr(QStringLiteral("projectGallery.backToCollections")));
        I18n::bindToolTip(arrow, Tr(QStringLiteral("projectGallery.backToCollections")));
        keep(QStringLiteral("back"), arrow);
    }
    // The previous build's handler is dropped first, so one click runs back once.
    disconnect(arrow, &QPushButton::clicked, this, nullptr);
    connect(arrow, &QPushButton::clicked, this, back);
    row->addWidget(arrow, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = takeBack<QLabel>(QStringLiteral("series-name"), m_content);
    if (!name) {
        name = new QLabel(m_content);
        name->setObjectName(QStringLiteral("npg-heading"));
        // Plain text: a series name is never read as rich text.
        name->setTextFormat(Qt::PlainText);
        name->setWordWrap(true);
        keep(QStringLiteral("series-name"), name);
    }
    name->setText(series.name);
    auto* theme = takeBack<QLabel>(QStringLiteral("series-theme"), m_content);
    if (!theme) {
        theme = new QLabel(m_content);
        theme->setObjectName(QStringLiteral("npg-hint"));
        theme->setTextFormat(Qt::PlainText);
        keep(QStringLiteral("series-theme"), theme);
    }
    theme->setText(series.theme);
    texts->addWidget(name);
    texts->addWidget(theme);
    row->addLayout(texts, 1);
    auto* change = takeBack<QPushButton>(QStringLiteral("change-model"), m_content);
    if (!change) {
        change = new QPushButton(m_content);
        change->setObjectName(QStringLiteral("npg-change-model"));
        change->setProperty("variant", QStringLiteral("ghost"));
        change->setAutoDefault(false);
        I18n::bindText(change, Tr(QStringLiteral("projectGallery.changeModel")));
        keep(QStringLiteral("change-model"), change);
    }
    disconnect(change, &QPushButton::clicked, this, nullptr);
    connect(change, &QPushButton::clicked, this, back);
    row->addWidget(change, 0, Qt::AlignTop);
    layout->addLayout(row);
}

QComboBox* GalleryPage::addSelect(QBoxLayout* row, const QString& name, Tr label, QWidget* parent)
{
    // By default the select goes into the content being built.
    if (!parent)
        parent = m_content;
    auto* caption = new QLabel(parent);
    I18n::bindText(caption, label);
    auto* select = new QComboBox(parent);
    select->setObjectName(name);
    I18n::bindAccessibleName(select, label);
    // The caption is the select's buddy, so its mnemonic focuses the select.
    caption->setBuddy(select);
    row->addWidget(caption);
    row->addWidget(select);
    return select;
}

void GalleryPage::addSeriesFilters(QVBoxLayout* layout, const std::vector<const CollectionSeriesHeading*>& series)
{
    const QString theme = m_flow.seriesTheme();
    const QString occasion = m_flow.seriesOccasion();
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    const QString all = QLatin1String(FILTER_ALL);
    QComboBox* themeSelect = nullptr;
    QComboBox* occasionSelect = nullptr;
    const std::vector<SeriesFilterOption> themes = seriesThemes(series);
    // A filter appears only with at least two options.
    if (themes.size() > 1) {
        themeSelect = addSelect(row, QStringLiteral("npg-filter-theme"), Tr(QStringLiteral("imageLibrary.filterCollection")));
        themeSelect->addItem(I18n::t(QStringLiteral("newProject.filterAll")), all);
        for (const SeriesFilterOption& option : themes)
            themeSelect->addItem(option.label, option.value);
        // A remembered value no longer offered gives -1 from findData, so index 0, all, is
        // selected.
        themeSelect->setCurrentIndex(std::max(0, themeSelect->findData(theme)));
    }
    const QStringList occasions = seriesOccasions(series);
    if (occasions.size() > 1) {
        occasionSelect = addSelect(row, QStringLiteral("npg-filter-occasion"), Tr(QStringLiteral("imageLibrary.filterOccasion")));
        occasionSelect->addItem(I18n::t(QStringLiteral("newProject.filterAll")), all);
        for (const QString& one : occasions)
            occasionSelect->addItem(m_env.occasionLabel(one), one);
        occasionSelect->setCurrentIndex(std::max(0, occasionSelect->findData(occasion)));
    }
    // The list stays while its filters change: each select reads the other
    // one as it is now.
    const auto changed = [this, themeSelect, occasionSelect, theme, occasion](int) {
        // A filter that is not shown keeps the value read when the list was built.
        m_flow.setSeriesFilters(themeSelect ? themeSelect->currentData().toString() : theme,
            occasionSelect ? occasionSelect->currentData().toString() : occasion);
        showSeriesCards();
    };
    for (QComboBox* select : {themeSelect, occasionSelect}) {
        // activated fires on the user's choices only, not on the setCurrentIndex calls above.
        if (select)
            connect(select, &QComboBox::activated, this, changed);
    }
    row->addStretch(1);
    layout->addLayout(row);
}

void GalleryPage::addSeriesCards(QVBoxLayout* layout, std::vector<SeriesCard> cards)
{
    auto* holder = new QWidget(m_content);
    holder->setObjectName(QStringLiteral("npg-series-grid"));
    auto* grid = new FlowLayout(holder, 14);
    // At most two columns in the tiny class.
    if (tiny())
        grid->setMaxColumns(2);
    layout->addWidget(holder);
    m_seriesGrid = grid;
    m_seriesCards.clear();
    for (SeriesCard& card : cards)
        m_seriesCards.push_back({std::move(card), nullptr});
    m_cardsMade = 0;
    // What the largest window shows at once, with a row to spare.
    const ThumbnailSizeStyle style = thumbnailSizeStyle(THUMBNAIL_SIZE_MIN);
    // The smallest thumbnails fit the most cards. Example: a 1200 px window with a series width of
    // 180 gives 1200 / 194 = 6, plus 1, so 7 columns.
    const int columns = std::max(1, m_window.width() / (style.seriesWidth + 14) + 1);
    const int rows = std::max(1, m_window.height() / (style.coverHeight + 84) + 1);
    // Those are made now; the rest come in batches of 8 per event-loop pass.
    makePendingCards(columns * rows);
    auto* none = new QLabel(m_content);
    none->setObjectName(QStringLiteral("npg-none-found"));
    I18n::bindText(none, Tr(QStringLiteral("newProject.noTemplatesFound")));
    layout->addWidget(none);
    m_noneFound = none;
    showSeriesCards();
}

void GalleryPage::makePendingCards(int count)
{
    // A guarded pointer, so a grid deleted meanwhile stops the batches.
    const QPointer<QLayout> grid = m_seriesGrid;
    if (!grid)
        return;
    for (; count > 0 && m_cardsMade < m_seriesCards.size(); --count) {
        SeriesCardSlot& slot = m_seriesCards[m_cardsMade++];
        slot.button = makeSeriesCard(slot.card);
        // Each card's visibility follows the current filters as it is made.
        slot.button->setVisible(seriesCardShown(slot.card.series));
    }
    if (m_cardsMade < m_seriesCards.size()) {
        QTimer::singleShot(0, grid->parentWidget(), [this, grid] {
            // A list made again meanwhile has cards of its own to make.
            if (grid && grid == m_seriesGrid)
                makePendingCards(8);
        });
    } else if (!m_detail) {
        // Once the list has painted and its covers have come in.
        QTimer::singleShot(WARM_DETAIL_AFTER_MS, this, [this] { warmDetail(); });
    }
}

void GalleryPage::warmDetail()
{
    // Only while the kept list is on screen and idle: no pending rebuild, no creation, at least
    // one card.
    if (m_detail || !m_seriesList || m_content != m_seriesList || !inSeriesList() || m_rebuildPending
        || m_flow.isCreating() || m_seriesCards.empty())
        return;
    const QString slug = m_seriesCards.front().card.series.slug;
    if (!listsSeries(slug))
        return;
    // Signals are blocked so the brief open neither rebuilds nor reports a move.
    const QSignalBlocker quietFlow(&m_flow);
    const QSignalBlocker quietPage(this);
    const GalleryFlow::Position stood = m_flow.position();
    // The page's own choices are saved, since chooseInSeries changes them, and put back
    // afterwards.
    const std::any chosen = choices();
    m_flow.open(slug);
    chooseInSeries(slug);

    QWidget* detail = addContent();
    detail->hide();
    // The build makes its widgets under content().
    QWidget* shown = std::exchange(m_content, detail);
    buildDetail(contentColumn(detail));
    m_content = shown;
    applyThumbnailSize();
    // Styled now rather than in the frame that shows it.
    detail->ensurePolished();

    // Flow and choices return exactly; the hidden detail stays in m_detail for the first real
    // open.
    m_flow.restore(stood);
    restoreChoices(chosen);
}

QPushButton* GalleryPage::makeSeriesCard(const SeriesCard& made)
{
    const CollectionSeriesHeading& series = made.series;
    QWidget* parent = m_seriesGrid->parentWidget();
    auto* card = new QPushButton(parent);
    card->setObjectName(galleryName(QStringLiteral("series"), series.slug));
    card->setProperty("npgPart", QStringLiteral("seriesCard"));
    card->setAutoDefault(false);
    card->setCursor(Qt::PointingHandCursor);
    card->setAccessibleName(series.name);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(4);
    QWidget* picture = made.picture();
    // The picture made for the card is moved into it and lets clicks through to the card.
    picture->setParent(card);
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    sizeWithThumbnails(picture, [](const ThumbnailSizeStyle& s) { return QSize(s.seriesWidth - 16, s.coverHeight); });
    column->addWidget(picture);
    auto* name = new QLabel(series.name, card);
    name->setObjectName(QStringLiteral("npg-series-name"));
    name->setTextFormat(Qt::PlainText);
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* theme = new QLabel(series.theme, card);
    theme->setObjectName(QStringLiteral("npg-series-theme"));
    theme->setTextFormat(Qt::PlainText);
    theme->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(name);
    column->addWidget(theme);
    sizeWithThumbnails(card, [](const ThumbnailSizeStyle& s) { return QSize(s.seriesWidth, s.coverHeight + 70); });
    // The click opens by slug, which openSeries checks again against the series.
    connect(card, &QPushButton::clicked, this, [this, slug = series.slug] { openSeries(slug); });

    auto* enlarge = new QPushButton(QStringLiteral("⤢"), card);
    enlarge->setObjectName(galleryName(QStringLiteral("enlarge"), series.slug));
    enlarge->setProperty("npgPart", QStringLiteral("enlarge"));
    enlarge->setAutoDefault(false);
    enlarge->setCursor(Qt::PointingHandCursor);
    I18n::bindToolTip(enlarge, Tr(QStringLiteral("projectGallery.enlarge")));
    I18n::bindAccessibleName(
        enlarge, Tr(QStringLiteral("galleryRefinements.enlargeModel"), {{QStringLiteral("name"), series.name}}));
    enlarge->setFixedSize(30, 30);
    // Placed by hand over the picture's corner, outside the card's layout, and raised above it.
    enlarge->move(14, 14);
    enlarge->raise();
    connect(enlarge, &QPushButton::clicked, this,
        [this, enlarge, enlarged = made.enlarged] { emit enlargeRequested(enlarge, enlarged); });
    m_seriesGrid->addWidget(card);
    return card;
}

bool GalleryPage::seriesCardShown(const CollectionSeriesHeading& series) const
{
    return passesSeriesFilters(series, m_flow.seriesTheme(), m_flow.seriesOccasion());
}

void GalleryPage::showSeriesCards()
{
    // Each card shown alone would lay the whole list out again: the grid
    // is hidden while its cards change, and laid out once.
    QWidget* holder = m_seriesGrid ? m_seriesGrid->parentWidget() : nullptr;
    // A grid already hidden stays hidden.
    const bool holderShown = holder && !holder->isHidden();
    if (holderShown)
        holder->hide();
    bool any = false;
    for (const SeriesCardSlot& slot : m_seriesCards) {
        const bool shown = seriesCardShown(slot.card.series);
        any = any || shown;
        if (slot.button)
            slot.button->setVisible(shown);
    }
    if (holderShown)
        holder->show();
    // Cards not yet made count too, so the none-found line follows every series.
    if (m_noneFound)
        m_noneFound->setVisible(!any);
}

QWidget* GalleryPage::thumbnailSlider(QWidget* parent)
{
    // Taken back, it keeps its connection and follows the size as it did.
    if (auto* kept = takeBack<ThumbnailSizeSlider>(QStringLiteral("thumbnail-slider"), parent)) {
        // The value comes from the environment, which another slider may have changed.
        kept->setValue(m_env.thumbnailSize);
        return kept;
    }
    auto* slider = new ThumbnailSizeSlider(m_env.thumbnailSize, parent);
    keep(QStringLiteral("thumbnail-slider"), slider);
    connect(slider, &ThumbnailSizeSlider::valueChanged, this, [this](int value) {
        m_env.thumbnailSize = value;
        applyThumbnailSize();
    });
    // The kept series list's slider follows the one of a collection.
    followThumbnails(slider, [this, slider](const ThumbnailSizeStyle&) { slider->setValue(m_env.thumbnailSize); });
    return slider;
}

GalleryPage::Detail GalleryPage::addDetail(QVBoxLayout* layout)
{
    // Narrow stacks the preview above the choices; wide puts them side by side.
    auto* box = new QBoxLayout(narrow() ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    box->setSpacing(20);
    auto* left = new QVBoxLayout;
    left->setSpacing(6);
    // Taken back empty: the page says what they show now, if anything.
    auto* selection = takeBack<QLabel>(QStringLiteral("selection"), m_content);
    if (!selection) {
        selection = new QLabel(m_content);
        selection->setObjectName(QStringLiteral("npg-selection"));
        selection->setProperty("live", QStringLiteral("polite"));
        selection->setWordWrap(true);
        keep(QStringLiteral("selection"), selection);
    }
    I18n::bindText(selection, Tr::plain(QString()));
    auto* sizeRow = new QHBoxLayout;
    auto* size = takeBack<QLabel>(QStringLiteral("size"), m_content);
    if (!size) {
        size = new QLabel(m_content);
        size->setObjectName(QStringLiteral("npg-size"));
        keep(QStringLiteral("size"), size);
    }
    I18n::bindText(size, Tr::plain(QString()));
    sizeRow->addWidget(size, 1);
    auto* enlarge = takeBack<QPushButton>(QStringLiteral("enlarge"), m_content);
    if (!enlarge) {
        enlarge = new QPushButton(QStringLiteral("⤢"), m_content);
        enlarge->setObjectName(QStringLiteral("npg-enlarge"));
        enlarge->setProperty("npgPart", QStringLiteral("enlarge"));
        enlarge->setAutoDefault(false);
        I18n::bindToolTip(enlarge, Tr(QStringLiteral("projectGallery.enlarge")));
        I18n::bindAccessibleName(enlarge, Tr(QStringLiteral("projectGallery.enlarge")));
        // Connected once, at creation: a taken-back button keeps this handler, which asks
        // enlargedPreview at click time.
        connect(enlarge, &QPushButton::clicked, this, [this, enlarge] { emit enlargeRequested(enlarge, enlargedPreview()); });
        keep(QStringLiteral("enlarge"), enlarge);
    }
    enlarge->show();
    sizeRow->addWidget(enlarge);
    left->addWidget(selection);
    left->addLayout(sizeRow);
    auto* preview = new QVBoxLayout;
    left->addLayout(preview, 1);

    // The choices column is kept from one build to the next, emptied.
    QWidget* choicesBody = nullptr;
    const auto makeBody = [this] {
        auto* body = new QWidget(m_content);
        body->setObjectName(QStringLiteral("npg-choices-body"));
        keep(QStringLiteral("choices-body"), body, true);
        return body;
    };
    if (narrow()) {
        // Narrow: the body goes straight into the layout, without the scroll area.
        choicesBody = takeBack<QWidget>(QStringLiteral("choices-body"), m_content);
        if (!choicesBody)
            choicesBody = makeBody();
        box->addLayout(left);
        box->addWidget(choicesBody);
    } else {
        auto* area = takeBack<ChoicesArea>(QStringLiteral("choices"), m_content);
        if (area && area->widget())
            choicesBody = takeBack<QWidget>(QStringLiteral("choices-body"), area->widget()->parentWidget());
        if (!area) {
            area = new ChoicesArea(m_content);
            area->setMinimumWidth(330);
            area->setMaximumWidth(380);
            keep(QStringLiteral("choices"), area);
        }
        if (!choicesBody) {
            choicesBody = makeBody();
            // setWidget moves the body into the area's viewport.
            area->setWidget(choicesBody);
        }
        // Each detail starts at the top of its choices.
        area->verticalScrollBar()->setValue(0);
        box->addLayout(left, 1);
        box->addWidget(area);
    }
    // A kept body had its layout deleted by emptyDetail, so a new one can be set.
    auto* choices = new QVBoxLayout(choicesBody);
    choices->setContentsMargins(0, 0, 6, 0);
    choices->setSpacing(10);
    layout->addLayout(box, 1);
    return {preview, choices, choicesBody, selection, size, enlarge};
}

void GalleryPage::setSizeLine(QLabel* label, QSize size)
{
    // The unit is a text of its own: it follows the language too.
    I18n::bindText(label, Tr::computed([size] {
        return Tr(QStringLiteral("projectGallery.size"),
            {{QStringLiteral("width"), size.width()}, {QStringLiteral("height"), size.height()},
                {QStringLiteral("unit"), I18n::t(QStringLiteral("canvas.px"))}})
            .text();
    }));
}

void GalleryPage::addEditLater(QVBoxLayout* layout)
{
    // Keyed under the layout's widget, so the note is taken back only into that parent.
    auto* note = takeBack<QLabel>(QStringLiteral("edit-later"), layout->parentWidget());
    if (!note) {
        note = new QLabel(layout->parentWidget());
        note->setObjectName(QStringLiteral("npg-edit-later"));
        note->setWordWrap(true);
        I18n::bindText(note, Tr(QStringLiteral("projectGallery.editLater")));
        keep(QStringLiteral("edit-later"), note);
    }
    layout->addWidget(note);
}

QSize GalleryPage::previewBounds() const
{
    if (narrow())
        return {std::max(200, m_window.width() - 80), narrowPreviewHeight(m_window.height())};
    return {620, 430};
}

namespace {

QWidget* placeholderPicture()
{
    // Parentless: the caller sets the parent.
    auto* empty = new QLabel;
    empty->setObjectName(QStringLiteral("npg-picture-placeholder"));
    return empty;
}

} // namespace

GalleryPictureOptions GalleryPage::pictureOptions(bool sharp, bool large) const
{
    const QWidget* top = window();
    // Pictures are made for the top window's size and device pixel ratio.
    return {sharp, large, top->size(), top->devicePixelRatioF()};
}

QWidget* GalleryPage::collectionPicture(const CollectionTemplateItem& item, bool sharp, bool large, QWidget* parent) const
{
    // Without a card factory in the environment, a placeholder label is used.
    QWidget* picture = m_env.pictures.card ? m_env.pictures.card(item, pictureOptions(sharp, large)) : placeholderPicture();
    picture->setParent(parent);
    return picture;
}

QWidget* GalleryPage::variantPicture(const DigitalVariant& variant, bool sharp, bool large, QWidget* parent) const
{
    QWidget* picture = m_env.pictures.variant ? m_env.pictures.variant(variant, pictureOptions(sharp, large)) : placeholderPicture();
    picture->setParent(parent);
    return picture;
}

} // namespace vellumo

#include "moc_GalleryPage.cpp"
