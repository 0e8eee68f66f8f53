#pragma once

#include "telemetry/TelemetryEvent.h"

#include <QFuture>

namespace vellumo {

// Where the telemetry module hands its events. write() is called from any
// thread and must only queue; flush() ends once what was written before it
// is stored.
class TelemetrySink
{
public:
    virtual ~TelemetrySink() = default;
    virtual void write(TelemetryEvent event) = 0;
    virtual QFuture<void> flush() = 0;
};

} // namespace vellumo
