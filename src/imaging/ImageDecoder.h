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

// The most pixels a raster picture may state, whatever its file weighs: 256
// megapixels (a 30,000 x 8,000 panorama, a 108-megapixel photo twice over,
// 16,000 x 16,000). Within it every picture can be decoded whole under the
// allocation limit, four bytes a pixel; past it a file made to blow up in
// memory (a plain colour stated at tens of thousands of pixels a side) is
// refused from its header, whatever the file's own weight: a chunk of
// padding makes any weight.
inline constexpr qint64 MAX_IMAGE_PIXELS = 256'000'000;
static_assert(MAX_IMAGE_PIXELS * 4 <= qint64(IMAGE_ALLOCATION_LIMIT_MB) * 1024 * 1024);

// Whether a raster picture stating `size` pixels may be decoded: at most
// MAX_IMAGE_PIXELS. The answer is the same whatever size the picture is
// wanted at: not every reader can reduce a picture while it reads it, and
// those that cannot hold it whole first.
bool isDecodableSize(QSize size);

// Pictures are decoded at the size they are needed at, by levels: level 0 is
// the picture whole, level 1 half of it each way, level 2 a quarter, each
// side rounded up. A JPEG reads its levels 1 to 3 straight from its data and
// reduces past them as it goes; PNG (not interlaced) and WebP reduce row by
// row as they read: neither is ever held whole for a level. Other formats
// are read whole first, then reduced.
QSize imageLevelSize(QSize natural, int level);

// The size the whole picture is needed at: `shown` fitted as `mode` says
// (Qt::KeepAspectRatio: within it; KeepAspectRatioByExpanding: covering it;
// IgnoreAspectRatio: exactly it), never more than the picture itself; its
// own size when `shown` is empty. A plain size converts to a need that
// covers it, as an SVG is drawn for its box. `maxBytes`, when set, caps the
// decode (four bytes a pixel): a smaller level is taken past it.
struct ImageNeed
{
    QSize shown;
    Qt::AspectRatioMode mode = Qt::KeepAspectRatioByExpanding;
    qint64 maxBytes = 0;

    ImageNeed() = default;
    ImageNeed(QSize covered) : shown(covered) {}   // NOLINT: a size is the need that covers it
    ImageNeed(QSize shownSize, Qt::AspectRatioMode fitted, qint64 capBytes = 0)
        : shown(shownSize), mode(fitted), maxBytes(capBytes)
    {
    }
    bool operator==(const ImageNeed&) const = default;
};

// The level that serves `need` for a picture of `natural` pixels: the
// smallest decode still at least as large as the need both ways, within the
// need's cap. 0 when the size is unknown.
int imageLevelFor(QSize natural, const ImageNeed& need);

// The size browsers give an SVG that states neither a size nor a viewBox.
inline constexpr QSize SVG_FALLBACK_SIZE{300, 150};

// The bytes of a data URL: those a source holds (shared), else base64
// payloads decoded leniently (blanks and missing padding allowed, as
// browsers do), other payloads percent-decoded. Empty when the source is
// not a data URL.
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

// Decodes a raster picture at `level` (imageLevelSize of its upright size),
// reduced while it is read where the reader can. Same refusals.
QImage decodeImageBytesAtLevel(const QByteArray& bytes, int level);

// Decodes a source for `need`: a raster picture at the level that serves it,
// an SVG drawn sharp covering the need's size. What paints without a cache.
QImage decodeImageFor(const ImageSource& source, const ImageNeed& need);

// What the header of a source tells, read from the first bytes of its data
// where they suffice: its upright size (empty when it cannot be read) and
// whether it is an SVG (whose size is not read: it is drawn at any size).
struct ImageHeader
{
    QSize natural;
    bool svg = false;
};
ImageHeader readImageHeader(const ImageSource& source);

// Hands the memory freed since back to the system. Reading a large picture
// goes through large passing buffers (its data decoded from base64, its
// rows), and the renders keep freed blocks for reuse rather than return
// them: without this, resident memory stays where the largest decode left
// it. Call it off the interface thread once a burst of decodes or renders
// is over.
void returnFreedMemory();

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
