/*
 * Tests withTimeout, which races a QFuture against a limit in milliseconds. The returned future
 * ends with the operation's outcome or, past the limit, fails with an ErreurDelai carrying the
 * label and limit after running an optional action once. withTimeoutOrFallback answers a given
 * fallback value on time-out instead and logs a warning. Outcomes arrive through the event loop,
 * so each check first waits with settles(). failureOf turns a failure into its message, and
 * LogCapture collects the warnings.
 */
#include "core/Timeouts.h"
#include "support/LogCapture.h"

#include <QEventLoop>
#include <QPromise>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using namespace vellumo;
using vellumo::test::LogCapture;

namespace {

template <typename T>
bool settles(const QFuture<T>& future)
{
    // Spins the event loop for up to 5000 ms and returns false if the future has not finished by
    // then.
    return QTest::qWaitFor([&] { return future.isFinished(); }, 5000);
}

template <typename T>
QString failureOf(QFuture<T> future)
{
    // waitForFinished rethrows a stored exception. A std::exception yields its what(), anything
    // else yields a placeholder, and an empty QString means no failure.
    try {
        future.waitForFinished();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("<not an error object>");
    }
    return {};
}

} // namespace

TEST(WithTimeout, PassesOnAResultThatComesInTime)
{
    QPromise<int> op;
    op.start();
    bool timedOut = false;
    // The 60000 ms limit is never reached here, so the action must not run.
    QFuture<int> raced = withTimeout(op.future(), 60000, QStringLiteral("gabarit a.json"), [&] { timedOut = true; });
    EXPECT_FALSE(raced.isFinished());
    op.addResult(42);
    op.finish();
    ASSERT_TRUE(settles(raced));
    EXPECT_EQ(raced.result(), 42);
    EXPECT_FALSE(timedOut);

    QPromise<void> done;
    done.start();
    QFuture<void> racedVoid = withTimeout(done.future(), 60000, QStringLiteral("x"));
    done.finish();
    ASSERT_TRUE(settles(racedVoid));
    EXPECT_EQ(failureOf(racedVoid), QString());
}

TEST(WithTimeout, FailuresKeepTheirMessageAndThrownTextsBecomeErrors)
{
    // failureOf only reads the message of a std::exception. The QString, std::string and C-string
    // cases therefore pass only if withTimeout turned those thrown texts into error objects
    // carrying the same text.
    const struct
    {
        std::exception_ptr thrown;
        const char* message;
    } cases[] = {
        {std::make_exception_ptr(std::invalid_argument("HTTP 404")), "HTTP 404"},
        {std::make_exception_ptr(QStringLiteral("réseau coupé")), "réseau coupé"},
        {std::make_exception_ptr(std::string("plain text")), "plain text"},
        {std::make_exception_ptr("a C string"), "a C string"},
    };
    for (const auto& c : cases) {
        QPromise<int> op;
        op.start();
        QFuture<int> raced = withTimeout(op.future(), 60000, QStringLiteral("piece p1"));
        op.setException(c.thrown);
        op.finish();
        ASSERT_TRUE(settles(raced));
        EXPECT_EQ(failureOf(raced), QString::fromUtf8(c.message));
    }

    // A standard error keeps its type.
    QPromise<int> op;
    op.start();
    QFuture<int> raced = withTimeout(op.future(), 60000, QStringLiteral("piece p1"));
    op.setException(std::make_exception_ptr(std::invalid_argument("bad")));
    op.finish();
    ASSERT_TRUE(settles(raced));
    EXPECT_THROW(raced.waitForFinished(), std::invalid_argument);
}

TEST(WithTimeout, ALateResultFailsWithTheLabelAndLimitAndIsDropped)
{
    QPromise<int> op;
    op.start();
    int actions = 0;
    // A 20 ms limit with no result: the race fails and the action runs exactly once.
    QFuture<int> raced = withTimeout(op.future(), 20, QStringLiteral("gabarit mariage.json"), [&] { ++actions; });
    ASSERT_TRUE(settles(raced));
    try {
        raced.waitForFinished();
        FAIL() << "no time-out";
    } catch (const ErreurDelai& e) {
        // The message has the form "label : trop long (N ms)".
        EXPECT_EQ(e.message(), QStringLiteral("gabarit mariage.json : trop long (20 ms)"));
        EXPECT_EQ(e.label(), QStringLiteral("gabarit mariage.json"));
        EXPECT_EQ(e.milliseconds(), 20);
    }
    EXPECT_EQ(actions, 1);

    // The operation itself goes on and may still finish; nobody hears of it.
    EXPECT_FALSE(op.future().isCanceled());
    op.addResult(7);
    op.finish();
    QTest::qWait(0);
    EXPECT_EQ(raced.resultCount(), 0);
    EXPECT_EQ(actions, 1);
}

