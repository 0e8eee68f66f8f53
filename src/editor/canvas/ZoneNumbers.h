#pragma once

// The numbers photo zones wear on the stage.

#include "document/Template.h"

#include <string>
#include <unordered_map>

namespace vellumo {

// 1, 2, … in document order among every photo zone, hidden ones included,
// whatever the stacking order: a hidden zone keeps its number taken.
std::unordered_map<std::string, int> photoZoneNumbers(const Template& layout);

} // namespace vellumo
