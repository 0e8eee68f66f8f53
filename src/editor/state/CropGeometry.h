#pragma once

// The crop arithmetic of images. A crop is the kept part of the source image
// as fractions of its width and height (x, y, width, height in 0..1); a box
// is the element's unrotated rectangle in canvas pixels.

#include <QRectF>

#include <optional>
#include <string_view>

namespace vellumo {

// No side of a crop goes below this fraction of the source.
inline constexpr double MIN_CROP_SIZE = 0.05;
// Trimming a side leaves at least this many pixels of box.
inline constexpr double MIN_TRIMMED_BOX = 10;

// The centred crop that fills the box without distortion; the whole image
// when a size is not positive.
QRectF coverCrop(double boxWidth, double boxHeight, double sourceWidth, double sourceHeight);

// The crop moved so that the image follows a drag of (dx, dy) canvas pixels,
// unrotated into the image's axes; it never leaves the image.
QRectF panCrop(const QRectF& crop, double dx, double dy, double boxWidth, double boxHeight);

// The crop scaled by `factor` about its centre at the box's aspect ratio:
// never smaller than MIN_CROP_SIZE on either side nor larger than the cover
// crop, and kept inside the image.
QRectF zoomCrop(const QRectF& crop, double factor, double boxWidth, double boxHeight,
                double sourceWidth, double sourceHeight);

// The crop after its box was resized, so that the image keeps its scale.
// Unchanged when the aspect lock is exactly false (the image stretches with
// its box) or when the box aspect changed by at most 0.1 %.
QRectF refitCrop(const QRectF& crop, double boxWidth, double boxHeight, double newBoxWidth, double newBoxHeight,
                 double sourceWidth, double sourceHeight, std::optional<bool> lockAspectRatio);

enum class CropEdge { West, East, North, South };
// "w", "e", "n", "s".
std::optional<CropEdge> cropEdgeFromString(std::string_view text);

struct CroppedBox
{
    QRectF box;
    QRectF crop;
};

// Moving one side of a cropped image inward trims the image on that side:
// the box and the crop shrink together and the opposite side stays where it
// is on the canvas, whatever the rotation. A side never moves outward, and
// at least MIN_TRIMMED_BOX pixels of box remain. (dx, dy) is in canvas pixels,
// already unrotated into the image's axes.
CroppedBox dragCropEdge(CropEdge edge, double dx, double dy, const QRectF& box, double rotation, const QRectF& crop);

// x and width divided by `width`, y and height by `height`.
QRectF toFractionRect(const QRectF& rect, double width, double height);

// The bounds miss at most `tolerance` of the width and of the height.
bool isNearlyFullBounds(const QRectF& bounds, double width, double height, double tolerance = 0.02);

} // namespace vellumo
