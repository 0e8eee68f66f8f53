#pragma once

// Conversion from the program's CSS colours to Qt. Always parse CSS text with
// parseCssColor(): QColor would read "#rrggbbaa" as ARGB.

#include "core/CssColor.h"

#include <QColor>

#include <optional>
#include <string_view>

namespace vellumo {

inline QColor toQColor(const Rgba& c)
{
    QColor q(c.r, c.g, c.b);
    q.setAlphaF(static_cast<float>(c.a));
    return q;
}

// The colour of a CSS text, or `fallback` when it is not one.
inline QColor cssToQColor(std::string_view css, const QColor& fallback = QColor())
{
    const auto c = parseCssColor(css);
    return c ? toQColor(*c) : fallback;
}

} // namespace vellumo
