#pragma once

// How each project status is shown, and which ones the user may pick.

#include "core/Json.h"
#include "document/Enums.h"

#include <array>
#include <string_view>

namespace vellumo {

struct ProjectStatusRow
{
    ProjectStatus status;
    std::string_view labelKey;  // translation key
    std::string_view color;     // design tokens of the theme
    std::string_view bg;
    bool manual;                // the user may choose it
    std::string_view icon;      // empty for none
};

// One row per status, in the order of the enumeration.
extern const std::array<ProjectStatusRow, 6> PROJECT_STATUSES;

const ProjectStatusRow& projectStatusRow(ProjectStatus status);

// The "status" of project metadata: absent (or a value this program does not
// know) reads as a draft.
ProjectStatus readProjectStatus(const Json& metadata);

} // namespace vellumo
