#pragma once

#include "telemetry/Telemetry.h"
#include "platform/OsInfoService.h"

#include <QtGlobal>

#include <optional>

namespace vellumo {

// The machine as "app.environment" tells it: the system from `os` (or
// "unknown"), the primary screen's size and pixel ratio, and the memory.
AppEnvironment gatherAppEnvironment(const std::optional<OsFacts>& os);

// The memory as a browser reports it: the physical GiB rounded down to a
// power of two, at most 8, times 1024; nothing when unknown.
std::optional<int> approximateRamMb(std::optional<quint64> physicalBytes);

// The machine's physical memory, when the system tells it.
std::optional<quint64> physicalMemoryBytes();

} // namespace vellumo
