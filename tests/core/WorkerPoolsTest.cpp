// The page's pools as the page goes: they stop taking work, what nobody will
// want is dropped, what must not be lost (a file written) is waited for, and
// every future of work that will not run ends cancelled rather than hanging.

#include "core/Futures.h"
#include "core/WorkerPools.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vellumo {
namespace workerpools {

using namespace std::chrono_literals;

// Every thread of `pool` held until `release`; each held task first runs
// `whileHeld` once `handOn` is set.
std::vector<QFuture<void>> occupy(
    QThreadPool* pool, const std::atomic_bool& release, std::function<void()> whileHeld = {},
    const std::atomic_bool* handOn = nullptr)
{
    std::vector<QFuture<void>> held;
    for (int i = 0; i < pool->maxThreadCount(); ++i) {
        held.push_back(runOnPool(pool, [&release, whileHeld = i == 0 ? whileHeld : nullptr, handOn] {
            if (whileHeld) {
                while (!handOn->load())
                    std::this_thread::yield();
                whileHeld();
            }
            while (!release)
                std::this_thread::yield();
        }));
    }
    return held;
}

// One way work starts on a pool; `ran` is set when the work runs.
using Start = std::function<QFuture<int>(QThreadPool* pool, std::shared_ptr<std::atomic_bool> ran)>;

QFuture<int> work(QThreadPool* pool, std::shared_ptr<std::atomic_bool> ran)
{
    return runOnPool(pool, [ran] {
        *ran = true;
        return 1;
    });
}

struct Started
{
    std::string what;
    QFuture<int> future;
    std::shared_ptr<std::atomic_bool> ran;
    bool runs;
};

} // namespace workerpools

using namespace workerpools;

