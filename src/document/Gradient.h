#pragma once

// A two-colour gradient of a background, a shape or an image overlay.

#include "core/Json.h"

#include <optional>
#include <string>
#include <string_view>

namespace vellumo {

struct Gradient
{
    std::string type = "linear";  // "linear" or "radial"
    std::string from;
    std::string to;
    std::optional<double> angle;  // linear: CSS degrees, as stored
    double cx = 0.5;              // radial centre, fractions of the box
    double cy = 0.45;
    double radius = 0.9;          // radial, fraction of the box's longer side

    bool isRadial() const { return type == "radial"; }

    // A stored gradient record; absent fields take the defaults above.
    static Gradient fromJson(const Json& record);

    bool operator==(const Gradient&) const = default;
};

// The soft radial halo of a "presque-plat" background: the colour 4 % lighter
// at the centre and 4 % darker at the rim. A colour that is not six hex
// digits (with or without "#", surrounding blanks ignored) is used unchanged
// at both ends.
Gradient presquePlatGradient(std::string_view colour);

} // namespace vellumo
