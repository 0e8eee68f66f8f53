// A future is often finished on a worker at the very moment its waiter
// attaches on another thread. Every way the toolkit waits must then hear the
// outcome exactly once: Qt 6.4's own continuations can run twice there (the
// second run crashes the finishing thread) which is why the toolkit does not
// use them.

#include "core/Futures.h"
#include "core/Timeouts.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QObject>
#include <QPromise>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

using namespace vellumo;

namespace futurerace {

using Count = std::shared_ptr<std::atomic<int>>;

// How one kind of waiter attaches to `future`; each outcome it hears adds one
// to `heard`.
using Attach = std::function<void(QFuture<int> future, QObject* context, Count heard)>;

template <typename T>
void countSettled(QFuture<T> future, QObject* context, Count heard)
{
    whenSettled(std::move(future), context, "course", [heard](auto&&...) { ++*heard; },
        [heard](const std::exception_ptr&) { ++*heard; });
}

// Finishes promises handed over one at a time, after a spin that sweeps the
// moment of finishing across the waiter's attachment. Between promises it
// yields, so that on a busy core the waiter still gets its turn.
class Finisher
{
public:
    Finisher()
        : m_thread([this] { loop(); })
    {
    }
    ~Finisher()
    {
        m_stop = true;
        m_thread.join();
    }

    void finish(std::shared_ptr<QPromise<int>> promise, int spins)
    {
        m_spins = spins;
        m_done = false;
        m_next.store(new std::shared_ptr<QPromise<int>>(std::move(promise)));
    }

    void waitDone()
    {
        while (!m_done.load())
            std::this_thread::yield();
    }

private:
    void loop()
    {
        while (!m_stop.load()) {
            std::shared_ptr<QPromise<int>>* next = m_next.exchange(nullptr);
            if (!next) {
                std::this_thread::yield();
                continue;
            }
            for (int i = 0; i < m_spins; ++i)
                m_sink.fetch_add(1, std::memory_order_relaxed);
            (*next)->addResult(1);
            (*next)->finish();
            delete next;
            m_done = true;
        }
    }

    std::atomic<std::shared_ptr<QPromise<int>>*> m_next = nullptr;
    std::atomic_bool m_stop = false;
    std::atomic_bool m_done = true;
    std::atomic_int m_spins = 0;
    std::atomic_int m_sink = 0;
    std::thread m_thread;
};

} // namespace futurerace

using namespace futurerace;

TEST(FutureRace, AFutureFinishedWhileItsWaiterAttachesIsHeardExactlyOnce)
{
    const std::pair<const char*, Attach> waiters[] = {
        {"whenSettled", [](QFuture<int> f, QObject* c, Count h) { countSettled(f, c, h); }},
        {"afterOn", [](QFuture<int> f, QObject* c, Count h) {
             afterOn(f, c, "course", [h](QFuture<int>) {
                 ++*h;
                 return 0;
             });
         }},
        {"whenSettledAnywhere", [](QFuture<int> f, QObject*, Count h) {
             whenSettledAnywhere(f, "course", [h](int) { ++*h; }, [h](const std::exception_ptr&) { ++*h; });
         }},
        {"mapFuture", [](QFuture<int> f, QObject*, Count h) {
             mapFuture(f, [h](int v) {
                 ++*h;
                 return v;
             });
         }},
        {"a future handed on by mapFuture", [](QFuture<int> f, QObject* c, Count h) {
             countSettled(mapFuture(readyFuture(0), [f](int) { return f; }), c, h);
         }},
        {"recoverFuture", [](QFuture<int> f, QObject* c, Count h) {
             countSettled(recoverFuture(f, [](const std::exception_ptr&) { return 0; }), c, h);
         }},
        {"SharedFuture", [](QFuture<int> f, QObject* c, Count h) { countSettled(SharedFuture<int>(f).future(), c, h); }},
        {"withTimeout", [](QFuture<int> f, QObject* c, Count h) { countSettled(withTimeout(f, 60000, "course"), c, h); }},
    };

    Finisher finisher;
    for (const auto& [what, attach] : waiters) {
        SCOPED_TRACE(what);
        QObject context;
        int missed = 0;
        for (int round = 0; round < 3000; ++round) {
            auto promise = std::make_shared<QPromise<int>>();
            promise->start();
            const QFuture<int> future = promise->future();
            auto heard = std::make_shared<std::atomic<int>>(0);
            finisher.finish(std::move(promise), (round * 7) % 400);
            attach(future, &context, heard);
            finisher.waitDone();
            const QDeadlineTimer deadline(5000);
            while (heard->load() == 0 && !deadline.hasExpired())
                QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            if (heard->load() != 1)
                ++missed;
        }
        EXPECT_EQ(missed, 0);
    }
}
