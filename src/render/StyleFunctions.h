#pragma once

// The style arithmetic the renders and the editor stage share, so that both
// draw a layout the same way: wavy lines, dash patterns, polygons, element
// transforms, corner radii, shadows and colour adjustment. Pure functions.

#include "document/Element.h"
#include "document/Enums.h"

#include <QColor>
#include <QPointF>
#include <QTransform>
#include <QVector>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumo {

// Empty placeholder zones: fill, outline (zones without border) and pictogram.
inline constexpr std::string_view PLACEHOLDER_FILL = "#E2E2DC";
inline constexpr std::string_view PLACEHOLDER_STROKE = "#CBCBC4";
inline constexpr std::string_view PLACEHOLDER_ICON_COLOR = "#8C8C85";
// The pictogram is this share of the inner box's shorter side, capped, and
// left out of boxes shorter than the minimum.
inline constexpr double PLACEHOLDER_ICON_SHARE = 0.4;
inline constexpr double PLACEHOLDER_ICON_MAX = 180;
inline constexpr double PLACEHOLDER_ICON_MIN_BOX = 48;
// An emoji glyph is this share of its box's shorter side.
inline constexpr double EMOJI_SIZE_SHARE = 0.8;
// Borders of photo zones, texts and emoji without a colour.
inline constexpr std::string_view DEFAULT_BORDER_COLOR = "#ffffff";
// Fill of a shape without a colour, and stroke of a line without one.
inline constexpr std::string_view DEFAULT_SHAPE_COLOR = "#3b82f6";
inline constexpr std::string_view DEFAULT_LINE_COLOR = "#000000";
// Default longer side of a thumbnail.
inline constexpr int THUMBNAIL_SIDE = 400;

enum class PlaceholderIcon { Photo, Video };
std::string_view toString(PlaceholderIcon icon);               // "photo", "video"
std::optional<PlaceholderIcon> placeholderIconFromString(std::string_view text);
// "video" for video layouts, "photo" for everything else.
PlaceholderIcon placeholderIconFor(ContentType contentType);

// A wave along the x axis: x in steps of wavelength / max(1, floor(samples))
// while below `length`, then the end point at `length`. A length or a
// wavelength not above 0 gives the flat segment from 0 to max(0, length).
QVector<QPointF> wavePoints(double length, double amplitude, double wavelength, double samplesPerWave = 8);
// The run of wavePoints(length, …) that draws the wave over [from, to]: the
// points whose x lies in the range and the one on each side of it, so that
// a line through them crosses the whole range. A wave far longer than what
// is shown is then computed only where it shows.
QVector<QPointF> wavePointsBetween(double length, double amplitude, double wavelength, double from, double to,
                                   double samplesPerWave = 8);

// "M x y L x y …", two decimals; "" without points.
std::string pointsToSvgPath(const QVector<QPointF>& points);
// "x,y x,y …", each coordinate rounded to two decimals without trailing zeros.
std::string svgPointsAttr(const QVector<QPointF>& points);

// The dash pattern of a line style in pixels (on, off, …): "dashed" is
// [2w, w], "dotted" [w, w] with w = max(1, width); any other style is
// continuous (empty).
QVector<double> dashPattern(std::string_view style, double width);
QVector<double> dashPattern(BorderStyle style, double width);
QVector<double> dashPattern(LineStyle style, double width);

// How a wavy line of a given thickness is drawn.
struct WavyLineParams
{
    double strokeWidth = 1;
    double amplitude = 0;
    double wavelength = 16;

    bool operator==(const WavyLineParams&) const = default;
};
WavyLineParams wavyLineParams(double thickness);

// max(0, radius - inset).
double innerRadius(double radius, double inset);

// Corner radii in the order top-left, top-right, bottom-right, bottom-left.
struct CornerRadii
{
    double topLeft = 0;
    double topRight = 0;
    double bottomRight = 0;
    double bottomLeft = 0;

    bool any() const { return topLeft > 0 || topRight > 0 || bottomRight > 0 || bottomLeft > 0; }
    // Each radius reduced by `inset`, floored at 0.
    CornerRadii inset(double inset) const;
    bool operator==(const CornerRadii&) const = default;
};
// A photo zone's radii: borderRadius on every corner while the corners are
// linked (borderRadiusLinked true or absent), else the four corner fields.
CornerRadii cornerRadiiOf(const Element& zone);

// Mirroring of an image about its box centre: (-1 or 1, -1 or 1); empty when
// neither flip is on.
std::optional<QPointF> flipScale(const Element& element);
// Placing an element: translate to (x, y), then rotate clockwise by `rotation`
// degrees, then `extra`.
QTransform elementTransform(double x, double y, double rotation, const QTransform& extra = QTransform());

bool isPolygonShape(ShapeType shapeType);
// Box-relative corners of a triangle, a diamond or a ten-point star; empty for
// the other types.
QVector<QPointF> polygonPoints(ShapeType shapeType, double width, double height);

// A drop shadow as drawn: offset in canvas pixels, blur (the Gaussian's sigma
// is half of it) and colour.
struct ShadowStyle
{
    QPointF offset{4, 4};
    double blur = 8;
    QColor color{0, 0, 0, 128};

    bool isVisible() const;
};
// The element's offset (4, 4 when absent), negated by its flips and turned by
// its rotation, so that the shadow falls where it falls on the stage.
QPointF shadowOffsetFor(const Element& element);
// The element's shadow when shadowEnabled is true; empty otherwise.
std::optional<ShadowStyle> shadowOf(const Element& element);

// Hue, saturation and lightness changes of an image.
struct ColorAdjust
{
    double hue = 0;          // degrees
    double saturation = 0;   // -100..100
    double lightness = 0;    // -100..100

    bool operator==(const ColorAdjust&) const = default;
};
// The element's colorAdjust; empty when absent or not an object.
std::optional<ColorAdjust> colorAdjustOf(const Element& element);

// One step of a colour filter, in the order CSS applies them.
struct ColorFilterStep
{
    enum class Kind { HueRotate, Saturate, Brightness };
    Kind kind = Kind::HueRotate;
    double amount = 0;   // degrees for HueRotate, a factor otherwise

    bool operator==(const ColorFilterStep&) const = default;
};
using ColorFilter = std::vector<ColorFilterStep>;
// hue-rotate(hue) when hue is not 0, saturate(1 + saturation/100) when the
// saturation is not 0, brightness(1 + lightness/100) when the lightness is
// not 0; empty for no change.
ColorFilter colorAdjustFilter(const std::optional<ColorAdjust>& adjust);
// The CSS text of a filter ("hue-rotate(30deg) saturate(1.5)"); "" when empty.
std::string colorFilterCss(const ColorFilter& filter);

} // namespace vellumo
