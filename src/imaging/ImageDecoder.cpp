#include "imaging/ImageDecoder.h"

#include "imaging/SvgSanitizer.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace vellumo {

namespace {

// Past this an SVG is drawn no larger: a huge drawn size (a zoomed stage, a
// wrong box) must not allocate gigabytes for a vector image.
constexpr int SVG_MAX_SIDE = 16384;

void raiseAllocationLimitOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { QImageReader::setAllocationLimit(IMAGE_ALLOCATION_LIMIT_MB); });
}

bool equalsIgnoreCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

QByteArray rawView(std::string_view text)
{
    return QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size()));
}

// Whether the root element states a width, a height or a viewBox. Without any
// of them Qt sizes the drawing by its content; browsers use 300 x 150.
bool svgStatesASize(const QByteArray& bytes)
{
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement) {
            const QXmlStreamAttributes attributes = xml.attributes();
            return attributes.hasAttribute(QStringLiteral("width")) || attributes.hasAttribute(QStringLiteral("height"))
                || attributes.hasAttribute(QStringLiteral("viewBox"));
        }
    }
    return false;
}

QSize svgNaturalSize(const QSvgRenderer& renderer, const QByteArray& bytes)
{
    const QSize size = renderer.defaultSize();
    return size.isEmpty() || !svgStatesASize(bytes) ? SVG_FALLBACK_SIZE : size;
}

QImage renderSvg(const QByteArray& bytes, QSize drawnSize)
{
    QSvgRenderer renderer(bytes);
    if (!renderer.isValid())
        return {};
    const QSize natural = svgNaturalSize(renderer, bytes);
    QSize target = natural;
    if (drawnSize.isValid() && !drawnSize.isEmpty()) {
        const double scale = std::max(double(drawnSize.width()) / natural.width(),
                                      double(drawnSize.height()) / natural.height());
        target = QSize(std::max(1, int(std::lround(natural.width() * scale))),
                       std::max(1, int(std::lround(natural.height() * scale))));
    }
    if (std::max(target.width(), target.height()) > SVG_MAX_SIDE)
        target = target.scaled(SVG_MAX_SIDE, SVG_MAX_SIDE, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));

    QImage image(target, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(target)));
    painter.end();
    return image;
}

// One pixel layout for everything the program paints with.
QImage normalised(QImage image)
{
    if (image.isNull())
        return image;
    const QImage::Format wanted = image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (image.format() != wanted)
        image.convertTo(wanted);
    return image;
}

// `natural` scaled to `shown` as `mode` says, when that makes it smaller; else
// `natural` itself.
QSize reducedSize(QSize natural, QSize shown, Qt::AspectRatioMode mode)
{
    if (shown.isEmpty() || natural.isEmpty())
        return natural;
    const QSize reduced = natural.scaled(shown, mode).expandedTo(QSize(1, 1));
    if (reduced.width() > natural.width() || reduced.height() > natural.height())
        return natural;
    return reduced;
}

// Raster bytes decoded at their natural size, or reduced for `shown` (see
// reducedSize) while they are read; null when they are no picture or state
// more pixels than may be decoded.
QImage readRaster(const QByteArray& bytes, QSize shown, Qt::AspectRatioMode mode)
{
    raiseAllocationLimitOnce();
    QByteArray data = bytes;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);   // browsers honour the EXIF orientation
    const QSize stated = reader.size();
    if (stated.isValid()) {
        if (!isDecodableSize(stated, bytes.size()))
            return {};
        // The reader reduces the picture as it is stored, before it turns it upright.
        const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
        const QSize upright = turned ? stated.transposed() : stated;
        const QSize reduced = reducedSize(upright, shown, mode);
        if (reduced != upright)
            reader.setScaledSize(turned ? reduced.transposed() : reduced);
    }
    QImage image;
    if (!reader.read(&image))
        return {};
    return normalised(std::move(image));
}

} // namespace

std::optional<QByteArray> dataUrlBytes(const ImageSource& source)
{
    if (!source.isDataUrl())
        return std::nullopt;
    const QByteArray payload = rawView(source.payload());
    if (source.isBase64DataUrl())
        return QByteArray::fromBase64(payload);   // skips blanks and tolerates missing padding
    return QByteArray::fromPercentEncoding(payload);
}

bool isSvgBytes(const QByteArray& bytes)
{
    qsizetype i = 0;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        i = 3;
    while (i < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[i])))
        ++i;
    const QByteArray head = bytes.mid(i, 1024);
    if (head.startsWith("<svg"))
        return true;
    // An XML prologue or a comment may come first.
    return (head.startsWith("<?xml") || head.startsWith("<!")) && head.contains("<svg");
}

