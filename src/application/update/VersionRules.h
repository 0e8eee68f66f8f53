#pragma once

// The rules that place the running version against the published ones.

#include <QString>
#include <QStringView>

#include <optional>

namespace vellumo {

// Whether `a` is lower than `b`, comparing the dotted numbers before the
// first "-" (so "1.0.0-beta" equals "1.0"); parts of any length.
bool versionInferieure(QStringView a, QStringView b);

enum class StatutMaj { None, Optional, Required };
QString toString(StatutMaj statut); // "none", "optional", "required"

// No update: none, whatever the minimum. An update and a known minimum above
// the running version: required. Any other update: optional.
StatutMaj statutMiseAJour(const QString& running, const std::optional<QString>& minimum, bool hasUpdate);

// A version from the server as the interface shows it: plain text, cut to a
// readable length.
QString versionAffichee(const QString& version);

} // namespace vellumo
