#pragma once

// The colour and gradient fills of backgrounds, shapes and image overlays, in
// their two forms: a CSS background text (for views that take CSS) and a Qt
// brush over a box (renders and the stage). The two are close, not equal:
// the CSS radial form ignores the radius that the brush uses.

#include "core/Json.h"
#include "document/Gradient.h"
#include "document/Record.h"

#include <QBrush>
#include <QColor>
#include <QLinearGradient>
#include <QRadialGradient>
#include <QRectF>

#include <optional>
#include <string>
#include <string_view>

namespace vellumo {

// Moves each channel of a six-digit hex colour (any case, "#" optional,
// surrounding blanks ignored) towards white by `t`: round(c + (255 - c) t).
// Gives "#rrggbb" in lower case; any other value comes back unchanged.
std::string lightenColor(std::string_view colour, double t);
// The same towards black: round(c (1 - t)).
std::string darkenColor(std::string_view colour, double t);
// "rgba(r, g, b, a)" of a six-digit hex colour; any other value unchanged.
std::string colorWithAlpha(std::string_view colour, double alpha);

// A CSS colour as Qt paints it; anything that is not a colour paints nothing.
QColor paintColour(std::string_view css);

// The angle a linear gradient without one is drawn at: CSS's own default,
// top to bottom.
inline constexpr double DEFAULT_LINEAR_ANGLE = 180;

// "linear-gradient(<angle>deg, <from>, <to>)".
std::string linearGradientCss(const Gradient& gradient);
// "radial-gradient(circle farthest-side at <cx>% <cy>%, <from> 0%, <to> 100%)",
// percentages with two decimals.
std::string radialGradientCss(const Gradient& gradient);
// The radial form for a radial gradient, else the linear one.
std::string gradientCss(const Gradient& gradient);

// The CSS gradient line of a box of `width` x `height` for an angle in
// degrees (0 points up, 90 to the right), in the box's own coordinates.
struct GradientLine
{
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;
};
GradientLine gradientLine(double angleDegrees, double width, double height);

// `from` at the start of the box's gradient line, `to` at its end.
QLinearGradient createLinearCanvasGradient(const Gradient& gradient, const QRectF& box);
// Centred at (cx, cy) of the box, `from` at the centre, `to` at radius x the
// box's longer side.
QRadialGradient createRadialCanvasGradient(const Gradient& gradient, const QRectF& box);
QBrush createCanvasGradient(const Gradient& gradient, const QRectF& box);

// The gradient a canvas or a shape is filled with: its backgroundGradient
// when its fill is "gradient" (an absent backgroundFill counts as "gradient"
// when a backgroundGradient is there); none otherwise.
std::optional<Gradient> backgroundGradientOf(const Record& canvasOrShape);
// The near-flat halo of backgroundColor for the fill "presque-plat", else
// backgroundGradientOf.
std::optional<Gradient> effectiveBackgroundGradient(const Record& canvasOrShape);
// The CSS overlay of an image: the linear form of overlayGradient for the
// fill "gradient", overlayColor for "solid"; none otherwise.
std::optional<std::string> overlayCss(const Record& image);

} // namespace vellumo
