#include "newproject/gallery/GalleryPage.h"

#include "frame/base/I18n.h"
#include "library/CatalogVocabulary.h"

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

namespace vellumo {

QString GalleryEnvironment::language() const
{
    return I18n::instance().language();
}

QString GalleryEnvironment::occasionLabel(const QString& occasion) const
{
    if (!vocabulary)
        return occasion;
    const QString label = vocabulary->tagLabel(occasion, language());
    return label.isEmpty() ? occasion : label;
}

int narrowPreviewHeight(int windowHeight)
{
    return std::clamp(int(windowHeight * 0.45), 220, 420);
}

QString galleryName(const QString& prefix, const QString& id)
{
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
        connect(verticalScrollBar(), &QScrollBar::rangeChanged, this,
            [this](int, int max) { setFocusPolicy(max > 0 ? Qt::StrongFocus : Qt::NoFocus); });
    }
};

} // namespace

GalleryPage::GalleryPage(GalleryEnvironment& environment, QWidget* parent)
    : QWidget(parent)
    , m_env(environment)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void GalleryPage::scheduleRebuild()
{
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
    const QString focusName = focused && isAncestorOf(focused) ? focused->objectName() : QString();
    if (m_content) {
        // The old content may be running the handler that asked for this.
        m_content->hide();
        m_content->deleteLater();
    }
    m_sized.clear();
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("npg-content"));
    auto* layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    build(layout);
    static_cast<QVBoxLayout*>(this->layout())->addWidget(m_content);
    applyThumbnailSize();
    if (!focusName.isEmpty()) {
        if (auto* again = m_content->findChild<QWidget*>(focusName); again && again->isEnabled())
            again->setFocus(Qt::OtherFocusReason);
        else
            window()->setFocus(Qt::OtherFocusReason);
    }
    emit changed();
}

void GalleryPage::setWindowSize(QSize size)
{
    const bool wasNarrow = narrow();
    const bool wasTiny = tiny();
    const int oldHeight = m_window.height();
    m_window = size;
    if (wasNarrow != narrow() || wasTiny != tiny() || (narrow() && narrowPreviewHeight(oldHeight) != narrowPreviewHeight(size.height())))
        scheduleRebuild();
}

void GalleryPage::applyThumbnailSize()
{
    const ThumbnailSizeStyle style = thumbnailSizeStyle(m_env.thumbnailSize);
    for (const Sized& sized : m_sized) {
        if (sized.guard)
            sized.apply(style);
    }
}

void GalleryPage::followThumbnails(QWidget* guard, std::function<void(const ThumbnailSizeStyle&)> apply)
{
    apply(thumbnailSizeStyle(m_env.thumbnailSize));
    m_sized.push_back({guard, std::move(apply)});
}

void GalleryPage::sizeWithThumbnails(QWidget* widget, std::function<QSize(const ThumbnailSizeStyle&)> size)
{
    // The style sheet sets minimum sizes when it polishes a widget: polish
    // first, so that the size given here is the one that stays.
    widget->ensurePolished();
    followThumbnails(widget, [widget, size = std::move(size)](const ThumbnailSizeStyle& style) { widget->setFixedSize(size(style)); });
}

void GalleryPage::addHeading(QVBoxLayout* layout, Tr title, Tr hint)
{
    auto* heading = new QLabel(m_content);
    heading->setObjectName(QStringLiteral("npg-heading"));
    heading->setWordWrap(true);
    I18n::bindText(heading, std::move(title));
    layout->addWidget(heading);
    auto* line = new QLabel(m_content);
    line->setObjectName(QStringLiteral("npg-hint"));
    line->setWordWrap(true);
    I18n::bindText(line, std::move(hint));
    layout->addWidget(line);
}

