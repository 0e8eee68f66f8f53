/*
 * Tests how NativeShell treats the closing of its main window, as set by setMainWindow and then
 * watched once installWindowEventHandler is called. In the tests below, each close of that window,
 * or each destroy notice for its current native window, is counted in etatFermeture().demandes()
 * and reaches a page's close handler when one is set; a close with a handler is refused. The
 * command "fermeture_retenue" raises retenue(), and surveiller_fermeture is run directly with that
 * state and a request number to learn whether it would force the exit. The fixture's watchdog
 * threads sleep until teardown, and exit codes are recorded instead of ending the process.
 */
#include "shell/NativeShell.h"

#include <QAbstractEventDispatcher>
#include <QMainWindow>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>

#include <xcb/xproto.h>

using namespace vellumo;

namespace {

// Watchdogs that stay asleep until the test ends, so that each decision is
// taken by the test itself, at the moment it chooses.
struct SleepingWatchdogs
{
    // Guards both fields below, since watchdog threads insert while the test reads.
    std::mutex mutex;
    std::condition_variable wake;
    // Set once by release. The wait predicate reads it, so a spurious wakeup does not let a
    // watchdog go on.
    bool over = false;
    // Request numbers whose watchdog has begun to wait, starting at 1.
    std::set<std::uint64_t> started;

    void wait(std::uint64_t n)
    {
        std::unique_lock lock(mutex);
        started.insert(n);
        wake.wait(lock, [this] { return over; });
    }
    void release()
    {
        std::lock_guard lock(mutex);
        over = true;
        wake.notify_all();
    }
    // Returns a copy made under the lock, so the test can compare it while other watchdogs still
    // insert.
    std::set<std::uint64_t> startedSoFar()
    {
        std::lock_guard lock(mutex);
        return started;
    }
};

class ClosingTest : public ::testing::Test
{
protected:
    // options() reads watchdogs and captures this, so watchdogs must stay declared before shell to
    // be built first.
    ClosingTest()
        : watchdogs(std::make_shared<SleepingWatchdogs>())
        , shell(options(), nullptr)
    {
        window.setObjectName(QStringLiteral("main"));
        window.resize(400, 300);
        window.show();
        shell.setMainWindow(&window);
        shell.installWindowEventHandler();
    }
    // The destructor body runs before any member is destroyed, so sleeping watchdogs wake while
    // shell and window still exist; without it their threads would wait forever.
    ~ClosingTest() override { watchdogs->release(); }

    NativeShell::Options options()
    {
        NativeShell::Options o;
        // Captures the shared_ptr by value, so SleepingWatchdogs outlives the fixture for as long
        // as a watchdog holds this function.
        o.watchdogWait = [w = watchdogs](std::uint64_t n) { w->wait(n); };
        o.watchdogExit = [](std::uint64_t) {}; // the decision is checked directly
        // Records the exit code instead of ending the test process, so a test can check for 0
        // after "quitter_vellumo".
        o.exit = [this](int code) { exitCodes.push_back(code); };
        return o;
    }

    // Whether the watchdog of request n, waking now, would end the program.
    bool watchdogForces(std::uint64_t n)
    {
        bool forced = false;
        // Runs the decision at once in this thread, with no wait; only a call to the last function
        // counts as forcing.
        surveiller_fermeture(shell.etatFermeture(), n, [](std::uint64_t) {}, [&](std::uint64_t) { forced = true; });
        return forced;
    }

