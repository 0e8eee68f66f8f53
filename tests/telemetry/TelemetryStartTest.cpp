/*
 * Drives TelemetryStart through a telemetry module built over the fixture's settings, with a fixed
 * machine description, a hand-moved clock and a fake activity, and reads back the event file the
 * module writes. SetUp installs the module before building the start object, and TearDown destroys
 * them in the reverse order, because the start object holds a reference to the module. The tests
 * check three things: consent gates the heartbeat and uploader timers, app.environment is written
 * at once while session.start waits for its two facts, and a separate probe process leaves
 * session.end as the last line.
 */
#include "TelemetryTestSupport.h"

#include "database/SettingKeys.h"
#include "telemetry/TelemetryModule.h"
#include "telemetry/TelemetryStart.h"
#include "telemetry/TelemetryUpload.h"

#include <QCoreApplication>
#include <QProcess>

using namespace vellumo;
using namespace vellumo::test;

namespace {

class TelemetryStartTest : public TelemetryTest
{
protected:
    void SetUp() override
    {
        TelemetryTest::SetUp();
        // The module is installed before TelemetryStart is built, and the test body later calls
        // flushTelemetry and setTelemetryEnabled without passing it.
        module = std::make_unique<TelemetryModule>(*settings);
        installTelemetryModule(module.get());
        TelemetryStartServices services;
        // No HttpClient is given. These tests look only at timers and the local event file.
        services.upload = {files, appData(), nullptr, QStringLiteral("https://telemetry.vellumo.example"), settings.get()};
        services.activity = &activity;
        services.environment = [] {
            AppEnvironment e;
            e.os = "windows";
            e.screenWidth = 1920;
            e.screenHeight = 1080;
            e.scale = 1.25;
            e.ramMb = 8192;
            return e;
        };
        services.monotonic = clock.function();
        // mountMs is the fake clock's value at SetUp, 1000. After clock.advance(1234) the clock
        // reads 2234, so startup_ms comes out as 2234 − 1000 = 1234.
        services.mountMs = *clock.now;
        // The limit is one hour in milliseconds. The clock moves only 1234 ms in these tests, far
        // below it.
        services.factsLimitMs = 3600000;
        start = std::make_unique<TelemetryStart>(*module, std::move(services));
    }

    void TearDown() override
    {
        // The start object goes first because it refers to *module.
        start.reset();
        module.reset();
        TelemetryTest::TearDown();
    }

    // The flush completes through the event loop, so it is waited on with awaited.
    void flush() { awaited(flushTelemetry()).waitForFinished(); }

    FakeActivity activity;
    FakeClock clock;
    std::unique_ptr<TelemetryModule> module;
    std::unique_ptr<TelemetryStart> start;
};

} // namespace

TEST_F(TelemetryStartTest, ARunWithConsentMeasuresItsSession)
{
    set(SETTING_TELEMETRY_ENABLED, "true");
    clock.advance(1234);
    awaited(start->demarrer()).waitForFinished();
    EXPECT_TRUE(start->heartbeat()->isRunning());
    EXPECT_TRUE(start->uploader()->isRunning());
    flush();
    // The machine at once; the start waits for its two facts.
    EXPECT_EQ(types(), QStringList{"app.environment"});
    EXPECT_EQ(events()[0].at("payload"),
        Json::parse(R"({"os":"windows","os_version":"unknown","arch":"unknown","screen_w":1920,"screen_h":1080,"scale":1.25,"ram_mb":8192})"));
    // The update check result "aucune-maj" appears as "none" in the session.start payload checked
    // below.
    setUpdateCheckResult("aucune-maj");
    setReindexRepaired(3);
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents(); // the facts are handed over from the event loop
    flush();
    ASSERT_EQ(types(), (QStringList{"app.environment", "session.start"}));
    EXPECT_EQ(events()[1].at("payload"), Json::parse(R"({"startup_ms":1234,"update_check":"none","reindex_repaired":3})"));

    // Off: a last line, then the timers stop. On again: no second start.
    awaited(setTelemetryEnabled(false)).waitForFinished();
    EXPECT_FALSE(start->heartbeat()->isRunning());
    EXPECT_FALSE(start->uploader()->isRunning());
    EXPECT_EQ(types().last(), "telemetry.disabled");
    awaited(setTelemetryEnabled(true)).waitForFinished();
    EXPECT_TRUE(start->heartbeat()->isRunning());
    flush();
    EXPECT_EQ(types().count("session.start"), 1);
    EXPECT_EQ(types().count("app.environment"), 1);
}

TEST_F(TelemetryStartTest, WithoutConsentNothingStarts)
{
    // SETTING_TELEMETRY_ENABLED is never set here, so the run has no consent. Even ending the
    // session then writes no file at all.
    awaited(start->demarrer()).waitForFinished();
    EXPECT_FALSE(start->heartbeat()->isRunning());
    EXPECT_FALSE(start->uploader()->isRunning());
    awaited(terminerSession()).waitForFinished();
    flush();
    EXPECT_FALSE(QFile::exists(eventsPath()));
}

TEST_F(TelemetryStartTest, TheSessionEndIsInTheFileWhenTheProcessQuitsRightAfter)
{
    // The probe ends its session twice and leaves without any clean-up.
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(PlatformPaths::kScratchRootVariable, scratch.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    probe.setProcessEnvironment(env);
    // Tearing down first also closes the fixture's settings while the probe runs.
    TearDown(); // the probe opens the database itself
    probe.start(QStringLiteral(VELLUMO_TELEMETRY_PROBE), {});
    // The probe gets a minute to finish. If its exit code is not 0, its stderr is printed with the
    // failure.
    ASSERT_TRUE(probe.waitForFinished(60000));
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    EXPECT_EQ(types().count("session.end"), 1);
    EXPECT_EQ(types().last(), "session.end");
    // SetUp runs again so that the TearDown gtest calls after the test finds objects to reset.
    SetUp();
}
