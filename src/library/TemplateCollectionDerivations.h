#pragma once

// The documents a project made from a collection item starts from: a
// pattern re-laid onto a built-in layout, onto a screen or a video size, or
// a finished design copied. Each answers a new project file whose metadata
// are the name then the given metadata (a new id unless they give one).

#include "document/ProjectFile.h"
#include "editor/state/FormatAdaptation.h"

#include <QString>

namespace vellumo {

ProjectFile declinerSurGabarit(const ProjectFile& source, const ProjectFile& targetLayout, const QString& name,
    const Json& metadata = Json::object(), const BackgroundResolver& resolveBackground = {});
ProjectFile declinerEnEcran(const ProjectFile& source, double width, double height, const QString& name,
    const Json& metadata = Json::object(), const BackgroundResolver& resolveBackground = {});
ProjectFile declinerEnVideo(const ProjectFile& source, double width, double height, const QString& name,
    const Json& metadata = Json::object());
ProjectFile copierDocument(const ProjectFile& source, const QString& name, const Json& metadata = Json::object());

} // namespace vellumo
