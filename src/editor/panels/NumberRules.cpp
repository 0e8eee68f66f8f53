/*
 * Turns typed text into the number a field writes, and a stored number into the text it shows.
 */
#include "editor/panels/NumberRules.h"

#include <cmath>

namespace vellumo {

std::optional<double> numberToWrite(const QString& typed, const NumberRule& rule)
{
    QString text = typed.trimmed();
    // "1,5" reads as 1.5.
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    if (text.isEmpty())
        return std::nullopt;
    bool ok = false;
    double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    // With SIZE_RULE, "-3" is written as 1.
    if (rule.atLeast && value < *rule.atLeast)
        value = *rule.atLeast;
    // "-0" would be written as 0 anyway; keep the value plain.
    return value == 0 ? 0.0 : value;
}

QString numberText(double value, bool rounded)
{
    if (!std::isfinite(value))
        return QString();
    if (rounded)
        return QString::number(std::llround(value));
    // Two decimals: 3.14159 shows "3.14"; -0.001 rounds to -0 and shows "0".
    const double r = std::round(value * 100) / 100;
    return QString::number(r == 0 ? 0.0 : r, 'g', 12);
}

} // namespace vellumo
