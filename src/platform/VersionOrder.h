#pragma once

// How release numbers ("0.24.14", "1.0.0-beta") compare. Every part is
// compared by its digits, so a part of any length neither overflows nor
// wraps round.

#include <QStringView>

namespace vellumo {

// Two runs of decimal digits by value (leading zeros ignored, empty = 0):
// negative, 0 or positive.
int compareDecimal(QStringView a, QStringView b);

// The dotted numeric parts only: each part counts its leading digits (0 when
// it starts with none), a missing part counts 0. What follows the first "-"
// is not looked at, so "1.0.0-beta" equals "1.0".
int compareVersionCore(QStringView a, QStringView b);

// Semantic-version order: the numeric parts, then a pre-release ("-beta")
// below its release, pre-release identifiers compared one by one; build
// metadata ("+...") ignored.
int compareSemVer(QStringView a, QStringView b);

} // namespace vellumo
