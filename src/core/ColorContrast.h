#pragma once

// Black or white over a background colour. Only hex colours ("#rgb",
// "#rrggbb", with or without "#") are judged; anything else, "transparent"
// and an absent colour count as light.

#include <string_view>

namespace vellumo {

// Perceived luminance (0.299 R + 0.587 G + 0.114 B) / 255 above 0.5.
bool isLightColour(std::string_view colour);

// "rgba(0, 0, 0, 0.15)" over a light colour, "rgba(255, 255, 255, 0.15)" over a dark one.
std::string_view contrastOverlay(std::string_view colour);
// "#000000" over a light colour, "#ffffff" over a dark one.
std::string_view contrastTextColor(std::string_view colour);

} // namespace vellumo