bool isSvgSource(const ImageSource& source)
{
    if (!source.isDataUrl())
        return false;
    if (equalsIgnoreCase(source.mediaType(), "image/svg+xml"))
        return true;
    // Sniff a short prefix only: the payload may be megabytes.
    const std::string_view payload = source.payload();
    std::string_view prefix = payload.substr(0, source.isBase64DataUrl() ? 1368 : 1024);
    const QByteArray head = source.isBase64DataUrl()
        ? QByteArray::fromBase64(rawView(prefix))
        : QByteArray::fromPercentEncoding(rawView(prefix));
    return isSvgBytes(head);
}

bool isDecodableSize(QSize size, qint64 fileBytes)
{
    if (size.isEmpty())
        return true;   // nothing to allocate: the reader tells whether it is a picture
    // Decoders allocate four bytes a pixel, whatever the file holds.
    const qint64 decoded = qint64(size.width()) * size.height() * 4;
    if (decoded > qint64(IMAGE_ALLOCATION_LIMIT_MB) * 1024 * 1024)
        return false;
    return decoded <= FREELY_DECODED_BYTES || decoded / MAX_DECODED_PER_FILE_BYTE <= fileBytes;
}

QImage decodeImageBytes(const QByteArray& input, QSize drawnSize)
{
    const std::optional<QByteArray> safe = decodableImageBytes(input);
    if (!safe || safe->isEmpty())
        return {};
    const QByteArray& bytes = *safe;
    raiseAllocationLimitOnce();
    if (isSvgBytes(bytes)) {
        QImage svg = renderSvg(bytes, drawnSize);
        if (!svg.isNull())
            return svg;
    }
    return readRaster(bytes, QSize(), Qt::KeepAspectRatio);
}

QImage decodeImageBytesFor(const QByteArray& input, QSize shown, Qt::AspectRatioMode mode)
{
    const std::optional<QByteArray> safe = decodableImageBytes(input);
    if (!safe || safe->isEmpty())
        return {};
    const QByteArray& bytes = *safe;
    raiseAllocationLimitOnce();
    if (isSvgBytes(bytes)) {
        QSvgRenderer renderer(bytes);
        if (renderer.isValid()) {
            QImage svg = renderSvg(bytes, reducedSize(svgNaturalSize(renderer, bytes), shown, mode));
            if (!svg.isNull())
                return svg;
        }
    }
    QImage image = readRaster(bytes, shown, mode);
    // A reader that could not tell the size beforehand gave the whole picture.
    const QSize wanted = reducedSize(image.size(), shown, mode);
    if (!image.isNull() && wanted != image.size())
        image = image.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

QImage decodeImage(const ImageSource& source, QSize drawnSize)
{
    const auto bytes = dataUrlBytes(source);
    if (!bytes)
        return {};
    return decodeImageBytes(*bytes, drawnSize);
}

ImageDecodeFailure imageDecodeFailure(const ImageSource& source)
{
    const auto raw = dataUrlBytes(source);
    return raw ? imageDecodeFailure(*raw) : ImageDecodeFailure();
}

ImageDecodeFailure imageDecodeFailure(const QByteArray& raw)
{
    ImageDecodeFailure failure;
    const std::optional<QByteArray> bytes = decodableImageBytes(raw);
    if (!bytes || bytes->isEmpty() || isSvgBytes(*bytes))
        return failure;   // SVG is drawn at a bounded size: only its text can fail
    QByteArray data = *bytes;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly))
        return failure;
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid())
        return failure;
    failure.size = size;
    if (!isDecodableSize(size, bytes->size()))
        failure.kind = ImageDecodeFailure::Kind::TooLarge;
    return failure;
}

QSize naturalImageSize(const ImageSource& source)
{
    const auto raw = dataUrlBytes(source);
    return raw ? naturalImageSize(*raw) : QSize();
}

QSize naturalImageSize(const QByteArray& raw)
{
    const std::optional<QByteArray> bytes = decodableImageBytes(raw);
    if (!bytes || bytes->isEmpty())
        return {};
    raiseAllocationLimitOnce();
    if (isSvgBytes(*bytes)) {
        QSvgRenderer renderer(*bytes);
        if (renderer.isValid())
            return svgNaturalSize(renderer, *bytes);
    }
    QByteArray data = *bytes;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    QSize size = reader.size();
    if (!size.isValid()) {
        const QImage decoded = decodeImageBytes(*bytes);
        return decoded.isNull() ? QSize() : decoded.size();
    }
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        size.transpose();
    return size;
}

} // namespace vellumo
