#pragma once

// Paths and borders shared by photo zones, texts, emoji and shapes: boxes
// with per-corner radii, box borders in every style and the double border.

#include "render/StyleFunctions.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>

#include <functional>

namespace vellumo {

// A rectangle with a radius per corner, as a 2D context's roundRect draws
// it: radii that do not fit a side are all scaled down by the same factor.
// Without radii, a plain rectangle.
QPainterPath roundedRectPath(const QRectF& box, const CornerRadii& radii);

// A line of `width` along `path`, dashed by `dash` (pixels; empty for a
// continuous line), with the 2D context's butt caps and mitred joins unless
// told otherwise.
struct StrokeStyle
{
    double width = 1;
    QColor color;
    QVector<double> dash;
    Qt::PenCapStyle cap = Qt::FlatCap;
    Qt::PenJoinStyle join = Qt::MiterJoin;
};
QPen strokePen(const StrokeStyle& style);
void strokePath(QPainter& painter, const QPainterPath& path, const StrokeStyle& style);

// A path of the same figure inset by some pixels on every side.
using InsetPath = std::function<QPainterPath(double inset)>;

// Two lines of s = max(1, w / 3): one along the path inset by s / 2, one
// along the path inset by w - s / 2, each stroked on its own.
void drawDoubleStroke(QPainter& painter, double borderWidth, const InsetPath& pathAt, const QColor& color);

// The border of a photo zone, a text or an emoji: nothing for a width not
// above 0; "double" as drawDoubleStroke; any other style one line of the
// border width inside the box, dashed by the style. Rounded corners keep
// their radii reduced by each line's inset.
void drawBoxBorder(QPainter& painter, const QRectF& box, const CornerRadii& radii, double width,
                   const QColor& color, BorderStyle style);

// The geometry of a photo zone's frame, worked out once per zone.
struct PhotoZoneFrame
{
    QRectF box;
    double cadre = 0;      // the border width when above 0, else 0
    bool arrondi = false;  // any corner radius above 0
    CornerRadii radii;

    CornerRadii rayonsRentres(double inset) const { return radii.inset(inset); }
    // The zone inset by `inset` on every side: a rounded rectangle with the
    // radii reduced by the inset when arrondi, else a plain rectangle.
    QPainterPath tracer(double inset) const;
    // The box inside the border.
    QRectF innerBox() const;
};
PhotoZoneFrame photoZoneFrame(const Element& zone);

} // namespace vellumo
