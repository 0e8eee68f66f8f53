/*
 * Computes the style values the renderers share: sampled wave polylines and their SVG text, dash
 * patterns, wavy-line stroke parameters, corner radii, flip and placement transforms, polygon
 * corners, drop shadows and colour-adjustment filters. Each function reads only its arguments or
 * the Element it is given and returns a new value, so calls need no particular order. Non-finite
 * or non-positive inputs are replaced by neutral values (1, 0, an empty result or a flat segment)
 * before any arithmetic, so callers can pass document numbers as they are read.
 */
#include "render/StyleFunctions.h"

#include "core/JsonWriter.h"
#include "imaging/QtColor.h"

#include <QtMath>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace vellumo {

namespace {

// Two fixed decimals for SVG paths; a small negative value such as -0.001 would print as "-0.00",
// so that text is turned into "0.00".
std::string styleFixed2(double v)
{
    // to_chars writes a decimal point whatever the C locale says.
    char buf[400];
    const auto written = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
    std::string s(buf, written.ptr);
    if (s == "-0.00")
        s = "0.00";
    return s;
}

// Two decimals at most, no trailing zeros, "-0" as "0".
std::string compact2(double v)
{
    // Rounding to hundredths can give -0: -0.004 gives -0.4, which rounds to -0, divided by 100.
    // Because -0 compares equal to 0, assigning 0 replaces it with positive zero before
    // formatting.
    double r = std::round(v * 100) / 100;
    if (r == 0)
        r = 0;
    return formatJsonNumber(r);
}

bool styleFunctionsFinite(double v) { return std::isfinite(v); }

} // namespace

std::string_view toString(PlaceholderIcon icon)
{
    return icon == PlaceholderIcon::Video ? "video" : "photo";
}

std::optional<PlaceholderIcon> placeholderIconFromString(std::string_view text)
{
    if (text == "photo")
        return PlaceholderIcon::Photo;
    if (text == "video")
        return PlaceholderIcon::Video;
    return std::nullopt;
}

PlaceholderIcon placeholderIconFor(ContentType contentType)
{
    return contentType == ContentType::Video ? PlaceholderIcon::Video : PlaceholderIcon::Photo;
}

QVector<QPointF> wavePointsBetween(double length, double amplitude, double wavelength, double from, double to,
                                   double samplesPerWave)
{
    // A bad length or wavelength, or a NaN range, falls back to the whole wave, so the caller
    // still gets a run it can draw.
    if (!(length > 0) || !(wavelength > 0) || !styleFunctionsFinite(length) || !styleFunctionsFinite(wavelength) || std::isnan(from)
        || std::isnan(to))
        return wavePoints(length, amplitude, wavelength, samplesPerWave);
    // Samples per wave are floored and kept at 1 or more, and a non-finite count counts as 1;
    // wavelength 16 with 8 samples gives a step of 2.
    const double samples = std::max(1.0, std::floor(styleFunctionsFinite(samplesPerWave) ? samplesPerWave : 1));
    const double step = wavelength / samples;
    const auto y = [&](double x) { return amplitude * std::sin(2 * M_PI * x / wavelength); };
    // Sample i lies at i * step for every i with i * step < length.
    const double count = std::ceil(length / step);
    // The window starts one sample before `from` and ends one after `to`, clamped to sample
    // indices 0..count. Example: length 100, wavelength 16 and 8 samples give step 2 and count 50;
    // from 10 and to 20 give first 4 and last 11, so x runs 8, 10, …, 22, and no end point is
    // added because 24 is still below 100.
    const double first = std::clamp(std::floor(from / step) - 1, 0.0, count);
    const double last = std::clamp(std::ceil(to / step) + 1, 0.0, count);
    QVector<QPointF> points;
    if (last < first)
        return points;
    points.reserve(qsizetype(last - first) + 2);
    // Becomes true once the window reaches the last sample below `length`, and only then does the
    // closing point at `length` belong to the run. With to = 99 in the example above, last is
    // clamped to 50, x = 100 stops the loop and (100, y(100)) is appended.
    bool reachedEnd = false;
    for (double i = first; i <= last; ++i) {
        const double x = i * step;
        if (!(x < length)) {
            reachedEnd = true;
            break;
        }
        points.append({x, y(x)});
        reachedEnd = !((i + 1) * step < length);
    }
    if (reachedEnd)
        points.append({length, y(length)});
    return points;
}

