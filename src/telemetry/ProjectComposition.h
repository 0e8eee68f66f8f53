#pragma once

#include "core/Json.h"

namespace vellumo {

struct Template;

// The payload of "project.composition": what a layout is made of, in counts
// and codes only (never a name, a text or a picture).
//   "elements":  a count per element type, the five known types always
//                present, any other type met after them;
//   "fonts":     "embedded", the built-in names of the built-in families
//                the texts use, and "imported_count", the number of other
//                families;
//   "features":  those present, in the order gradient, lock, hidden, crop,
//                preview, stroke_style, two_cut;
//   "catalogue_elements": the catalogue ids of the images.
// Lists hold each value once, in order of first appearance.
Json projectComposition(const Template& document);

} // namespace vellumo
