#pragma once

// The worker pools of one page, owned by its root and handed down to the
// parts that run work off the interface thread. Nothing in the program
// reaches Qt's global pool: its threads run the pieces of the interface
// thread's own fills and scalings, and nobody could wait for the program's
// work there at shutdown.
//
// At shutdown the owner drains the pools before its services go: decodes
// and thumbnails not started yet are dropped, everything else (file writes
// among it) is waited for within a bound, with whatever it starts on the
// pools meanwhile.
//
//   WorkerPools pools;                       // before the services
//   ImageCache::decodeAsync(source, size, pools.work());
//   ...
//   pools.drain(std::chrono::seconds(5));    // before the services go

#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <memory>

namespace vellumo {

class WorkerPools
{
public:
    WorkerPools();
    // Drains without a bound when drain() was not called.
    ~WorkerPools();

    WorkerPools(const WorkerPools&) = delete;
    WorkerPools& operator=(const WorkerPools&) = delete;

    // Decodes, file reading and writing, parsing, renders and exports.
    QThreadPool* work() const { return m_work.get(); }
    // The editor stage's raster builds and picture decodes, apart so that a
    // gesture's frame never waits behind other work.
    QThreadPool* stage() const { return m_stage.get(); }
    // Thumbnails of cards and grids, leaving one core to the interface
    // thread while hundreds of them decode.
    QThreadPool* thumbnails() const { return m_thumbnails.get(); }

    // Drops the stage's and the thumbnails' work not started yet and waits
    // up to `limit` for the rest (with whatever it starts meanwhile). False,
    // after a log line, when something still ran at the limit.
    bool drain(std::chrono::milliseconds limit);
    bool drained() const { return m_drained.load(); }

private:
    std::unique_ptr<QThreadPool> m_work;
    std::unique_ptr<QThreadPool> m_stage;
    std::unique_ptr<QThreadPool> m_thumbnails;
    std::atomic_bool m_drained = false;
};

} // namespace vellumo
