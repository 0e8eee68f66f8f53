/*
 * Maps each photo zone's id to its rank, from 1, in element order; a repeated id keeps its first
 * number.
 */
#include "editor/canvas/ZoneNumbers.h"

namespace vellumo {

std::unordered_map<std::string, int> photoZoneNumbers(const Template& layout)
{
    std::unordered_map<std::string, int> numbers;
    int next = 0;
    for (const Element& e : layout.elements)
        if (e.is(ElementType::PhotoZone))
            numbers.emplace(e.id(), ++next);
    return numbers;
}

} // namespace vellumo
