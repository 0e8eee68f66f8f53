#pragma once

// Reading CSS font-family lists ("'Open Sans', sans-serif") and the font
// shorthand renders ask for ("italic bold 40px 'Open Sans', sans-serif").

#include <QString>
#include <QStringList>

namespace vellumo {

// The families of a list, in order: split at the commas outside quotes,
// trimmed, surrounding quotes removed; empty entries are dropped.
QStringList splitFontFamilyList(const QString& fontFamily);

// The family a text asks for first: the text before the first comma,
// trimmed, with one leading and one trailing quote or apostrophe removed.
QString firstFontFamily(const QString& fontFamily);

// "serif", "sans-serif", "monospace", "cursive", "fantasy", "system-ui", in
// any case.
bool isGenericFontFamily(const QString& family);

// The family list of a font shorthand: what follows its size ("40px ").
// Empty when the text has no size in pixels.
QString fontFamilyOfShorthand(const QString& shorthand);

} // namespace vellumo
