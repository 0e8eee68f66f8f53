#pragma once

// The area an element's painting can reach, in canvas pixels: the stage
// sizes its per-element rasters and its repaint areas by it.

#include "document/Element.h"
#include "render/TextLayout.h"

#include <QRectF>

#include <optional>

namespace vellumo {

// The bounding box of everything painting `element` can touch: its box
// turned by its rotation, grown by what reaches past the box (a polygon's
// border stroked on its outline, a wavy line's round caps, an emoji glyph's
// overhang, text lines that overflow), then the shadow's offset and blur,
// plus one device pixel for antialiasing at `scale` device pixels per
// canvas pixel. Empty for a box that is not finite or not an element kind.
QRectF paintExtent(const Element& element, double scale = 1, const FontFamilyResolver& families = defaultQtFamilies);

// The same in two steps, for a caller that shows one element at many
// scales: what the element's drawing covers whatever the scale (text lines
// measured once), then the extent at `scale` from it. No reach for a box
// that is not finite or not an element kind, and then an empty extent.
std::optional<QRectF> paintReach(const Element& element, const FontFamilyResolver& families = defaultQtFamilies);
QRectF paintExtentFromReach(const Element& element, const std::optional<QRectF>& reach, double scale);

// The part of `element`'s box that the stage's drawing of it (photo zones in
// their editing look) covers with fully opaque paint, in canvas pixels:
// whatever lies under it there does not show. None when no part is sure to
// be: a turned box, a see-through colour, an opacity below 1, a gradient,
// or a kind whose paint depends on its content (texts, images, emoji).
// Rounded corners give up a margin of their largest radius.
std::optional<QRectF> stageOpaqueArea(const Element& element);

} // namespace vellumo