void GalleryPage::addCollectionHeading(QVBoxLayout* layout, const CollectionSeriesHeading& series, std::function<void()> back)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    auto* arrow = new QPushButton(QStringLiteral("←"), m_content);
    arrow->setObjectName(QStringLiteral("npg-back"));
    arrow->setAutoDefault(false);
    arrow->setCursor(Qt::PointingHandCursor);
    I18n::bindAccessibleName(arrow, Tr(QStringLiteral("projectGallery.backToCollections")));
    I18n::bindToolTip(arrow, Tr(QStringLiteral("projectGallery.backToCollections")));
    connect(arrow, &QPushButton::clicked, this, back);
    row->addWidget(arrow, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new QLabel(series.name, m_content);
    name->setObjectName(QStringLiteral("npg-heading"));
    name->setTextFormat(Qt::PlainText);
    name->setWordWrap(true);
    auto* theme = new QLabel(series.theme, m_content);
    theme->setObjectName(QStringLiteral("npg-hint"));
    theme->setTextFormat(Qt::PlainText);
    texts->addWidget(name);
    texts->addWidget(theme);
    row->addLayout(texts, 1);
    auto* change = new QPushButton(m_content);
    change->setObjectName(QStringLiteral("npg-change-model"));
    change->setProperty("variant", QStringLiteral("ghost"));
    change->setAutoDefault(false);
    I18n::bindText(change, Tr(QStringLiteral("projectGallery.changeModel")));
    connect(change, &QPushButton::clicked, this, back);
    row->addWidget(change, 0, Qt::AlignTop);
    layout->addLayout(row);
}

QComboBox* GalleryPage::addSelect(QBoxLayout* row, const QString& name, Tr label)
{
    auto* caption = new QLabel(m_content);
    I18n::bindText(caption, label);
    auto* select = new QComboBox(m_content);
    select->setObjectName(name);
    I18n::bindAccessibleName(select, label);
    caption->setBuddy(select);
    row->addWidget(caption);
    row->addWidget(select);
    return select;
}

void GalleryPage::addSeriesFilters(QVBoxLayout* layout, const std::vector<const CollectionSeriesHeading*>& series,
    const QString& theme, const QString& occasion, std::function<void(const QString&, const QString&)> change)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    const QString all = QLatin1String(FILTER_ALL);
    const std::vector<SeriesFilterOption> themes = seriesThemes(series);
    if (themes.size() > 1) {
        QComboBox* select = addSelect(row, QStringLiteral("npg-filter-theme"), Tr(QStringLiteral("imageLibrary.filterCollection")));
        select->addItem(I18n::t(QStringLiteral("newProject.filterAll")), all);
        for (const SeriesFilterOption& option : themes)
            select->addItem(option.label, option.value);
        select->setCurrentIndex(std::max(0, select->findData(theme)));
        connect(select, &QComboBox::activated, this,
            [select, occasion, change](int) { change(select->currentData().toString(), occasion); });
    }
    const QStringList occasions = seriesOccasions(series);
    if (occasions.size() > 1) {
        QComboBox* select = addSelect(row, QStringLiteral("npg-filter-occasion"), Tr(QStringLiteral("imageLibrary.filterOccasion")));
        select->addItem(I18n::t(QStringLiteral("newProject.filterAll")), all);
        for (const QString& one : occasions)
            select->addItem(m_env.occasionLabel(one), one);
        select->setCurrentIndex(std::max(0, select->findData(occasion)));
        connect(select, &QComboBox::activated, this,
            [select, theme, change](int) { change(theme, select->currentData().toString()); });
    }
    row->addStretch(1);
    layout->addLayout(row);
}

QPushButton* GalleryPage::addSeriesCard(QLayout* grid, const CollectionSeriesHeading& series, QWidget* picture,
    std::function<void()> open, EnlargedMaker enlarged)
{
    auto* card = new QPushButton(m_content);
    card->setObjectName(galleryName(QStringLiteral("series"), series.slug));
    card->setProperty("npgPart", QStringLiteral("seriesCard"));
    card->setAutoDefault(false);
    card->setCursor(Qt::PointingHandCursor);
    card->setAccessibleName(series.name);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(4);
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
    connect(card, &QPushButton::clicked, this, open);

    auto* enlarge = new QPushButton(QStringLiteral("⤢"), card);
    enlarge->setObjectName(galleryName(QStringLiteral("enlarge"), series.slug));
    enlarge->setProperty("npgPart", QStringLiteral("enlarge"));
    enlarge->setAutoDefault(false);
    enlarge->setCursor(Qt::PointingHandCursor);
    I18n::bindToolTip(enlarge, Tr(QStringLiteral("projectGallery.enlarge")));
    I18n::bindAccessibleName(
        enlarge, Tr(QStringLiteral("galleryRefinements.enlargeModel"), {{QStringLiteral("name"), series.name}}));
    enlarge->setFixedSize(30, 30);
    enlarge->move(14, 14);
    enlarge->raise();
    connect(enlarge, &QPushButton::clicked, this, [this, enlarge, enlarged] { emit enlargeRequested(enlarge, enlarged); });
    grid->addWidget(card);
    return card;
}