    std::shared_ptr<SleepingWatchdogs> watchdogs;
    std::vector<int> exitCodes;
    NativeShell shell;
    QMainWindow window;
};

TEST_F(ClosingTest, OnlyTheLatestUnheldRequestForcesTheExit)
{
    struct Case
    {
        const char* name;
        const char* steps; // R: close request of `main`, A: fermeture_retenue
        std::uint64_t demandes;
        std::uint64_t retenue;
        std::vector<bool> forcedByWatchdog; // for requests 1..demandes
    };
    // The table shows that a watchdog forces only for the latest request not yet held. For "RAR":
    // demandes is 2 and retenue is 1, so watchdog 1 is held and watchdog 2 forces. With "A" alone,
    // the answer raises nothing, since there is no request to hold.
    const Case cases[] = {
        {"one request unanswered", "R", 1, 0, {true}},
        {"two requests unanswered", "RR", 2, 0, {false, true}},
        {"held", "RA", 1, 1, {false}},
        {"held then asked again", "RAR", 2, 1, {false, true}},
        {"held twice", "RARA", 2, 2, {false, false}},
        {"held before any request", "A", 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh shell and window for each case, so the counters start at zero; the fixture's
        // shell plays no part here.
        NativeShell local(options(), nullptr);
        QMainWindow mainWindow;
        mainWindow.setObjectName(QStringLiteral("main"));
        mainWindow.show();
        local.setMainWindow(&mainWindow);
        local.installWindowEventHandler();
        QObject page;
        int held = 0;
        local.setCloseHandler(&page, [&] { ++held; });

        for (const char* step = c.steps; *step; ++step) {
            // With a handler set, close() returns false and the window stays shown.
            if (*step == 'R')
                EXPECT_FALSE(mainWindow.close()) << "the close is held for the page";
            else
                EXPECT_TRUE(local.traiter_commande(QStringLiteral("fermeture_retenue")).handled);
        }
        EXPECT_EQ(local.etatFermeture().demandes(), c.demandes);
        EXPECT_EQ(local.etatFermeture().retenue(), c.retenue);
        // Request numbers start at 1, hence the index n - 1.
        for (std::uint64_t n = 1; n <= c.demandes; ++n) {
            bool forced = false;
            surveiller_fermeture(local.etatFermeture(), n, [](std::uint64_t) {}, [&](std::uint64_t) { forced = true; });
            EXPECT_EQ(forced, c.forcedByWatchdog.at(n - 1)) << "watchdog " << n;
        }
        // The handler count is read only after the event loop runs, so it holds whether the
        // handler is called at once or later.
        QCoreApplication::processEvents();
        EXPECT_EQ(held, int(c.demandes)) << "each request reaches the page once";
        EXPECT_TRUE(mainWindow.isVisible());
    }
}

TEST_F(ClosingTest, EachRequestStartsItsOwnWatchdog)
{
    QObject page;
    shell.setCloseHandler(&page, [] {});
    // Two closes make requests 1 and 2; each starts a watchdog, which then sleeps until teardown.
    window.close();
    window.close();
    const std::set<std::uint64_t> both{1, 2};
    // Watchdogs start on their own threads, so the test polls for up to 10000 ms instead of
    // reading at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return watchdogs->startedSoFar() == both; }, 10000));
}

TEST_F(ClosingTest, WithoutACloseListenerTheWindowCloses)
{
    // Without a handler the close is accepted, yet it is still counted as request 1 and watched.
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(shell.etatFermeture().demandes(), 1u);
    EXPECT_TRUE(watchdogForces(1)) << "a program that does not end after closing is still ended";
}

TEST_F(ClosingTest, AListenerDestroyedWithThePageNoLongerHoldsTheClose)
{
    int held = 0;
    {
        QObject page;
        // The handler is bound to page, which is destroyed at the end of the block, before the
        // close.
        shell.setCloseHandler(&page, [&] { ++held; });
    }
    EXPECT_TRUE(window.close());
    QCoreApplication::processEvents();
    EXPECT_EQ(held, 0);
}

TEST_F(ClosingTest, DestroyingTheWindowIsNotACloseRequest)
{
    QObject page;
    int held = 0;
    shell.setCloseHandler(&page, [&] { ++held; });
    // destroyMainWindow hides the window without counting a request or calling the handler.
    EXPECT_TRUE(shell.destroyMainWindow());
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(shell.etatFermeture().demandes(), 0u);
    EXPECT_EQ(held, 0);
}

TEST_F(ClosingTest, OtherWindowsAreNotPartOfTheProtocol)
{
    QObject page;
    int held = 0;
    shell.setCloseHandler(&page, [&] { ++held; });
    QWidget other;
    other.setObjectName(QStringLiteral("main")); // a name alone does not make the window `main`
    other.show();
    // The shell tells main by the pointer given to setMainWindow, so this close is not counted.
    EXPECT_TRUE(other.close());
    QCoreApplication::processEvents();
    EXPECT_EQ(shell.etatFermeture().demandes(), 0u);
    EXPECT_EQ(held, 0);
}

TEST_F(ClosingTest, OwnCommandsByTheirExactName)
{
    struct Case
    {
        QString name;
        bool handled;
        QString error;
    };
    // Names are matched exactly: a change of case, a trailing space, another plug-in's command or
    // an empty name is refused with "Command <name> not found".
    const Case cases[] = {
        {QStringLiteral("fermeture_retenue"), true, {}},
        {QStringLiteral("quitter_vellumo"), true, {}},
        {QStringLiteral("Fermeture_Retenue"), false, QStringLiteral("Command Fermeture_Retenue not found")},
        {QStringLiteral("quitter_vellumo "), false, QStringLiteral("Command quitter_vellumo  not found")},
        {QStringLiteral("plugin:window|close"), false, QStringLiteral("Command plugin:window|close not found")},
        {QString(), false, QStringLiteral("Command  not found")},
    };
    QObject page;
    shell.setCloseHandler(&page, [] {});
    window.close(); // one request, so that an acknowledgement is visible
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        exitCodes.clear();
        const std::uint64_t retenueBefore = shell.etatFermeture().retenue();
        // The JSON argument is ignored by both commands; each reply's value stays null.
        const CommandReply reply = shell.traiter_commande(c.name, Json{{"ignored", true}});
        EXPECT_EQ(reply.handled, c.handled);
        EXPECT_EQ(reply.error, c.error);
        EXPECT_TRUE(reply.value.is_null());
        // Only the exact "quitter_vellumo" reaches Options::exit, with code 0.
        const std::vector<int> expectedExits = c.name == QLatin1String("quitter_vellumo") ? std::vector<int>{0}
                                                                                         : std::vector<int>{};
        EXPECT_EQ(exitCodes, expectedExits);
        if (!c.handled) {
            EXPECT_EQ(shell.etatFermeture().retenue(), retenueBefore) << "a refused call changes nothing";
        }
    }
    // Only the single "fermeture_retenue" case was handled, so it held the one request made above.
    EXPECT_EQ(shell.etatFermeture().retenue(), 1u);
}

// What the X server tells every client whose window another program
// destroyed (a session manager, a window manager that crashed, `xdotool
// windowclose`), delivered the way the window system's plug-in hands its
// events over.
void tellDestroyed(WId window)
{
    // A DestroyNotify event whose event and window fields both name the given window.
    xcb_destroy_notify_event_t event {};
    event.response_type = XCB_DESTROY_NOTIFY;
    event.event = xcb_window_t(window);
    event.window = xcb_window_t(window);
    qintptr result = 0;
    // Passed as the type string that native event filters see from Qt's xcb plug-in; result is
    // unused.
    QAbstractEventDispatcher::instance()->filterNativeEvent("xcb_generic_event_t", &event, &result);
    QCoreApplication::processEvents();
}

TEST_F(ClosingTest, AWindowDestroyedFromOutsideIsACloseRequest)
{
    struct Case
    {
        const char* name;
        bool listener;
        bool holds; // the page asks about unsaved changes
        bool closed;
        bool restored;
    };
    const Case cases[] = {
        {"no page listening: the window closes, the program ends with it", false, false, true, false},
        {"a saved project: the page destroys the window", true, false, true, false},
        {"unsaved changes: the page holds the close and gets a window to ask in", true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NativeShell local(options(), nullptr);
        QMainWindow mainWindow;
        mainWindow.setObjectName(QStringLiteral("main"));
        mainWindow.resize(400, 300);
        mainWindow.show();
        // Waiting for exposure makes sure a native window exists before its id is read.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));
        local.setMainWindow(&mainWindow);
        local.installWindowEventHandler();
        QObject page;
        int asked = 0;
        if (c.listener)
            local.setCloseHandler(&page, [&] {
                ++asked;
                if (c.holds)
                    local.traiter_commande(QStringLiteral("fermeture_retenue"));
                else
                    local.destroyMainWindow();
            });
        const WId lost = mainWindow.internalWinId();
        ASSERT_NE(lost, WId(0));

        tellDestroyed(lost);
        QCoreApplication::processEvents();
        // In all three cases the lost window counts as one request, whether or not a page listens.
        EXPECT_EQ(local.etatFermeture().demandes(), 1u) << "counted and watched as a close request";
        EXPECT_EQ(asked, c.listener ? 1 : 0);
        EXPECT_EQ(mainWindow.isVisible(), !c.closed);
        // When held, the shell makes a new native window for main with the old size, and watchdog
        // 1 no longer forces, since request 1 is held.
        if (c.restored) {
            EXPECT_FALSE(local.fenetrePerdue());
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));
            EXPECT_NE(mainWindow.internalWinId(), lost) << "a new native window";
            EXPECT_EQ(mainWindow.size(), QSize(400, 300));
            EXPECT_FALSE(watchdogForces(1));
        }
    }
}

