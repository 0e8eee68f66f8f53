#pragma once

// The busy 4x6 landscape print (1800 x 1200) the editor benchmarks share:
// 40 elements: a photo background, 3 shadowed photo zones, 6 ornaments, 10
// stroked texts, 12 shapes among which a wavy line, 8 emoji.

#include "document/Template.h"

namespace vellumo::bench {

Template busyPrint();

} // namespace vellumo::bench
