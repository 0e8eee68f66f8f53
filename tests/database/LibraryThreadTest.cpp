/*
 * Checks LibraryThread, which runs queued work on its own thread against a LocalDatabase and hands
 * each result or exception back through a QFuture. runStore work receives a Database and never
 * starts before the start-up run, which initDatabase shares among all callers and reinitDatabase
 * starts again. shutdown finishes queued work within a time limit. Each failed start-up run logs
 * the unavailable message once, so counting that line counts runs.
 */
#include "DatabaseTestSupport.h"
#include "database/LibraryThread.h"
#include "database/SqlError.h"
#include "support/ScratchRoot.h"

#include <QDir>
#include <QTest>

#include <future>
#include <numeric>

#include <gtest/gtest.h>

using namespace vellumo;
using namespace vellumo::test;

namespace {

// The log line for a database that cannot be opened; tests count it to tell how many start-up runs
// took place.
const QString UNAVAILABLE = QStringLiteral("[Vellumo] Base des réglages inaccessible");

class LibraryThreadTest : public ScratchRootTest
{
};

} // namespace

// Fifty tasks are queued before anything is awaited; since all run on the one library thread, seen
// needs no lock and must end in submission order.
TEST_F(LibraryThreadTest, WorkRunsInOrderAndErrorsReachTheirFuture)
{
    LibraryThread library;
    std::vector<int> seen; // touched only on the library thread
    std::vector<QFuture<int>> futures;
    for (int i = 0; i < 50; ++i) {
        futures.push_back(library.run([&seen, i](LocalDatabase&) {
            seen.push_back(i);
            return i;
        }));
    }
    // The exception reaches this future alone; the tasks after it still run and answer.
    QFuture<void> failing = library.run([](LocalDatabase&) { throw SqlError(1, QStringLiteral("boom")); });
    QFuture<bool> onThread = library.run([&library](LocalDatabase&) { return library.isLibraryThread(); });

    EXPECT_EQ(thrownMessage<SqlError>([&] { failing.waitForFinished(); }), "boom");
    // Work runs on the library thread, while the test's own thread is not it.
    EXPECT_TRUE(onThread.result());
    EXPECT_FALSE(library.isLibraryThread());
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(futures[i].result(), i);
    std::vector<int> expected(50);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(seen, expected);
}

// On a fresh installation the library's first listing may be asked for
// before anyone starts the database: it must find the tables.
TEST_F(LibraryThreadTest, StoreWorkNeverMeetsMissingTables)
{
    LogCapture log;
    LibraryThread library;
    // Both store tasks are queued before initDatabase, yet they find empty tables, so runStore
    // makes sure the start-up run has happened first.
    QFuture<qint64> projects = library.runStore([](Database& db) {
        return db.selectValue(QStringLiteral("SELECT count(*) FROM projects WHERE deleted_at IS NULL"))->toInteger();
    });
    QFuture<qint64> elements = library.runStore([](Database& db) {
        return db.selectValue(QStringLiteral("SELECT count(*) FROM elements e JOIN element_user_state s "
                                             "ON s.element_id = e.id"))
            ->toInteger();
    });
    QFuture<void> init = library.initDatabase();

    EXPECT_EQ(projects.result(), 0);
    EXPECT_EQ(elements.result(), 0);
    EXPECT_NO_THROW(init.waitForFinished());
    // No failed start-up was logged, and the database file now exists in the app data folder.
    EXPECT_EQ(log.count(UNAVAILABLE), 0);
    EXPECT_TRUE(QFile::exists(PlatformPaths::appData() + "/kestrane.db"));
}

