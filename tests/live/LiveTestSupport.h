#pragma once

// Helpers of the live-engine and deep-link tests: waiting for futures while
// the event loop runs, and a telemetry recorder that keeps what it saw.

#include "core/JsonWriter.h"
#include "telemetry/Telemetry.h"

#include <QFuture>
#include <QStringList>
#include <QTest>

#include <mutex>
#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace vellumo::test {

template <typename T>
bool waitFor(const QFuture<T>& future, int ms = 10000)
{
    return QTest::qWaitFor([&] { return future.isFinished(); }, ms);
}

// Every event recorded while it lives, as "type {payload}".
class TelemetrySpy : public TelemetryRecorder
{
public:
    TelemetrySpy() { installTelemetryRecorder(this); }
    ~TelemetrySpy() override { installTelemetryRecorder(nullptr); }

    void record(const QString& type, Json payload) override
    {
        std::lock_guard lock(m_mutex);
        m_events << type + QLatin1Char(' ') + QString::fromStdString(toJsonText(payload, 0));
    }
    QStringList events() const
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_events.clear();
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_events;
};

} // namespace vellumo::test