TEST_F(ClosingTest, OnlyTheCurrentWindowOfMainIsWatched)
{
    QObject page;
    int asked = 0;
    shell.setCloseHandler(&page, [&] { ++asked; });
    QWidget other;
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    // Another window of the program, and a number `main` no longer uses
    // (Qt replaced its window itself).
    tellDestroyed(other.internalWinId());
    // An id offset from main's current one, which main does not use.
    tellDestroyed(window.internalWinId() + 1000);
    // While the page destroys the window, its end is no request either.
    EXPECT_TRUE(shell.destroyMainWindow());
    // After destroyMainWindow, the notice for main's own window is not counted either.
    tellDestroyed(window.internalWinId());
    EXPECT_EQ(shell.etatFermeture().demandes(), 0u);
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(shell.fenetrePerdue());
}

TEST(ForcedCloseLine, NamesTheDelayAsWritten)
{
    EXPECT_EQ(SurveillanceFermeture::ligneFermetureForcee(std::chrono::milliseconds(5000)),
              "[Vellumo] fermeture sans réponse de la page en 5s : fermeture forcée\n");
    struct Case
    {
        int ms;
        const char* text;
    };
    // Whole seconds are written without decimals, times under a second in ms, and other times in
    // seconds without trailing zeros: 2050 ms gives "2.05s".
    for (const Case& c : {Case{5000, "5s"}, Case{250, "250ms"}, Case{1500, "1.5s"}, Case{2050, "2.05s"}})
        EXPECT_EQ(SurveillanceFermeture::ecrireDelai(std::chrono::milliseconds(c.ms)), c.text);
}

} // namespace
