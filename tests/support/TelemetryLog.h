#pragma once

// The usage events the program records while the log is installed, each as
// its type and payload. Header only; a test folder using it links
// vellumo_telemetry.

#include "telemetry/Telemetry.h"

#include <QMutex>
#include <QStringList>

namespace vellumo::test {

class TelemetryLog : public TelemetryRecorder
{
public:
    TelemetryLog() { installTelemetryRecorder(this); }
    ~TelemetryLog() override { installTelemetryRecorder(nullptr); }

    void record(const QString& type, Json payload) override
    {
        QMutexLocker lock(&m_mutex);
        m_events << type + QLatin1Char(' ') + QString::fromStdString(payload.dump());
    }
    // "type {payload}" in the order recorded.
    QStringList events() const
    {
        QMutexLocker lock(&m_mutex);
        return m_events;
    }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_events.clear();
    }

private:
    mutable QMutex m_mutex;
    QStringList m_events;
};

} // namespace vellumo::test
