/*
 * Builds new document elements as JSON records that wrap into Elements. Each record starts from a
 * head holding a fresh id, the type, the box and the zIndex, then adds defaults for its type.
 * Boxes are centred on the canvas, except for images, whose box comes from imagePlacement and is
 * passed to newImage. Numbers go through jsonNumberValue, so whole values are stored as integers.
 */
#include "editor/state/NewElements.h"

#include "core/Ids.h"
#include "core/ColorContrast.h"

#include <algorithm>
#include <cmath>

namespace vellumo {

namespace {

// id, type, box and zIndex first, as every new element starts.
Json elementHead(std::string_view type, double x, double y, double width, double height, double zIndex)
{
    Json e = Json::object();
    jsonSet(e, "id", newUuid());
    jsonSet(e, "type", std::string(type));
    jsonSet(e, "x", jsonNumberValue(x));
    jsonSet(e, "y", jsonNumberValue(y));
    jsonSet(e, "width", jsonNumberValue(width));
    jsonSet(e, "height", jsonNumberValue(height));
    jsonSet(e, "zIndex", jsonNumberValue(zIndex));
    return e;
}

Json centredHead(ElementType type, const Canvas& canvas, double width, double height, double zIndex)
{
    // A 300 by 200 photo zone on a 1080 by 1920 canvas gets x 390 and y 860; a box wider than the
    // canvas gets a negative x.
    return elementHead(toString(type), (canvas.width() - width) / 2, (canvas.height() - height) / 2, width, height, zIndex);
}

} // namespace

double topZIndex(const std::vector<Element>& elements)
{
    double highest = 0;
    bool any = false;
    for (const Element& e : elements) {
        // The first element seeds the maximum instead of 0. Negative zIndexes -5 and -3 therefore
        // give -2, and an empty list gives 1.
        highest = any ? std::max(highest, e.zIndex()) : e.zIndex();
        any = true;
    }
    return highest + 1;
}

Json jsonNumberValue(double value)
{
    // Below 2^53 every integer is exactly a double, so the cast keeps the value; NaN, infinities,
    // fractions and larger values stay doubles.
    if (std::isfinite(value) && std::trunc(value) == value && std::abs(value) < 9007199254740992.0)
        return Json(static_cast<std::int64_t>(value));
    return Json(value);
}

Json cropJson(const QRectF& crop)
{
    Json c = Json::object();
    jsonSet(c, "x", jsonNumberValue(crop.x()));
    jsonSet(c, "y", jsonNumberValue(crop.y()));
    jsonSet(c, "width", jsonNumberValue(crop.width()));
    jsonSet(c, "height", jsonNumberValue(crop.height()));
    return c;
}

Element newPhotoZone(const Canvas& canvas, double zIndex)
{
    Json e = centredHead(ElementType::PhotoZone, canvas, 300, 200, zIndex);
    jsonSet(e, "backgroundColor", "#ff6b6b");
    return Element(std::move(e));
}

Element newText(const Canvas& canvas, double zIndex)
{
    Json e = centredHead(ElementType::Text, canvas, 400, 80, zIndex);
    jsonSet(e, "content", "Nouveau texte");
    jsonSet(e, "fontFamily", "Arial");
    jsonSet(e, "fontSize", 48);
    jsonSet(e, "fontWeight", "normal");
    jsonSet(e, "fontStyle", "normal");
    jsonSet(e, "textAlign", "center");
    jsonSet(e, "verticalAlign", "middle");
    jsonSet(e, "color", std::string(contrastTextColor(canvas.backgroundColor().value_or(""))));
    return Element(std::move(e));
}

Element newShape(ShapeType shapeType, const Canvas& canvas, double zIndex)
{
    const bool line = shapeType == ShapeType::Line;
    // Lines get a 200 by 4 box and other shapes 150 by 150; only rectangles carry a border radius.
    Json e = centredHead(ElementType::Shape, canvas, line ? 200 : 150, line ? 4 : 150, zIndex);
    jsonSet(e, "shapeType", std::string(toString(shapeType)));
    jsonSet(e, "backgroundColor", line ? "#000000" : "#3b82f6");
    jsonSet(e, "borderColor", "#1d4ed8");
    jsonSet(e, "borderWidth", 0);
    if (shapeType == ShapeType::Rectangle)
        jsonSet(e, "borderRadius", 8);
    jsonSet(e, "opacity", 1);
    return Element(std::move(e));
}

Element newEmoji(const std::string& emoji, const Canvas& canvas, double zIndex)
{
    Json e = centredHead(ElementType::Emoji, canvas, 100, 100, zIndex);
    jsonSet(e, "emoji", emoji);
    jsonSet(e, "fontSize", 64);
    jsonSet(e, "opacity", 1);
    jsonSet(e, "lockAspectRatio", true);
    return Element(std::move(e));
}

bool isPlaceable(const ImageOptions& image)
{
    const auto positive = [](double v) { return std::isfinite(v) && v > 0; };
    // A missing source, or a zero, negative, NaN or infinite dimension, rejects the image, which
    // keeps imagePlacement from dividing by a zero size.
    return image.src && positive(image.originalWidth) && positive(image.originalHeight);
}

QRectF imagePlacement(const ImageOptions& image, double W, double H)
{
    const double w = image.originalWidth;
    const double h = image.originalHeight;
    // Shrinks only when a side of the full source exceeds half the canvas. A 4000 by 3000 photo on
    // a 1080 by 1920 canvas gets min(540/4000, 960/3000) = 0.135, giving a 540 by 405 box.
    const double scale = (w > W / 2 || h > H / 2) ? std::min((W / 2) / w, (H / 2) / h) : 1.0;
    // The crop fractions reduce the shown size after the scale was chosen from the uncropped
    // source.
    const double shownWidth = image.crop ? image.crop->width() * w : w;
    const double shownHeight = image.crop ? image.crop->height() * h : h;
    const double width = shownWidth * scale;
    const double height = shownHeight * scale;
    const double offset = image.placementIndex * NEW_ELEMENT_STEP;
    // Index 2 shifts the box 40 right and down; the min stops at W - width, so the right edge
    // never passes the canvas edge.
    const double x = std::min((W - width) / 2 + offset, W - width);
    const double y = std::min((H - height) / 2 + offset, H - height);
    return QRectF(x, y, width, height);
}

Element newImage(const ImageOptions& image, const QRectF& box, double zIndex)
{
    Json e = elementHead(toString(ElementType::Image), box.x(), box.y(), box.width(), box.height(), zIndex);
    // A placeholder keeps the key's place; the source itself is shared, not copied.
    jsonSet(e, "src", nullptr);
    jsonSet(e, "originalWidth", jsonNumberValue(image.originalWidth));
    jsonSet(e, "originalHeight", jsonNumberValue(image.originalHeight));
    jsonSet(e, "opacity", 1);
    jsonSet(e, "fit", "fill");
    jsonSet(e, "lockAspectRatio", true);
    if (image.crop && !image.asBackground)
        jsonSet(e, "crop", cropJson(*image.crop));
    if (image.catalogElementId)
        jsonSet(e, "catalogElementId", *image.catalogElementId);
    if (image.tintable == false)
        jsonSet(e, "tintable", false);
    if (image.asBackground) {
        jsonSet(e, "isBackground", true);
        jsonSet(e, "objectFit", "cover");
    }
    // This Patch fills the key left null above with the shared source.
    return Element(std::move(e)).with(Patch().setSource("src", image.src));
}

} // namespace vellumo
