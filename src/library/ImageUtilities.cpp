#include "library/ImageUtilities.h"

#include "core/ImageSource.h"
#include "editor/state/CropGeometry.h"
#include "editor/state/OpaqueBounds.h"
#include "imaging/ImageCache.h"
#include "imaging/ImageDecoder.h"
#include "imaging/SvgSanitizer.h"
#include "platform/FileSystemService.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImageReader>
#include <QPainter>

#include <cmath>
#include <functional>

namespace vellumo {

namespace {

// Qt's own PNG writer, as the thumbnails have always been written.
QByteArray qtEncodedPng(const QImage& image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Why `bytes` gave no picture, thrown with the caller's tag.
[[noreturn]] void throwUndecodable(const QByteArray& bytes, const char* tag)
{
    const ImageDecodeFailure failure = imageDecodeFailure(bytes);
    if (failure.kind == ImageDecodeFailure::Kind::TooLarge)
        throw ImageTooLargeError(tag, failure.size);
    throw UnreadableImageError(std::string(tag) + " image illisible");
}

// Decoding past this side only to find the opaque part is not worth it: the
// thumbnail is the part scaled down anyway.
constexpr int THUMBNAIL_DECODE_FACTOR = 4;

} // namespace

ImageTooLargeError::ImageTooLargeError(const char* tag, QSize size)
    : std::runtime_error(std::string(tag) + " image trop grande (" + std::to_string(size.width()) + " x "
          + std::to_string(size.height()) + ")")
    , m_size(size)
{
}

std::optional<QSize> tooLargeSize(const std::exception_ptr& error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const ImageTooLargeError& e) {
        return e.size();
    } catch (...) {
    }
    return std::nullopt;
}

QImage makeImageThumbnail(const QImage& image, int longestSide)
{
    if (image.isNull())
        return {};
    const QRectF region = findOpaqueBounds(image).value_or(QRectF(0, 0, image.width(), image.height()));
    if (region.width() <= 0 || region.height() <= 0)
        return {};
    const double scale = std::min(1.0, double(longestSide) / std::max(region.width(), region.height()));
    const int w = std::max(1, int(std::lround(region.width() * scale)));
    const int h = std::max(1, int(std::lround(region.height() * scale)));
    QImage canvas(w, h, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0, 0, w, h), image, region);
    painter.end();
    return canvas;
}

QImage decodeForThumbnail(const QByteArray& imageBytes, int longestSide)
{
    const int side = std::max(1, longestSide) * THUMBNAIL_DECODE_FACTOR;
    QImage image = decodeImageBytesFor(imageBytes, QSize(side, side), Qt::KeepAspectRatio);
    if (image.isNull())
        throwUndecodable(imageBytes, "[imageThumbnail]");
    // The opaque part of a reduced picture can be too small for the
    // thumbnail (an ornament in wide margins): decode it larger, as large as
    // that part needs, never beyond the picture's own size.
    const QSize natural = naturalImageSize(imageBytes);
    const auto bounds = findOpaqueBounds(image);
    if (bounds && natural.isValid() && image.width() < natural.width()) {
        const double part = std::max(bounds->width(), bounds->height());
        if (part > 0 && part < longestSide) {
            const double scale = double(longestSide) / part;
            const QSize larger(int(std::ceil(image.width() * scale)), int(std::ceil(image.height() * scale)));
            const QImage again = decodeImageBytesFor(imageBytes, larger, Qt::KeepAspectRatio);
            if (!again.isNull())
                image = again;
        }
    }
    return image;
}

QByteArray makeImageThumbnailPng(const QByteArray& imageBytes, int longestSide)
{
    return qtEncodedPng(makeImageThumbnail(decodeForThumbnail(imageBytes, longestSide), longestSide));
}

QString makeImageThumbnail(const QString& url, int longestSide)
{
    const auto source = ImageSource::make(url.toStdString());
    const QByteArray bytes = dataUrlBytes(*source).value_or(QByteArray());
    return bytesToDataUrl(makeImageThumbnailPng(bytes, longestSide), QStringLiteral("image/png"));
}

QByteArray dataUrlToBytes(const QString& text)
{
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    const QString payload = comma < 0 ? text : text.mid(comma + 1);
    return QByteArray::fromBase64(payload.toLatin1());
}

QString bytesToDataUrl(const QByteArray& bytes, const QString& mediaType)
{
    return QStringLiteral("data:") + mediaType + QStringLiteral(";base64,") + QString::fromLatin1(bytes.toBase64());
}

bool analyzeTransparentEdges(const QImage& image)
{
    if (image.isNull())
        return true;
    const auto bounds = findOpaqueBounds(image);
    if (!bounds)
        return true;
    return bounds->left() > 0 || bounds->top() > 0 || bounds->right() < image.width() || bounds->bottom() < image.height();
}

bool analyzeTransparentEdges(const QByteArray& imageBytes)
{
    // Found on a copy reduced to the analysis' size anyway: read so.
    return analyzeTransparentEdges(decodeImageBytesFor(
        imageBytes, QSize(2 * OPAQUE_ANALYSIS_SIDE, 2 * OPAQUE_ANALYSIS_SIDE), Qt::KeepAspectRatio));
}

