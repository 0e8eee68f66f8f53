#pragma once

// The index of the built-in layouts, in display order, and the choices the
// galleries make from a list of entries.

#include "newproject/TemplateCatalogEntry.h"

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace vellumo {

// Every built-in layout: landscape print, landscape and square video,
// portrait print, portrait and story video, then the two strips.
extern const std::vector<TemplateCatalogEntry> TEMPLATE_CATALOG;

inline constexpr std::array<std::string_view, 3> POPULAR_LAYOUT_IDS = {
    "4x6-1photo-C", "6x4-1photo-C", "2x6-3photos-A"};

// The print entries of `entries` whose id is popular, in POPULAR_LAYOUT_IDS
// order; ids the list lacks are skipped.
std::vector<TemplateCatalogEntry> popularLayouts(const std::vector<TemplateCatalogEntry>& entries);

// The print layout preselected among `entries`: id "4x6-1photo-C", else the
// first "P1C" on paper "6x4", else the first "P1C", else the first popular
// layout, else the first print entry. Empty when the list has no print entry.
std::optional<TemplateCatalogEntry> defaultLayout(const std::vector<TemplateCatalogEntry>& entries);

} // namespace vellumo
