/*
 * Fills a design's photo zones with catalogue preview photos. A miniature draws the canvas and
 * each zone with its assigned photo, theme and people-count segments select the photos, the dice
 * button moves to another assignment, and clicking a zone cycles that zone's photo. remap()
 * rebuilds the whole zone→photo mapping and calls loadPhotos(), which decodes small copies on a
 * worker pool; a counter throws away results from older loads. apply() reads each mapped photo as
 * a data URL off the UI thread, commits previewImage and previewImageId for all zones in a single
 * updateMultipleElements call, and then closes.
 */
#include "editor/panels/FillPreviewsModal.h"

#include "core/ImageSource.h"
#include "core/Timeouts.h"
#include "editor/state/TemplateModel.h"
#include "kit/I18n.h"
#include "kit/StyledLabel.h"
#include "core/Futures.h"

#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QTransform>
#include <QVBoxLayout>

#include <cmath>
#include <variant>

namespace vellumo {

namespace {

// The miniature never needs more than this many pixels of a photo.
constexpr int PHOTO_DECODE_SIDE = 480;

QTransform zoneTransform(const MiniatureZone& zone)
{
    // The zone's rect is its unrotated box, so the rotation turns around that box's centre.
    const QPointF c = zone.rect.center();
    QTransform t;
    t.translate(c.x(), c.y());
    t.rotate(zone.rotation);
    t.translate(-c.x(), -c.y());
    return t;
}

ModalFrame::Options fillPreviewsModalFrameOptions()
{
    auto o = ModalFrame::Options::named(QStringLiteral("fpm"), FillPreviewsModal::LAYER, FillPreviewsModal::MAX_WIDTH);
    o.maxHeightRatio = 0.9;
    return o;
}

QToolButton* segment(const QString& name, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setCheckable(true);
    b->setProperty("class", QStringLiteral("panel-segment"));
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return b;
}

QImage decodePhoto(const QString& url)
{
    QImageReader reader(url);
    // Transformation metadata such as EXIF orientation is applied, so photos appear upright.
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Only an image larger than the limit is decoded smaller, and its ratio is kept. Example:
    // 4000×3000 is decoded at 480×360.
    if (size.isValid() && std::max(size.width(), size.height()) > PHOTO_DECODE_SIDE)
        reader.setScaledSize(size.scaled(PHOTO_DECODE_SIDE, PHOTO_DECODE_SIDE, Qt::KeepAspectRatio));
    return reader.read();
}

// The photo a URL future names, decoded; a null image when either fails.
// Waited for on the worker, attached to nothing: the catalogues this
// dialog is given know their URLs at once.
QImage decodePhotoAt(const QFuture<QString>& url)
{
    try {
        // result() waits for the future and rethrows the exception it holds; every failure becomes
        // a null image, which the miniature draws as an empty zone.
        return decodePhoto(url.result());
    } catch (...) {
        return QImage();
    }
}

} // namespace

int zoneAt(const std::vector<MiniatureZone>& zones, QPointF canvasPoint)
{
    // The search runs backwards so that where zones overlap, the last one drawn (the topmost)
    // wins. The point is mapped into the zone's unrotated frame. -1 means no zone was hit.
    for (int i = int(zones.size()) - 1; i >= 0; --i) {
        const MiniatureZone& z = zones[size_t(i)];
        if (z.rect.contains(zoneTransform(z).inverted().map(canvasPoint)))
            return i;
    }
    return -1;
}

// ---- the miniature ---------------------------------------------------------

FillPreviewsMiniature::FillPreviewsMiniature(QSizeF canvas, std::vector<MiniatureZone> zones, QWidget* parent)
    : QWidget(parent)
    , m_canvas(canvas)
    , m_zones(std::move(zones))
{
    setObjectName(QStringLiteral("fpm-miniature"));
    setCursor(Qt::PointingHandCursor);
    I18n::bindAccessibleName(this, Tr(QStringLiteral("fillPreviews.miniature")));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void FillPreviewsMiniature::setPhotos(std::map<std::string, QImage> photos)
{
    m_photos = std::move(photos);
    update();
}

void FillPreviewsMiniature::setMaxHeight(int height)
{
    // The cap never drops below 40 px.
    m_maxHeight = std::max(40, height);
    updateGeometry();
}

int FillPreviewsMiniature::heightForWidth(int width) const
{
    if (m_canvas.width() <= 0 || m_canvas.height() <= 0)
        return 0;
    // The height follows the canvas ratio and is capped. Example: a 1200×1800 canvas at width 400
    // gives 600, unless m_maxHeight is lower. A canvas with no size gives 0.
    return std::min(m_maxHeight, int(std::lround(width * m_canvas.height() / m_canvas.width())));
}

QSize FillPreviewsMiniature::sizeHint() const
{
    return {FillPreviewsModal::MAX_WIDTH - 48, heightForWidth(FillPreviewsModal::MAX_WIDTH - 48)};
}

QRectF FillPreviewsMiniature::canvasRect() const
{
    if (m_canvas.width() <= 0 || m_canvas.height() <= 0)
        return {};
    // The canvas is fitted inside the widget with its ratio kept and centred, so one scale applies
    // to both axes.
    const double scale = std::min(width() / m_canvas.width(), height() / m_canvas.height());
    const QSizeF size = m_canvas * scale;
    return {QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size};
}

QPoint FillPreviewsMiniature::zoneCentre(int index) const
{
    const QRectF area = canvasRect();
    const double scale = area.width() / m_canvas.width();
    // The zone's centre in widget pixels; the index has to be valid.
    return (area.topLeft() + m_zones[size_t(index)].rect.center() * scale).toPoint();
}

void FillPreviewsMiniature::paintEvent(QPaintEvent*)
{
    const QRectF area = canvasRect();
    if (area.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.fillRect(area, QColor(0xf4, 0xf4, 0xf5));
    p.translate(area.topLeft());
    // From here on, zones are drawn in canvas units.
    p.scale(area.width() / m_canvas.width(), area.height() / m_canvas.height());
    for (const MiniatureZone& zone : m_zones) {
        p.save();
        p.setTransform(zoneTransform(zone), true);
        auto photo = m_photos.find(zone.id);
        if (photo != m_photos.end() && !photo->second.isNull()) {
            // Cropped to cover the zone, as the canvas shows previews.
            const QSizeF source = photo->second.size();
            // The larger ratio makes the photo cover the zone, and the crop is centred. Example: a
            // 100×200 zone and a 480×360 photo give 0.208 and 0.556; 0.556 shows a 180×360 part,
            // starting 150 px in.
            const double cover = std::max(zone.rect.width() / source.width(), zone.rect.height() / source.height());
            const QSizeF shown(zone.rect.width() / cover, zone.rect.height() / cover);
            const QRectF crop(QPointF((source.width() - shown.width()) / 2, (source.height() - shown.height()) / 2), shown);
            p.drawImage(zone.rect, photo->second, crop);
        } else {
            p.fillRect(zone.rect, QColor(0xd4, 0xd4, 0xd8));
        }
        // Width 0 is a cosmetic pen: one device pixel whatever the scale.
        p.setPen(QPen(QColor(0x8b, 0x5c, 0xf6), 0));
        p.setBrush(Qt::NoBrush);
        p.drawRect(zone.rect);
        p.restore();
    }
}

void FillPreviewsMiniature::mouseReleaseEvent(QMouseEvent* event)
{
    const QRectF area = canvasRect();
    if (event->button() != Qt::LeftButton || area.isEmpty())
        return;
    const double scale = area.width() / m_canvas.width();
    // The click is converted to canvas units before the hit test, matching the units the zones
    // use.
    const int hit = zoneAt(m_zones, (event->position() - area.topLeft()) / scale);
    if (hit >= 0)
        emit zoneClicked(m_zones[size_t(hit)].id);
}

// ---- the dialog -------------------------------------------------------------

FillPreviewsModal::FillPreviewsModal(FillPreviewsProps props, QWidget* parent)
    : ModalFrame(fillPreviewsModalFrameOptions(), parent)
    , m_props(std::move(props))
    , m_catalog(m_props.catalog ? *m_props.catalog : previewCatalog())
    , m_document(m_props.document ? m_props.document->currentTemplate() : Template())
{
    setTitle(Tr(QStringLiteral("fillPreviews.title")));
    setAccessibleName(I18n::t(QStringLiteral("fillPreviews.title")));
    QVBoxLayout* body = bodyLayout();
    body->setSpacing(12);
    auto* hint = new QLabel(this);
    hint->setObjectName(QStringLiteral("fpm-hint"));
    hint->setWordWrap(true);
    I18n::bindText(hint, Tr(QStringLiteral("fillPreviews.hint")));
    body->addWidget(hint);

    auto* controls = new QHBoxLayout();
    controls->setSpacing(16);
    // Builds a captioned row of segment buttons: it fills buttons[i] from labelOf and connects
    // each click to choose(i).
    auto group = [&](const char* titleKey, auto& buttons, auto labelOf, auto choose) {
        auto* column = new QVBoxLayout();
        column->setSpacing(4);
        auto* title = styledLabel("fpm-caption", Tr(QString::fromLatin1(titleKey)), this);
        column->addWidget(title);
        auto* row = new QHBoxLayout();
        row->setSpacing(0);
        for (size_t i = 0; i < buttons.size(); ++i) {
            buttons[i] = labelOf(i);
            connect(buttons[i], &QToolButton::clicked, this, [choose, i] { choose(i); });
            row->addWidget(buttons[i]);
        }
        column->addLayout(row);
        controls->addLayout(column, 1);
    };
    static const char* const THEME_KEYS[] = {"photozone.themeGeneric", "photozone.themeWedding", "photozone.themeSport"};
    // The same index reads PREVIEW_THEMES and THEME_KEYS, so the two must list themes in the same
    // order.
    group("photozone.previewTheme", m_themes, [this](size_t i) {
        QToolButton* b = segment(QStringLiteral("fpm-theme-") + QString::fromLatin1(PREVIEW_THEMES[i]), this);
        I18n::bindText(b, Tr(QString::fromLatin1(THEME_KEYS[i])));
        return b;
    }, [this](size_t i) { setTheme(PREVIEW_THEMES[i]); });
    group("photozone.previewPeople", m_people, [this](size_t i) {
        QToolButton* b = segment(QStringLiteral("fpm-people-%1").arg(PREVIEW_PEOPLE_COUNTS[i]), this);
        b->setText(QString::number(PREVIEW_PEOPLE_COUNTS[i]));
        return b;
    }, [this](size_t i) { setPeople(PREVIEW_PEOPLE_COUNTS[i]); });
    body->addLayout(controls);

    std::vector<MiniatureZone> zones;
    // Only photo zones are taken, in document order, which is the miniature's drawing and hit-test
    // order.
    for (const Element& e : m_document.elements)
        if (e.is(ElementType::PhotoZone))
            zones.push_back({e.id(), QRectF(e.x(), e.y(), e.width(), e.height()), e.rotation()});
    m_miniature = new FillPreviewsMiniature(QSizeF(m_document.canvas.width(), m_document.canvas.height()),
        std::move(zones), this);
    connect(m_miniature, &FillPreviewsMiniature::zoneClicked, this, &FillPreviewsModal::cyclePhoto);
    body->addWidget(m_miniature);

    m_random = addButton("fpm-random", Tr::computed([] {
        return QStringLiteral("🎲 ") + I18n::t(QStringLiteral("fillPreviews.random"));
    }), ButtonVariant::Ghost, [this] { shuffle(); });
    m_cancel = addButton("fpm-cancel", Tr(QStringLiteral("fillPreviews.cancel")), ButtonVariant::Ghost,
        [this] { close(); });
    m_apply = addButton("fpm-apply", Tr(QStringLiteral("fillPreviews.apply")), ButtonVariant::Accent,
        [this] { apply(); });
    // "Aléatoire" stands apart, at the left end of the row.
    if (auto* row = qobject_cast<QBoxLayout*>(m_random->parentWidget()->layout())) {
        row->removeWidget(m_random);
        row->insertWidget(0, m_random);
    }
    // The first mapping and photo load, so the miniature is filled as soon as it opens.
    remap();
}

FillPreviewsModal* FillPreviewsModal::open(QWidget* owner, FillPreviewsProps props)
{
    auto* modal = new FillPreviewsModal(std::move(props));
    // Style sheets cannot blur: the backdrop shows a blurred grab of the
    // window as it was.
    QWidget* window = owner->window();
    // Shrinking the grab to a third and scaling it back up smoothly produces the blur; std::max
    // keeps a tiny window at 1 px or more.
    const QImage grab = window->grab().toImage();
    if (!grab.isNull()) {
        const QSize small(std::max(1, grab.width() / 3), std::max(1, grab.height() / 3));
        modal->m_behind = QPixmap::fromImage(grab.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                                 .scaled(grab.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        // Keeping the device pixel ratio makes the pixmap draw at the window's logical size.
        modal->m_behind.setDevicePixelRatio(grab.devicePixelRatio());
    }
    modal->openOver(owner);
    return modal;
}

void FillPreviewsModal::showEvent(QShowEvent* event)
{
    ModalFrame::showEvent(event);
    // The cap is set at show time, as a share of the window's height.
    m_miniature->setMaxHeight(int(window()->height() * MINIATURE_HEIGHT_SHARE));
}

void FillPreviewsModal::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    if (!m_behind.isNull())
        p.drawPixmap(0, 0, m_behind);
    p.fillRect(rect(), QColor(0, 0, 0, 140));   // 55 %
    ModalFrame::paintEvent(event);
}

std::vector<PreviewZone> FillPreviewsModal::zones() const
{
    std::vector<PreviewZone> out;
    // The zones come from the miniature, so the mapping covers exactly the zones it draws.
    for (const MiniatureZone& z : m_miniature->zones())
        out.push_back({z.id, z.rect.width(), z.rect.height()});
    return out;
}

void FillPreviewsModal::setTheme(const std::string& theme)
{
    m_theme = theme;
    remap();
}

void FillPreviewsModal::setPeople(int people)
{
    m_peopleCount = people;
    remap();
}

void FillPreviewsModal::shuffle()
{
    // A new offset is passed to assignPreviewPhotos through remap().
    ++m_offset;
    remap();
}

void FillPreviewsModal::cyclePhoto(const std::string& zoneId)
{
    const MiniatureZone* zone = nullptr;
    for (const MiniatureZone& z : m_miniature->zones())
        if (z.id == zoneId)
            zone = &z;
    // Unknown zones are ignored, and so are clicks while apply() is running.
    if (!zone || m_running)
        return;
    // The photos held by the other zones go to nextPreviewPhoto as others. An empty answer leaves
    // the zone as it is.
    std::vector<std::string> others;
    for (const auto& [id, photo] : m_mapping)
        if (id != zoneId)
            others.push_back(photo);
    auto current = m_mapping.find(zoneId);
    const std::string next = nextPreviewPhoto(
        m_catalog.previewPhotosFor(m_theme, m_peopleCount, zone->rect.width(), zone->rect.height()),
        current == m_mapping.end() ? std::string() : current->second, others);
    if (next.empty())
        return;
    m_mapping[zoneId] = next;
    loadPhotos();
}

void FillPreviewsModal::remap()
{
    // The whole mapping is replaced, so photos picked by cycling are lost when the theme, people
    // count or offset changes.
    m_mapping = m_catalog.assignPreviewPhotos(zones(), m_theme, m_peopleCount, m_offset);
    refreshControls();
    loadPhotos();
}

void FillPreviewsModal::refreshControls()
{
    for (size_t i = 0; i < m_themes.size(); ++i)
        m_themes[i]->setChecked(m_theme == PREVIEW_THEMES[i]);
    for (size_t i = 0; i < m_people.size(); ++i)
        m_people[i]->setChecked(m_peopleCount == PREVIEW_PEOPLE_COUNTS[i]);
    // Apply stays disabled while an apply runs or when the design has no photo zone.
    m_apply->setEnabled(!m_running && !m_miniature->zones().empty());
}

void FillPreviewsModal::loadPhotos()
{
    // Each load is numbered; only the latest one's photos are shown.
    const quint64 load = ++m_load;
    // The worker gets copies and never touches the dialog's state.
    const std::map<std::string, std::string> mapping = m_mapping;
    std::map<std::string, QFuture<QString>> urls;
    for (const auto& [zone, photo] : mapping)
        urls.try_emplace(photo, m_catalog.previewPhotoUrl(photo));
    whenSettled(
        runOnPool(m_props.workers, [urls, mapping] {
            // One decode per distinct photo; a failed one leaves its zones empty.
            std::map<std::string, QImage> decoded;
            for (const auto& [photo, url] : urls)
                decoded[photo] = decodePhotoAt(url);
            std::map<std::string, QImage> photos;
            for (const auto& [zone, photo] : mapping)
                photos[zone] = decoded[photo];
            return photos;
        }),
        this, "photos de la miniature",
        [this, load](std::map<std::string, QImage> photos) {
            if (load != m_load)
                return;   // a newer mapping took over
            m_miniature->setPhotos(std::move(photos));
            m_shownLoad = load;
        },
        [](const std::exception_ptr& error) {
            // The page's pools take no more work as it goes; nothing to show then.
            if (!isCancellation(error))
                qWarning().noquote() << "[fill] photos de la miniature :" << errorText(error);
        });
}

void FillPreviewsModal::apply()
{
    if (m_running || m_miniature->zones().empty())
        return;
    // m_running blocks cycling, cancelling and a second apply until the read settles.
    m_running = true;
    setBusy(true);
    refreshControls();
    // This snapshot also supplies previewImageId when the result arrives, even if the mapping has
    // changed by then.
    const std::map<std::string, std::string> mapping = m_mapping;
    std::vector<std::pair<std::string, QFuture<QString>>> urls;
    for (const auto& [zone, photo] : mapping)
        urls.emplace_back(zone, m_catalog.previewPhotoUrl(photo));
    // Per zone: its photo as a data URL, or why it has none.
    using Read = std::pair<std::string, std::variant<std::string, std::exception_ptr>>;
    whenSettled(
        runOnPool(m_props.workers, [urls] {
            std::vector<Read> reads;
            for (const auto& [zone, url] : urls) {
                try {
                    // A failed read is kept for its own zone only; the other zones are still
                    // applied.
                    reads.emplace_back(zone, readPreviewPhotoDataUrl(url.result()));
                } catch (...) {
                    reads.emplace_back(zone, std::current_exception());
                }
            }
            return reads;
        }),
        this, "remplissage des aperçus",
        [this, mapping](std::vector<Read> reads) {
            std::vector<std::pair<std::string, Patch>> changes;
            for (const auto& [zone, read] : reads) {
                if (const auto* dataUrl = std::get_if<std::string>(&read))
                    changes.emplace_back(zone,
                        Patch().setSource("previewImage", ImageSource::make(*dataUrl)).set("previewImageId", mapping.at(zone)));
                else
                    qWarning().noquote() << "[fill] candidate indisponible" << errorMessage(std::get<std::exception_ptr>(read));
            }
            try {
                // All zones go in a single updateMultipleElements call. The call is skipped when
                // no photo was read or no document model was given; an exception from it is
                // logged.
                if (!changes.empty() && m_props.document)
                    m_props.document->updateMultipleElements(changes);
            } catch (...) {
                qWarning().noquote() << "[fill]" << errorMessage(std::current_exception());
            }
            // On this path the dialog closes even when some zones failed.
            m_running = false;
            emit applied();
            close();
        },
        [this](const std::exception_ptr& error) {
            if (!isCancellation(error))
                qWarning().noquote() << "[fill]" << errorText(error);
            // A failure keeps the dialog open and turns its controls back on so the user can try
            // again.
            m_running = false;
            setBusy(false);
            refreshControls();
        });
}

void FillPreviewsModal::cancelRequested()
{
    // Cancelling is ignored while an apply is running.
    if (!m_running)
        close();
}

void FillPreviewsModal::close()
{
    // m_closed makes sure onClose runs at most once.
    if (m_closed)
        return;
    m_closed = true;
    if (m_props.onClose)
        m_props.onClose();
}

} // namespace vellumo

#include "moc_FillPreviewsModal.cpp"