TEST_F(LibraryThreadTest, TheStartUpRunHappensOnceHoweverManyJoinIt)
{
    // A database file that cannot be loaded makes every run visible in the
    // log.
    const QString path = LocalDatabase::defaultPath();
    // 2048 '#' bytes are not a loadable database, so each start-up attempt fails and logs.
    scratch.writeFile(path, QByteArray(2048, '#'));
    LogCapture log;
    LibraryThread library;

    std::vector<QFuture<void>> inits;
    std::vector<QFuture<int>> stores;
    std::vector<QFuture<std::optional<QString>>> reads;
    // Five rounds mix store work, start-up requests and plain work that starts the database
    // itself.
    for (int i = 0; i < 5; ++i) {
        stores.push_back(library.runStore([](Database& db) { return 1; }));
        inits.push_back(library.initDatabase());
        reads.push_back(library.run([](LocalDatabase& db) {
            db.ensureStarted();
            return db.readSetting(QStringLiteral("language"));
        }));
    }
    // Every start-up joiner and every store task sees the same failure.
    for (auto& f : inits)
        EXPECT_THROW(f.waitForFinished(), SqlError);
    for (auto& f : stores)
        EXPECT_THROW(f.waitForFinished(), SqlError);
    // Plain work that calls ensureStarted gets no setting back instead of an exception.
    for (auto& f : reads)
        EXPECT_EQ(f.result(), std::nullopt);
    // One logged failure for fifteen requests shows that they all shared a single start-up run.
    EXPECT_EQ(log.count(UNAVAILABLE), 1);

    // An explicit re-run tries again, and once the file is sound it loads
    // it; later joiners then see the new outcome.
    EXPECT_THROW(library.reinitDatabase().waitForFinished(), SqlError);
    // reinitDatabase runs start-up again even after a failure, adding one log line.
    EXPECT_EQ(log.count(UNAVAILABLE), 2);
    QFile::remove(path);
    // With the bad file removed the re-run creates a fresh database; the following initDatabase
    // joins that success, and the seeded language reads "fr".
    EXPECT_NO_THROW(library.reinitDatabase().waitForFinished());
    EXPECT_NO_THROW(library.initDatabase().waitForFinished());
    EXPECT_EQ(library.runStore([](Database& db) { return readSetting(db, QStringLiteral("language")); }).result(),
        QStringLiteral("fr"));
    // Still two lines: the successful runs logged nothing.
    EXPECT_EQ(log.count(UNAVAILABLE), 2);
}

TEST_F(LibraryThreadTest, ShutdownFinishesQueuedWorkWithinItsLimit)
{
    {
        LibraryThread library;
        std::vector<QFuture<void>> writes;
        // Twenty writes are queued and not awaited before shutdown.
        for (int i = 0; i < 20; ++i) {
            writes.push_back(library.runStore([i](Database& db) {
                db.exec(QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)"),
                    { QStringLiteral("k%1").arg(i), i });
            }));
        }
        // A limit of thirty seconds leaves time for the whole queue, so shutdown reports success
        // and every write ends without being canceled.
        EXPECT_TRUE(library.shutdown(std::chrono::seconds(30)));
        for (auto& w : writes)
            EXPECT_TRUE(w.isFinished() && !w.isCanceled());
        // After shutdown new work is refused with LibraryClosedError.
        EXPECT_THROW(library.run([](LocalDatabase&) { }).waitForFinished(), LibraryClosedError);
    }
    {
        LibraryThread reopened;
        // A new library reads the last write back from disk; the integer 19 comes back as the text
        // "19".
        EXPECT_EQ(reopened.runStore([](Database& db) { return readSetting(db, QStringLiteral("k19")); }).result(),
            QStringLiteral("19"));
    }

    // Work that does not end in time is left behind instead of holding the
    // exit.
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    LibraryThread library;
    QFuture<void> stuck = library.run([opened](LocalDatabase&) { opened.wait(); });
    // The worker is blocked on the gate, so a zero limit cannot be met and shutdown returns false
    // instead of waiting.
    EXPECT_FALSE(library.shutdown(std::chrono::milliseconds(0)));
    gate.set_value();
    // Opening the gate lets the abandoned work end normally.
    EXPECT_NO_THROW(stuck.waitForFinished());
}

// Several screens wait for the database at once: each must hear back, also
// when they join a re-run still under way.
TEST_F(LibraryThreadTest, EveryWaiterOfTheStartUpRunHearsItsEnd)
{
    LibraryThread library;
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    // Holding the library thread keeps every start-up request below queued, so all five join runs
    // that have not begun.
    library.run([opened](LocalDatabase&) { opened.wait(); });

    QObject screen;
    int heard = 0;
    // Each continuation is bound to screen, so it runs through the event loop, which qWaitFor
    // spins.
    const auto wait = [&](QFuture<void> f) { f.then(&screen, [&heard] { ++heard; }); };
    wait(library.initDatabase());
    wait(library.initDatabase());
    wait(library.reinitDatabase());
    wait(library.reinitDatabase());
    wait(library.initDatabase());
    gate.set_value();

    // All five continuations, from both initDatabase and reinitDatabase joiners, must fire once
    // the gate opens.
    EXPECT_TRUE(QTest::qWaitFor([&] { return heard == 5; }, 10000));
    EXPECT_EQ(heard, 5);
    // Joining once it has ended still answers.
    wait(library.initDatabase());
    // A request made after the run has ended still gets a future that completes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return heard == 6; }, 10000));
}
