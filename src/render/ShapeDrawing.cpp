/*
 * Draws one shape element onto a QPainter, choosing among a line, a polygon, an ellipse and a
 * rounded rectangle by the element's shape type. Each filled kind paints its fill through a
 * ShadowLayer, so the shadow is cast by what that layer collects. Borders are stroked on the
 * target after the layer's scope closes, except on a polygon with a shadow, where the border goes
 * into the layer and casts with the fill. The painter is saved on entry and restored on every
 * later return, so opacity and antialiasing changes stay local.
 */
#include "render/ShapeDrawing.h"

#include "render/Borders.h"
#include "render/GradientStyles.h"
#include "render/Shadow.h"
#include "render/StyleFunctions.h"

#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace vellumo {

namespace {

// The radii shrink by `inset` around a fixed centre and stop at zero: a 100×40 box with inset 5
// gives rx 45 and ry 15.
QPainterPath ellipsePath(const QRectF& box, double inset)
{
    const double rx = std::max(0.0, box.width() / 2 - inset);
    const double ry = std::max(0.0, box.height() / 2 - inset);
    QPainterPath path;
    path.addEllipse(box.center(), rx, ry);
    return path;
}

// Only the size is clamped: a 10-wide box with inset 8 gets width 0 but still moves its left edge
// by 8.
QRectF insetRect(const QRectF& box, double inset)
{
    return QRectF(box.x() + inset, box.y() + inset, std::max(0.0, box.width() - 2 * inset),
                  std::max(0.0, box.height() - 2 * inset));
}

QPainterPath roundedPath(const QRectF& box, double radius)
{
    return roundedRectPath(box, CornerRadii{radius, radius, radius, radius});
}

// The line runs along the box's vertical centre, and the box height sets its thickness.
void drawLine(QPainter& painter, const Element& shape, const QRectF& box)
{
    const QColor color = paintColour(shape.stringOr("backgroundColor", DEFAULT_LINE_COLOR));
    const double centre = box.y() + box.height() / 2;
    const LineStyle style = fromString<LineStyle>(shape.stringOr("lineStyle", "solid")).value_or(LineStyle::Solid);
    StrokeStyle line;
    line.color = color;
    QPainterPath path;
    if (style == LineStyle::Wavy) {
        const WavyLineParams params = wavyLineParams(box.height());
        line.width = params.strokeWidth;
        line.cap = Qt::RoundCap;
        // Only the part of the wave the device and the clip show.
        bool invertible = false;
        // The visible device area is mapped back into canvas coordinates to bound the wave. A
        // transform that cannot be inverted, or a painter clipped to nothing, draws no line.
        const QTransform toCanvas = painter.worldTransform().inverted(&invertible);
        const QRectF visible = visibleDeviceRect(painter);
        if (!invertible || visible.isEmpty())
            return;
        const QRectF shown = toCanvas.mapRect(visible);
        const double cap = params.strokeWidth;
        // The span is widened by one stroke width on each side, so round caps at the edges of the
        // shown part are not cut short; its ends are relative to the box's left edge.
        const auto points = wavePointsBetween(box.width(), params.amplitude, params.wavelength,
                                              shown.left() - box.x() - cap, shown.right() - box.x() + cap);
        if (points.isEmpty())
            return;
        path.moveTo(box.x() + points.front().x(), centre + points.front().y());
        for (qsizetype i = 1; i < points.size(); ++i)
            path.lineTo(box.x() + points[i].x(), centre + points[i].y());
    } else {
        // A pen as thick as the box, stroked along its centre, covers the whole box height.
        line.width = box.height();
        line.dash = dashPattern(style, box.height());
        path.moveTo(box.x(), centre);
        path.lineTo(box.x() + box.width(), centre);
    }
    strokePath(painter, path, line);
}

} // namespace

// A gradient takes precedence; `fallback` is used only when the record has no background colour.
QBrush elementFill(const Record& record, const QRectF& box, std::string_view fallback)
{
    if (const auto gradient = effectiveBackgroundGradient(record))
        return createCanvasGradient(*gradient, box);
    return QBrush(paintColour(record.stringOr("backgroundColor", fallback)));
}

