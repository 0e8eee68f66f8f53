/*
 * Free functions that read and rewrite a gradient record held as Json. Each returns a new record
 * instead of changing its argument, so the dialog can compare the old and new records. Numbers
 * that are absent or not finite read as the caller's fallback, and colours that are absent read as
 * empty strings.
 */
#include "controls/GradientRules.h"

#include <cmath>

namespace vellumo {

Json defaultGradient(const std::string& colour)
{
    Json g = Json::object();
    jsonSet(g, "type", "linear");
    jsonSet(g, "from", colour);
    jsonSet(g, "to", "#ffffff");
    jsonSet(g, "angle", DEFAULT_GRADIENT_ANGLE);
    return g;
}

bool isRadialGradient(const Json& gradient)
{
    // Any type other than "radial", including an absent one, counts as linear.
    return jsonStringOr(gradient, "type", "linear") == "radial";
}

double gradientNumber(const Json& gradient, std::string_view key, double fallback)
{
    const std::optional<double> n = jsonNumber(gradient, key);
    // NaN and infinities are rejected like absent members.
    return n && std::isfinite(*n) ? *n : fallback;
}

std::string gradientColour(const Json& gradient, std::string_view key)
{
    return jsonStringOr(gradient, key, "");
}

Json withMember(Json record, std::string_view key, Json value)
{
    if (!record.is_object())
        record = Json::object();
    jsonSet(record, key, std::move(value));
    return record;
}

Json withGradientType(const Json& gradient, bool radial)
{
    // When the type already matches, the record is returned as it is, so the caller sees no
    // change.
    if (radial == isRadialGradient(gradient))
        return gradient;
    // A switch builds a fresh record that carries over only the two colours. Every other member,
    // such as an angle or a centre, is dropped and replaced by the defaults for the new type.
    Json g = Json::object();
    jsonSet(g, "type", radial ? "radial" : "linear");
    jsonSet(g, "from", gradientColour(gradient, "from"));
    jsonSet(g, "to", gradientColour(gradient, "to"));
    if (radial) {
        jsonSet(g, "cx", DEFAULT_RADIAL_CX);
        jsonSet(g, "cy", DEFAULT_RADIAL_CY);
        jsonSet(g, "radius", DEFAULT_RADIAL_RADIUS);
    } else {
        jsonSet(g, "angle", DEFAULT_GRADIENT_ANGLE);
    }
    return g;
}

Json withColoursSwapped(const Json& gradient)
{
    Json g = gradient.is_object() ? gradient : Json::object();
    const Json* from = jsonFind(g, "from");
    const Json* to = jsonFind(g, "to");
    // A missing colour is swapped in as an empty string.
    const Json oldFrom = from ? *from : Json("");
    const Json oldTo = to ? *to : Json("");
    jsonSet(g, "from", oldTo);
    jsonSet(g, "to", oldFrom);
    return g;
}

double normaliseAngle(double typed)
{
    if (!std::isfinite(typed))
        return 0;
    // fmod keeps the sign of its input: -90 stays -90 and becomes 270 after adding 360, while 725
    // gives 5.
    double a = std::fmod(typed, 360.0);
    if (a < 0)
        a += 360;
    return a == 0 ? 0 : a;  // no -0
}

} // namespace vellumo
