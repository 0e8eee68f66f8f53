#pragma once

// Shapes of a layout: rectangles (rounded or not), ellipses, triangles,
// stars, diamonds and lines in every line and border style.

#include "document/Element.h"

#include <QBrush>
#include <QPainter>

namespace vellumo {

// The paint of a shape's (or the canvas's) fill over `box`: its effective
// gradient, else its backgroundColor, else `fallback`. A shape without a
// colour is never painted with another element's.
QBrush elementFill(const Record& canvasOrShape, const QRectF& box, std::string_view fallback);

// Draws a shape element in the painter's current transform (rotation is the
// caller's).
void drawShapeElement(QPainter& painter, const Element& shape);

} // namespace vellumo
