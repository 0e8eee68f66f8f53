#pragma once

#include <QString>

namespace vellumo {

// The title of window `main`: "● " while there are unsaved changes, the
// project's name (`defaultName` for a document never written), then the
// fixed " — Vellumo v0.24.14".
QString titreFenetre(bool dirty, const QString& projectName);

inline constexpr const char* TITLE_SUFFIX = " — Vellumo v0.24.14";

} // namespace vellumo
