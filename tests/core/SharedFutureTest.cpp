/*
 * Tests SharedFuture, which wraps one source QFuture and gives out a separate QFuture on each call
 * to future(). Every caller learns the source's value, failure or cancellation, whether it asked
 * before or after the source ended. listen() attaches a continuation through a QObject context and
 * records what it saw in a Heard, and end() settles a QPromise in one of three ways. Settling from
 * another thread, asking again inside a continuation, and cancelling a single caller's future are
 * also covered.
 */
#include "core/Futures.h"

#include <QObject>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

using namespace vellumo;

namespace {

enum class Ending { Value, Failure, Cancel };
enum class Asked { Before, After };

// What a continuation saw.
struct Heard
{
    bool ran = false;
    int value = -1;
    QString failure;
    bool canceled = false;
};

// Attaches one continuation the way a screen would, with a context.
void listen(QFuture<int> future, QObject* context, Heard& heard)
{
    // Both handlers run through the context's event loop. f.result() rethrows a stored exception,
    // which is caught into failure, and onCanceled fires instead when the future was cancelled.
    future
        .then(context,
            [&heard](QFuture<int> f) {
                heard.ran = true;
                try {
                    heard.value = f.result();
                } catch (const std::exception& e) {
                    heard.failure = QString::fromUtf8(e.what());
                }
            })
        .onCanceled(context, [&heard] {
            heard.ran = true;
            heard.canceled = true;
        });
}

void end(QPromise<int>& source, Ending ending)
{
    switch (ending) {
    case Ending::Value: source.addResult(7); break;
    case Ending::Failure: source.setException(std::make_exception_ptr(std::runtime_error("base illisible"))); break;
    // Cancelling goes through a future of the promise, and finish() still follows so the future
    // ends.
    case Ending::Cancel: source.future().cancel(); break;
    }
    source.finish();
}

} // namespace

TEST(SharedFuture, EveryCallerHearsTheOutcomeWhenItAsked)
{
    for (Ending ending : {Ending::Value, Ending::Failure, Ending::Cancel}) {
        for (Asked asked : {Asked::Before, Asked::After}) {
            SCOPED_TRACE(testing::Message() << "ending " << int(ending) << ", asked " << int(asked));
            QObject context;
            QPromise<int> source;
            source.start();
            SharedFuture<int> shared(source.future());
            EXPECT_FALSE(shared.isFinished());
            // For After the source is settled before any future is taken; for Before it is settled
            // after both continuations are attached.
            if (asked == Asked::After)
                end(source, ending);

            Heard first, second;
            listen(shared.future(), &context, first);
            listen(shared.future(), &context, second);
            if (asked == Asked::Before)
                end(source, ending);
            EXPECT_TRUE(shared.isFinished());
            // Continuations are delivered through the event loop, which qWaitFor spins for up to 5
            // seconds.
            ASSERT_TRUE(QTest::qWaitFor([&] { return first.ran && second.ran; }, 5000));

            for (const Heard* heard : {&first, &second}) {
                // value stays -1 and failure stays empty unless that ending occurred.
                EXPECT_EQ(heard->value, ending == Ending::Value ? 7 : -1);
                EXPECT_EQ(heard->failure, ending == Ending::Failure ? "base illisible" : "");
                EXPECT_EQ(heard->canceled, ending == Ending::Cancel);
            }
        }
    }
}

// The library thread settles the source while screens ask from the
// interface thread; a waiter's continuation may itself ask again.
TEST(SharedFuture, SettlingOnAnotherThreadAndAskingFromAContinuation)
{
    QPromise<void> source;
    source.start();
    SharedFuture<void> shared(source.future());
    int heard = 0;
    QObject context;
    // This continuation asks the already finished shared future again. The expected count of 3 is
    // its own run, the nested one, and the second top-level one.
    shared.future().then(&context, [&] {
        ++heard;
        shared.future().then(&context, [&] { ++heard; });
    });
    shared.future().then(&context, [&] { ++heard; });

    std::thread settle([&] { source.finish(); });
    settle.join();
    EXPECT_TRUE(QTest::qWaitFor([&] { return heard == 3; }, 5000));
    EXPECT_EQ(heard, 3);
}

TEST(SharedFuture, CancellingOneCallersFutureLeavesTheOthers)
{
    QPromise<int> source;
    source.start();
    SharedFuture<int> shared(source.future());
    QFuture<int> dropped = shared.future();
    QFuture<int> kept = shared.future();
    dropped.cancel();
    source.addResult(3);
    source.finish();
    EXPECT_EQ(kept.result(), 3);
    EXPECT_TRUE(dropped.isCanceled());
    EXPECT_EQ(shared.future().result(), 3);

    // A default-constructed SharedFuture gives out a cancelled future.
    EXPECT_TRUE(SharedFuture<int>().future().isCanceled());
}
