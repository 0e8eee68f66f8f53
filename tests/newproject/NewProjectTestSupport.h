#pragma once

// Shared by the new-project tests: finding index rows, waiting for a
// template load, and seeing the usage events the program records.

#include "core/Json.h"
#include "document/ProjectFile.h"
#include "telemetry/Telemetry.h"
#include "newproject/TemplateCatalogEntry.h"

#include <QFuture>
#include <QMutex>
#include <QString>

#include <string_view>
#include <vector>

namespace vellumo::test {

// The index row with that id; fails the test when there is none.
const TemplateCatalogEntry& catalogEntry(std::string_view id);

// Waits (running the event loop) until `future` settles; false on a time-out.
bool settle(const QFuture<ProjectFile>& future, int ms = 10000);

// Installed while it lives; events may arrive from any thread.
class TelemetrySpy : public TelemetryRecorder
{
public:
    struct Event
    {
        QString type;
        Json payload;
    };

    TelemetrySpy();
    ~TelemetrySpy() override;
    void record(const QString& type, Json payload) override;
    std::vector<Event> events() const;

private:
    mutable QMutex m_mutex;
    std::vector<Event> m_events;
};

} // namespace vellumo::test
