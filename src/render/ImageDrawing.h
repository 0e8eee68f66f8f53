#pragma once

// Images of a layout: the fit and crop arithmetic, and the full drawing of an
// image element with its flips, rotation, opacity, colour adjustment,
// overlay and shadow.

#include "document/Element.h"
#include "imaging/ImageCache.h"

#include <QImage>
#include <QPainter>
#include <QRectF>

#include <functional>
#include <list>
#include <mutex>
#include <optional>

namespace vellumo {

// The part of the source image shown (fractions of its size).
struct Crop
{
    double x = 0;
    double y = 0;
    double width = 1;
    double height = 1;
};
// The element's crop; empty when absent or not an object.
std::optional<Crop> cropOf(const Element& image);

// Where the image goes: the source rectangle (image pixels) drawn into the
// target rectangle. With a crop the crop is stretched into the box and the
// fit ignored; "contain" scales to fit and centres; "cover" scales to fill,
// centres and keeps only what lies in the box; "fill" stretches.
struct FittedImage
{
    QRectF source;
    QRectF target;
};
std::optional<FittedImage> fitImage(QSizeF imageSize, const QRectF& box, ObjectFit fit, const std::optional<Crop>& crop);

// Draws `image` into `box` by the fit or the crop; smooth, with large
// reductions scaled down properly first so that fine detail does not
// shimmer. The reduced copies are kept in `reductions` when given (the cache
// the image was decoded through), so that the next paint of the same
// picture at that size need not reduce it again.
void drawImageFitted(QPainter& painter, const QImage& image, const QRectF& box, ObjectFit fit,
                     const std::optional<Crop>& crop, ImageCache* reductions = nullptr);

// The image at half its size (each pixel the mean of four), for reducing
// large pictures without the shimmer of skipped pixels.
QImage halveImage(const QImage& image);

// Decodes an image source for what a paint needs of it (see ImageNeed: the
// whole picture's drawn size; an SVG is drawn sharp for it, a raster picture
// decoded at the level that serves it).
using ImageLoader = std::function<ImagePtr(const ImageSourcePtr& source, const ImageNeed& need)>;
// Decodes for one paint, keeping nothing: what draws without a cache.
ImagePtr decodeForPaint(const ImageSourcePtr& source, const ImageNeed& need);
// Decodes through `cache`: kept alive by the loader when a shared_ptr owns
// it, else it must outlive the loader.
ImageLoader cacheLoader(ImageCache& cache);

// What drawing `image` (an image element) into `box` device pixels needs of
// its picture: with a crop, the whole picture at the box divided by the
// crop's fractions; else the box as the fit places the picture in it
// ("contain" within, "cover" covering, "fill" exactly).
ImageNeed imageNeedFor(const Element& image, QSizeF box);

// Image elements as composed for drawing (colour filter, overlay and
// shadow), kept between paints by a caller that paints the same records
// again, such as the editor stage: an unchanged element then costs a blit.
// An entry serves the same record (by identity), the same decoded picture
// and the same scale, when it covers the part asked for. Bounded in bytes,
// least recently used out first; safe to share between threads.
class ImageCompositions
{
public:
    static constexpr qsizetype DEFAULT_CAPACITY_BYTES = qsizetype(96) << 20;

    explicit ImageCompositions(qsizetype capacityBytes = DEFAULT_CAPACITY_BYTES);
    ImageCompositions(const ImageCompositions&) = delete;
    ImageCompositions& operator=(const ImageCompositions&) = delete;

    void clear();
    qsizetype bytes() const;

    // A composition, in pixels of the element's own grid at `scale`: made
    // for the part `covered`, the shadow laid first, then the picture, each
    // at its place (the painter's opacity applies to both, as a 2D context's
    // global alpha does).
    struct Composition
    {
        QRect covered;
        QImage shadow;
        QPoint shadowAt;
        QImage picture;
        QPoint pictureAt;

        qsizetype bytes() const { return shadow.sizeInBytes() + picture.sizeInBytes(); }
    };
    std::optional<Composition> find(const Element& image, const ImagePtr& picture, double scale, const QRect& needed);
    void insert(const Element& image, const ImagePtr& picture, double scale, Composition composition);

    // The picture of the last composition as laid in its box, before its
    // colour filter and overlay: a colour change of the same element (a hue
    // slider dragged) filters it again instead of scaling the picture anew.
    // Keyed by everything that places the picture: the decoded image, the
    // fit, the crop, the laid size, the pixels per unit and the part.
    struct LaidKey
    {
        qint64 picture = 0;
        int fit = 0;
        std::optional<QRectF> crop;
        QSizeF laid;
        QPointF pixelsPerUnit;
        QRect area;
        bool operator==(const LaidKey& other) const = default;
    };
    QImage laidPicture(const LaidKey& key) const;
    void keepLaidPicture(const LaidKey& key, const QImage& laid);

private:
    struct Entry
    {
        Element record;
        ImagePtr picture;
        double scale = 1;
        Composition composition;
    };
    qsizetype m_capacity;
    mutable std::mutex m_mutex;
    std::list<Entry> m_entries;
    qsizetype m_bytes = 0;
    LaidKey m_laidKey;
    QImage m_laid;
};

// Draws an image element; an image that cannot be decoded draws nothing.
// A composed image (filter, overlay, shadow) is made only over the part the
// clip and the device leave visible, and kept in `compositions` when given.
// Reduced copies of large pictures are kept in `reductions` when given.
void drawImageElement(QPainter& painter, const Element& image, const ImageLoader& load = decodeForPaint,
                      ImageCompositions* compositions = nullptr, ImageCache* reductions = nullptr);

} // namespace vellumo
