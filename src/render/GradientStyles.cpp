/*
 * Builds the fills of backgrounds, shapes and image overlays. Small helpers turn six-digit hex
 * colours into lighter, darker or translucent CSS. The CSS functions write gradient text, and the
 * canvas functions lay the same gradients out as Qt brushes over a box along the CSS gradient
 * line. The record readers choose the fill from backgroundFill or overlayFill, and answer none
 * when the fields describe no fill.
 */
#include "render/GradientStyles.h"

#include "core/HexDigit.h"
#include "core/JsonWriter.h"
#include "imaging/QtColor.h"

#include <QtMath>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace vellumo {

namespace {

// Writes "#rrggbb" in lower case. The 8-byte buffer holds the hash, six digits and the terminator
// when each channel is 0..255.
std::string hexOf(int r, int g, int b)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", r, g, b);
    return buf;
}

// Gives two-decimal fixed text, e.g. 33.333 becomes "33.33". The buffer is wide enough for the
// largest finite double in fixed form.
std::string fixed2(double value)
{
    // to_chars writes a decimal point whatever the C locale says.
    char buf[400];
    const auto written = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
    return std::string(buf, written.ptr);
}

double angleOf(const Gradient& gradient)
{
    // An absent or non-finite angle falls back to 180 degrees, top to bottom.
    return gradient.angle && std::isfinite(*gradient.angle) ? *gradient.angle : DEFAULT_LINEAR_ANGLE;
}

} // namespace

std::string lightenColor(std::string_view colour, double t)
{
    // Any text that sixHexDigits rejects is returned as given.
    const auto rgb = sixHexDigits(colour);
    if (!rgb)
        return std::string(colour);
    // Example: channel 64 with t 0.5 gives round(64 + 191 x 0.5) = round(159.5) = 160, which is
    // a0.
    const auto up = [t](int c) { return int(std::round(c + (255 - c) * t)); };
    return hexOf(up((*rgb)[0]), up((*rgb)[1]), up((*rgb)[2]));
}

std::string darkenColor(std::string_view colour, double t)
{
    const auto rgb = sixHexDigits(colour);
    if (!rgb)
        return std::string(colour);
    // Example: channel 64 with t 0.25 gives round(64 x 0.75) = 48.
    const auto down = [t](int c) { return int(std::round(c * (1 - t))); };
    return hexOf(down((*rgb)[0]), down((*rgb)[1]), down((*rgb)[2]));
}

std::string colorWithAlpha(std::string_view colour, double alpha)
{
    const auto rgb = sixHexDigits(colour);
    if (!rgb)
        return std::string(colour);
    // The channels are written in decimal, e.g. "#ff8000" gives 255, 128 and 0, followed by the
    // alpha as formatJsonNumber writes it.
    return "rgba(" + std::to_string((*rgb)[0]) + ", " + std::to_string((*rgb)[1]) + ", " + std::to_string((*rgb)[2])
        + ", " + formatJsonNumber(alpha) + ")";
}

QColor paintColour(std::string_view css)
{
    // Any text Qt cannot read as a colour becomes transparent, so it paints nothing.
    return cssToQColor(css, QColor(Qt::transparent));
}

std::string linearGradientCss(const Gradient& gradient)
{
    return "linear-gradient(" + formatJsonNumber(angleOf(gradient)) + "deg, " + gradient.from + ", " + gradient.to + ")";
}

std::string radialGradientCss(const Gradient& gradient)
{
    // The centre is written in percent: cx 0.5 and cy 0.25 give "at 50.00% 25.00%". The gradient's
    // radius does not appear in the text.
    return "radial-gradient(circle farthest-side at " + fixed2(gradient.cx * 100) + "% " + fixed2(gradient.cy * 100)
        + "%, " + gradient.from + " 0%, " + gradient.to + " 100%)";
}

std::string gradientCss(const Gradient& gradient)
{
    return gradient.isRadial() ? radialGradientCss(gradient) : linearGradientCss(gradient);
}

