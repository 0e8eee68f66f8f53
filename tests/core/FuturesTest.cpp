#include "core/Futures.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QException>
#include <QPromise>
#include <QStringList>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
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

namespace {

// What a future came to once the event loop has turned: its value, the
// message of its failure, or "cancelled".
QString outcomeOf(QFuture<int> future)
{
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, 5000))
        return QStringLiteral("pending");
    try {
        future.waitForFinished();
        if (future.isCanceled() || future.resultCount() == 0)
            return QStringLiteral("cancelled");
        return QString::number(future.result());
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

} // namespace

// The steps that continue on a context: each runs its function later on the
// context's thread, passes a failure on, and ends cancelled, not hanging,
// when the context goes first.
TEST(FutureSteps, ThenAfterAndHandledRunOnTheContextAndEndWhenItGoes)
{
    using Step = std::function<QFuture<int>(QFuture<int>, QObject*, std::function<void()> ran)>;
    const std::pair<const char*, Step> steps[] = {
        {"thenOn",
            [](QFuture<int> f, QObject* c, std::function<void()> ran) {
                return thenOn(f, c, "étape", [ran](int v) {
                    ran();
                    if (v < 0)
                        throw std::runtime_error("négatif");
                    return v * 2;
                });
            }},
        {"afterOn",
            [](QFuture<int> f, QObject* c, std::function<void()> ran) {
                return afterOn(f, c, "étape", [ran](QFuture<int> settled) {
                    ran();
                    const int v = settled.result(); // rethrows a failure
                    if (v < 0)
                        throw std::runtime_error("négatif");
                    return v * 2;
                });
            }},
        {"handledOn",
            [](QFuture<int> f, QObject* c, std::function<void()> ran) {
                auto seen = std::make_shared<int>(0);
                QFuture<void> handled = handledOn(
                    f, c, "étape",
                    [ran, seen](int v) {
                        ran();
                        if (v < 0)
                            throw std::runtime_error("négatif");
                        *seen = v * 2;
                    },
                    [](const std::exception_ptr& e) { std::rethrow_exception(e); });
                return mapFuture(handled, [seen] { return *seen; });
            }},
    };
    struct Case
    {
        const char* what;
        std::function<QFuture<int>()> source;
        bool contextGoesFirst;
        QString outcome;
        bool runs;
    };
    const Case cases[] = {
        {"a value", [] { return readyFuture(4); }, false, QStringLiteral("8"), true},
        {"a failure passes on", [] { return failedFuture<int>(std::runtime_error("refusé")); }, false,
            QStringLiteral("refusé"), false},
        {"what the step throws fails the result", [] { return readyFuture(-1); }, false, QStringLiteral("négatif"), true},
        {"a context gone first cancels the result", [] { return readyFuture(4); }, true, QStringLiteral("cancelled"),
            false},
    };
    for (const auto& [name, step] : steps) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name) + ": " + c.what);
            auto* context = new QObject;
            const Qt::HANDLE mainThread = QThread::currentThreadId();
            int ran = 0;
            bool onContextThread = true;
            QFuture<int> result = step(c.source(), context, [&] {
                ++ran;
                onContextThread = onContextThread && QThread::currentThreadId() == mainThread;
            });
            EXPECT_EQ(ran, 0) << "never inside the attaching call";
            if (c.contextGoesFirst)
                delete context;
            EXPECT_EQ(outcomeOf(result), c.outcome);
            // afterOn is handed the failed future itself.
            const bool handedFailures = std::string(name) == "afterOn" && !c.contextGoesFirst;
            EXPECT_EQ(ran > 0, c.runs || handedFailures);
            EXPECT_TRUE(onContextThread);
            if (!c.contextGoesFirst)
                delete context;
        }
    }
}

