/*
 * Turns a fond, a JSON object picked by its "type" string, into either CSS background text
 * (fondCss) or painting over a box (paintFond), with one branch per type in each. Both paths read
 * fields through the same small readers, which fall back on defaults for absent, non-finite or
 * non-positive values, so CSS and paint agree on counts, angles and aura intensity. CSS text
 * rounds percentages to three decimals. Painting works in pixels of the given box, clipped to it,
 * with the painter's state saved and restored around each call.
 */
#include "render/BackgroundPainters.h"

#include "core/JsonWriter.h"
#include "render/GradientStyles.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace vellumo {

namespace {

// Past this many stripes or bands a pattern is finer than a pixel on any
// print the program makes; the loops stop there rather than hang.
constexpr int MAX_BANDS = 20000;

// Rounds to three decimals: 50 / 6 = 8.3333… becomes 8.333, which keeps the CSS percentages short.
double round3(double value)
{
    return std::round(value * 1000) / 1000;
}

std::string num(double value)
{
    return formatJsonNumber(value);
}

std::string text(const Json& fond, std::string_view key)
{
    return jsonStringOr(fond, key, "");
}

// The "nb" field only when it is finite and above 0, else the fallback, so the periods below never
// divide by zero, a negative or NaN.
double countOr(const Json& fond, double fallback)
{
    const auto nb = jsonNumber(fond, "nb");
    return nb && std::isfinite(*nb) && *nb > 0 ? *nb : fallback;
}

// Any finite angle is passed through, negative or past 360; only absent or non-finite values take
// the fallback.
double angleOr(const Json& fond, double fallback)
{
    const auto angle = jsonNumber(fond, "angle");
    return angle && std::isfinite(*angle) ? *angle : fallback;
}

// An absent or non-finite intensity takes the default; a given one is clamped, so 1.4 gives 1 and
// -0.2 gives 0.
double auraIntensity(const Json& fond)
{
    const auto i = jsonNumber(fond, "intensite");
    if (!i || !std::isfinite(*i))
        return AURA_INTENSITE_DEFAUT;
    return std::clamp(*i, 0.0, 1.0);
}

// Any "base" string wins; otherwise the base is "couleur" lightened by AURA_BASE_ECLAIRCIE.
std::string auraBase(const Json& fond)
{
    if (const auto base = jsonString(fond, "base"))
        return *base;
    return lightenColor(text(fond, "couleur"), AURA_BASE_ECLAIRCIE);
}

// The colour at `alpha` of its own opacity, as "color-mix(…, transparent)"
// would give it.
QColor withOpacity(std::string_view css, double alpha)
{
    QColor c = paintColour(css);
    c.setAlphaF(float(c.alphaF() * alpha));
    return c;
}

// Each period of 100 / n percent is split in halves, "from" then "to": with n = 8, h = 6.25 and p
// = 12.5, giving "from 0% 6.25%, to 6.25% 12.5%".
std::string rayuresCss(const Json& fond)
{
    const double n = countOr(fond, RAYURES_NB_DEFAUT);
    const std::string h = num(round3(50 / n));
    const std::string p = num(round3(100 / n));
    return "repeating-linear-gradient(" + num(angleOr(fond, 90)) + "deg, " + text(fond, "from") + " 0% " + h + "%, "
        + text(fond, "to") + " " + h + "% " + p + "%)";
}

// Each period a = 100 / n holds a band a third of it wide, centred: with n = 6, a = 16.667, r =
// 5.556, s = 5.556 and e = 11.111. The same stops run at 0 and 90 degrees over the flat "to"
// colour.
std::string carreauxCss(const Json& fond)
{
    const double n = countOr(fond, CARREAUX_NB_DEFAUT);
    const double a = 100 / n;
    const double r = 100 / (3 * n);
    const double s = (a - r) / 2;
    const double e = s + r;
    const std::string band = "color-mix(in srgb, " + text(fond, "from") + " 55%, transparent)";
    const std::string stops = "transparent 0% " + num(round3(s)) + "%, " + band + " " + num(round3(s)) + "% "
        + num(round3(e)) + "%, transparent " + num(round3(e)) + "% " + num(round3(a)) + "%";
    return "repeating-linear-gradient(0deg, " + stops + "), repeating-linear-gradient(90deg, " + stops + "), "
        + text(fond, "to");
}

// Two glows of the colour from the top-right and bottom-left corners, the second at 0.879 of the
// first (i = 0.66 gives 66% and 58.014%), a white centre glow, then the base as the bottom layer.
std::string auraCss(const Json& fond)
{
    const std::string c = text(fond, "couleur");
    const double i = auraIntensity(fond);
    return "radial-gradient(72% 66% at 100% 0%, color-mix(in srgb, " + c + " " + num(round3(100 * i))
        + "%, transparent), transparent 60%), "
        + "radial-gradient(72% 66% at 0% 100%, color-mix(in srgb, " + c + " " + num(round3(87.9 * i))
        + "%, transparent), transparent 60%), "
        + "radial-gradient(46% 46% at 50% 48%, color-mix(in srgb, #ffffff 80%, transparent), transparent 62%), "
        + auraBase(fond);
}

// The box's extent along the stripe direction, |w sin a| + |h cos a|, divided by n gives the
// period: at 90 degrees on a 400 x 300 box with n = 8, that is 400 / 8 = 50 px.
void paintRayures(QPainter& painter, const Json& fond, const QRectF& box)
{
    painter.fillRect(box, paintColour(text(fond, "to")));
    const double n = countOr(fond, RAYURES_NB_DEFAUT);
    const double angle = angleOr(fond, 90);
    const double a = qDegreesToRadians(angle);
    const double period = (std::abs(box.width() * std::sin(a)) + std::abs(box.height() * std::cos(a))) / n;
    const double d = std::hypot(box.width(), box.height());
    // Stops on a zero or NaN period, and when spanning the diagonal both ways would take more than
    // MAX_BANDS stripes.
    if (!(period > 0) || 2 * d / period > MAX_BANDS)
        return;
    const QColor from = paintColour(text(fond, "from"));
    // Rotating by angle - 90 about the centre leaves the default 90 degrees unrotated, so stripes
    // are vertical bands stepping along x. Each band is 2d tall, d being the diagonal, so the
    // rotated stripes reach every corner; the clip trims the rest.
    painter.translate(box.center());
    painter.rotate(angle - 90);
    for (double x = -d; x < d; x += period)
        painter.fillRect(QRectF(x, -d, period / 2, 2 * d), from);
}

// Horizontal then vertical bands, each a third of a period wide and centred in it, drawn at
// CARREAUX_ALPHA of the current opacity. With a 300 px tall box and n = 6, stepH = 50, bandH =
// 16.67, and the first band starts 16.67 px below the top.
void paintCarreaux(QPainter& painter, const Json& fond, const QRectF& box)
{
    painter.fillRect(box, paintColour(text(fond, "to")));
    const double n = countOr(fond, CARREAUX_NB_DEFAUT);
    if (n > MAX_BANDS)
        return;
    const QColor from = paintColour(text(fond, "from"));
    painter.setOpacity(painter.opacity() * CARREAUX_ALPHA);
    const double bandH = box.height() / (3 * n);
    const double stepH = box.height() / n;
    // A zero-height box gives stepH 0, which would never advance the loop.
    if (stepH > 0)
        for (double y = box.top() + (stepH - bandH) / 2; y < box.bottom(); y += stepH)
            painter.fillRect(QRectF(box.left(), y, box.width(), bandH), from);
    const double bandW = box.width() / (3 * n);
    const double stepW = box.width() / n;
    if (stepW > 0)
        for (double x = box.left() + (stepW - bandW) / 2; x < box.right(); x += stepW)
            painter.fillRect(QRectF(x, box.top(), bandW, box.height()), from);
}

// Glows of radius 0.66 of the diagonal fade from the colour at the given alpha to fully
// transparent, over the base fill.
void paintAura(QPainter& painter, const Json& fond, const QRectF& box)
{
    painter.fillRect(box, paintColour(auraBase(fond)));
    const std::string c = text(fond, "couleur");
    const double i = auraIntensity(fond);
    const double radius = 0.66 * std::hypot(box.width(), box.height());
    // A zero or NaN radius leaves only the base.
    if (!(radius > 0))
        return;
    const auto glow = [&](const QPointF& centre, double alpha) {
        QRadialGradient g(centre, radius);
        g.setColorAt(0, withOpacity(c, alpha));
        g.setColorAt(1, withOpacity(c, 0));
        painter.fillRect(box, g);
    };
    glow(box.topRight(), i);
    // The second glow's alpha is rounded the same way as the 87.9% factor in auraCss.
    glow(box.bottomLeft(), round3(0.879 * i));
}

} // namespace