QString classifyImageKind(qint64 width, qint64 height, bool hasTransparentEdges)
{
    if (!hasTransparentEdges && std::max(width, height) >= BACKGROUND_MIN_SIDE)
        return QString::fromLatin1("background");
    return QString::fromLatin1("ornament");
}

std::optional<QString> orientationOf(qint64 width, qint64 height)
{
    if (width <= 0 || height <= 0)
        return std::nullopt;
    const double ratio = double(width) / double(height);
    if (ratio >= 1.05)
        return QStringLiteral("landscape");
    if (ratio <= 0.95)
        return QStringLiteral("portrait");
    return QStringLiteral("square");
}

namespace {

// The size and opaque part of a picture of `natural` pixels, found on
// `reduced` (a copy reduced for the search); without a copy, why.
ImagePlacement placementOf(QSize natural, const QImage& reduced, const std::function<ImageDecodeFailure()>& failure)
{
    if (reduced.isNull()) {
        const ImageDecodeFailure why = failure();
        if (why.kind == ImageDecodeFailure::Kind::TooLarge)
            throw ImageTooLargeError("[imagePlacement]", why.size);
        throw UnreadableImageError("[imagePlacement] image illisible");
    }
    ImagePlacement placement;
    placement.width = natural.width();
    placement.height = natural.height();
    // Found on the reduced copy, as fractions of it: the same of the picture.
    const auto bounds = findOpaqueBounds(reduced);
    if (bounds && !isNearlyFullBounds(*bounds, reduced.width(), reduced.height(), 0.02))
        placement.crop = toFractionRect(*bounds, reduced.width(), reduced.height());
    return placement;
}

constexpr QSize PLACEMENT_SEARCH_SIZE(2 * OPAQUE_ANALYSIS_SIDE, 2 * OPAQUE_ANALYSIS_SIDE);

} // namespace

ImagePlacement prepareImagePlacement(ImageSourcePtr source, ImageCache* cache)
{
    if (!source)
        throw UnreadableImageError("[imagePlacement] image illisible");
    // The size comes from the picture's header and its opaque part from a
    // copy reduced for the search: a large photo is never decoded whole to
    // be placed (the stage and the renders decode it at the size they draw
    // it).
    const QSize natural = naturalImageSize(*source);
    // A vector picture is drawn for each size anyway: only a raster one's
    // read is worth sharing.
    const bool shared = cache && !isSvgSource(*source);
    QImage image;
    if (!natural.isEmpty() && shared) {
        if (const ImagePtr read = cache->decode(source, ImageCache::readNeed()))
            image = *read;
    } else if (!natural.isEmpty()) {
        if (const std::optional<QByteArray> bytes = dataUrlBytes(*source))
            image = decodeImageBytesFor(*bytes, PLACEMENT_SEARCH_SIZE, Qt::KeepAspectRatio);
    }
    ImagePlacement placement = placementOf(natural, image, [&] { return imageDecodeFailure(*source); });
    placement.source = std::move(source);
    return placement;
}

ImagePlacement prepareImageBytesPlacement(const QByteArray& bytes)
{
    const QSize natural = naturalImageSize(bytes);
    const QImage image =
        natural.isEmpty() ? QImage() : decodeImageBytesFor(bytes, PLACEMENT_SEARCH_SIZE, Qt::KeepAspectRatio);
    return placementOf(natural, image, [&] { return imageDecodeFailure(bytes); });
}

QByteArray readImageFile(const FileSystemService& files, const QString& path)
{
    try {
        return files.readFile(path);
    } catch (const std::exception& e) {
        if (*e.what())
            throw;
        throw std::runtime_error("[imagePlacement] lecture du fichier impossible");
    }
}

ImageSourcePtr readImageSource(const FileSystemService& files, const QString& path, const QString& mediaType)
{
    // A data URL states a media type.
    const QString type = mediaType.isEmpty() ? QStringLiteral("image/png") : mediaType;
    return ImageSource::fromBytes(type.toStdString(), readImageFile(files, path));
}

QString extensionForMediaType(const QString& mediaType)
{
    if (mediaType == QLatin1String("image/jpeg"))
        return QStringLiteral("jpg");
    if (mediaType == QLatin1String("image/webp"))
        return QStringLiteral("webp");
    if (mediaType == QLatin1String("image/gif"))
        return QStringLiteral("gif");
    if (mediaType == QLatin1String("image/svg+xml"))
        return QStringLiteral("svg");
    return QStringLiteral("png");
}

QString fileBaseName(const QString& fileName)
{
    const qsizetype slash = std::max(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
    const QString base = fileName.mid(slash + 1);
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot < 0 ? base : base.left(dot);
    return stem.isEmpty() ? base : stem;
}

QString sha256Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

bool looksLikeImage(const QByteArray& bytes)
{
    const std::optional<QByteArray> safe = decodableImageBytes(bytes);
    if (!safe)
        return false;
    QBuffer buffer;
    buffer.setData(*safe);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return reader.canRead() && reader.size().isValid();
}

} // namespace vellumo
