#pragma once

// The library's clock, injectable so that tests set the time: milliseconds
// since the epoch.

#include "core/IsoTime.h"

#include <QDateTime>
#include <QString>

#include <functional>

namespace vellumo {

using LibraryClock = std::function<qint64()>;

inline LibraryClock systemLibraryClock()
{
    return [] { return QDateTime::currentMSecsSinceEpoch(); };
}

// 2024-05-01T09:30:00.000Z
inline QString isoFromMs(qint64 ms)
{
    return QString::fromStdString(toIsoUtc(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC)));
}

} // namespace vellumo