TEST(WithTimeout, AnAbandonedOperationFailsInsteadOfHanging)
{
    QFuture<int> raced;
    {
        // A QPromise destroyed unfinished cancels its future. withTimeout turns that into
        // OperationAnnulee right away instead of waiting for the 60 s limit.
        QPromise<int> op;
        op.start();
        raced = withTimeout(op.future(), 60000, QStringLiteral("x"));
    } // destroyed unfinished: cancelled
    ASSERT_TRUE(settles(raced));
    EXPECT_THROW(raced.waitForFinished(), OperationAnnulee);
}

TEST(WithTimeoutOrFallback, AnswersTheFallbackAfterTheLimitAndLogsIt)
{
    LogCapture log;
    QPromise<QString> slow;
    slow.start();
    QFuture<QString> result = withTimeoutOrFallback(slow.future(), 20, QStringLiteral("repli"),
        QStringLiteral("[Toolbar] préparation du fond"));
    ASSERT_TRUE(settles(result));
    EXPECT_EQ(result.result(), QStringLiteral("repli"));
    ASSERT_EQ(log.warnings().size(), 1);
    // The expected line is the label, then " : ", then the ErreurDelai message (which itself
    // starts with the label), then " → repli".
    EXPECT_EQ(log.warnings().front(),
        QStringLiteral("[Toolbar] préparation du fond : [Toolbar] préparation du fond : trop long (20 ms) → repli"));

    // A result in time, and a failure other than the time-out, pass through.
    QPromise<QString> quick;
    quick.start();
    QFuture<QString> ok = withTimeoutOrFallback(quick.future(), 60000, QStringLiteral("repli"), QStringLiteral("x"));
    quick.addResult(QStringLiteral("fond"));
    quick.finish();
    ASSERT_TRUE(settles(ok));
    EXPECT_EQ(ok.result(), QStringLiteral("fond"));

    QPromise<QString> broken;
    broken.start();
    QFuture<QString> failed = withTimeoutOrFallback(broken.future(), 60000, QStringLiteral("repli"), QStringLiteral("x"));
    broken.setException(std::make_exception_ptr(std::runtime_error("HTTP 500")));
    broken.finish();
    ASSERT_TRUE(settles(failed));
    // A failure other than the time-out keeps its own message instead of giving the fallback.
    EXPECT_EQ(failureOf(failed), QStringLiteral("HTTP 500"));
}

// A race started on a thread whose event loop then ends: its timer can no
// longer fire, and goes with the thread rather than staying behind with what
// it holds; the result ends instead of waiting for an operation that may
// never come.
TEST(WithTimeout, ATimerWhoseThreadEndsGoesWithItAndTheResultEnds)
{
    QPromise<int> op;
    op.start();
    // The thread's lambda receives held and copies it into the time-out action, then resets its
    // own copy. That leaves the action as the only owner, and watch expires only once the action
    // is destroyed.
    auto held = std::make_shared<int>(0);
    const std::weak_ptr<int> watch = held;
    QFuture<int> raced;
    std::unique_ptr<QThread> thread(QThread::create([&op, &raced, held = std::move(held)]() mutable {
        raced = withTimeout(op.future(), 60000, QStringLiteral("fil fini"), [held] {});
        held.reset();
        QEventLoop loop;
        // The loop quits after one pass, so the thread ends while the 60 s timer is still pending.
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
        loop.exec();
    }));
    thread->start();
    ASSERT_TRUE(thread->wait(5000));
    EXPECT_TRUE(watch.expired()) << "the timer and what it holds outlive their thread";
    ASSERT_TRUE(raced.isFinished());
    // The race ends with OperationAnnulee even though the operation never finished.
    EXPECT_THROW(raced.waitForFinished(), OperationAnnulee);
}
