#pragma once

// Image helpers of the library: thumbnails with their transparent margins
// cut off, the classification of an imported image, data URLs. Pure and
// blocking: callers run them on the worker pool.

#include "core/ImageSource.h"

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>

#include <exception>
#include <optional>
#include <stdexcept>

namespace vellumo {

class FileSystemService;
class ImageCache;

// Longer side of an imported image's thumbnail.
inline constexpr int IMAGE_THUMBNAIL_SIDE = 256;
// An opaque image at least this long on its longer side is a background.
inline constexpr int BACKGROUND_MIN_SIDE = 1000;

// An image that could not be decoded; the message is the caller's tag and
// "image illisible".
class UnreadableImageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// An image refused before decoding: it states more pixels than may be
// decoded (isDecodableSize: a fixed budget, whatever its file weighs). The
// message is the caller's tag, "image trop grande" and the size it states.
class ImageTooLargeError : public std::runtime_error
{
public:
    ImageTooLargeError(const char* tag, QSize size);
    QSize size() const { return m_size; }

private:
    QSize m_size;
};
// The size a failure states when it is an ImageTooLargeError.
std::optional<QSize> tooLargeSize(const std::exception_ptr& error);

// The opaque part of `image` (all of it when nothing is opaque) scaled so its
// longer side is at most `longestSide`, never enlarged; each side rounded and
// at least 1 pixel; a region without area gives a null image.
QImage makeImageThumbnail(const QImage& image, int longestSide = IMAGE_THUMBNAIL_SIDE);
// The picture of `imageBytes` as a thumbnail of `longestSide` needs it:
// reduced while it is read, only as large as its opaque part needs to fill
// the thumbnail, never larger than the picture. Throws ImageTooLargeError or
// UnreadableImageError "[imageThumbnail] image illisible".
QImage decodeForThumbnail(const QByteArray& imageBytes, int longestSide = IMAGE_THUMBNAIL_SIDE);
// The thumbnail from image bytes, as PNG bytes (decodeForThumbnail). Throws
// as it does.
QByteArray makeImageThumbnailPng(const QByteArray& imageBytes, int longestSide = IMAGE_THUMBNAIL_SIDE);
// The same from an image URL (a data URL), as a PNG data URL.
QString makeImageThumbnail(const QString& url, int longestSide = IMAGE_THUMBNAIL_SIDE);

// The part after the first "," (all of the text without one), base64-decoded.
QByteArray dataUrlToBytes(const QString& text);
QString bytesToDataUrl(const QByteArray& bytes, const QString& mediaType);

// Whether the opaque bounds stop short of an edge, or there are none; an
// image that cannot be decoded answers true. The bounds are found on a copy
// of at most OPAQUE_ANALYSIS_SIDE pixels (findOpaqueBounds), so a copy
// reduced while it was read answers as the picture does; bytes are decoded
// so reduced.
bool analyzeTransparentEdges(const QImage& image);
bool analyzeTransparentEdges(const QByteArray& imageBytes);

// "background" for an image without a transparent edge whose longer side is
// at least BACKGROUND_MIN_SIDE, else "ornament".
QString classifyImageKind(qint64 width, qint64 height, bool hasTransparentEdges);
// "landscape" (ratio at least 1.05), "portrait" (at most 0.95) or "square";
// empty unless both sides are positive.
std::optional<QString> orientationOf(qint64 width, qint64 height);

// What placing an image needs: the picture, its size and, when its opaque
// part leaves margins, that part as fractions of the image.
struct ImagePlacement
{
    // The picture the placed image shows, shared with it; the stage finds
    // the read the placement made (through the image cache) under it.
    // None for a picture prepared without being placed.
    ImageSourcePtr source;
    int width = 0;
    int height = 0;
    std::optional<QRectF> crop;
};
// Reads the size from the picture's header and finds its opaque part on a
// reduced copy. With `cache`, that copy is read through it at the size the
// cache reads the picture for every small use (ImageCache::readNeed): the
// stage drawing the placed image then reduces it from there instead of
// reading the data again. Throws ImageTooLargeError or UnreadableImageError
// "[imagePlacement] image illisible".
ImagePlacement prepareImagePlacement(ImageSourcePtr source, ImageCache* cache = nullptr);
// The same from the picture's bytes, for a picture stored without being
// placed: no source is made.
ImagePlacement prepareImageBytesPlacement(const QByteArray& bytes);

// A file's bytes as an image source of `mediaType` ("image/png" when
// empty): the source holds the bytes read, no text is made. A read that
// fails without a reason of its own fails with "[imagePlacement] lecture
// du fichier impossible".
ImageSourcePtr readImageSource(const FileSystemService& files, const QString& path, const QString& mediaType);
// The file's bytes themselves, failing as readImageSource does.
QByteArray readImageFile(const FileSystemService& files, const QString& path);

// "jpg", "webp", "gif", "svg", else "png".
QString extensionForMediaType(const QString& mediaType);
// The name after the last "/" or "\", without its last ".extension"; the
// whole name when that leaves nothing.
QString fileBaseName(const QString& fileName);
// Lower-case hexadecimal SHA-256.
QString sha256Hex(const QByteArray& bytes);

// Whether the bytes are an image Qt can decode (judged by its header).
bool looksLikeImage(const QByteArray& bytes);

} // namespace vellumo