TEST(WorkerPools, WorkThePoolsWillNotRunEndsCancelledWhicheverWayItStarted)
{
    WorkerPools pools;
    QObject context;
    const ContextQueue queue(&context);
    // Inputs of mapOnPool that settle only once the pools were drained.
    std::vector<std::shared_ptr<QPromise<int>>> late;
    const std::pair<const char*, Start> starts[] = {
        {"runOnPool", work},
        {"mapOnPool on a settled future",
            [](QThreadPool* pool, std::shared_ptr<std::atomic_bool> ran) {
                return mapOnPool(readyFuture(1), pool, [ran](int v) {
                    *ran = true;
                    return v;
                });
            }},
        {"mapOnPool on a future settled by a task of the pool",
            [](QThreadPool* pool, std::shared_ptr<std::atomic_bool> ran) {
                return mapOnPool(runOnPool(pool, [] { return 1; }), pool, [ran](int v) {
                    *ran = true;
                    return v;
                });
            }},
        {"ContextQueue::call handing on pool work",
            [&queue](QThreadPool* pool, std::shared_ptr<std::atomic_bool> ran) {
                return queue.call("essai", [pool, ran] { return work(pool, ran); });
            }},
    };
    const std::pair<const char*, QThreadPool*> kinds[] = {
        {"work", pools.work()}, {"stage", pools.stage()}, {"thumbnails", pools.thumbnails()}};

    std::mutex mutex;
    std::vector<Started> started;
    const auto start = [&](const std::string& what, const Start& how, QThreadPool* pool, bool runs) {
        auto ran = std::make_shared<std::atomic_bool>(false);
        QFuture<int> future = how(pool, ran);
        std::lock_guard lock(mutex);
        started.push_back({what, future, ran, runs});
    };

    // Every thread busy until the drain has begun; the first task of each
    // pool then hands work on to its own pool, the way an encode hands on its
    // write.
    std::atomic_bool release = false;
    std::atomic_bool handOn = false;
    std::vector<QFuture<void>> held;
    for (const auto& [kind, pool] : kinds) {
        const bool isWork = pool == pools.work();
        auto busy = occupy(pool, release, [&, kind = std::string(kind), pool = pool, isWork] {
            for (const auto& [how, fn] : starts) {
                if (std::string(how) != "ContextQueue::call handing on pool work")
                    start(kind + ", handed on by a task of the pool during the drain: " + how, fn, pool, isWork);
            }
        }, &handOn);
        held.insert(held.end(), busy.begin(), busy.end());
    }
    // Queued behind them before the drain.
    for (const auto& [kind, pool] : kinds) {
        for (const auto& [how, fn] : starts)
            start(std::string(kind) + ", queued before the drain: " + how, fn, pool, pool == pools.work());
    }
    QCoreApplication::sendPostedEvents(); // the queued calls start their work

    std::thread outsider([&] {
        while (!pools.drained())
            std::this_thread::yield();
        for (const auto& [kind, pool] : kinds) {
            for (const auto& [how, fn] : starts)
                start(std::string(kind) + ", started from elsewhere during the drain: " + how, fn, pool, false);
            auto input = std::make_shared<QPromise<int>>();
            input->start();
            late.push_back(input);
            auto ran = std::make_shared<std::atomic_bool>(false);
            QFuture<int> future = mapOnPool(input->future(), pool, [ran](int v) {
                *ran = true;
                return v;
            });
            std::lock_guard lock(mutex);
            started.push_back({std::string(kind) + ": mapOnPool whose input settles after the drain", future, ran, false});
        }
        handOn = true;
        release = true;
    });

    EXPECT_TRUE(pools.drain(60s));
    outsider.join();

    for (const auto& [kind, pool] : kinds) {
        for (const auto& [how, fn] : starts)
            start(std::string(kind) + ", started after the drain: " + how, fn, pool, false);
    }
    for (const auto& input : late) {
        input->addResult(1);
        input->finish();
    }
    QCoreApplication::sendPostedEvents();

    for (const QFuture<void>& f : held)
        EXPECT_TRUE(f.isFinished());
    ASSERT_EQ(started.size(), 3 * (4 + 3 + 4 + 4 + 1));
    for (const Started& s : started) {
        SCOPED_TRACE(s.what);
        ASSERT_TRUE(s.future.isFinished()) << "still running";
        EXPECT_EQ(s.ran->load(), s.runs);
        EXPECT_EQ(s.future.isCanceled(), !s.runs);
        if (s.runs) {
            EXPECT_EQ(s.future.result(), 1);
        }
    }
}

TEST(WorkerPools, ADrainPastItsLimitSaysSoAndStillWaitsForTheWork)
{
    std::atomic_bool release = false;
    std::vector<QFuture<void>> held;
    {
        WorkerPools pools;
        held = occupy(pools.work(), release);
        const QFuture<void> queued = runOnPool(pools.work(), [] {});
        test::LogCapture log;
        // The work ends once the page has said it still waits for it.
        std::thread releaser([&] {
            while (log.count(QStringLiteral("tournait encore")) == 0)
                std::this_thread::yield();
            release = true;
        });
        EXPECT_FALSE(pools.drain(30ms));
        releaser.join();
        // Nothing of it still runs once drain() returns: the services it
        // holds may go.
        for (const QFuture<void>& f : held)
            EXPECT_TRUE(f.isFinished());
        EXPECT_TRUE(queued.isFinished() && !queued.isCanceled());
        EXPECT_EQ(log.count(QStringLiteral("tournait encore")), 1);
    }
}

TEST(WorkerPools, WorkHandedToPoolsThatAreGoneEndsCancelled)
{
    auto pools = std::make_unique<WorkerPools>();
    auto input = std::make_shared<QPromise<int>>();
    input->start();
    bool ran = false;
    const QFuture<int> mapped = mapOnPool(input->future(), pools->stage(), [&ran](int v) {
        ran = true;
        return v;
    });
    pools.reset();
    input->addResult(1);
    input->finish();
    ASSERT_TRUE(mapped.isFinished());
    EXPECT_TRUE(mapped.isCanceled());
    EXPECT_FALSE(ran);
}

} // namespace vellumo