QVector<QPointF> wavePoints(double length, double amplitude, double wavelength, double samplesPerWave)
{
    if (!(length > 0) || !(wavelength > 0) || !styleFunctionsFinite(length) || !styleFunctionsFinite(wavelength))
        return {QPointF(0, 0), QPointF(styleFunctionsFinite(length) ? std::max(0.0, length) : 0.0, 0)};
    const double samples = std::max(1.0, std::floor(styleFunctionsFinite(samplesPerWave) ? samplesPerWave : 1));
    const double step = wavelength / samples;
    const auto y = [&](double x) { return amplitude * std::sin(2 * M_PI * x / wavelength); };
    QVector<QPointF> points;
    // The reservation is capped at a million points; the loop still appends as many points as the
    // length needs.
    points.reserve(qsizetype(std::min(1e6, length / step)) + 2);
    for (qsizetype i = 0;; ++i) {
        // x is computed from the index rather than summed step by step, so rounding error does not
        // build up along a long wave.
        const double x = double(i) * step;
        if (!(x < length))
            break;
        points.append({x, y(x)});
    }
    // The loop stops before x reaches `length`, so this closing point never duplicates a sample,
    // and the line ends exactly at `length`.
    points.append({length, y(length)});
    return points;
}

std::string pointsToSvgPath(const QVector<QPointF>& points)
{
    std::string out;
    for (qsizetype i = 0; i < points.size(); ++i) {
        if (i > 0)
            out += ' ';
        out += i == 0 ? "M " : "L ";
        out += styleFixed2(points[i].x());
        out += ' ';
        out += styleFixed2(points[i].y());
    }
    return out;
}

std::string svgPointsAttr(const QVector<QPointF>& points)
{
    std::string out;
    for (qsizetype i = 0; i < points.size(); ++i) {
        if (i > 0)
            out += ' ';
        out += compact2(points[i].x());
        out += ',';
        out += compact2(points[i].y());
    }
    return out;
}

QVector<double> dashPattern(std::string_view style, double width)
{
    // The width is floored at 1, and a non-finite width counts as 1, so width 0.5 gives "dashed"
    // [2, 1].
    const double w = std::max(1.0, styleFunctionsFinite(width) ? width : 1.0);
    if (style == "dashed")
        return {2 * w, w};
    if (style == "dotted")
        return {w, w};
    return {};
}

QVector<double> dashPattern(BorderStyle style, double width)
{
    return dashPattern(toString(style), width);
}

QVector<double> dashPattern(LineStyle style, double width)
{
    return dashPattern(toString(style), width);
}

WavyLineParams wavyLineParams(double thickness)
{
    const double t = std::max(1.0, styleFunctionsFinite(thickness) ? thickness : 1.0);
    WavyLineParams p;
    // The stroke is a quarter of the thickness, rounded, and kept between 1 and the thickness; the
    // amplitude takes what is left on each side. Example: thickness 12 gives stroke 3, amplitude
    // 4.5 and wavelength 24; thickness 2 gives stroke 1, amplitude 0.5 and the minimum wavelength
    // 16.
    p.strokeWidth = std::max(1.0, std::min(t, double(std::lround(t / 4))));
    p.amplitude = std::max(0.0, (t - p.strokeWidth) / 2);
    p.wavelength = std::max(16.0, 2 * t);
    return p;
}

double innerRadius(double radius, double inset)
{
    return std::max(0.0, radius - inset);
}

CornerRadii CornerRadii::inset(double by) const
{
    return {innerRadius(topLeft, by), innerRadius(topRight, by), innerRadius(bottomRight, by), innerRadius(bottomLeft, by)};
}

CornerRadii cornerRadiiOf(const Element& zone)
{
    // Corners count as linked unless borderRadiusLinked is explicitly false.
    if (!zone.isFalse("borderRadiusLinked")) {
        const double r = zone.numberOr("borderRadius", 0);
        return {r, r, r, r};
    }
    return {zone.numberOr("borderRadiusTopLeft", 0), zone.numberOr("borderRadiusTopRight", 0),
            zone.numberOr("borderRadiusBottomRight", 0), zone.numberOr("borderRadiusBottomLeft", 0)};
}

std::optional<QPointF> flipScale(const Element& element)
{
    if (!element.flipH() && !element.flipV())
        return std::nullopt;
    return QPointF(element.flipH() ? -1 : 1, element.flipV() ? -1 : 1);
}

QTransform elementTransform(double x, double y, double rotation, const QTransform& extra)
{
    QTransform t;
    t.translate(x, y);
    t.rotate(rotation);
    // Qt maps a point through the left operand first, so `extra` acts in the element's own frame;
    // t then rotates about the element's origin and moves it to (x, y).
    return extra * t;
}

bool isPolygonShape(ShapeType shapeType)
{
    return shapeType == ShapeType::Triangle || shapeType == ShapeType::Star || shapeType == ShapeType::Diamond;
}

