#pragma once

// What a publication leaves in the library: the project's status becomes
// "published" with the event, the time, its mask ids and the events it was
// sent to, in its file and row, and in the open project's metadata.
//
// A run outlives the editor page, so another project may be open when it
// ends: the file and row written are those of the project that was
// published, and the open project's metadata is only touched when it is
// still that project.

#include "live/PublishRun.h"

#include <QString>

namespace vellumo {

class ProjectModel;
class ProjectService;

// `service` may be null (no library); `openProject` may be null (no page).
// `nowIso` is the publication time as an ISO text.
void enregistrerPublication(
    ProjectService* service, ProjectModel* openProject, const PublishOutcome& outcome, const QString& nowIso);

} // namespace vellumo
