/*
 * Reads the two autosave settings: the on/off flag by exact text match, and the period by parsing
 * leading decimal seconds and clamping them to one day.
 */
#include "projects/open/AutoSavePeriod.h"

namespace vellumo {

bool autoSaveActif(const std::optional<QString>& value)
{
    return value && *value == QLatin1String("true");
}

int periodeAutoSaveMs(const std::optional<QString>& value)
{
    // 300 s gives 300000 ms, the answer for an absent value, text with no digits, zero or a
    // negative value.
    constexpr int fallback = DEFAULT_AUTO_SAVE_SECONDS * 1000;
    if (!value)
        return fallback;
    const QString& text = *value;
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        // A minus sign makes the value negative, so the fallback is answered without reading any
        // digits.
        if (text.at(i) == QLatin1Char('-'))
            return fallback;
        ++i;
    }
    // Counting stops at the cap, so a run of digits of any length cannot
    // overflow.
    qint64 seconds = 0;
    bool digits = false;
    for (; i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'); ++i) {
        digits = true;
        // Each step stays at or below 86401, so "99999999" stops growing at 86401 and the return
        // gives 86400000 ms; " +42abc" reads 42 and gives 42000 ms.
        seconds = std::min<qint64>(seconds * 10 + (text.at(i).unicode() - '0'), MAX_AUTO_SAVE_SECONDS + 1);
    }
    if (!digits || seconds <= 0)
        return fallback;
    return static_cast<int>(std::min<qint64>(seconds, MAX_AUTO_SAVE_SECONDS)) * 1000;
}

} // namespace vellumo
