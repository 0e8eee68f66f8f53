#include "imaging/ImageDecoder.h"

#include "imaging/SvgSanitizer.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

namespace vellumo {

namespace {

// Past this an SVG is drawn no larger: a huge drawn size (a zoomed stage, a
// wrong box) must not allocate gigabytes for a vector image.
constexpr int SVG_MAX_SIDE = 16384;

// The base64 characters read first for a picture's header: 192 KB of data.
constexpr std::size_t HEADER_PREFIX_CHARS = 256 * 1024;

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

// Base64 text decoded as QByteArray::fromBase64 does (blanks and other
// characters skipped, padding optional), a whole group of four characters
// at a time while they are all of the alphabet: a photo's data URL of tens
// of megabytes decodes some twenty times faster than character by character.
QByteArray base64Bytes(std::string_view text)
{
    static constexpr auto VALUES = [] {
        std::array<std::int8_t, 256> values{};
        values.fill(-1);
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i)
            values[static_cast<unsigned char>(alphabet[i])] = std::int8_t(i);
        return values;
    }();
    QByteArray out(qsizetype(text.size() / 4 * 3), Qt::Uninitialized);
    char* o = out.data();
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t i = 0;
    for (; i + 4 <= text.size(); i += 4) {
        const int a = VALUES[in[i]], b = VALUES[in[i + 1]], c = VALUES[in[i + 2]], d = VALUES[in[i + 3]];
        if ((a | b | c | d) < 0)
            break;
        const quint32 v = (quint32(a) << 18) | (quint32(b) << 12) | (quint32(c) << 6) | quint32(d);
        *o++ = char(v >> 16);
        *o++ = char((v >> 8) & 0xff);
        *o++ = char(v & 0xff);
    }
    out.truncate(o - out.data());
    // The rest (padding, blanks, a last short group) as Qt reads it; a whole
    // number of groups came before, so no bits are left over.
    if (i < text.size())
        out += QByteArray::fromBase64(rawView(text.substr(i)));
    return out;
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
        if (!isDecodableSize(stated))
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
    if (source.holdsBytes())
        return source.bytes();
    if (source.isBase64DataUrl())
        return base64Bytes(source.textPayload());
    return QByteArray::fromPercentEncoding(rawView(source.textPayload()));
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
    if (source.holdsBytes()) {
        // As much as the prefix below decodes to.
        const QByteArray& bytes = source.bytes();
        return isSvgBytes(QByteArray::fromRawData(bytes.constData(), std::min<qsizetype>(bytes.size(), 1026)));
    }
    // Sniff a short prefix only: the payload may be megabytes.
    const std::string_view payload = source.textPayload();
    std::string_view prefix = payload.substr(0, source.isBase64DataUrl() ? 1368 : 1024);
    const QByteArray head = source.isBase64DataUrl()
        ? QByteArray::fromBase64(rawView(prefix))
        : QByteArray::fromPercentEncoding(rawView(prefix));
    return isSvgBytes(head);
}

bool isDecodableSize(QSize size)
{
    if (size.isEmpty())
        return true;   // nothing to allocate: the reader tells whether it is a picture
    return qint64(size.width()) * size.height() <= MAX_IMAGE_PIXELS;
}

QSize imageLevelSize(QSize natural, int level)
{
    if (natural.isEmpty() || level <= 0)
        return natural;
    const int shift = std::min(level, 30);
    const auto reduce = [shift](int side) { return int(((qint64(side) - 1) >> shift) + 1); };
    return QSize(reduce(natural.width()), reduce(natural.height()));
}

int imageLevelFor(QSize natural, const ImageNeed& need)
{
    if (natural.isEmpty())
        return 0;
    const QSize wanted = need.shown.isEmpty() ? natural : reducedSize(natural, need.shown, need.mode);
    int level = 0;
    for (; level < 30; ++level) {
        const QSize next = imageLevelSize(natural, level + 1);
        if (next == imageLevelSize(natural, level) || next.width() < wanted.width() || next.height() < wanted.height())
            break;
    }
    if (need.maxBytes > 0) {
        const auto bytes = [](QSize s) { return qint64(s.width()) * s.height() * 4; };
        while (level < 30 && bytes(imageLevelSize(natural, level)) > need.maxBytes
               && imageLevelSize(natural, level + 1) != imageLevelSize(natural, level))
            ++level;
    }
    return level;
}

namespace {

// The bytes a decode may read (decodableImageBytes), none when empty, with
// Qt's allocation limit raised for them.
std::optional<QByteArray> bytesToDecode(const QByteArray& input)
{
    std::optional<QByteArray> safe = decodableImageBytes(input);
    if (!safe || safe->isEmpty())
        return std::nullopt;
    raiseAllocationLimitOnce();
    return safe;
}

} // namespace

QImage decodeImageBytes(const QByteArray& input, QSize drawnSize)
{
    const std::optional<QByteArray> safe = bytesToDecode(input);
    if (!safe)
        return {};
    const QByteArray& bytes = *safe;
    if (isSvgBytes(bytes)) {
        QImage svg = renderSvg(bytes, drawnSize);
        if (!svg.isNull())
            return svg;
    }
    return readRaster(bytes, QSize(), Qt::KeepAspectRatio);
}

QImage decodeImageBytesFor(const QByteArray& input, QSize shown, Qt::AspectRatioMode mode)
{
    const std::optional<QByteArray> safe = bytesToDecode(input);
    if (!safe)
        return {};
    const QByteArray& bytes = *safe;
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

QImage decodeImageBytesAtLevel(const QByteArray& input, int level)
{
    const std::optional<QByteArray> safe = bytesToDecode(input);
    if (!safe)
        return {};
    const QByteArray& bytes = *safe;
    if (isSvgBytes(bytes)) {
        QSvgRenderer renderer(bytes);
        if (renderer.isValid()) {
            QImage svg = renderSvg(bytes, imageLevelSize(svgNaturalSize(renderer, bytes), level));
            if (!svg.isNull())
                return svg;
        }
    }
    if (level <= 0)
        return readRaster(bytes, QSize(), Qt::IgnoreAspectRatio);
    QSize stated;
    {
        QByteArray data = bytes;
        QBuffer buffer(&data);
        if (!buffer.open(QIODevice::ReadOnly))
            return {};
        QImageReader reader(&buffer);
        stated = reader.size();
        if (stated.isValid() && (reader.transformation() & QImageIOHandler::TransformationRotate90))
            stated.transpose();
    }
    if (stated.isValid())
        return readRaster(bytes, imageLevelSize(stated, level), Qt::IgnoreAspectRatio);
    // A reader that cannot tell the size beforehand gives the whole picture.
    QImage image = readRaster(bytes, QSize(), Qt::IgnoreAspectRatio);
    if (!image.isNull())
        image = image.scaled(imageLevelSize(image.size(), level), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

QImage decodeImageFor(const ImageSource& source, const ImageNeed& need)
{
    const ImageHeader header = readImageHeader(source);
    if (header.svg)
        return decodeImage(source, need.shown);
    const auto bytes = dataUrlBytes(source);
    if (!bytes)
        return {};
    return decodeImageBytesAtLevel(*bytes, imageLevelFor(header.natural, need));
}

ImageHeader readImageHeader(const ImageSource& source)
{
    ImageHeader header;
    if (!source.isDataUrl())
        return header;
    if (isSvgSource(source)) {
        header.svg = true;
        return header;
    }
    raiseAllocationLimitOnce();
    // The header of a photo lies in its first kilobytes (a JPEG's after its
    // EXIF and colour profile): the payload of many megabytes is decoded
    // whole only when they do not suffice.
    const auto sizeOf = [](const QByteArray& raw) {
        // A PNG states its size first thing, and no turn: read straight from
        // its header, as its reader would stop only at its pixels, past any
        // chunk however long.
        if (raw.startsWith("\x89PNG\r\n\x1a\n") && raw.size() >= 24 && raw.mid(12, 4) == "IHDR") {
            const auto at = [&raw](int i) {
                return (quint32(quint8(raw[i])) << 24) | (quint32(quint8(raw[i + 1])) << 16)
                    | (quint32(quint8(raw[i + 2])) << 8) | quint32(quint8(raw[i + 3]));
            };
            const quint32 width = at(16), height = at(20);
            if (width > 0 && height > 0 && width <= 0x7fffffffu && height <= 0x7fffffffu)
                return QSize(int(width), int(height));
        }
        const std::optional<QByteArray> bytes = decodableImageBytes(raw);
        if (!bytes || bytes->isEmpty())
            return QSize();
        QByteArray data = *bytes;
        QBuffer buffer(&data);
        if (!buffer.open(QIODevice::ReadOnly))
            return QSize();
        QImageReader reader(&buffer);
        QSize size = reader.size();
        if (size.isValid() && (reader.transformation() & QImageIOHandler::TransformationRotate90))
            size.transpose();
        return size;
    };
    if (source.holdsBytes()) {
        header.natural = sizeOf(source.bytes());
        return header;
    }
    const std::string_view payload = source.textPayload();
    if (source.isBase64DataUrl() && payload.size() > HEADER_PREFIX_CHARS) {
        header.natural = sizeOf(base64Bytes(payload.substr(0, HEADER_PREFIX_CHARS)));
        if (header.natural.isValid())
            return header;
    }
    if (const auto bytes = dataUrlBytes(source))
        header.natural = sizeOf(*bytes);
    return header;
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
    if (!isDecodableSize(size))
        failure.kind = ImageDecodeFailure::Kind::TooLarge;
    return failure;
}

QSize naturalImageSize(const ImageSource& source)
{
    // A raster picture's header, read from the first bytes where they suffice.
    if (const ImageHeader header = readImageHeader(source); !header.svg && header.natural.isValid())
        return header.natural;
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

void returnFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace vellumo
