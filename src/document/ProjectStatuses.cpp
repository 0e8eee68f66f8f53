/*
 * Holds the display table for the six project statuses, looks up a status's row and reads a status
 * from project metadata.
 */
#include "document/ProjectStatuses.h"

namespace vellumo {

// Only the first four rows are manual; Published and ToRepublish are not, and ToRepublish alone
// has an icon.
const std::array<ProjectStatusRow, 6> PROJECT_STATUSES{{
    {ProjectStatus::Draft, "status.draft", "var(--text-muted)", "var(--bg-tertiary)", true, ""},
    {ProjectStatus::InProgress, "status.in_progress", "var(--warning)", "var(--warning-muted)", true, ""},
    {ProjectStatus::Validated, "status.validated", "var(--success)", "var(--success-muted)", true, ""},
    {ProjectStatus::Template, "status.template", "var(--info)", "var(--info-muted)", true, ""},
    {ProjectStatus::Published, "status.published", "var(--accent-primary)", "var(--accent-muted)", false, ""},
    {ProjectStatus::ToRepublish, "status.to_republish", "var(--warning)", "var(--warning-muted)", false, "\xE2\x9A\xA0\xEF\xB8\x8F"},
}};

const ProjectStatusRow& projectStatusRow(ProjectStatus status)
{
    for (const ProjectStatusRow& row : PROJECT_STATUSES)
        if (row.status == status)
            return row;
    // A status with no row falls back to the first row, the draft's.
    return PROJECT_STATUSES.front();
}

ProjectStatus readProjectStatus(const Json& metadata)
{
    // A status that is absent or unknown to fromString reads as Draft.
    if (const auto s = jsonString(metadata, "status"))
        if (const auto status = fromString<ProjectStatus>(*s))
            return *status;
    return ProjectStatus::Draft;
}

} // namespace vellumo
