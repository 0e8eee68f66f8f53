#pragma once

// The rules of an import into the font library that need no file and no
// network: which files are fonts, the family an import is stored under, and
// the Google Fonts family a text names.

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace vellumo {

// The font file extensions, in lower case as the program writes them.
inline constexpr std::array<const char*, 4> FONT_FILE_EXTENSIONS = {"ttf", "otf", "woff", "woff2"};

// The part of `fileName` after its last dot, in lower case; empty without a
// dot.
QString fileExtensionOf(const QString& fileName);
// One of the four font extensions, any case.
bool isFontFileExtension(const QString& extension);

// What is left of `name` for a family: without its last extension, every run
// of characters other than ASCII letters, digits, blank and hyphen made one
// blank, blanks collapsed, trimmed; "Police" when nothing is left.
QString cleanFamilyName(const QString& name);

// The family an import of `name` (a file name, or the Google family asked
// for) is stored under: its clean name, with "-2", "-3", … appended while
// a built-in face or one of `storedFamilies` already has it (case ignored).
QString importFamilyName(const QString& name, const QStringList& storedFamilies);

// The Google Fonts family `text` names: the value of a "family" query
// parameter, the name of a specimen page, or a plain name of letters,
// digits and blanks. Nothing when the text is none of these.
std::optional<QString> googleFontFamilyOf(const QString& text);

} // namespace vellumo
