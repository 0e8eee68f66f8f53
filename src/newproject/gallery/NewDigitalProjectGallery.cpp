/*
 * Defines the gallery page for screen or video projects. It holds a digital state value and the
 * list of digital collection series. The base page's flow records which collection is open, and
 * the page finds that series again by slug. build adds a heading, then the detail: a preview (the
 * selected variant, a video layout schematic or a blank page), a size line and the choices (canvas
 * options, the open collection's variants, or the table formats plus the video layouts). Each
 * choice changes the state through the rule functions, clears the flow's error and schedules a
 * rebuild. The canvas options instead update the preview and the size line in place.
 */
#include "newproject/gallery/NewDigitalProjectGallery.h"

#include "document/PrintFormats.h"
#include "kit/FlowLayout.h"
#include "kit/I18n.h"
#include "library/TemplateCollections.h"
#include "newproject/FeatureSwitches.h"
#include "newproject/TemplateRegistry.h"
#include "controls/TemplateThumbnailSvg.h"
#include "newproject/gallery/BlankPagePreview.h"
#include "newproject/gallery/CanvasOptions.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vellumo {

namespace {

QString latin(std::string_view text)
{
    // The format labels are byte views, read here as Latin-1.
    return QString::fromLatin1(text.data(), int(text.size()));
}

// The format's name without its trailing size; screens read "Paysage" and
// "Portrait".
Tr tableFormatLabel(const PrintFormat& format)
{
    if (format.id == "screen-landscape")
        return Tr(QStringLiteral("newProject.landscape"));
    if (format.id == "screen-portrait")
        return Tr(QStringLiteral("newProject.portrait"));
    const QString key = latin(format.label);
    // A computed text is evaluated again at each language change, so the stripped name follows the
    // language.
    return Tr::computed([key] { return stripSizeSuffix(I18n::t(key)); });
}

Tr variantLabel(const DigitalVariant& variant)
{
    // A member is named like its layout, and a known format like its table row. Anything else
    // shows its raw format id.
    if (variant.member)
        return layoutLabel(variant.member->entry);
    if (const PrintFormat* format = printFormatById(variant.formatId.toStdString()))
        return tableFormatLabel(*format);
    return Tr::plain(variant.formatId);
}

// A white rectangle of the format's proportions.
class FormatShape : public QWidget
{
public:
    FormatShape(QSize size, QWidget* parent)
        : QWidget(parent)
        , m_size(size)
    {
        // Fixed at 44×48; paintEvent fits the shape inside with a 2 px margin on the limiting
        // side.
        setFixedSize(44, 48);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Clamping both sides to at least 1 avoids a division by zero. Example: 1920×1080 gives a
        // ratio of 1.78, at least 44/48, so the shape is 40 × 22.5. 1080×1920 gives 0.5625, so it
        // is 24.75 × 44.
        const double ratio = double(std::max(1, m_size.width())) / std::max(1, m_size.height());
        const double w = ratio >= 44.0 / 48 ? 40 : 44 * ratio;
        const double h = ratio >= 44.0 / 48 ? 40 / ratio : 44;
        painter.setPen(QPen(QColor(0, 0, 0, 60), 1));
        painter.setBrush(Qt::white);
        painter.drawRect(QRectF((width() - w) / 2, (height() - h) / 2, w, h));
    }

private:
    QSize m_size;
};

} // namespace

NewDigitalProjectGallery::NewDigitalProjectGallery(GalleryEnvironment& environment, DigitalCanvasKind kind,
    std::optional<GallerySource> initialSource, QWidget* parent)
    : GalleryPage(environment, initialSource, parent)
    , m_state(freshDigitalState(kind))
    , m_builtins(BUILTIN_TEMPLATES)
{
    setObjectName(QStringLiteral("NewDigitalProjectGallery"));
    reloadSeries();
}

void NewDigitalProjectGallery::reloadSeries()
{
    // Without collections the list is empty, and seriesReloaded is told that there are none.
    m_series = m_env.collections
        ? digitalCollectionSeries(m_state.kind, m_env.collections->getCollectionCards(),
              m_env.collections->getCollectionScreens(), m_env.collections->getCollectionVideos(), m_env.language())
        : std::vector<DigitalCollectionSeries>{};
    seriesReloaded(!m_series.empty());
}

