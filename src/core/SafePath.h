#pragma once

#include <QString>

#include <optional>

namespace vellumo {

// Joins `relative` (a path that came from outside: server data, file
// contents, links) under `root`. Refuses an empty path, an absolute path, a
// drive letter, a backslash, NUL, and "." or ".." or empty segments; the
// cleaned result is checked to stay under the root.
std::optional<QString> safeRelativePath(const QString& root, const QString& relative);

} // namespace vellumo