TEST(FutureSteps, MapOnPoolRunsOnThePoolAndRecoverTurnsAnyEndIntoAValue)
{
    QThreadPool pool;
    std::atomic<bool> onPool = false;
    QFuture<int> mapped = mapOnPool(readyFuture(5), &pool, [&pool, &onPool](int v) {
        onPool = pool.contains(QThread::currentThread());
        return v + 1;
    });
    EXPECT_EQ(outcomeOf(mapped), QStringLiteral("6"));
    EXPECT_TRUE(onPool.load());
    EXPECT_EQ(outcomeOf(mapOnPool(failedFuture<int>(std::runtime_error("illisible")), &pool, [](int v) { return v; })),
        QStringLiteral("illisible"));

    auto cancelled = [] {
        QPromise<int> p;
        p.start();
        p.future().cancel();
        p.finish();
        return p.future();
    };
    const std::pair<const char*, std::function<QFuture<int>()>> sources[] = {
        {"value", [] { return readyFuture(3); }},
        {"failure", [] { return failedFuture<int>(std::runtime_error("perdu")); }},
        {"cancellation", cancelled},
    };
    const char* expected[] = {"3", "-1 perdu", "-1 opération annulée"};
    for (size_t i = 0; i < std::size(sources); ++i) {
        SCOPED_TRACE(sources[i].first);
        QString heard;
        QFuture<int> recovered = recoverFuture(sources[i].second(), [&heard](const std::exception_ptr& e) {
            heard = errorMessage(e);
            return -1;
        });
        const QString outcome = outcomeOf(recovered);
        EXPECT_EQ(heard.isEmpty() ? outcome : outcome + QLatin1Char(' ') + heard, QString::fromUtf8(expected[i]));
    }

    // The same ends reach a handler run where the future settles.
    QStringList heard;
    whenSettledAnywhere(
        readyFuture(2), "test", [&](int v) { heard << QString::number(v); },
        [&](const std::exception_ptr& e) { heard << errorMessage(e); });
    whenSettledAnywhere(
        cancelled(), "test", [&](int v) { heard << QString::number(v); },
        [&](const std::exception_ptr& e) { heard << errorMessage(e); });
    EXPECT_EQ(heard, (QStringList{QStringLiteral("2"), QStringLiteral("opération annulée")}));
}

// Calls handed to an object from a worker thread, or from a listener told
// while the object is destroyed: always queued, dropped once it is gone.
TEST(ContextQueue, QueuesFromAnyThreadAndDropsWhatComesTooLate)
{
    auto* context = new QObject;
    const ContextQueue queue(context);
    int ran = 0;
    bool ranOnContextThread = false;
    const Qt::HANDLE mainThread = QThread::currentThreadId();
    std::thread([&] {
        queue.post("test", [&] {
            ++ran;
            ranOnContextThread = QThread::currentThreadId() == mainThread;
        });
    }).join();
    EXPECT_TRUE(queue.post("test", [&] { ++ran; }));
    EXPECT_EQ(ran, 0) << "never inside post()";
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ran, 2);
    EXPECT_TRUE(ranOnContextThread);

    // call() follows a returned future, and fails with what the call throws.
    auto inner = std::make_shared<QPromise<int>>();
    inner->start();
    QFuture<int> followed = queue.call("test", [inner] { return inner->future(); });
    QFuture<int> thrown = queue.call("test", []() -> int { throw std::runtime_error("cassé"); });
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(followed.isFinished());
    inner->addResult(9);
    inner->finish();
    EXPECT_EQ(outcomeOf(followed), QStringLiteral("9"));
    EXPECT_EQ(outcomeOf(thrown), QStringLiteral("cassé"));

    // Queued while the object lives, then the object goes: nothing runs and
    // a waiting caller hears a cancellation rather than waiting for ever.
    QFuture<int> dropped = queue.call("test", [&] { return ++ran; });
    queue.post("test", [&] { ++ran; });
    delete context;
    EXPECT_FALSE(queue.post("test", [&] { ++ran; }));
    EXPECT_EQ(outcomeOf(dropped), QStringLiteral("cancelled"));
    EXPECT_EQ(ran, 2);

    // A call that throws is logged under its operation.
    auto* other = new QObject;
    test::LogCapture log;
    ContextQueue(other).post("rangement", [] { throw std::runtime_error("boum"); });
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(log.count(QStringLiteral("rangement : erreur inattendue")), 1);
    delete other;
}

