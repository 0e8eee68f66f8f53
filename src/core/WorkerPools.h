#pragma once

// The worker pools of one page, owned by its root and handed down to the
// parts that run work off the interface thread. Nothing in the program
// reaches Qt's global pool: its threads run the pieces of the interface
// thread's own fills and scalings, and nobody could wait for the program's
// work there at shutdown.
//
// Work starts on them through runOnPool or mapOnPool (core/Futures.h), so
// that a task dropped or refused ends its future cancelled.
//
// At shutdown the owner drains the pools before its services go: they stop
// taking work, decodes and thumbnails not started yet are dropped, and
// everything else (file writes among it) is waited for, however long it
// takes, before drain() returns.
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
    // Drains without a limit when drain() was not called.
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

    // Ends the pools' work, in this order:
    //  - no new work: the stage's and the thumbnails' pools take none, the
    //    general pool only the next steps its own running tasks hand it (a
    //    write after an encode); work started from elsewhere is refused and
    //    its future cancelled;
    //  - the stage's and the thumbnails' work not started yet is dropped,
    //    its futures cancelled (nobody wants those pictures once the page
    //    goes);
    //  - everything else is waited for, queued work included, for as long as
    //    it takes: what runs uses the page's services, which must outlive it.
    //    Past `limit`, a log line says the page still waits.
    // Then the pools take no work at all. False when the wait went past
    // `limit`.
    bool drain(std::chrono::milliseconds limit);
    // Whether drain() has begun: the pools take no new work, and what the
    // stage's and the thumbnails' pools had not started is dropped.
    bool drained() const { return m_drained.load(); }

private:
    std::unique_ptr<QThreadPool> m_work;
    std::unique_ptr<QThreadPool> m_stage;
    std::unique_ptr<QThreadPool> m_thumbnails;
    std::atomic_bool m_drained = false;
};

} // namespace vellumo
