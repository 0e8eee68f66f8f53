#include "render/PaintExtent.h"

#include "imaging/QtColor.h"
#include "render/Borders.h"
#include "render/GradientStyles.h"
#include "render/PhotoZoneDrawing.h"
#include "render/Shadow.h"
#include "render/StyleFunctions.h"

#include <QTransform>

#include <algorithm>
#include <cmath>

namespace vellumo {

namespace {

bool finite(double v)
{
    return std::isfinite(v);
}

// How far a shape's drawing reaches past its box on each side.
QMarginsF shapeOverhang(const Element& shape, const QRectF& box)
{
    const ShapeType type = fromString<ShapeType>(shape.stringOr("shapeType", "rectangle")).value_or(ShapeType::Rectangle);
    if (type == ShapeType::Line) {
        const LineStyle style = fromString<LineStyle>(shape.stringOr("lineStyle", "solid")).value_or(LineStyle::Solid);
        if (style != LineStyle::Wavy)
            return {};
        // Round caps stand out of both ends.
        const double cap = wavyLineParams(box.height()).strokeWidth / 2;
        return QMarginsF(cap, 0, cap, 0);
    }
    const double border = shape.borderWidth();
    if (isPolygonShape(type) && border > 0 && finite(border))
        return QMarginsF(border / 2, border / 2, border / 2, border / 2);   // round joins: no spikes
    return {};
}

} // namespace

std::optional<QRectF> paintReach(const Element& element, const FontFamilyResolver& families)
{
    const auto type = element.type();
    const QRectF box(element.x(), element.y(), element.width(), element.height());
    if (!type || !finite(box.x()) || !finite(box.y()) || !finite(box.width()) || !finite(box.height())
        || box.width() < 0 || box.height() < 0)
        return std::nullopt;

    QRectF local = box;
    switch (*type) {
    case ElementType::Text:
        // Text is cut to its box: its ink never reaches past it, so no
        // layout is needed to know how far it goes.
        break;
    case ElementType::Emoji: {
        // The colour glyph's picture is a little wider and taller than its
        // size, centred on the box.
        const double reach = 0.75 * EMOJI_SIZE_SHARE * std::min(box.width(), box.height());
        local |= QRectF(box.center() - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach));
        break;
    }
    case ElementType::Shape:
        local = local.marginsAdded(shapeOverhang(element, box));
        break;
    case ElementType::Image:
        // A composed image is laid at its rounded size.
        local |= QRectF(box.topLeft(), QSizeF(std::round(box.width()), std::round(box.height())));
        break;
    case ElementType::PhotoZone:
        break;
    }

    const double rotation = element.rotation();
    if (rotation != 0 && finite(rotation)) {
        const QPointF centre = box.center();
        local = QTransform().translate(centre.x(), centre.y()).rotate(rotation).translate(-centre.x(), -centre.y()).mapRect(local);
    }
    return local;
}

QRectF paintExtentFromReach(const Element& element, const std::optional<QRectF>& reach, double scale)
{
    if (!reach)
        return {};
    const QRectF& local = *reach;
    if (!(scale > 0) || !finite(scale))
        scale = 1;
    const double pixel = 1 / scale;
    QRectF extent = local.adjusted(-pixel, -pixel, pixel, pixel);

    const bool isLine = element.is(ElementType::Shape) && element.stringOr("shapeType", "") == "line";
    if (const auto shadow = shadowOf(element); shadow && shadow->isVisible() && !isLine) {
        ShadowStyle spreadOnly = *shadow;
        spreadOnly.offset = QPointF();
        // The blur's spread, and a pixel for the offset's rounding.
        const double spread = shadowReach(spreadOnly, scale) / scale + pixel;
        extent |= extent.translated(shadow->offset).adjusted(-spread, -spread, spread, spread);
    }
    return extent;
}

std::optional<QRectF> stageOpaqueArea(const Element& element)
{
    const auto type = element.type();
    const QRectF box(element.x(), element.y(), element.width(), element.height());
    if (!type || !finite(box.x()) || !finite(box.y()) || !finite(box.width()) || !finite(box.height())
        || !(box.width() > 0) || !(box.height() > 0) || element.rotation() != 0)
        return std::nullopt;
    double corner = 0;
    if (*type == ElementType::PhotoZone) {
        // The zone's colour fills its outline; a preview photo, the
        // border, the dashed frame and the number are laid over it.
        if (cssToQColor(element.stringOr("backgroundColor", STAGE_ZONE_COLOR), QColor(Qt::transparent)).alpha() != 255)
            return std::nullopt;
        const CornerRadii radii = photoZoneFrame(element).radii;
        corner = std::max({radii.topLeft, radii.topRight, radii.bottomRight, radii.bottomLeft});
    } else if (*type == ElementType::Shape) {
        const ShapeType shape =
            fromString<ShapeType>(element.stringOr("shapeType", "rectangle")).value_or(ShapeType::Rectangle);
        const double opacity = element.opacity();
        if (shape != ShapeType::Rectangle || !(opacity >= 1) || effectiveBackgroundGradient(element)
            || paintColour(element.stringOr("backgroundColor", DEFAULT_SHAPE_COLOR)).alpha() != 255)
            return std::nullopt;
        corner = element.numberOr("borderRadius", 0);
    } else {
        return std::nullopt;
    }
    if (!finite(corner))
        return std::nullopt;
    corner = std::max(0.0, corner);
    const QRectF inside = box.adjusted(corner, corner, -corner, -corner);
    if (inside.isEmpty())
        return std::nullopt;
    return inside;
}

QRectF paintExtent(const Element& element, double scale, const FontFamilyResolver& families)
{
    return paintExtentFromReach(element, paintReach(element, families), scale);
}

} // namespace vellumo
