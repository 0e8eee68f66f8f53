#include "core/Futures.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QException>
#include <QPromise>
#include <QStringList>
#include <QTest>
#include <QThreadPool>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

using namespace vellumo;

namespace {

void drainEvents()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    QTest::qWait(10);
    QCoreApplication::processEvents();
}

// A context that finishes a promise from its own destructor, as services
// that settle their pending work when they go.
class SettlesOnDestruction : public QObject
{
public:
    explicit SettlesOnDestruction(std::shared_ptr<QPromise<int>> promise)
        : m_promise(std::move(promise))
    {
    }
    ~SettlesOnDestruction() override
    {
        m_promise->addResult(7);
        m_promise->finish();
    }

private:
    std::shared_ptr<QPromise<int>> m_promise;
};

} // namespace

TEST(WhenSettled, HandlersAreQueuedAndRunOnlyWhileTheirContextLives)
{
    enum class Seen { Value, Error, Nothing };
    struct Case
    {
        const char* what;
        // Builds the future and the context, attaches, then does whatever
        // the case is about; returns what the handlers saw by the time the
        // attaching call returned.
        std::function<void(QObject*& context, QFuture<int>& future, std::function<void()>& after)> arrange;
        Seen seen;
        QString error;
    };

    const Case cases[] = {
        {"a ready future is handled later, not inside the attaching call",
            [](QObject*& context, QFuture<int>& future, std::function<void()>&) {
                context = new QObject;
                future = readyFuture(3);
            },
            Seen::Value, {}},
        {"a failed future reports its error",
            [](QObject*& context, QFuture<int>& future, std::function<void()>&) {
                context = new QObject;
                future = failedFuture<int>(std::runtime_error("disque plein"));
            },
            Seen::Error, QStringLiteral("disque plein")},
        {"a cancelled future reports cancellation",
            [](QObject*& context, QFuture<int>& future, std::function<void()>& after) {
                context = new QObject;
                auto promise = std::make_shared<QPromise<int>>();
                promise->start();
                future = promise->future();
                after = [promise] {
                    promise->future().cancel();
                    promise->finish();
                };
            },
            Seen::Error, QStringLiteral("opération annulée")},
        {"a context deleted first means no handler runs",
            [](QObject*& context, QFuture<int>& future, std::function<void()>& after) {
                context = new QWidget;
                auto promise = std::make_shared<QPromise<int>>();
                promise->start();
                future = promise->future();
                after = [promise, &context] {
                    delete context;
                    context = nullptr;
                    promise->addResult(1);
                    promise->finish();
                };
            },
            Seen::Nothing, {}},
        {"a context that goes while the hand-over waits runs nothing",
            [](QObject*& context, QFuture<int>& future, std::function<void()>& after) {
                context = new QWidget;
                future = readyFuture(5);
                after = [&context] {
                    delete context;
                    context = nullptr;
                };
            },
            Seen::Nothing, {}},
        {"a promise finished inside the context's destructor is not handled",
            [](QObject*& context, QFuture<int>& future, std::function<void()>& after) {
                auto promise = std::make_shared<QPromise<int>>();
                promise->start();
                future = promise->future();
                context = new SettlesOnDestruction(promise);
                after = [&context] {
                    delete context;
                    context = nullptr;
                };
            },
            Seen::Nothing, {}},
        {"a result from a worker thread comes back to the context's thread",
            [](QObject*& context, QFuture<int>& future, std::function<void()>& after) {
                context = new QObject;
                auto promise = std::make_shared<QPromise<int>>();
                promise->start();
                future = promise->future();
                after = [promise] {
                    std::thread worker([promise] {
                        promise->addResult(9);
                        promise->finish();
                    });
                    worker.join();
                };
            },
            Seen::Value, {}},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QObject* context = nullptr;
        QFuture<int> future;
        std::function<void()> after;
        c.arrange(context, future, after);

        int value = 0;
        QString error;
        bool onRightThread = true;
        QThread* const mine = QThread::currentThread();
        whenSettled(
            future, context, "essai",
            [&](int v) {
                value = v;
                onRightThread = QThread::currentThread() == mine;
            },
            [&](const std::exception_ptr& e) { error = errorMessage(e); });
        EXPECT_EQ(value, 0) << "handled inside the attaching call";
        EXPECT_TRUE(error.isEmpty()) << "handled inside the attaching call";
        if (after)
            after();
        EXPECT_EQ(value, 0) << "handled inside whoever settled the future";
        drainEvents();

        EXPECT_EQ(value != 0, c.seen == Seen::Value);
        EXPECT_EQ(error, c.seen == Seen::Error ? c.error : QString());
        EXPECT_TRUE(onRightThread);
        delete context;
    }
}

TEST(WhenSettled, AThrowingHandlerIsLoggedOnceUnderItsOperation)
{
    test::LogCapture log;
    QObject context;
    whenSettled(
        readyFuture(1), &context, "lecture du catalogue", [](int) { throw std::runtime_error("index abîmé"); },
        [](const std::exception_ptr&) { ADD_FAILURE() << "the error handler must not run for a value"; });
    drainEvents();
    EXPECT_EQ(log.count(QStringLiteral("lecture du catalogue")), 1);
    EXPECT_EQ(log.count(QStringLiteral("index abîmé")), 1);
}