bool NewDigitalProjectGallery::listsSeries(const QString& slug) const
{
    return std::any_of(m_series.begin(), m_series.end(), [&](const auto& one) { return one.slug == slug; });
}

void NewDigitalProjectGallery::chooseInSeries(const QString&)
{
    // The slug argument is not read; the series opened is the one the flow has open, when it is
    // still listed.
    if (const DigitalCollectionSeries* series = openSeriesRecord())
        openDigitalCollection(m_state, *series);
}

void NewDigitalProjectGallery::leaveSeries()
{
    resetDigitalToBlank(m_state);
}

const DigitalCollectionSeries* NewDigitalProjectGallery::openSeriesRecord() const
{
    // Null when no collection is open, or when the open slug is not among the series (for example
    // after a reload dropped it).
    const std::optional<QString>& open = flow().collection();
    if (!open)
        return nullptr;
    for (const DigitalCollectionSeries& one : m_series) {
        if (one.slug == *open)
            return &one;
    }
    return nullptr;
}

const DigitalVariant* NewDigitalProjectGallery::selectedVariant() const
{
    const DigitalCollectionSeries* series = openSeriesRecord();
    return series && m_state.variantKey ? series->variant(*m_state.variantKey) : nullptr;
}

std::vector<TemplateCatalogEntry> NewDigitalProjectGallery::videoLayouts() const
{
    // Video layouts exist only for video projects and are those of the current format.
    if (m_state.kind != DigitalCanvasKind::Video)
        return {};
    return videoLayoutsOf(m_builtins, m_state.format);
}

bool NewDigitalProjectGallery::canCreate() const
{
    return !flow().isCreating() && canCreateDigital(m_state, source(), openSeriesRecord());
}

GalleryCreation NewDigitalProjectGallery::creation() const
{
    // Nothing can be created while a creation is under way.
    if (flow().isCreating())
        return std::monostate{};
    return digitalCreation(m_state, source(), openSeriesRecord(), videoLayouts());
}

bool NewDigitalProjectGallery::offersAi() const
{
    // The AI option is shown only for screens and never inside collections.
    return fondIaEnabled() && m_state.kind == DigitalCanvasKind::Screen && source() != GallerySource::Collections;
}

void NewDigitalProjectGallery::chooseVariant(const QString& key)
{
    const DigitalCollectionSeries* series = openSeriesRecord();
    // An unknown key, or no open collection, leaves the state unchanged and triggers no rebuild.
    if (const DigitalVariant* variant = series ? series->variant(key) : nullptr) {
        selectVariant(m_state, *variant);
        flow().clearError();
        scheduleRebuild();
    }
}

void NewDigitalProjectGallery::chooseTableFormat(const std::string& formatId)
{
    chooseFormat(m_state, formatId);
    flow().clearError();
    scheduleRebuild();
}

void NewDigitalProjectGallery::chooseLayout(std::optional<std::string> layoutId)
{
    chooseVideoLayout(m_state, std::move(layoutId));
    flow().clearError();
    scheduleRebuild();
}

GalleryPage::EnlargedMaker NewDigitalProjectGallery::enlargedPreview() const
{
    const GallerySource shown = source();
    if (shown == GallerySource::Collections) {
        const DigitalVariant* variant = selectedVariant();
        if (!variant)
            return {};
        // The variant is copied, so that the maker holds no pointer into m_series, which
        // reloadSeries replaces.
        const DigitalVariant copy = *variant;
        return [this, copy](QWidget* parent) { return variantPicture(copy, true, true, parent); };
    }
    const auto layouts = videoLayouts();
    // A blank video with a chosen layout enlarges that layout's schematic. Otherwise, or if the
    // layout is no longer listed for the format, a blank page of the project's size is shown.
    if (shown == GallerySource::Blank && m_state.videoLayoutId) {
        for (const TemplateCatalogEntry& entry : layouts) {
            if (entry.id == *m_state.videoLayoutId) {
                return [entry](QWidget* parent) {
                    auto* schematic = new TemplateThumbnailSvg(entry, parent);
                    schematic->setMaxWidth(900);
                    schematic->setMaxHeight(650);
                    return static_cast<QWidget*>(schematic);
                };
            }
        }
    }
    const QSize size = digitalProjectSize(m_state, shown, openSeriesRecord(), layouts);
    return [size](QWidget* parent) {
        auto* page = new BlankPagePreview({size.width(), size.height(), false}, parent);
        page->setMinimumSize(600, 600);
        return static_cast<QWidget*>(page);
    };
}

