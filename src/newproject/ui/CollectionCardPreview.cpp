/*
 * Shows a collection item's picture in three stages: a placeholder text while loading or when
 * unavailable, the stored thumbnail once it is read and decoded on the worker pool, and a sharp
 * rendered preview obtained through a GalleryPreviewBinding when a positive size is set. setItem
 * resets the picture and starts the thumbnail load. setTaille hands the item's preview source and
 * size to the binding, whose changed signal drives onPreviewChanged. A generation counter, bumped
 * by each thumbnail load, lets late results for a previous item be dropped. refresh recomputes the
 * state, the shown image and the accessible texts, then repaints and emits stateChanged.
 */
#include "newproject/ui/CollectionCardPreview.h"

#include "core/Timeouts.h"
#include "kit/I18n.h"
#include "imaging/ImageDecoder.h"
#include "library/CatalogueContext.h"
#include "library/ImageUtilities.h"
#include "library/TemplateCollectionParsers.h"
#include "library/TemplateCollections.h"
#include "core/Futures.h"

#include <QThreadPool>
#include "newproject/ui/GalleryPreviewBinding.h"

#include <QDebug>
#include <QFile>
#include <QPainter>
#include <QPainterPath>

namespace vellumo {

CollectionPicture::CollectionPicture(
    TemplateCollections& collections, GalleryPreviews& previews, I18n& i18n, QWidget* parent)
    : QWidget(parent)
    , m_collections(collections)
    , m_previews(previews)
    , m_i18n(i18n)
    , m_binding(new GalleryPreviewBinding(previews, this))
{
    setObjectName(QStringLiteral("npg-collection-picture"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // Every change of the binding's src or progress arrives through here.
    connect(m_binding, &GalleryPreviewBinding::changed, this, &CollectionPicture::onPreviewChanged);
    // A language change re-translates the accessible name and the corner text.
    connect(&m_i18n, &I18n::languageChanged, this, &CollectionPicture::refresh);
}

void CollectionPicture::setItem(
    const QString& slug, const QString& thumbnail, const QString& name, const std::optional<PreviewSource>& source)
{
    m_slug = slug;
    m_thumbnailFile = thumbnail;
    m_name = name;
    m_source = source;
    // The decline log and any sharp image belong to the previous item, so they are reset before
    // the new thumbnail load starts.
    m_loggedDecline = false;
    m_sharp = QImage();
    m_sharpSrc.clear();
    loadThumbnail();
    // Reapplying the current size hands the new item's source to the binding and refreshes.
    setTaille(m_taille);
}

void CollectionPicture::setTaille(int size)
{
    m_taille = size;
    // Logs once per item when a size is asked but the item has no preview source, meaning only the
    // thumbnail will show.
    if (m_taille > 0 && !m_source && !m_loggedDecline && !m_slug.isEmpty()) {
        m_loggedDecline = true;
        qInfo().noquote() << "[galerie] APERCU_BASSE_DEFINITION" << "decline";
    }
    // A size of 0 passes no source, which makes the binding drop any request it had.
    m_binding->setRequest(m_taille > 0 ? m_source : std::nullopt, m_taille);
    refresh();
}

void CollectionPicture::setGrand(bool grand)
{
    m_grand = grand;
    refresh();
}

const char* CollectionPicture::unavailableLog() const
{
    return "[NewProjectGallery] Collection preview unavailable";
}

namespace {

// The pixel size a picture of `image` takes in `box`: the largest that
// fits, keeping its aspect.
QSize drawnPixels(QSize image, QSize box, qreal ratio)
{
    // Example: a 1200×800 image in a 300×300 box at ratio 2 scales to 300×200 logical pixels,
    // which is 600×400 device pixels.
    image.scale(box, Qt::KeepAspectRatio);
    return (QSizeF(image) * ratio).toSize();
}

struct Decoded
{
    QImage image;
    // Scaled for the box given, or null.
    QImage scaled;
};

// Decoded, then scaled for the box the picture has: its first paint then
// draws without scaling on the interface thread (a list shows dozens of
// covers at once after a filter change).
Decoded decodedFor(QImage image, QSize box, qreal ratio)
{
    Decoded decoded{std::move(image), {}};
    // A null image or an empty box leaves scaled null; paintEvent then does the scaling on the
    // interface thread.
    if (!decoded.image.isNull() && !box.isEmpty()) {
        const QSize pixels = drawnPixels(decoded.image.size(), box, ratio);
        if (!pixels.isEmpty())
            decoded.scaled = decoded.image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return decoded;
}

} // namespace

void CollectionPicture::keepScaled(const QImage& image, const QImage& scaled)
{
    // A null scaled image keeps the previous pixmap; paintEvent rebuilds the pixmap if it does not
    // match.
    if (scaled.isNull())
        return;
    m_scaled = QPixmap::fromImage(scaled);
    // With the device pixel ratio set, a 600×400 pixmap at ratio 2 covers 300×200 logical pixels.
    m_scaled.setDevicePixelRatio(devicePixelRatioF());
    // paintEvent compares this cache key with m_shown's to decide whether the pixmap can be
    // reused.
    m_scaledFrom = image.cacheKey();
}

void CollectionPicture::loadThumbnail()
{
    // Each load bumps the generation, so handlers of an older load see a different value and drop
    // their result.
    const int generation = ++m_generation;
    m_thumbnail = QImage();
    m_thumbnailFailed = false;
    // With no item there is nothing to read, and the state stays Loading.
    if (m_slug.isEmpty())
        return refresh();
    whenSettled(
        m_collections.readCollectionImage(m_slug, m_thumbnailFile), this,
        [this, generation](const QString& path) {
            // Decoded off the interface thread: a gallery shows dozens.
            whenSettled(
                runOnPool(m_collections.context().workers(), [path, box = size(), ratio = devicePixelRatioF()] {
                    QFile file(path);
                    // A file that cannot be opened is decoded from empty bytes; a null result
                    // marks the thumbnail as failed.
                    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
                    return decodedFor(decodeImageBytes(bytes), box, ratio);
                }),
                this,
                [this, generation](const Decoded& decoded) {
                    if (generation != m_generation)
                        return;
                    m_thumbnail = decoded.image;
                    m_thumbnailFailed = decoded.image.isNull();
                    // Once a sharp image exists, its pixmap is kept rather than replaced by the
                    // thumbnail's.
                    if (m_sharp.isNull())
                        keepScaled(decoded.image, decoded.scaled);
                    refresh();
                },
                [this, generation](std::exception_ptr) {
                    if (generation != m_generation)
                        return;
                    m_thumbnailFailed = true;
                    refresh();
                });
        },
        [this, generation](std::exception_ptr error) {
            if (generation != m_generation)
                return;
            // Only a failed read is logged, with this class's unavailableLog text; a failed decode
            // just marks the thumbnail as failed.
            qWarning().noquote() << unavailableLog() << errorMessage(error);
            m_thumbnailFailed = true;
            refresh();
        });
}

void CollectionPicture::onPreviewChanged()
{
    const QString src = m_binding->src();
    // The binding also signals on progress changes; when src is unchanged, only the state and the
    // corner label need redoing.
    if (src == m_sharpSrc) {
        refresh();
        return;
    }
    m_sharpSrc = src;
    // A new src drops the previous sharp image at once, so the thumbnail shows while the new one
    // decodes.
    m_sharp = QImage();
    if (src.isEmpty())
        return refresh();
    // Not incremented here: the decode is tied to the current item by the generation and to this
    // src by m_sharpSrc, so a newer item or src discards its result.
    const int generation = m_generation;
    whenSettled(
        runOnPool(m_collections.context().workers(), [src, box = size(), ratio = devicePixelRatioF()] {
            return decodedFor(decodeImageBytes(dataUrlToBytes(src)), box, ratio);
        }),
        this,
        [this, src, generation](const Decoded& decoded) {
            // A sharp image that does not decode leaves the thumbnail.
            if (generation == m_generation && src == m_sharpSrc) {
                m_sharp = decoded.image;
                keepScaled(decoded.image, decoded.scaled);
            }
            refresh();
        },
        [this](std::exception_ptr) { refresh(); });
    // Refreshes right away so the cleared sharp image and the new corner label show before
    // decoding ends.
    refresh();
}

CollectionPictureState CollectionPicture::state() const
{
    // A sharp image wins over everything; a failed thumbnail counts only when there is no sharp
    // image.
    if (!m_sharp.isNull())
        return CollectionPictureState::Sharp;
    if (m_thumbnailFailed)
        return CollectionPictureState::Unavailable;
    if (!m_thumbnail.isNull())
        return CollectionPictureState::Thumbnail;
    return CollectionPictureState::Loading;
}

QString CollectionPicture::cornerKey() const
{
    // The corner label appears only in the large display, and only while the thumbnail is shown.
    if (!m_grand || state() != CollectionPictureState::Thumbnail)
        return {};
    // A size was asked but there is no preview source, so the thumbnail is all there will be.
    if (m_taille > 0 && !m_source)
        return QStringLiteral("projectGallery.lowResPreview");
    if (m_binding->enCours())
        return QStringLiteral("projectGallery.sharpPreviewLoading");
    return {};
}

void CollectionPicture::refresh()
{
    const CollectionPictureState s = state();
    // m_shown is what paintEvent draws; Loading and Unavailable leave it null, and paintEvent then
    // writes a placeholder text instead.
    m_shown = s == CollectionPictureState::Sharp ? m_sharp
        : s == CollectionPictureState::Thumbnail ? m_thumbnail
                                                 : QImage();
    setProperty("data-apercu", s == CollectionPictureState::Sharp ? QStringLiteral("rendu")
            : s == CollectionPictureState::Thumbnail                ? QStringLiteral("vignette")
                                                                    : QString());
    setAccessibleName(m_i18n.translate(QStringLiteral("projectGallery.previewFor"), {{QStringLiteral("name"), m_name}}));
    // The loading line is a polite live region: its text is the description.
    const QString corner = cornerKey();
    // The corner text doubles as the accessible description, so assistive tools hear the loading
    // or low-resolution notice.
    setAccessibleDescription(corner.isEmpty() ? QString() : m_i18n.translate(corner));
    update();
    emit stateChanged();
}

QSize CollectionPicture::sizeHint() const
{
    // The detail (a sharp preview is asked) and the enlarged view show the
    // design as large as their bounds allow; covers are sized by the list.
    return m_grand || m_taille > 0 ? QSize(620, 430) : QSize(180, 180);
}

void CollectionPicture::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    const CollectionPictureState s = state();
    if (!m_shown.isNull()) {
        QSize size = m_shown.size();
        // size is the logical area the image takes and is used to centre it; pixels below is the
        // same fit at device resolution.
        size.scale(rect().size(), Qt::KeepAspectRatio);
        const qreal ratio = devicePixelRatioF();
        const QSize pixels = drawnPixels(m_shown.size(), rect().size(), ratio);
        // The pixmap is rebuilt only when there is none, when it was made from another image, or
        // when the widget's size or ratio changed; otherwise each paint reuses it.
        if (m_scaled.isNull() || m_scaledFrom != m_shown.cacheKey() || m_scaled.size() != pixels) {
            m_scaled = QPixmap::fromImage(m_shown.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            m_scaled.setDevicePixelRatio(ratio);
            m_scaledFrom = m_shown.cacheKey();
        }
        p.drawPixmap(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), m_scaled);
    } else {
        const QString key = s == CollectionPictureState::Unavailable ? QStringLiteral("projectGallery.previewUnavailable")
                                                                       : QStringLiteral("projectGallery.loading");
        p.setPen(palette().color(QPalette::PlaceholderText));
        p.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, m_i18n.translate(key));
    }
    const QString corner = cornerKey();
    if (!corner.isEmpty()) {
        const QString text = m_i18n.translate(corner);
        QFont font = p.font();
        font.setPointSizeF(font.pointSizeF() * 0.85);
        p.setFont(font);
        const QFontMetrics metrics(font);
        // The label is a rounded dark box 8 pixels from the left and 14 above the bottom edge, 16
        // pixels wider and 6 taller than its text.
        const QRectF label(8, area.height() - metrics.height() - 14, metrics.horizontalAdvance(text) + 16,
            metrics.height() + 6);
        QPainterPath path;
        path.addRoundedRect(label, 4, 4);
        p.fillPath(path, QColor(0, 0, 0, 150));
        p.setPen(Qt::white);
        p.drawText(label, Qt::AlignCenter, text);
    }
}

CollectionCardPreview::CollectionCardPreview(TemplateCollections& collections, GalleryPreviews& previews, I18n& i18n,
    const CollectionTemplateItem& card, QWidget* parent)
    : CollectionPicture(collections, previews, i18n, parent)
{
    setObjectName(QStringLiteral("npg-card-preview"));
    // A print card previews through its member source, which is none unless the item is a realised
    // one with a non-empty path.
    setItem(card.collectionSlug, card.thumbnail, localizedText(card.i18n, card.collectionNom, i18n.language()),
        memberPreviewSource(card));
}

DigitalVariantPreview::DigitalVariantPreview(TemplateCollections& collections, GalleryPreviews& previews, I18n& i18n,
    const CollectionTemplateItem& member, QWidget* parent)
    : CollectionPicture(collections, previews, i18n, parent)
{
    setObjectName(QStringLiteral("npg-variant-preview"));
    setItem(member.collectionSlug, member.thumbnail, localizedText(member.i18n, member.collectionNom, i18n.language()),
        memberPreviewSource(member));
}

DigitalVariantPreview::DigitalVariantPreview(TemplateCollections& collections, GalleryPreviews& previews, I18n& i18n,
    const CollectionFormatItem& format, QWidget* parent)
    : CollectionPicture(collections, previews, i18n, parent)
{
    setObjectName(QStringLiteral("npg-variant-preview"));
    // A format previews as a screen or video adaptation of its pattern, at the format's own width
    // and height.
    setItem(format.collectionSlug, format.thumbnail, localizedText(format.i18n, format.collectionNom, i18n.language()),
        formatPreviewSource(format));
}

const char* DigitalVariantPreview::unavailableLog() const
{
    // Overrides only the log text; loading and display are the base class's.
    return "[NewDigitalProjectGallery] Preview unavailable";
}

} // namespace vellumo

#include "moc_CollectionCardPreview.cpp"
