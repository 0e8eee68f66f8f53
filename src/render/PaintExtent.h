#pragma once

// The area an element's painting can reach, in canvas pixels: the stage
// sizes its per-element rasters and its repaint areas by it.

#include "document/Element.h"
#include "render/TextLayout.h"

#include <QRectF>

namespace vellumo {

// The bounding box of everything painting `element` can touch: its box
// turned by its rotation, grown by what reaches past the box (a polygon's
// border stroked on its outline, a wavy line's round caps, an emoji glyph's
// overhang, text lines that overflow), then the shadow's offset and blur,
// plus one device pixel for antialiasing at `scale` device pixels per
// canvas pixel. Empty for a box that is not finite or not an element kind.
QRectF paintExtent(const Element& element, double scale = 1, const FontFamilyResolver& families = defaultQtFamilies);

} // namespace vellumo