QVector<QPointF> polygonPoints(ShapeType shapeType, double w, double h)
{
    switch (shapeType) {
    case ShapeType::Triangle:
        return {{w / 2, 0}, {0, h}, {w, h}};
    case ShapeType::Diamond:
        return {{w / 2, 0}, {w, h / 2}, {w / 2, h}, {0, h / 2}};
    case ShapeType::Star: {
        // The star is centred in the box, and its outer radius is half the shorter side, so it
        // stays regular in a box that is not square. Its points alternate between the outer radius
        // and 0.4 of it every 36 degrees, starting at the top (-90 degrees).
        const double outer = std::min(w, h) / 2;
        QVector<QPointF> points;
        for (int k = 0; k < 10; ++k) {
            const double r = k % 2 == 0 ? outer : 0.4 * outer;
            const double a = qDegreesToRadians(k * 36.0 - 90.0);
            points.append({w / 2 + r * std::cos(a), h / 2 + r * std::sin(a)});
        }
        return points;
    }
    default:
        return {};
    }
}

bool ShadowStyle::isVisible() const
{
    // A shadow shows only with a valid colour that has some alpha and with either some blur or a
    // non-zero offset.
    return color.isValid() && color.alpha() > 0 && (blur > 0 || offset.x() != 0 || offset.y() != 0);
}

QPointF shadowOffsetFor(const Element& element)
{
    double x = element.shadowOffsetX();
    double y = element.shadowOffsetY();
    // The flips come before the rotation because they mirror the element in its own frame, which
    // the rotation then turns. Example: offset (4, 4) with rotation 90 has cos 0 and sin 1, so the
    // offset becomes (-4, 4).
    if (element.flipH())
        x = -x;
    if (element.flipV())
        y = -y;
    const double rotation = element.rotation();
    if (rotation != 0 && styleFunctionsFinite(rotation)) {
        const double r = qDegreesToRadians(rotation);
        const double c = std::cos(r);
        const double s = std::sin(r);
        return {x * c - y * s, x * s + y * c};
    }
    return {x, y};
}

std::optional<ShadowStyle> shadowOf(const Element& element)
{
    if (!element.shadowEnabled())
        return std::nullopt;
    ShadowStyle shadow;
    shadow.offset = shadowOffsetFor(element);
    if (!styleFunctionsFinite(shadow.offset.x()) || !styleFunctionsFinite(shadow.offset.y()))
        shadow.offset = QPointF(0, 0);
    const double blur = element.shadowBlur();
    // A 2D context ignores a negative or non-finite blur and keeps the one it
    // had, which is none after the previous element cleared its shadow.
    shadow.blur = blur > 0 && styleFunctionsFinite(blur) ? blur : 0;
    // A colour that does not parse becomes transparent, which makes isVisible() false.
    shadow.color = cssToQColor(element.shadowColor(), QColor(Qt::transparent));
    return shadow;
}

std::optional<ColorAdjust> colorAdjustOf(const Element& element)
{
    const Json* adjust = element.get("colorAdjust");
    if (!jsonIsObject(adjust))
        return std::nullopt;
    ColorAdjust a;
    a.hue = jsonNumberOr(*adjust, "hue", 0);
    a.saturation = jsonNumberOr(*adjust, "saturation", 0);
    a.lightness = jsonNumberOr(*adjust, "lightness", 0);
    return a;
}

ColorFilter colorAdjustFilter(const std::optional<ColorAdjust>& adjust)
{
    ColorFilter filter;
    if (!adjust)
        return filter;
    // A zero or non-finite amount adds no step, so an all-zero adjustment gives an empty filter.
    // Percentages become CSS factors: saturation 50 gives saturate(1.5), and lightness -100 gives
    // brightness(0).
    if (adjust->hue != 0 && styleFunctionsFinite(adjust->hue))
        filter.push_back({ColorFilterStep::Kind::HueRotate, adjust->hue});
    if (adjust->saturation != 0 && styleFunctionsFinite(adjust->saturation))
        filter.push_back({ColorFilterStep::Kind::Saturate, 1 + adjust->saturation / 100});
    if (adjust->lightness != 0 && styleFunctionsFinite(adjust->lightness))
        filter.push_back({ColorFilterStep::Kind::Brightness, 1 + adjust->lightness / 100});
    return filter;
}

std::string colorFilterCss(const ColorFilter& filter)
{
    std::string out;
    for (const auto& step : filter) {
        if (!out.empty())
            out += ' ';
        switch (step.kind) {
        case ColorFilterStep::Kind::HueRotate:
            out += "hue-rotate(" + formatJsonNumber(step.amount) + "deg)";
            break;
        case ColorFilterStep::Kind::Saturate:
            out += "saturate(" + formatJsonNumber(step.amount) + ")";
            break;
        case ColorFilterStep::Kind::Brightness:
            out += "brightness(" + formatJsonNumber(step.amount) + ")";
            break;
        }
    }
    return out;
}

} // namespace vellumo
