/*
 * Drives SessionHeartbeat with a fake activity source and clock. Events go to a spy installed as
 * the global recorder, and calls to the flush callback given at construction are counted. Active
 * time grows only while the activity reports true, and a heartbeat is sent only if that time grew.
 * A session end is recorded and flushed once.
 */
#include "TelemetryTestSupport.h"

#include "telemetry/Telemetry.h"

using namespace vellumo;
using namespace vellumo::test;

namespace {

struct HeartbeatSpy : TelemetryRecorder
{
    HeartbeatSpy() { installTelemetryRecorder(this); }
    ~HeartbeatSpy() override { installTelemetryRecorder(nullptr); }
    void record(const QString& type, Json payload) override { events.push_back({type, std::move(payload)}); }
    QStringList types() const
    {
        QStringList out;
        for (const auto& e : events)
            out << e.first;
        return out;
    }
    std::vector<std::pair<QString, Json>> events;
};

class SessionHeartbeatTest : public ::testing::Test
{
protected:
    SessionHeartbeatTest()
        : heartbeat(&activity, [this] {
            ++flushes;
            return QtFuture::makeReadyFuture();
        })
    {
        heartbeat.setClock(clock.function());
    }

    HeartbeatSpy spy;
    FakeActivity activity;
    FakeClock clock;
    int flushes = 0;
    // Declared last, so it is built after the spy, activity and clock its constructor uses, and
    // destroyed before them.
    SessionHeartbeat heartbeat;
};

} // namespace

TEST_F(SessionHeartbeatTest, OnlyActiveTimeCountsAndAHeartbeatNeedsGrowth)
{
    heartbeat.demarrer();
    EXPECT_TRUE(heartbeat.isRunning());
    clock.advance(1000);
    activity.set(false); // minimised, hidden or another window in front
    clock.advance(5000);
    activity.set(true);
    clock.advance(500);
    heartbeat.beat();
    activity.set(false);
    clock.advance(300000);
    heartbeat.beat(); // nothing more to tell
    ASSERT_EQ(spy.types(), QStringList{QStringLiteral("session.heartbeat")});
    // 1000 ms before going inactive plus 500 ms after coming back; the 5000 ms inactive and the
    // final 300000 ms add nothing.
    EXPECT_EQ(spy.events[0].second.at("active_ms"), 1500);

    // Starting again while running changes nothing.
    heartbeat.demarrer();
    EXPECT_EQ(heartbeat.activeMs(), 1500);
}

TEST_F(SessionHeartbeatTest, OneSessionEndHoweverOftenItIsAsked)
{
    EXPECT_TRUE(heartbeat.terminerSession().isFinished()); // no session yet: nothing
    heartbeat.demarrer();
    clock.advance(2000);
    activity.set(false);
    clock.advance(3000);
    heartbeat.terminerSession();
    emit activity.hiddenForGood(); // the page going away after the close handler
    heartbeat.terminerSession();
    ASSERT_EQ(spy.types(), QStringList{QStringLiteral("session.end")});
    // Duration counts all 5000 ms since starting and active time only the first 2000 ms; the later
    // calls and the hidden signal add no second end and no second flush.
    EXPECT_EQ(spy.events[0].second, Json::parse(R"({"duration_ms":5000,"active_ms":2000})"));
    EXPECT_EQ(flushes, 1);

    // Stopped, the window's changes are no longer followed.
    heartbeat.arreter();
    EXPECT_FALSE(heartbeat.isRunning());
    activity.set(true);
    clock.advance(1000);
    emit activity.hiddenForGood();
    EXPECT_EQ(spy.events.size(), 1u);
}
