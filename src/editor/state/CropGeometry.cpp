/*
 * Implements the crop arithmetic on fractional crops: cover fitting, panning, zooming, refitting
 * after a box resize and trimming one edge. Each function checks its sizes with positive() first
 * and returns a neutral result, the whole image or the crop unchanged, when a size is zero,
 * negative, infinite or NaN. Positions are kept inside the unit square by clampRange or
 * centredInside.
 */
#include "editor/state/CropGeometry.h"

#include "editor/state/Geometry.h"

#include <algorithm>
#include <cmath>

namespace vellumo {

namespace {

bool positive(double v)
{
    // NaN fails v > 0, so zero, negatives, NaN and infinities are all rejected.
    return v > 0 && std::isfinite(v);
}

// The crop of that size with the given centre, kept inside the image.
QRectF centredInside(double centreX, double centreY, double width, double height)
{
    // Example: width 0.5 centred at x 0.9 gives a left of 0.65, clamped to the range 0..0.5, so
    // 0.5.
    return QRectF(clampRange(centreX - width / 2, 0, 1 - width), clampRange(centreY - height / 2, 0, 1 - height),
                  width, height);
}

} // namespace

QRectF coverCrop(double boxWidth, double boxHeight, double sourceWidth, double sourceHeight)
{
    if (!positive(boxWidth) || !positive(boxHeight) || !positive(sourceWidth) || !positive(sourceHeight))
        return QRectF(0, 0, 1, 1);
    const double boxAspect = boxWidth / boxHeight;
    const double sourceAspect = sourceWidth / sourceHeight;
    // Example: a 100 x 100 box on a 200 x 100 source gives boxAspect 1 and sourceAspect 2, so
    // width 0.5 and the crop (0.25, 0, 0.5, 1). A source at least as wide as the box loses its
    // sides, a narrower one its top and bottom.
    if (sourceAspect >= boxAspect) {
        const double width = boxAspect / sourceAspect;
        return QRectF((1 - width) / 2, 0, width, 1);
    }
    const double height = sourceAspect / boxAspect;
    return QRectF(0, (1 - height) / 2, 1, height);
}

QRectF panCrop(const QRectF& crop, double dx, double dy, double boxWidth, double boxHeight)
{
    QRectF moved = crop;
    // A drag of dx pixels covers dx / boxWidth of the box, which is that share of the crop width;
    // the crop moves against the drag so that the image follows it.
    if (positive(boxWidth))
        moved.moveLeft(clampRange(crop.x() - dx * crop.width() / boxWidth, 0, 1 - crop.width()));
    if (positive(boxHeight))
        moved.moveTop(clampRange(crop.y() - dy * crop.height() / boxHeight, 0, 1 - crop.height()));
    return moved;
}

QRectF zoomCrop(const QRectF& crop, double factor, double boxWidth, double boxHeight,
                double sourceWidth, double sourceHeight)
{
    if (!positive(boxWidth) || !positive(boxHeight) || !positive(sourceWidth) || !positive(sourceHeight))
        return crop;
    // The crop height that goes with a crop width of 1 when the crop has the
    // box's aspect ratio: (w * sourceWidth) / (h * sourceHeight) = boxWidth / boxHeight.
    const double k = (boxHeight * sourceWidth) / (boxWidth * sourceHeight);
    // The smallest width keeping both sides at least MIN_CROP_SIZE, since the height is width * k.
    const double smallest = std::max(MIN_CROP_SIZE, MIN_CROP_SIZE / k);
    // The cover crop is the widest crop at the box's aspect ratio.
    const double largest = coverCrop(boxWidth, boxHeight, sourceWidth, sourceHeight).width();
    const double width = clampRange(crop.width() * factor, smallest, largest);
    const double height = width * k;
    return centredInside(crop.center().x(), crop.center().y(), width, height);
}

QRectF refitCrop(const QRectF& crop, double boxWidth, double boxHeight, double newBoxWidth, double newBoxHeight,
                 double sourceWidth, double sourceHeight, std::optional<bool> lockAspectRatio)
{
    // An empty lock counts as locked; only an explicit false skips the refit.
    if (lockAspectRatio == false)
        return crop;
    if (!positive(boxWidth) || !positive(boxHeight) || !positive(newBoxWidth) || !positive(newBoxHeight))
        return crop;
    const double oldAspect = boxWidth / boxHeight;
    const double newAspect = newBoxWidth / newBoxHeight;
    if (std::abs(newAspect - oldAspect) <= 0.001 * oldAspect)
        return crop;

    // Example: a crop 0.5 wide on a box going from 100 to 150 px wide becomes 0.75 wide, keeping
    // the image's scale; it then shrinks to fit the cover crop and grows back to MIN_CROP_SIZE,
    // both keeping its proportions.
    double width = crop.width() * newBoxWidth / boxWidth;
    double height = crop.height() * newBoxHeight / boxHeight;
    const QRectF cover = coverCrop(newBoxWidth, newBoxHeight, sourceWidth, sourceHeight);
    const double shrink = std::max({width / cover.width(), height / cover.height(), 1.0});
    width /= shrink;
    height /= shrink;
    const double grow = std::max({MIN_CROP_SIZE / width, MIN_CROP_SIZE / height, 1.0});
    width *= grow;
    height *= grow;
    return centredInside(crop.center().x(), crop.center().y(), width, height);
}

std::optional<CropEdge> cropEdgeFromString(std::string_view text)
{
    if (text == "w")
        return CropEdge::West;
    if (text == "e")
        return CropEdge::East;
    if (text == "n")
        return CropEdge::North;
    if (text == "s")
        return CropEdge::South;
    return std::nullopt;
}

CroppedBox dragCropEdge(CropEdge edge, double dx, double dy, const QRectF& box, double rotation, const QRectF& crop)
{
    const bool horizontal = edge == CropEdge::West || edge == CropEdge::East;
    const double side = (edge == CropEdge::West || edge == CropEdge::North) ? 1 : -1;
    const double movement = horizontal ? dx : dy;
    const double length = horizontal ? box.width() : box.height();
    if (!positive(length))
        return {box, crop};
    // The trim is the inward movement, zero when the side moves outward, capped to leave
    // MIN_TRIMMED_BOX. Example: West, dx 30, a 200 px box, crop width 0.8: trimmed 30, kept 0.85,
    // crop width 0.68, and its left moves by 0.12.
    const double trimmed = std::max(0.0, std::min(movement * side, length - MIN_TRIMMED_BOX));
    const double kept = 1 - trimmed / length;

    QRectF newCrop = crop;
    QSizeF newSize = box.size();
    if (horizontal) {
        newSize.setWidth(length - trimmed);
        newCrop.setWidth(crop.width() * kept);
        // Only a West or North trim moves the crop's origin; an East or South one just shortens
        // it.
        if (side > 0)
            newCrop.moveLeft(crop.x() + (trimmed / length) * crop.width());
    } else {
        newSize.setHeight(length - trimmed);
        newCrop.setHeight(crop.height() * kept);
        if (side > 0)
            newCrop.moveTop(crop.y() + (trimmed / length) * crop.height());
    }

    // The centre moves half the trim towards the opposite side, along the
    // element's own axis.
    const QPointF shift = horizontal ? rotateVector(side * trimmed / 2, 0, rotation)
                                     : rotateVector(0, side * trimmed / 2, rotation);
    const QPointF centre = box.center() + shift;
    const QRectF newBox(centre.x() - newSize.width() / 2, centre.y() - newSize.height() / 2,
                        newSize.width(), newSize.height());
    return {newBox, newCrop};
}

QRectF toFractionRect(const QRectF& rect, double width, double height)
{
    return QRectF(rect.x() / width, rect.y() / height, rect.width() / width, rect.height() / height);
}

bool isNearlyFullBounds(const QRectF& bounds, double width, double height, double tolerance)
{
    // Example: with tolerance 0.02 and a width of 1000, bounds at least 980 wide pass.
    return width - bounds.width() <= tolerance * width && height - bounds.height() <= tolerance * height;
}

} // namespace vellumo
