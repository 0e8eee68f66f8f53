#include "render/ParallelRows.h"

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace vellumo {

namespace {

// Below this many pixels the hop to other threads costs more than it saves.
constexpr long long MIN_PIXELS_PER_BAND = 128 * 1024;

// The bands of one call. Each is claimed by the thread that runs it, so the
// caller only ever waits for bands already running. Qt's own image scaling
// queues on the same pool and waits, and blockingMap queues its whole job
// there: with every pool thread inside a render that waited like that,
// nothing would run again.
struct Bands
{
    int rows = 0;
    int count = 0;
    const std::function<void(int, int)>* work = nullptr;   // valid while a band is unclaimed
    std::atomic<int> next{0};
    std::mutex lock;
    std::condition_variable allDone;
    int done = 0;
    std::exception_ptr error;

    // Runs one unclaimed band; false when none is left.
    bool runOne()
    {
        const int band = next.fetch_add(1);
        if (band >= count)
            return false;
        std::exception_ptr failed;
        try {
            (*work)(int(static_cast<long long>(rows) * band / count),
                    int(static_cast<long long>(rows) * (band + 1) / count));
        } catch (...) {
            failed = std::current_exception();
        }
        std::lock_guard guard(lock);
        if (failed && !error)
            error = failed;
        if (++done == count)
            allDone.notify_all();
        return true;
    }
};

} // namespace

void forBands(int rows, int bands, const std::function<void(int, int)>& work)
{
    bands = std::clamp(bands, 1, std::max(1, rows));
    if (rows <= 0)
        return;
    if (bands == 1) {
        work(0, rows);
        return;
    }
    auto shared = std::make_shared<Bands>();
    shared->rows = rows;
    shared->count = bands;
    shared->work = &work;
    QThreadPool* pool = QThreadPool::globalInstance();
    for (int helper = 1; helper < bands; ++helper) {
        if (!pool->tryStart([shared] {
                while (shared->runOne()) {
                }
            }))
            break;
    }
    while (shared->runOne()) {
    }
    std::unique_lock guard(shared->lock);
    shared->allDone.wait(guard, [&] { return shared->done == shared->count; });
    if (shared->error)
        std::rethrow_exception(shared->error);
}

void forEachRowBand(int rows, int rowWidth, const std::function<void(int, int)>& work)
{
    if (rows <= 0)
        return;
    const long long pixels = static_cast<long long>(rows) * std::max(1, rowWidth);
    const int threads = std::max(1, QThreadPool::globalInstance()->maxThreadCount());
    forBands(rows, int(std::clamp<long long>(pixels / MIN_PIXELS_PER_BAND, 1, std::min(threads, rows))), work);
}

} // namespace vellumo
