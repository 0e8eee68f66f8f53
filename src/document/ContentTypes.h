#pragma once

// What a layout is for, and how many photo zones each kind allows.

#include "core/Json.h"
#include "document/Enums.h"

#include <string_view>

namespace vellumo {

// "screen" and "video" as such; anything else (absent, "layout", the
// database's "project", another text or type) is "layout".
ContentType normalizeContentType(std::string_view value);
ContentType normalizeContentType(const Json* value);

// 0 for screens, 1 for videos, +infinity for print layouts.
double maxPhotoZones(ContentType type);
double maxPhotoZones(std::string_view value);

} // namespace vellumo
