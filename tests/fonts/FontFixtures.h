#pragma once

// Font files for tests and benchmarks: the Liberation faces installed with
// the program's packages, and the same faces packed as WOFF2.

#include <QByteArray>
#include <QString>

#include <ostream>

namespace vellumo::test {

// A face of /usr/share/fonts/truetype/liberation2 ("LiberationSans-Bold.ttf").
QByteArray liberationFont(const char* fileName);

// `sfnt` (a TrueType or OpenType file) as a WOFF2 file, every table stored
// untransformed (and compressed at a middling quality: the best takes
// seconds).
QByteArray woff2Of(const QByteArray& sfnt);

} // namespace vellumo::test

// Readable QStrings in test failures.
void PrintTo(const QString& text, std::ostream* os);
