/*
 * Helpers for the new-project tests. catalogEntry looks up TEMPLATE_CATALOG rows by id, and settle
 * runs the Qt event loop until a project load ends. TelemetrySpy installs itself as the recorder
 * for its lifetime and keeps events under a mutex, so loads that finish on other threads can
 * record while the test reads.
 */
#include "NewProjectTestSupport.h"

#include "newproject/TemplateCatalog.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace vellumo::test {

const TemplateCatalogEntry& catalogEntry(std::string_view id)
{
    const auto it = std::find_if(TEMPLATE_CATALOG.begin(), TEMPLATE_CATALOG.end(),
        [id](const TemplateCatalogEntry& e) { return e.id == id; });
    // Throwing instead of returning the end iterator means a mistyped id is never dereferenced;
    // gtest reports the exception as a failure.
    if (it == TEMPLATE_CATALOG.end())
        throw std::out_of_range("no index row " + std::string(id));
    return *it;
}

bool settle(const QFuture<ProjectFile>& future, int ms)
{
    return QTest::qWaitFor([&] { return future.isFinished(); }, ms);
}

TelemetrySpy::TelemetrySpy()
{
    installTelemetryRecorder(this);
}

TelemetrySpy::~TelemetrySpy()
{
    installTelemetryRecorder(nullptr);
}

void TelemetrySpy::record(const QString& type, Json payload)
{
    QMutexLocker lock(&m_mutex);
    m_events.push_back({type, std::move(payload)});
}

std::vector<TelemetrySpy::Event> TelemetrySpy::events() const
{
    QMutexLocker lock(&m_mutex);
    // Returns a copy taken under the lock, so callers can read it while other threads keep
    // recording.
    return m_events;
}

} // namespace vellumo::test
