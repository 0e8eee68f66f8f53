#pragma once

// Turns an image source into pixels the way a browser shows it: data URLs in
// base64 or percent-encoded form, every format Qt has a reader for (PNG, JPEG,
// WebP, GIF's first frame, ...), SVG drawn by QtSvg once rewritten without
// references to other files (decodableImageBytes), and the EXIF orientation
// of photos applied. Pure functions, safe on any thread; use ImageCache to
// share the results.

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

// Decodes raster bytes or SVG text. Raster images come out at their natural
// size whatever `drawnSize` says. An SVG is drawn sharp for `drawnSize`: at its
// own aspect ratio, scaled so that it covers `drawnSize` (its natural size
// when `drawnSize` is empty). The result is Format_ARGB32_Premultiplied when
// the image has transparency, else Format_RGB32; a null image on failure.
QImage decodeImageBytes(const QByteArray& bytes, QSize drawnSize = QSize());
QImage decodeImage(const ImageSource& source, QSize drawnSize = QSize());

// Why a source gives no picture, for the message the user gets.
struct ImageDecodeFailure
{
    enum class Kind {
        Unreadable,   // not an image, or one no reader here understands
        TooLarge,     // states a size whose pixels exceed the allocation limit
    };
    Kind kind = Kind::Unreadable;
    QSize size;   // the size the image states, when it states one

    bool operator==(const ImageDecodeFailure&) const = default;
};

// Reads only what it needs (the header) to tell why `source` is refused;
// call it once decodeImage() gave a null image.
ImageDecodeFailure imageDecodeFailure(const ImageSource& source);

} // namespace vellumo
