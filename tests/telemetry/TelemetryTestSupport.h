#pragma once

// Shared by the telemetry tests: a scratch root with a real kestrane.db and
// settings, the file service of the production capability set, and readers
// of the event file.

#include "config/CapabilitySet.h"
#include "config/ConfigRecord.h"
#include "core/Json.h"
#include "database/LibraryThread.h"
#include "database/Settings.h"
#include "telemetry/FichierTelemetrie.h"
#include "telemetry/SessionHeartbeat.h"
#include "platform/FileAccessGrants.h"
#include "platform/FileSystemService.h"
#include "platform/PlatformPaths.h"
#include "support/ScratchRoot.h"

#include <QDir>
#include <QFile>
#include <QFuture>
#include <QTest>

#include <memory>
#include <vector>

namespace vellumo::test {

// Waits for `future` while the event loop runs (its continuations need it).
template <typename T>
QFuture<T> awaited(QFuture<T> future)
{
    EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 20000));
    return future;
}

// An activity the test switches by hand.
class FakeActivity : public SessionActivity
{
public:
    bool isActive() const override { return active; }
    void set(bool value)
    {
        active = value;
        emit changed();
    }
    bool active = true;
};

// A clock the test moves by hand.
struct FakeClock
{
    std::shared_ptr<qint64> now = std::make_shared<qint64>(1000);
    std::function<qint64()> function() const
    {
        return [n = now] { return *n; };
    }
    void advance(qint64 ms) const { *now += ms; }
};

// The settings and files of a run in the scratch root; a fixture makes it
// after its scratch root.
class TelemetryWorld
{
public:
    TelemetryWorld() { QDir().mkpath(PlatformPaths::appData()); }

    void openSettings()
    {
        library = std::make_unique<LibraryThread>();
        settings = std::make_unique<Settings>(*library, nullptr);
    }
    void closeSettings()
    {
        settings.reset();
        library.reset();
    }

    std::optional<QString> get(const char* key) { return awaited(settings->getSetting(QString::fromLatin1(key))).result(); }
    void set(const char* key, const QString& value) { awaited(settings->setSetting(QString::fromLatin1(key), value)).waitForFinished(); }

    static QString appData() { return PlatformPaths::appData(); }
    static QString eventsPath() { return FichierTelemetrie::currentPath(appData()); }
    static QString previousPath() { return FichierTelemetrie::previousPath(appData()); }

    static QByteArray readAll(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The events of the current file, one per line.
    static std::vector<Json> events()
    {
        std::vector<Json> out;
        for (const QByteArray& line : readAll(eventsPath()).split('\n'))
            if (!line.isEmpty())
                out.push_back(Json::parse(line.toStdString()));
        return out;
    }

    static QStringList types()
    {
        QStringList out;
        for (const Json& e : events())
            out << QString::fromStdString(e.value("type", ""));
        return out;
    }

    std::shared_ptr<const CapabilitySet> capabilities
        = std::make_shared<const CapabilitySet>(CapabilitySet::production(ConfigRecord::defaults()));
    std::shared_ptr<const FileSystemService> files = std::make_shared<const FileSystemService>(
        capabilities, std::make_shared<FileAccessGrants>(), PlatformPaths::scopeVariables());
    std::unique_ptr<LibraryThread> library;
    std::unique_ptr<Settings> settings;
};

class TelemetryTest : public ScratchRootTest, public TelemetryWorld
{
protected:
    void SetUp() override { openSettings(); }
    void TearDown() override { closeSettings(); }
};

} // namespace vellumo::test
