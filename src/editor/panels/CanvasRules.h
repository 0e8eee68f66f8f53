#pragma once

// The canvas section's rules: which formats a document offers, which one
// its canvas is, and what choosing a format, typing a custom size or
// switching the two-cut strip writes. Pure functions over the document.

#include "document/Patch.h"
#include "document/PrintFormats.h"
#include "document/Template.h"

#include <string>
#include <vector>

namespace vellumo {

// Screens and videos are sized exactly; print layouts by format and
// orientation.
bool isDigital(ContentType type);

// The formats offered: the group of a screen or a video, else the common
// then the extended ones.
std::vector<const PrintFormat*> offeredFormats(ContentType type);

// The format shown for the document: an id of offeredFormats, or "custom".
std::string currentFormatValue(const Template& document);

Orientation canvasOrientation(const Canvas& canvas);

// What choosing `formatId` (an offered id or "custom") writes.
Patch formatChoicePatch(const Template& document, const std::string& formatId);

// Custom sizes are never smaller than this.
inline constexpr double MIN_CUSTOM_SIDE = 100;
// A typed custom width (or height): clamped, with the format it now matches.
Patch customSizePatch(const Canvas& canvas, bool width, double value);

// Switching "Coupe double" on or off, with the sheet's format following.
Patch twoCutPatch(bool on, const std::string& currentFormat);

// Guides: enforced minimums of the typed values.
inline constexpr double MIN_MARGIN_SIZE = 1;
inline constexpr double MIN_GRID_SPACING = 5;

} // namespace vellumo
