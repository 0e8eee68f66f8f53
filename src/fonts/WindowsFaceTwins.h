#pragma once

// The Windows faces of the built-in list are not installed everywhere (Linux,
// a trimmed Windows). Where one is missing, Qt draws it with the Liberation
// face of its class: the metric twin for Arial, Helvetica, Times New Roman
// and Courier New, so that lines break where they would on Windows, and the
// closest class for the faces that have no twin.

#include <QString>

namespace vellumo {

// The Liberation face standing in for `family`; empty for a face that is not
// one of the built-in Windows faces.
QString windowsFaceTwin(const QString& family);
// Whether the twin has the same metrics as the face.
bool isMetricTwin(const QString& family);

// Registers a substitution for every built-in Windows face that Qt does not
// find; installed faces are left alone. Safe to call more than once.
void installWindowsFaceTwins();

} // namespace vellumo
