/*
 * Builds the outlines used for borders and frames: rounded rectangles with per-corner radii, inset
 * copies of them, and pens set up like a 2D context's stroke. drawBoxBorder and PhotoZoneFrame
 * both get each inset outline from insetBox and CornerRadii::inset, so a line stroked along a path
 * pulled in by half its width stays inside the box. Strokes with no width or an invisible colour
 * are dropped before a pen is made.
 */
#include "render/Borders.h"

#include "imaging/QtColor.h"

#include <algorithm>
#include <cmath>

namespace vellumo {

namespace {

QRectF insetBox(const QRectF& box, double inset)
{
    // A box inset past its middle keeps no area (and no negative size).
    const double w = std::max(0.0, box.width() - 2 * inset);
    const double h = std::max(0.0, box.height() - 2 * inset);
    return QRectF(box.x() + inset, box.y() + inset, w, h);
}

} // namespace

// Negative radii count as 0. One shared scale shrinks every corner when any side's two radii
// exceed it: a 100 x 40 box with all radii 30 fits along the 100 px sides but not the 40 px ones,
// so scale = 40 / 60 and each radius becomes 20.
QPainterPath roundedRectPath(const QRectF& box, const CornerRadii& radii)
{
    QPainterPath path;
    if (!radii.any()) {
        path.addRect(box);
        return path;
    }
    double tl = std::max(0.0, radii.topLeft), tr = std::max(0.0, radii.topRight);
    double br = std::max(0.0, radii.bottomRight), bl = std::max(0.0, radii.bottomLeft);
    const double w = std::abs(box.width()), h = std::abs(box.height());
    double scale = 1;
    const auto fit = [&scale](double side, double a, double b) {
        if (a + b > side && a + b > 0)
            scale = std::min(scale, side / (a + b));
    };
    fit(w, tl, tr);
    fit(w, bl, br);
    fit(h, tl, bl);
    fit(h, tr, br);
    tl *= scale, tr *= scale, br *= scale, bl *= scale;

    const double x = box.left(), y = box.top(), r = box.right(), b = box.bottom();
    // Starting just past the top-left corner, the outline follows the top, right, bottom and left
    // edges, adding a quarter arc only where that corner's radius is above 0.
    path.moveTo(x + tl, y);
    path.lineTo(r - tr, y);
    if (tr > 0)
        path.arcTo(QRectF(r - 2 * tr, y, 2 * tr, 2 * tr), 90, -90);
    path.lineTo(r, b - br);
    if (br > 0)
        path.arcTo(QRectF(r - 2 * br, b - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(x + bl, b);
    if (bl > 0)
        path.arcTo(QRectF(x, b - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(x, y + tl);
    if (tl > 0)
        path.arcTo(QRectF(x, y, 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    return path;
}

QPen strokePen(const StrokeStyle& style)
{
    QPen pen(style.color);
    pen.setWidthF(style.width);
    pen.setCapStyle(style.cap);
    pen.setJoinStyle(style.join);
    pen.setMiterLimit(10);   // the 2D context's default
    if (!style.dash.isEmpty() && style.width > 0) {
        // Qt measures dashes in pen widths.
        QVector<qreal> pattern;
        for (double d : style.dash)
            pattern.append(d / style.width);
        // An odd list is repeated to make on/off pairs: [6, 3, 2] becomes [6, 3, 2, 6, 3, 2], and
        // at width 2 that is 3, 1.5, 1, 3, 1.5, 1.
        if (pattern.size() % 2 == 1)
            pattern += pattern;
        pen.setDashPattern(pattern);
    }
    return pen;
}

void strokePath(QPainter& painter, const QPainterPath& path, const StrokeStyle& style)
{
    // A zero, negative or NaN width, an invalid colour or a fully transparent one draws nothing.
    if (!(style.width > 0) || !style.color.isValid() || style.color.alpha() == 0)
        return;
    painter.strokePath(path, strokePen(style));
}

void drawDoubleStroke(QPainter& painter, double borderWidth, const InsetPath& pathAt, const QColor& color)
{
    // With a 9 px border, s = 3: lines centred 1.5 and 7.5 px in cover 0–3 and 6–9 px, leaving a 3
    // px gap.
    const double s = std::max(1.0, borderWidth / 3);
    StrokeStyle line;
    line.width = s;
    line.color = color;
    strokePath(painter, pathAt(s / 2), line);
    strokePath(painter, pathAt(borderWidth - s / 2), line);
}

void drawBoxBorder(QPainter& painter, const QRectF& box, const CornerRadii& radii, double width,
                   const QColor& color, BorderStyle style)
{
    // Non-finite widths also stop here, before any inset is built from them.
    if (!(width > 0) || !std::isfinite(width))
        return;
    // Each line follows the box pulled in by its inset, with radii reduced by the same amount, so
    // a stroke centred at width / 2 lies wholly inside the box.
    const auto pathAt = [&](double inset) { return roundedRectPath(insetBox(box, inset), radii.inset(inset)); };
    if (style == BorderStyle::Double) {
        drawDoubleStroke(painter, width, pathAt, color);
        return;
    }
    StrokeStyle line;
    line.width = width;
    line.color = color;
    line.dash = dashPattern(style, width);
    strokePath(painter, pathAt(width / 2), line);
}

QPainterPath PhotoZoneFrame::tracer(double inset) const
{
    const QRectF inner = insetBox(box, inset);
    if (arrondi)
        return roundedRectPath(inner, rayonsRentres(inset));
    QPainterPath path;
    path.addRect(inner);
    return path;
}

QRectF PhotoZoneFrame::innerBox() const
{
    return insetBox(box, cadre);
}

PhotoZoneFrame photoZoneFrame(const Element& zone)
{
    PhotoZoneFrame frame;
    frame.box = QRectF(zone.x(), zone.y(), zone.width(), zone.height());
    const double border = zone.borderWidth();
    // A NaN, infinite, zero or negative border width becomes 0, and innerBox is then the whole
    // zone.
    frame.cadre = border > 0 && std::isfinite(border) ? border : 0;
    frame.radii = cornerRadiiOf(zone);
    frame.arrondi = frame.radii.any();
    return frame;
}

} // namespace vellumo
