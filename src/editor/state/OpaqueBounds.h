#pragma once

// The part of an image that is not transparent, used to crop a new or
// trimmed image to its content. The search runs on a copy of at most 400
// pixels on its longer side; bounds found on a reduced copy get one analysed
// pixel of margin on each side, so they never cut into the content.

#include "core/ImageSource.h"

#include <QImage>
#include <QRectF>

#include <optional>

namespace vellumo {

class ImageCache;

inline constexpr int OPAQUE_ALPHA_THRESHOLD = 16;
inline constexpr int OPAQUE_ANALYSIS_SIDE = 400;

// The box of the pixels whose alpha is above the threshold, in the image's
// pixels; empty when there is none or the image is empty.
std::optional<QRectF> findOpaqueBounds(const QImage& image, int alphaThreshold = OPAQUE_ALPHA_THRESHOLD);

// The same for a source decoded through the cache (EXIF orientation applied;
// an SVG at its natural size); empty when the source cannot be decoded.
std::optional<QRectF> findOpaqueBounds(const ImageSourcePtr& source, ImageCache& cache,
                                       int alphaThreshold = OPAQUE_ALPHA_THRESHOLD);

} // namespace vellumo
