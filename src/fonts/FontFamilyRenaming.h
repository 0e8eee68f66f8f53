#pragma once

// Imported font files often share the family name written inside them
// (Brand-Regular.ttf and Brand-Bold.ttf both say "Brand"), while each is a
// family of its own in the program. Qt matches faces by that inner name, so
// each imported file is registered under a name of its own.

#include <QByteArray>
#include <QString>

namespace vellumo {

// `data` (TrueType, OpenType, WOFF or WOFF2) as an uncompressed OpenType
// file whose name table names the family `family` only, its style kept.
// Empty when Qt cannot read `data` as a font. Safe on any thread.
QByteArray fontWithFamilyName(const QByteArray& data, const QString& family);

// A family name no other face of this process uses, for the import shown as
// `family`.
QString uniqueInnerFamilyName(const QString& family);

} // namespace vellumo
