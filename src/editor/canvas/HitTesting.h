#pragma once

// What lies under the pointer on the stage, and what a marquee takes, in
// canvas pixels. Only elements with a drawable box count: a known kind and a
// finite box without negative sides.

#include "document/Template.h"

#include <QPointF>
#include <QRectF>

#include <optional>
#include <string>
#include <vector>

namespace vellumo {

// A marquee starts once the pointer has gone this far (|dx| + |dy|, screen pixels).
inline constexpr double MARQUEE_THRESHOLD = 4;

// The element's unrotated box; empty for an unknown kind or a box that is
// not finite or has a negative side.
std::optional<QRectF> drawableBox(const Element& element);

// Whether `point` lies in the element's box turned by its rotation.
bool rotatedBoxContains(const Element& element, QPointF point);

// The element a press at `point` reaches: the topmost visible one whose
// turned box holds the point. Locked elements (or those of locked folders)
// let the press through to what lies below. Nothing outside the canvas,
// nor, on a mirrored two-cut sheet, outside the half the designer works in.
const Element* elementAt(const Template& layout, QPointF point);

// The normalised rectangle between two points.
QRectF marqueeRect(QPointF a, QPointF b);
bool passesMarqueeThreshold(QPointF startScreen, QPointF nowScreen);

// The ids, in document order, of the visible and editable elements whose
// unrotated boxes overlap `rect` with a positive area (touching edges do not
// count).
std::vector<std::string> marqueeSelection(const Template& layout, const QRectF& rect);

} // namespace vellumo
