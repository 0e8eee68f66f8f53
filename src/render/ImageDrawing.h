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
// shimmer.
void drawImageFitted(QPainter& painter, const QImage& image, const QRectF& box, ObjectFit fit,
                     const std::optional<Crop>& crop);

// The image at half its size (each pixel the mean of four), for reducing
// large pictures without the shimmer of skipped pixels.
QImage halveImage(const QImage& image);

// Decodes an image source for drawing at a size (SVG is drawn sharp for it).
using ImageLoader = std::function<ImagePtr(const ImageSourcePtr& source, QSize drawnSize)>;
// The shared image cache.
ImagePtr loadFromCache(const ImageSourcePtr& source, QSize drawnSize);

// Draws an image element; an image that cannot be decoded draws nothing.
void drawImageElement(QPainter& painter, const Element& image, const ImageLoader& load = loadFromCache);

} // namespace vellumo
