// Work split in bands over the worker pool: every row once, failures carried
// back, and no deadlock when every pool thread splits work at the same time
// (renders and stage rasters blur shadows on the pool).

#include "render/ParallelRows.h"

#include <QSemaphore>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

using namespace vellumo;

namespace {

struct BandCase
{
    int rows;
    int bands;
};

class ForBands : public ::testing::TestWithParam<BandCase>
{
};

TEST_P(ForBands, CoversEveryRowOnce)
{
    const BandCase c = GetParam();
    std::vector<std::atomic<int>> seen(size_t(std::max(0, c.rows)));
    forBands(c.rows, c.bands, [&](int first, int end) {
        for (int row = first; row < end; ++row)
            seen[size_t(row)].fetch_add(1);
    });
    for (size_t row = 0; row < seen.size(); ++row)
        EXPECT_EQ(seen[row].load(), 1) << "row " << row;
}

INSTANTIATE_TEST_SUITE_P(Cases, ForBands,
                         ::testing::Values(BandCase{0, 4}, BandCase{1, 8}, BandCase{3, 8}, BandCase{10, 1},
                                           BandCase{10, 0}, BandCase{1000, 7}, BandCase{4096, 64}));

TEST(ForBands, RethrowsAFailingBandAfterTheOthersEnd)
{
    std::atomic<int> ran{0};
    EXPECT_THROW(forBands(8, 8,
                          [&](int first, int) {
                              ran.fetch_add(1);
                              if (first == 3)
                                  throw std::runtime_error("band");
                          }),
                 std::runtime_error);
    EXPECT_EQ(ran.load(), 8);
}

TEST(ForBands, EveryPoolThreadSplittingAtOnceEnds)
{
    // Each pool thread holds until all are busy, then splits its own work:
    // bands queued behind them would never run.
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = std::max(2, pool->maxThreadCount());
    const int previous = pool->maxThreadCount();
    pool->setMaxThreadCount(threads);
    QSemaphore started;
    std::atomic<long long> rows{0};
    std::vector<QFuture<void>> tasks;
    for (int t = 0; t < threads; ++t)
        tasks.push_back(QtConcurrent::run(pool, [&] {
            started.release();
            started.acquire(threads);
            started.release(threads);
            forBands(threads * 100, threads, [&](int first, int end) { rows.fetch_add(end - first); });
            forEachRowBand(2000, 2000, [&](int first, int end) { rows.fetch_add(end - first); });
        }));
    EXPECT_TRUE(pool->waitForDone(30000)) << "the pool stopped";
    EXPECT_EQ(rows.load(), (long long)threads * (threads * 100 + 2000));
    pool->setMaxThreadCount(previous);
}

} // namespace
