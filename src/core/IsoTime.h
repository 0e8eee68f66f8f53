#pragma once

#include <QDateTime>

#include <string>

namespace vellumo {

// UTC time in the form 2024-05-01T09:30:00.000Z.
std::string toIsoUtc(const QDateTime& time);
std::string nowIsoUtc();

} // namespace vellumo
