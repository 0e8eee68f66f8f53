#pragma once

#include <QString>

// An autosave on a disk that fails, then recovers, in this process: "fsize"
// (a file-size limit below the project: a real short write), "tmpfs" (a tiny
// tmpfs over the projects folder) or "readonly" (that tmpfs made read-only),
// the last two in a private mount namespace. Prints "PASS", "FAIL <why>" or
// "SKIP <why>" and answers the exit code.
int runDiskProbe(const QString& how);