namespace {

// Calls `then` from its destructor, as a child's destructor runs while its
// parent deletes its children.
class TellsOnDestruction : public QObject
{
public:
    TellsOnDestruction(QObject* parent, std::function<void()> then)
        : QObject(parent)
        , m_then(std::move(then))
    {
    }
    ~TellsOnDestruction() override { m_then(); }

private:
    std::function<void()> m_then;
};

// Makes an object of type T in `storage`, asks for its gate at `moment` of
// its destruction, destroys it, makes a second T at the same address and
// checks that the late gate is closed and not the second object's.
template <typename T>
void checkLateGate(const char* moment)
{
    SCOPED_TRACE(moment);
    alignas(T) unsigned char storage[sizeof(T)];
    auto* first = new (storage) T;
    std::shared_ptr<detail::ContextGate> late;
    const auto askLate = [&late, first] { late = detail::gateOf(first); };
    if (std::string(moment) == "destroyed()")
        QObject::connect(first, &QObject::destroyed, askLate);
    else
        new TellsOnDestruction(first, askLate);
    first->~T();
    ASSERT_TRUE(late);

    auto* second = new (storage) T;
    int ran = 0;
    EXPECT_FALSE(detail::queueOn(late, [&] { ++ran; })) << "the late gate posts to whatever lives at the address";
    const auto own = detail::gateOf(second);
    EXPECT_NE(own, late) << "a later object at the same address inherits the gate";
    EXPECT_TRUE(detail::queueOn(own, [&] { ++ran; }));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ran, 1);
    second->~T();
    EXPECT_FALSE(detail::queueOn(own, [&] { ++ran; }));
}

} // namespace

// A gate asked for once the object's destroyed() has been emitted (by a
// handler of it, or by a child's destructor) can never hear of its end: it
// is born closed and kept out of the registry.
TEST(ContextGate, AGateAskedForAsItsObjectGoesIsBornClosed)
{
    checkLateGate<QObject>("destroyed()");
    checkLateGate<QObject>("a child's destructor");
    checkLateGate<QWidget>("a child's destructor");
}

// A QFuture runs one continuation: a second one attached replaces the first,
// which would then never run. A debug build stops there.
TEST(AttachOnce, ASecondWaiterOnOneFutureStopsADebugBuild)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto attachTwice = [] {
        QPromise<int> op;
        op.start();
        const QFuture<int> future = op.future();
        whenSettledAnywhere(future, "premier", [](int) {}, [](const std::exception_ptr&) {});
        whenSettledAnywhere(future, "second", [](int) {}, [](const std::exception_ptr&) {});
        op.addResult(1);
        op.finish();
    };
    EXPECT_DEBUG_DEATH(attachTwice(), "second continuation");

    // Attaching again once the first has run drops nothing.
    int heard = 0;
    const QFuture<int> settled = readyFuture(1);
    whenSettledAnywhere(settled, "premier", [&](int) { ++heard; }, [](const std::exception_ptr&) {});
    whenSettledAnywhere(settled, "second", [&](int) { ++heard; }, [](const std::exception_ptr&) {});
    EXPECT_EQ(heard, 2);
}

TEST(AttachOnce, TheBuildAcceptsOnlyTheQtSeriesItWasCheckedAgainst)
{
    const std::pair<int, bool> versions[] = {
        {QT_VERSION_CHECK(6, 3, 2), false},
        {QT_VERSION_CHECK(6, 4, 0), true},
        {QT_VERSION_CHECK(6, 4, 3), true},
        {QT_VERSION_CHECK(6, 5, 0), false},
        {QT_VERSION_CHECK(7, 0, 0), false},
    };
    for (const auto& [version, checked] : versions)
        EXPECT_EQ(detail::continuationsChecked(version), checked) << std::hex << version;
    EXPECT_TRUE(detail::continuationsChecked(QT_VERSION));
}