void NewDigitalProjectGallery::build(QVBoxLayout* layout)
{
    // These are set again only when this build creates them, and the canvas handler checks them
    // for null before using them.
    m_blankPreview = nullptr;
    m_sizeLine = nullptr;
    const GallerySource shown = source();
    const bool video = m_state.kind == DigitalCanvasKind::Video;
    // The first matching case wins. Collections with no open series falls through to the video or
    // screen heading.
    if (shown == GallerySource::Canvas)
        addHeading(layout, Tr(QStringLiteral("galleryRefinements.emptyTitle")), Tr(QStringLiteral("galleryRefinements.emptyHint")));
    else if (const DigitalCollectionSeries* series = openSeriesRecord(); series && shown == GallerySource::Collections)
        addCollectionHeading(layout, *series, [this] { backToSeries(); });
    else if (video)
        addHeading(layout, Tr(QStringLiteral("digitalGallery.videoTitle")), Tr(QStringLiteral("digitalGallery.videoHint")));
    else
        addHeading(layout, Tr(QStringLiteral("digitalGallery.screenTitle")), Tr(QStringLiteral("digitalGallery.screenHint")));
    buildDetail(layout);
}

void NewDigitalProjectGallery::buildSeriesList(QVBoxLayout* layout)
{
    addHeading(layout, Tr(QStringLiteral("projectGallery.galleryTitle")), Tr(QStringLiteral("projectGallery.galleryHint")));
    addSeriesFilters(layout, headingsOf(m_series));
    layout->addWidget(thumbnailSlider(content()));
    std::vector<SeriesCard> cards;
    for (const DigitalCollectionSeries& series : m_series) {
        // Each card captures its cover by value, so its pictures can be made at any later time.
        const DigitalVariant cover = series.cover;
        cards.push_back({series, [this, cover] { return variantPicture(cover, false, false, nullptr); },
            [this, cover](QWidget* parent) { return variantPicture(cover, true, true, parent); }});
    }
    addSeriesCards(layout, std::move(cards));
    layout->addStretch(1);
}

QPushButton* NewDigitalProjectGallery::formatRow(
    const QString& name, Tr label, QSize size, QWidget* art, bool checked, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setProperty("npgPart", QStringLiteral("format"));
    button->setCheckable(true);
    button->setChecked(checked);
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    // The style sheet sets its own minimum when it polishes the button.
    button->ensurePolished();
    button->setMinimumHeight(60);
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(10);
    // The art is moved into the button and lets clicks through, so the whole row acts as the
    // button.
    art->setParent(button);
    art->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(art);
    auto* text = new QLabel(button);
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The row reads the name, a line break, then the size in pixels. Being computed, it is rebuilt
    // in the new language for both the label and the accessible name.
    const Tr shown = Tr::computed([label, size] {
        return label.text() + QLatin1Char('\n')
            + Tr(QStringLiteral("projectGallery.size"), {{QStringLiteral("width"), size.width()}, {QStringLiteral("height"), size.height()},
                                                            {QStringLiteral("unit"), I18n::t(QStringLiteral("canvas.px"))}})
                  .text();
    });
    I18n::bindText(text, shown);
    I18n::bindAccessibleName(button, shown);
    row->addWidget(text, 1);
    return button;
}