TEST(OnOutcome, OneHandlerHearsTheValueOrTheError)
{
    QObject context;
    std::optional<int> value;
    std::exception_ptr error;
    onOutcome(readyFuture(4), &context, "essai", [&](std::optional<int> v, const std::exception_ptr& e) {
        value = v;
        error = e;
    });
    drainEvents();
    EXPECT_EQ(value, 4);
    EXPECT_FALSE(error);

    bool called = false;
    onOutcome(failedFuture<void>(std::runtime_error("refusé")), &context, "essai", [&](const std::exception_ptr& e) {
        called = true;
        EXPECT_EQ(errorMessage(e), QStringLiteral("refusé"));
    });
    drainEvents();
    EXPECT_TRUE(called);
}

TEST(Failures, KeepTheirTypeAndMessageThroughThePoolAndQtConcurrent)
{
    QThreadPool pool;
    QFuture<int> direct = runOnPool(&pool, []() -> int { throw std::invalid_argument("police illisible"); });
    EXPECT_THROW(direct.waitForFinished(), std::invalid_argument);

    QFuture<int> wrapped = QtConcurrent::run(&pool, []() -> int { throw std::runtime_error("réseau coupé"); });
    std::exception_ptr error;
    try {
        wrapped.waitForFinished();
    } catch (...) {
        error = std::current_exception();
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(errorMessage(error), QStringLiteral("réseau coupé"));
    EXPECT_THROW(std::rethrow_exception(asErrorObject(error)), std::runtime_error);
    EXPECT_TRUE(isCancellation(std::make_exception_ptr(OperationAnnulee())));
    EXPECT_FALSE(isCancellation(error));

    EXPECT_EQ(runOnPool(&pool, [] { return 6; }).result(), 6);
}

TEST(WhenSettled, CallsOneHandlerOnTheContextThread)
{
    QObject context;
    QPromise<int> op;
    op.start();
    int value = 0;
    QString error;
    whenSettled(op.future(), &context, [&](int v) { value = v; }, [&](std::exception_ptr e) { error = errorMessage(e); });
    op.addResult(3);
    op.finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return value == 3; }, 5000));
    EXPECT_TRUE(error.isEmpty());

    QPromise<void> failing;
    failing.start();
    bool called = false;
    whenSettled(failing.future(), &context, [&] { called = true; }, [&](std::exception_ptr e) { error = errorMessage(e); });
    failing.setException(std::make_exception_ptr(std::runtime_error("non")));
    failing.finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !error.isEmpty(); }, 5000));
    EXPECT_EQ(error, QStringLiteral("non"));
    EXPECT_FALSE(called);
}

TEST(WhenSettled, AContextDeletedWhileAWorkerSettlesGetsNothingQueued)
{
    // The worker settles the operation at the moment the interface thread
    // deletes the context. A hand-over queued to the context after its
    // pending events were dropped would sit in the queue with a dangling
    // receiver and crash the next turn of the event loop.
    std::atomic<int> delivered = 0;
    for (int round = 0; round < 2000; ++round) {
        auto* context = new QObject;
        QPromise<int> op;
        op.start();
        whenSettled(op.future(), context, [&](int) { ++delivered; }, [](std::exception_ptr) {});
        std::atomic<bool> go = false;
        std::thread worker([&] {
            while (!go.load())
                std::this_thread::yield();
            op.addResult(round);
            op.finish();
        });
        go = true;
        delete context;
        worker.join();
        QCoreApplication::sendPostedEvents();
    }
    EXPECT_EQ(delivered.load(), 0);
}

// A caller on another thread learns whether its call reached the context:
// one that did not can fail its own operation instead of leaving it hanging.
TEST(ContextGate, SaysWhetherACallWasQueued)
{
    auto* context = new QObject;
    const auto gate = detail::gateOf(context);
    int ran = 0;
    bool queued = false;
    std::thread([&] { queued = detail::queueOn(gate, [&] { ++ran; }); }).join();
    EXPECT_TRUE(queued);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ran, 1);

    delete context;
    std::thread([&] { queued = detail::queueOn(gate, [&] { ++ran; }); }).join();
    EXPECT_FALSE(queued);
    EXPECT_FALSE(detail::queueOn(detail::gateOf(nullptr), [&] { ++ran; }));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ran, 1);
}

TEST(WhenSettled, AnOperationEndingAsItsWidgetGoesIsNoCancellation)
{
    // The operation ends on a worker thread, so its hand-over waits in the
    // context's event queue; the context is a widget, which drops its queued
    // calls while it can still be reached. Only a cancelled operation may be
    // reported as cancelled, and nothing runs once the widget is gone.
    enum class Seen { Value, Cancelled, Nothing };
    struct Case
    {
        const char* what;
        bool cancel;
        bool widgetGoesFirst;
        Seen seen;
    };
    const Case cases[] = {
        {"ends, widget stays", false, false, Seen::Value},
        {"ends, widget goes before the hand-over", false, true, Seen::Nothing},
        {"cancelled, widget stays", true, false, Seen::Cancelled},
        {"cancelled, widget goes before the hand-over", true, true, Seen::Nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto context = std::make_unique<QWidget>();
        QPromise<int> op;
        op.start();
        int value = 0;
        QStringList errors;
        whenSettled(
            op.future(), context.get(), [&](int v) { value = v; },
            [&](std::exception_ptr e) { errors << errorMessage(e); });
        std::thread worker([&] {
            if (c.cancel)
                op.future().cancel();
            else
                op.addResult(3);
            op.finish();
        });
        worker.join();
        if (c.widgetGoesFirst)
            context.reset();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QTest::qWait(20);
        QCoreApplication::processEvents();
        EXPECT_EQ(value, c.seen == Seen::Value ? 3 : 0);
        EXPECT_EQ(errors, c.seen == Seen::Cancelled ? QStringList {QStringLiteral("opération annulée")} : QStringList());
    }
}