void drawShapeElement(QPainter& painter, const Element& shape)
{
    const QRectF box(shape.x(), shape.y(), shape.width(), shape.height());
    // Non-finite geometry draws nothing. The check comes before save(), so this return needs no
    // restore().
    if (!std::isfinite(box.x()) || !std::isfinite(box.y()) || !std::isfinite(box.width()) || !std::isfinite(box.height()))
        return;
    painter.save();
    const double opacity = shape.opacity();
    // Opacity multiplies the inherited one. A non-finite value counts as 1 and others are clamped,
    // so 1.5 becomes 1.
    painter.setOpacity(painter.opacity() * (std::isfinite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 1.0));
    painter.setRenderHint(QPainter::Antialiasing);

    const ShapeType type = fromString<ShapeType>(shape.stringOr("shapeType", "rectangle")).value_or(ShapeType::Rectangle);
    if (type == ShapeType::Line) {
        drawLine(painter, shape, box);   // lines never cast a shadow
        painter.restore();
        return;
    }

    const QBrush fill = elementFill(shape, box, DEFAULT_SHAPE_COLOR);
    const std::optional<ShadowStyle> shadow = shadowOf(shape);
    const double border = shape.borderWidth();
    const bool bordered = border > 0 && std::isfinite(border);
    const QColor borderColor = paintColour(shape.borderColor());
    const BorderStyle borderStyle = shape.borderStyle();

    if (isPolygonShape(type)) {
        QPolygonF polygon;
        for (const QPointF& p : polygonPoints(type, box.width(), box.height()))
            polygon << box.topLeft() + p;
        QPainterPath path;
        path.addPolygon(polygon);
        path.closeSubpath();
        StrokeStyle line;
        line.width = border;
        line.color = borderColor;
        line.join = Qt::RoundJoin;
        // A double border on a polygon is one continuous line.
        if (borderStyle != BorderStyle::Double)
            line.dash = dashPattern(borderStyle, border);
        // With a border, fill and border cast one shadow together.
        const double margin = bordered ? std::ceil(border / 2) + 1 : 0;
        {
            // The bounds grow to hold the centred stroke: a border of 3 gives a margin of
            // ceil(1.5) + 1 = 3.
            ShadowLayer layer(painter, box.adjusted(-margin, -margin, margin, margin), shadow);
            layer.painter().fillPath(path, fill);
            if (bordered && shadow)
                strokePath(layer.painter(), path, line);
        }
        // The layer's destructor has already laid the fill and shadow when its scope closed, so
        // this border is drawn on top.
        if (bordered && !shadow)
            strokePath(painter, path, line);
        painter.restore();
        return;
    }

    if (type == ShapeType::Ellipse) {
        {
            // Only the fill casts the shadow here; the border below is drawn after the layer is
            // finished.
            ShadowLayer layer(painter, box, shadow);
            layer.painter().fillPath(ellipsePath(box, 0), fill);
        }
        if (bordered) {
            if (borderStyle == BorderStyle::Double) {
                drawDoubleStroke(painter, border, [&](double inset) { return ellipsePath(box, inset); }, borderColor);
            } else {
                StrokeStyle line;
                line.width = border;
                line.color = borderColor;
                line.dash = dashPattern(borderStyle, border);
                // A path inset by half the width keeps the centred stroke inside the box.
                strokePath(painter, ellipsePath(box, border / 2), line);
            }
        }
        painter.restore();
        return;
    }

    // A negative radius is treated as square corners.
    const double radius = std::max(0.0, shape.numberOr("borderRadius", 0));
    {
        ShadowLayer layer(painter, box, shadow);
        layer.painter().fillPath(roundedPath(box, radius), fill);
    }
    if (bordered) {
        if (borderStyle == BorderStyle::Double) {
            drawDoubleStroke(painter, border,
                             [&](double inset) { return roundedPath(insetRect(box, inset), innerRadius(radius, inset)); },
                             borderColor);
        } else {
            StrokeStyle line;
            line.width = border;
            line.color = borderColor;
            line.dash = dashPattern(borderStyle, border);
            strokePath(painter, roundedPath(insetRect(box, border / 2), innerRadius(radius, border / 2)), line);
        }
    }
    painter.restore();
}

} // namespace vellumo