void GalleryPage::addNoneFound(QVBoxLayout* layout)
{
    auto* none = new QLabel(m_content);
    none->setObjectName(QStringLiteral("npg-none-found"));
    I18n::bindText(none, Tr(QStringLiteral("newProject.noTemplatesFound")));
    layout->addWidget(none);
}

GalleryPage::Detail GalleryPage::addDetail(QVBoxLayout* layout)
{
    auto* box = new QBoxLayout(narrow() ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    box->setSpacing(20);
    auto* left = new QVBoxLayout;
    left->setSpacing(6);
    auto* selection = new QLabel(m_content);
    selection->setObjectName(QStringLiteral("npg-selection"));
    selection->setProperty("live", QStringLiteral("polite"));
    selection->setWordWrap(true);
    auto* sizeRow = new QHBoxLayout;
    auto* size = new QLabel(m_content);
    size->setObjectName(QStringLiteral("npg-size"));
    sizeRow->addWidget(size, 1);
    auto* enlarge = new QPushButton(QStringLiteral("⤢"), m_content);
    enlarge->setObjectName(QStringLiteral("npg-enlarge"));
    enlarge->setProperty("npgPart", QStringLiteral("enlarge"));
    enlarge->setAutoDefault(false);
    I18n::bindToolTip(enlarge, Tr(QStringLiteral("projectGallery.enlarge")));
    I18n::bindAccessibleName(enlarge, Tr(QStringLiteral("projectGallery.enlarge")));
    connect(enlarge, &QPushButton::clicked, this, [this, enlarge] { emit enlargeRequested(enlarge, enlargedPreview()); });
    sizeRow->addWidget(enlarge);
    left->addWidget(selection);
    left->addLayout(sizeRow);
    auto* preview = new QVBoxLayout;
    left->addLayout(preview, 1);

    auto* choicesBody = new QWidget;
    choicesBody->setObjectName(QStringLiteral("npg-choices-body"));
    auto* choices = new QVBoxLayout(choicesBody);
    choices->setContentsMargins(0, 0, 6, 0);
    choices->setSpacing(10);
    if (narrow()) {
        box->addLayout(left);
        choicesBody->setParent(m_content);
        box->addWidget(choicesBody);
    } else {
        auto* area = new ChoicesArea(m_content);
        area->setWidget(choicesBody);
        area->setMinimumWidth(330);
        area->setMaximumWidth(380);
        box->addLayout(left, 1);
        box->addWidget(area);
    }
    layout->addLayout(box, 1);
    return {preview, choices, selection, size};
}

void GalleryPage::setSizeLine(QLabel* label, QSize size)
{
    I18n::bindText(label, Tr(QStringLiteral("projectGallery.size"),
                              {{QStringLiteral("width"), size.width()}, {QStringLiteral("height"), size.height()},
                                  {QStringLiteral("unit"), I18n::t(QStringLiteral("canvas.px"))}}));
}

void GalleryPage::addEditLater(QVBoxLayout* layout)
{
    auto* note = new QLabel;
    note->setObjectName(QStringLiteral("npg-edit-later"));
    note->setWordWrap(true);
    I18n::bindText(note, Tr(QStringLiteral("projectGallery.editLater")));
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
    auto* empty = new QLabel;
    empty->setObjectName(QStringLiteral("npg-picture-placeholder"));
    return empty;
}

} // namespace

GalleryPictureOptions GalleryPage::pictureOptions(bool sharp, bool large) const
{
    const QWidget* top = window();
    return {sharp, large, top->size(), top->devicePixelRatioF()};
}

QWidget* GalleryPage::collectionPicture(const CollectionTemplateItem& item, bool sharp, bool large, QWidget* parent) const
{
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