void NewDigitalProjectGallery::buildDetail(QVBoxLayout* layout)
{
    const GallerySource shown = source();
    const std::vector<TemplateCatalogEntry> layouts = videoLayouts();
    const Detail detail = addDetail(layout);
    m_sizeLine = detail.size;
    const QSize bounds = previewBounds();
    const QSize size = digitalProjectSize(m_state, shown, openSeriesRecord(), layouts);
    setSizeLine(detail.size, size);

    const DigitalVariant* variant = shown == GallerySource::Collections ? selectedVariant() : nullptr;
    const TemplateCatalogEntry* layoutEntry = nullptr;
    // The chosen video layout is looked up among the current format's layouts. If the format no
    // longer offers it, the blank preview is used.
    if (shown == GallerySource::Blank && m_state.videoLayoutId) {
        for (const TemplateCatalogEntry& entry : layouts) {
            if (entry.id == *m_state.videoLayoutId)
                layoutEntry = &entry;
        }
    }
    if (variant)
        I18n::bindText(detail.selection, variantLabel(*variant));
    else if (layoutEntry)
        I18n::bindText(detail.selection, Tr::plain(QString::fromStdString(layoutEntry->reference)));
    else
        I18n::bindText(detail.selection, Tr(QStringLiteral("digitalGallery.empty")));

    QWidget* picture = nullptr;
    if (variant) {
        picture = variantPicture(*variant, true, false, content());
        picture->setMaximumSize(bounds);
        // The picture asks for at least 220 px of height, or less when the bounds are smaller.
        picture->setMinimumHeight(std::min(bounds.height(), 220));
    } else if (layoutEntry) {
        auto* schematic = new TemplateThumbnailSvg(*layoutEntry, content());
        schematic->setMaxWidth(bounds.width());
        schematic->setMaxHeight(bounds.height());
        picture = schematic;
    } else {
        // Kept so that canvas changes can resize the blank page without a rebuild.
        m_blankPreview = new BlankPagePreview({size.width(), size.height(), false}, content());
        m_blankPreview->setMaximumSize(bounds);
        m_blankPreview->setMinimumHeight(narrow() ? bounds.height() : 300);
        picture = m_blankPreview;
    }
    detail.preview->addWidget(picture, 1, Qt::AlignHCenter | Qt::AlignTop);

    if (shown == GallerySource::Canvas) {
        auto* options = new DigitalCanvasOptions(m_state.kind, m_state.canvas, detail.choicesBody);
        // Canvas edits do not rebuild the page. They update the preview and the size line in
        // place, then emit changed.
        connect(options, &CanvasOptions::valueChanged, this, [this](const BlankCanvas& canvas) {
            m_state.canvas = canvas;
            flow().clearError();
            if (m_blankPreview)
                m_blankPreview->setCanvas(canvas);
            if (m_sizeLine)
                setSizeLine(m_sizeLine, QSize(canvas.width, canvas.height));
            emit changed();
        });
        detail.choices->addWidget(options);
        addEditLater(detail.choices);
        detail.choices->addStretch(1);
        // The canvas source shows only its options, with no format list.
        return;
    }

    QWidget* body = detail.choicesBody;
    auto* heading = new QLabel(body);
    heading->setProperty("npgPart", QStringLiteral("choiceHeading"));
    I18n::bindText(heading, Tr(QStringLiteral("projectGallery.formats")));
    detail.choices->addWidget(heading);
    // Inside an open collection the rows are its variants. Otherwise they are the table formats of
    // the screen or video group.
    if (const DigitalCollectionSeries* series = shown == GallerySource::Collections ? openSeriesRecord() : nullptr) {
        for (const DigitalVariant& one : series->variants) {
            QWidget* art = nullptr;
            if (one.member) {
                auto* schematic = new TemplateThumbnailSvg(one.member->entry, body);
                schematic->setMaxWidth(44);
                schematic->setMaxHeight(48);
                art = schematic;
            } else {
                art = new FormatShape(QSize(one.width, one.height), body);
            }
            const QString key = one.key;
            QPushButton* row = formatRow(galleryName(QStringLiteral("variant"), key), variantLabel(one),
                QSize(one.width, one.height), art, m_state.variantKey == key, body);
            connect(row, &QPushButton::clicked, this, [this, key] { chooseVariant(key); });
            detail.choices->addWidget(row);
        }
    } else {
        const FormatGroup group = m_state.kind == DigitalCanvasKind::Video ? FormatGroup::Video : FormatGroup::Screens;
        for (const PrintFormat& format : PRINT_FORMATS) {
            if (format.group != group)
                continue;
            // The id is copied into a string the click handler owns.
            const std::string id(format.id);
            const QSize formatSize(int(format.width), int(format.height));
            QPushButton* row = formatRow(galleryName(QStringLiteral("format"), QString::fromStdString(id)),
                tableFormatLabel(format), formatSize, new FormatShape(formatSize, body), m_state.format == id, body);
            connect(row, &QPushButton::clicked, this, [this, id] { chooseTableFormat(id); });
            detail.choices->addWidget(row);
        }
        if (m_state.kind == DigitalCanvasKind::Video) {
            auto* layoutsHeading = new QLabel(body);
            layoutsHeading->setProperty("npgPart", QStringLiteral("choiceHeading"));
            I18n::bindText(layoutsHeading, Tr(QStringLiteral("digitalGallery.layouts")));
            detail.choices->addWidget(layoutsHeading);
            auto* holder = new QWidget(body);
            auto* grid = new FlowLayout(holder, 8);
            if (tiny())
                grid->setMaxColumns(2);
            auto* empty = new QPushButton(holder);
            empty->setObjectName(QStringLiteral("npg-video-empty"));
            empty->setProperty("npgPart", QStringLiteral("layout"));
            empty->setCheckable(true);
            // The "empty" button is checked when no video layout is chosen.
            empty->setChecked(!m_state.videoLayoutId);
            empty->setAutoDefault(false);
            I18n::bindText(empty, Tr(QStringLiteral("digitalGallery.empty")));
            // The button follows the thumbnail slider, with 30 px of height above the art size for
            // the label.
            sizeWithThumbnails(empty, [](const ThumbnailSizeStyle& s) { return QSize(s.videoLayoutArt, s.videoLayoutArt + 30); });
            connect(empty, &QPushButton::clicked, this, [this] { chooseLayout(std::nullopt); });
            grid->addWidget(empty);
            for (const TemplateCatalogEntry& entry : layouts) {
                auto* button = new QPushButton(holder);
                button->setObjectName(galleryName(QStringLiteral("layout"), QString::fromStdString(entry.id)));
                button->setProperty("npgPart", QStringLiteral("layout"));
                button->setCheckable(true);
                button->setChecked(m_state.videoLayoutId == entry.id);
                button->setAutoDefault(false);
                button->setAccessibleName(QString::fromStdString(entry.reference));
                auto* column = new QVBoxLayout(button);
                column->setContentsMargins(4, 4, 4, 4);
                auto* schematic = new TemplateThumbnailSvg(entry, button);
                schematic->setAttribute(Qt::WA_TransparentForMouseEvents);
                followThumbnails(schematic, [schematic](const ThumbnailSizeStyle& s) {
                    // The schematic stays 12 px inside the button's art size, which leaves room
                    // for the column's 4 px margins.
                    schematic->setMaxWidth(s.videoLayoutArt - 12);
                    schematic->setMaxHeight(s.videoLayoutArt - 12);
                });
                column->addWidget(schematic, 1, Qt::AlignCenter);
                auto* reference = new QLabel(QString::fromStdString(entry.reference), button);
                reference->setAlignment(Qt::AlignCenter);
                reference->setAttribute(Qt::WA_TransparentForMouseEvents);
                column->addWidget(reference);
                sizeWithThumbnails(button, [](const ThumbnailSizeStyle& s) { return QSize(s.videoLayoutArt, s.videoLayoutArt + 30); });
                const std::string id = entry.id;
                connect(button, &QPushButton::clicked, this, [this, id] { chooseLayout(id); });
                grid->addWidget(button);
            }
            detail.choices->addWidget(holder);
        }
    }
    // Both the collection rows and the table rows end with the edit-later note and a stretch that
    // pushes everything up.
    addEditLater(detail.choices);
    detail.choices->addStretch(1);
}

} // namespace vellumo

#include "moc_NewDigitalProjectGallery.cpp"