Gradient fondToGradient(const Json& fond)
{
    Gradient g;
    g.from = text(fond, "from");
    g.to = text(fond, "to");
    // Any other mode, or none, gives the radial form.
    if (jsonStringOr(fond, "mode", "") == "linear") {
        g.type = "linear";
        g.angle = angleOr(fond, 90);
        return g;
    }
    g.type = "radial";
    g.cx = jsonNumberOr(fond, "cx", 0.5);
    g.cy = jsonNumberOr(fond, "cy", 0.45);
    g.radius = jsonNumberOr(fond, "radius", 0.9);
    return g;
}

// An unknown or missing type yields an empty string; "texture" yields just its "couleur" text.
std::string fondCss(const Json& fond)
{
    const std::string type = jsonStringOr(fond, "type", "");
    if (type == "rayures")
        return rayuresCss(fond);
    if (type == "carreaux")
        return carreauxCss(fond);
    if (type == "aura")
        return auraCss(fond);
    if (type == "presque-plat")
        return gradientCss(presquePlatGradient(text(fond, "couleur")));
    if (type == "degrade")
        return gradientCss(fondToGradient(fond));
    if (type == "texture")
        return text(fond, "couleur");
    return {};
}

void paintFond(QPainter& painter, const Json& fond, const QRectF& box)
{
    const std::string type = jsonStringOr(fond, "type", "");
    painter.save();
    // Intersecting the clip keeps every pattern inside the box; the restore below undoes this clip
    // and any translation, rotation or opacity the painters set.
    painter.setClipRect(box, Qt::IntersectClip);
    if (type == "rayures")
        paintRayures(painter, fond, box);
    else if (type == "carreaux")
        paintCarreaux(painter, fond, box);
    else if (type == "aura")
        paintAura(painter, fond, box);
    else if (type == "presque-plat")
        painter.fillRect(box, createRadialCanvasGradient(presquePlatGradient(text(fond, "couleur")), box));
    else if (type == "degrade")
        painter.fillRect(box, createCanvasGradient(fondToGradient(fond), box));
    else if (type == "texture")
        painter.fillRect(box, paintColour(text(fond, "couleur")));
    painter.restore();
}

} // namespace vellumo