GradientLine gradientLine(double angleDegrees, double width, double height)
{
    const double a = qDegreesToRadians(angleDegrees);
    const double sx = std::sin(a);
    const double cy = std::cos(a);
    // The line's length is the CSS one, |w sin a| + |h cos a|, so the end colours reach the box's
    // far corners; the line passes through the box centre.
    const double length = std::abs(width * sx) + std::abs(height * cy);
    const double dx = sx * length / 2;
    // dy is negated because 0 degrees points up while y grows downwards. Example: 180 degrees in a
    // 200 x 100 box gives (100, 0) to (100, 100); 90 degrees gives (0, 50) to (200, 50).
    const double dy = -cy * length / 2;
    return {width / 2 - dx, height / 2 - dy, width / 2 + dx, height / 2 + dy};
}

QLinearGradient createLinearCanvasGradient(const Gradient& gradient, const QRectF& box)
{
    const GradientLine line = gradientLine(angleOf(gradient), box.width(), box.height());
    // gradientLine works in the box's own coordinates, so the box origin is added to both ends.
    QLinearGradient g(box.x() + line.x0, box.y() + line.y0, box.x() + line.x1, box.y() + line.y1);
    g.setColorAt(0, paintColour(gradient.from));
    g.setColorAt(1, paintColour(gradient.to));
    return g;
}

QRadialGradient createRadialCanvasGradient(const Gradient& gradient, const QRectF& box)
{
    const QPointF centre(box.x() + gradient.cx * box.width(), box.y() + gradient.cy * box.height());
    // Example: a radius of 0.5 over a 200 x 100 box gives a 100-pixel radius.
    QRadialGradient g(centre, gradient.radius * std::max(box.width(), box.height()));
    g.setColorAt(0, paintColour(gradient.from));
    g.setColorAt(1, paintColour(gradient.to));
    return g;
}

QBrush createCanvasGradient(const Gradient& gradient, const QRectF& box)
{
    if (gradient.isRadial())
        return QBrush(createRadialCanvasGradient(gradient, box));
    return QBrush(createLinearCanvasGradient(gradient, box));
}

std::optional<Gradient> backgroundGradientOf(const Record& canvasOrShape)
{
    const Json* gradient = canvasOrShape.get("backgroundGradient");
    const auto fill = canvasOrShape.string("backgroundFill");
    // An explicit backgroundFill decides on its own, so "solid" with a stored gradient yields
    // none. Only an absent fill falls back to whether a backgroundGradient exists.
    const bool isGradient = fill ? *fill == "gradient" : gradient != nullptr;
    // A backgroundGradient that is not a JSON object also yields none.
    if (!isGradient || !jsonIsObject(gradient))
        return std::nullopt;
    return Gradient::fromJson(*gradient);
}

std::optional<Gradient> effectiveBackgroundGradient(const Record& canvasOrShape)
{
    // "presque-plat" needs backgroundColor: without one the answer is none, not the stored
    // gradient.
    if (canvasOrShape.string("backgroundFill") == std::optional<std::string>("presque-plat")) {
        const auto colour = canvasOrShape.string("backgroundColor");
        if (!colour)
            return std::nullopt;
        return presquePlatGradient(*colour);
    }
    return backgroundGradientOf(canvasOrShape);
}

std::optional<std::string> overlayCss(const Record& image)
{
    const auto fill = image.string("overlayFill");
    if (fill == std::optional<std::string>("gradient")) {
        const Json* gradient = image.get("overlayGradient");
        if (!jsonIsObject(gradient))
            return std::nullopt;
        return linearGradientCss(Gradient::fromJson(*gradient));
    }
    // The solid overlay is overlayColor as stored, and none when the record holds no such string.
    if (fill == std::optional<std::string>("solid"))
        return image.string("overlayColor");
    return std::nullopt;
}

} // namespace vellumo
