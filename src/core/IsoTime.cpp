/*
 * Converts a time to UTC and formats it with milliseconds and a trailing Z.
 */
#include "core/IsoTime.h"

namespace vellumo {

std::string toIsoUtc(const QDateTime& time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")).toStdString();
}

std::string nowIsoUtc()
{
    return toIsoUtc(QDateTime::currentDateTimeUtc());
}

} // namespace vellumo
