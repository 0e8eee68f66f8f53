#pragma once

// Turns an image source into pixels the way a browser shows it: data URLs in
// base64 or percent-encoded form, every format Qt has a reader for (PNG, JPEG,
// WebP, GIF's first frame, ...), SVG drawn by QtSvg once rewritten without
// references to other files (decodableImageBytes), and the EXIF orientation
// of photos applied. A picture that states more pixels than may be decoded
// (see isDecodableSize) is refused from its header, before anything is
// allocated. Pure functions, safe on any thread; use ImageCache to share the
// results.

#include "core/ImageSource.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <optional>

namespace vellumo {

// The largest image Qt may allocate while decoding, in megabytes. Qt's own
// limit (128 MB) refuses an ordinary 40-megapixel photo; this one still stops
// a crafted header from asking for gigabytes.
inline constexpr int IMAGE_ALLOCATION_LIMIT_MB = 1024;

// Past this many bytes decoded (four a pixel, 8192 x 8192 pixels), a picture
// must be in proportion to its file: at most MAX_DECODED_PER_FILE_BYTE bytes
// decoded for each byte of file. Photos and drawings stay far below (a JPEG
// photo decodes to some ten to thirty times its weight, a PNG drawing to a few
// dozen times); a file made to blow up in memory, a plain colour stated at
// tens of thousands of pixels a side, goes a thousand times over.
inline constexpr qint64 FREELY_DECODED_BYTES = qint64(256) << 20;
inline constexpr int MAX_DECODED_PER_FILE_BYTE = 256;

// Whether a raster picture stating `size` pixels, in a file of `fileBytes`
// bytes, may be decoded: its pixels within the allocation limit, and in
// proportion to its file past FREELY_DECODED_BYTES. The answer is the same
// whatever size the picture is wanted at: not every reader can reduce a
// picture while it reads it, and those that cannot hold it whole first.
bool isDecodableSize(QSize size, qint64 fileBytes);

// The size browsers give an SVG that states neither a size nor a viewBox.
inline constexpr QSize SVG_FALLBACK_SIZE{300, 150};

// The bytes of a data URL: base64 payloads decoded leniently (blanks and
// missing padding allowed, as browsers do), other payloads percent-decoded.
// Empty when the source is not a data URL.
std::optional<QByteArray> dataUrlBytes(const ImageSource& source);

// True for SVG content: by media type, else by the first bytes.
bool isSvgSource(const ImageSource& source);
bool isSvgBytes(const QByteArray& bytes);

// The size the image is shown at before any scaling: pixel size after EXIF
// orientation for raster images, the stated size of an SVG. Empty when the
// source cannot be read.
QSize naturalImageSize(const ImageSource& source);
QSize naturalImageSize(const QByteArray& bytes);

// Decodes raster bytes or SVG text. Raster images come out at their natural
// size whatever `drawnSize` says. An SVG is drawn sharp for `drawnSize`: at its
// own aspect ratio, scaled so that it covers `drawnSize` (its natural size
// when `drawnSize` is empty). The result is Format_ARGB32_Premultiplied when
// the image has transparency, else Format_RGB32; a null image on failure.
QImage decodeImageBytes(const QByteArray& bytes, QSize drawnSize = QSize());
QImage decodeImage(const ImageSource& source, QSize drawnSize = QSize());

// Decodes a picture for a use that shows it at `shown`: its natural size
// scaled to `shown` as `mode` says (within it, covering it, or exactly it),
// never enlarged (an empty `shown` keeps the natural size). Raster pictures
// are reduced while they are read where the reader can (PNG, JPEG, WebP), so
// a large picture shown small is never held at its own size; an SVG is drawn
// at the reduced size. Same formats and refusals as decodeImageBytes().
QImage decodeImageBytesFor(const QByteArray& bytes, QSize shown, Qt::AspectRatioMode mode);

// Why a source gives no picture, for the message the user gets.
struct ImageDecodeFailure
{
    enum class Kind {
        Unreadable,   // not an image, or one no reader here understands
        TooLarge,     // states more pixels than may be decoded (isDecodableSize)
    };
    Kind kind = Kind::Unreadable;
    QSize size;   // the size the image states, when it states one

    bool operator==(const ImageDecodeFailure&) const = default;
};

// Reads only what it needs (the header) to tell why `source` is refused;
// call it once decodeImage() gave a null image.
ImageDecodeFailure imageDecodeFailure(const ImageSource& source);
ImageDecodeFailure imageDecodeFailure(const QByteArray& bytes);

} // namespace vellumo
