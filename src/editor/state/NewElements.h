#pragma once

// The elements the editor creates: their default sizes, fields and places.
// Each gets a fresh random id. Pure functions over the canvas and the
// elements already present.

#include "document/Canvas.h"
#include "document/Element.h"
#include "document/Enums.h"

#include <QRectF>

#include <optional>
#include <string>
#include <vector>

namespace vellumo {

// How far a duplicate, a pasted copy or the next image of a batch is shifted
// right and down.
inline constexpr double NEW_ELEMENT_STEP = 20;

// One above the highest zIndex present; the highest counts as 0 in an empty
// document.
double topZIndex(const std::vector<Element>& elements);

// A number as a JSON value: whole numbers as integers, so files show 3, not 3.0.
Json jsonNumberValue(double value);

// A crop as its JSON record {x, y, width, height}.
Json cropJson(const QRectF& crop);

// Centred on the canvas at the given zIndex.
Element newPhotoZone(const Canvas& canvas, double zIndex);
// Black or white by the canvas background colour.
Element newText(const Canvas& canvas, double zIndex);
Element newShape(ShapeType shapeType, const Canvas& canvas, double zIndex);
Element newEmoji(const std::string& emoji, const Canvas& canvas, double zIndex);

// An image to place: its source and pixel size, and how it was chosen.
struct ImageOptions
{
    ImageSourcePtr src;
    double originalWidth = 0;
    double originalHeight = 0;
    std::optional<QRectF> crop;            // fractions of the source
    int placementIndex = 0;                // n-th image of a batch
    std::optional<std::string> catalogElementId;
    bool asBackground = false;
    std::optional<bool> tintable;          // only false is ever stored
};

// A source without pixels cannot be placed.
bool isPlaceable(const ImageOptions& image);

// The box of a new ordinary image: fitted inside half the canvas (the scale
// taken from the whole source even when cropped), centred, then shifted by
// the placement step per index without passing the right or bottom edge.
QRectF imagePlacement(const ImageOptions& image, double canvasWidth, double canvasHeight);

// The image element in the given box; a background one takes no crop.
Element newImage(const ImageOptions& image, const QRectF& box, double zIndex);

} // namespace vellumo
