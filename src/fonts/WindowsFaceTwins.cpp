/*
 * Pairs each built-in Windows face with a Liberation face and installs that pairing as a Qt font
 * substitution wherever the Windows face is absent. A fixed table holds each family, its twin and
 * whether the metrics match. Lookups trim the name and ignore case, and installWindowsFaceTwins
 * walks the built-in list, skipping Google faces and faces Qt already has.
 */
#include "fonts/WindowsFaceTwins.h"

#include "fonts/BuiltinFonts.h"

#include <QFont>
#include <QFontDatabase>

#include <array>

namespace vellumo {

namespace {

struct Twin
{
    const char* family;
    const char* twin;
    bool metric;
};

// Only Arial, Helvetica, Times New Roman and Courier New are marked as metric twins.
constexpr std::array<Twin, 12> TWINS = {{
    {"Arial", "Liberation Sans", true},
    {"Helvetica", "Liberation Sans", true},
    {"Verdana", "Liberation Sans", false},
    {"Trebuchet MS", "Liberation Sans", false},
    {"Tahoma", "Liberation Sans", false},
    {"Georgia", "Liberation Serif", false},
    {"Times New Roman", "Liberation Serif", true},
    {"Palatino Linotype", "Liberation Serif", false},
    {"Courier New", "Liberation Mono", true},
    {"Lucida Console", "Liberation Mono", false},
    {"Impact", "Liberation Sans", false},
    {"Comic Sans MS", "Liberation Sans", false},
}};

const Twin* findTwin(const QString& family)
{
    // Linear search ignoring case; the first match wins.
    for (const Twin& t : TWINS)
        if (family.compare(QLatin1String(t.family), Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

} // namespace

QString windowsFaceTwin(const QString& family)
{
    // " arial " finds "Liberation Sans"; an unknown face gives an empty string.
    const Twin* t = findTwin(family.trimmed());
    return t ? QString::fromLatin1(t->twin) : QString();
}

bool isMetricTwin(const QString& family)
{
    const Twin* t = findTwin(family.trimmed());
    return t && t->metric;
}

void installWindowsFaceTwins()
{
    for (const BuiltinFont& font : BUILTIN_FONTS) {
        if (font.isGoogleFont)
            continue;
        const QString family = QString::fromUtf8(font.family.data(), qsizetype(font.family.size()));
        if (QFontDatabase::hasFamily(family))
            continue;
        const QString twin = windowsFaceTwin(family);
        // The contains check keeps a repeated call from adding the same substitute twice.
        if (!twin.isEmpty() && !QFont::substitutes(family).contains(twin))
            QFont::insertSubstitution(family, twin);
    }
}

} // namespace vellumo
