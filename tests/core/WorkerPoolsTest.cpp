// The page's pools as the page goes: what nobody will want is dropped, what
// must not be lost (a file written) is waited for, and a drain that runs out
// of time says so.

#include "core/Futures.h"
#include "core/WorkerPools.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace vellumo {
namespace {

using namespace std::chrono_literals;

// Every thread of `pool` held until `release`.
std::vector<QFuture<void>> occupy(QThreadPool* pool, const std::atomic_bool& release)
{
    std::vector<QFuture<void>> held;
    for (int i = 0; i < pool->maxThreadCount(); ++i) {
        held.push_back(runOnPool(pool, [&release] {
            while (!release)
                std::this_thread::sleep_for(1ms);
        }));
    }
    return held;
}

TEST(WorkerPools, DrainingDropsPicturesNobodyWantsAndFinishesTheRest)
{
    WorkerPools pools;
    std::atomic_bool release = false;
    std::vector<QFuture<void>> held;
    for (QThreadPool* pool : {pools.work(), pools.stage(), pools.thumbnails()}) {
        auto busy = occupy(pool, release);
        held.insert(held.end(), busy.begin(), busy.end());
    }
    std::atomic_int ran = 0;
    const QFuture<void> write = runOnPool(pools.work(), [&ran] { ++ran; });
    // Work ending may start more: it is waited for too.
    QFuture<void> followUp;
    const QFuture<void> chained = runOnPool(pools.work(), [&] {
        followUp = runOnPool(pools.work(), [&ran] { ++ran; });
    });
    const QFuture<void> decode = runOnPool(pools.stage(), [&ran] { ran += 100; });
    const QFuture<void> thumbnail = runOnPool(pools.thumbnails(), [&ran] { ran += 100; });
    std::thread releaser([&release] {
        std::this_thread::sleep_for(50ms);
        release = true;
    });

    EXPECT_TRUE(pools.drain(10s));
    releaser.join();

    EXPECT_TRUE(pools.drained());
    for (const QFuture<void>& f : held)
        EXPECT_TRUE(f.isFinished());
    EXPECT_TRUE(write.isFinished() && !write.isCanceled());
    EXPECT_TRUE(chained.isFinished());
    EXPECT_TRUE(followUp.isFinished() && !followUp.isCanceled());
    EXPECT_EQ(ran.load(), 2);
    EXPECT_TRUE(decode.isCanceled());
    EXPECT_TRUE(thumbnail.isCanceled());
}

TEST(WorkerPools, ADrainPastItsLimitSaysWorkStillRan)
{
    std::atomic_bool release = false;
    std::vector<QFuture<void>> held;
    {
        WorkerPools pools;
        held = occupy(pools.work(), release);
        test::LogCapture log;
        EXPECT_FALSE(pools.drain(30ms));
        EXPECT_EQ(log.count(QStringLiteral("tournait encore")), 1);
        release = true;
    } // the pools wait for the rest as they go
    for (const QFuture<void>& f : held)
        EXPECT_TRUE(f.isFinished());
}

} // namespace
} // namespace vellumo
