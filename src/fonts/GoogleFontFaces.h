#pragma once

// Reading the @font-face rules of a Google Fonts style sheet.

#include <QList>
#include <QString>
#include <QUrl>

namespace vellumo {

struct GoogleFontFace
{
    QString family;
    QString style = QStringLiteral("normal"); // "normal" or "italic"
    QString weight = QStringLiteral("400");
    QUrl file;                                  // the face's font file
    QString unicodeRange;                       // as written; empty: every character

    bool operator==(const GoogleFontFace&) const = default;
};

// The faces of `css` whose file lies on `filesHost` (scheme, host and port of
// the font-file server) and ends in ".ttf", ".otf", ".woff" or ".woff2" (any
// case). Of a rule's sources the first TrueType or OpenType one is taken,
// else the first other usable one; rules without a usable source are left
// out.
QList<GoogleFontFace> parseGoogleFontFaces(const QString& css, const QUrl& filesHost);

// Whether a CSS unicode-range ("U+0000-00FF, U+0131, U+04??") covers
// `codePoint`; an empty range covers everything.
bool unicodeRangeCovers(const QString& unicodeRange, char32_t codePoint);

} // namespace vellumo
