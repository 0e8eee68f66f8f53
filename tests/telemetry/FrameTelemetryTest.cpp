/*
 * Drives FrameTelemetry against a real window with a fake clock. start() builds it with fixed OS
 * facts and waits for its start. It then waits for one more settings read, so the consent dialog's
 * own read has been answered before the test looks. With consent stored, the window's activity
 * feeds the heartbeat and the first event carries the OS facts; with no stored answer, the consent
 * dialog appears and nothing is written.
 */
#include "WindowTelemetryTest.h"

#include "database/SettingKeys.h"
#include "telemetry/FrameTelemetry.h"
#include "telemetry/TelemetryConsent.h"
#include "telemetry/SessionHeartbeat.h"

using namespace vellumo;
using namespace vellumo::test;

namespace {

class FrameTelemetryTest : public WindowTelemetryTest
{
protected:
    void TearDown() override
    {
        // Destroyed before the window fixture tears down, since it was built on window.get().
        telemetry.reset();
        WindowTelemetryTest::TearDown();
    }

    void start()
    {
        OsFacts os;
        os.platform = "windows";
        os.version = "10.0.22631";
        os.arch = "x86_64";
        telemetry = std::make_unique<FrameTelemetry>(window.get(), *settings,
            FrameTelemetry::Services{files, nullptr, QStringLiteral("https://telemetry.vellumo.example"), os,
                *clock.now, clock.function()});
        awaited(telemetry->start()).waitForFinished();
        // The consent's read of the setting is answered after this one.
        awaited(settings->getSetting(QString::fromLatin1(SETTING_TELEMETRY_ENABLED)));
        settle();
    }

    FakeClock clock;
    std::unique_ptr<FrameTelemetry> telemetry;
};

} // namespace

TEST_F(FrameTelemetryTest, TheMainWindowsActivityIsTheSessionsActiveTime)
{
    set(SETTING_TELEMETRY_ENABLED, "true");
    start();
    EXPECT_EQ(window->findChild<TelemetryConsent*>(), nullptr);
    EXPECT_EQ(telemetryModule(), &telemetry->module());
    SessionHeartbeat* heartbeat = telemetry->telemetryStart().heartbeat();
    ASSERT_TRUE(heartbeat->isRunning());

    // Active time here is 4000 ms before minimising, none of the 60000 ms spent minimised and 1000
    // ms after restoring, so 5000 ms in all.
    clock.advance(4000);
    window->showMinimized();
    settle();
    clock.advance(60000); // minimised: not at the program
    window->showNormal();
    QApplication::setActiveWindow(window.get());
    settle();
    clock.advance(1000);
    heartbeat->beat();
    EXPECT_EQ(heartbeat->activeMs(), 5000);

    awaited(flushTelemetry()).waitForFinished();
    const std::vector<Json> lines = events();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].at("type"), "app.environment");
    EXPECT_EQ(lines[0].at("payload").at("os"), "windows");
    EXPECT_EQ(lines[0].at("payload").at("os_version"), "10.0.22631");
}

TEST_F(FrameTelemetryTest, AFirstRunAsksAndRecordsNothingYet)
{
    start();
    EXPECT_NE(window->findChild<TelemetryConsent*>(), nullptr);
    EXPECT_FALSE(telemetry->telemetryStart().heartbeat()->isRunning());
    // Tracked while no answer is stored; the missing events file shows it was dropped.
    trackErrorHandled("load", "E_READ");
    awaited(flushTelemetry()).waitForFinished();
    EXPECT_FALSE(QFile::exists(eventsPath()));
}
