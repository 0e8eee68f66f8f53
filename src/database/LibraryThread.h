#pragma once

#include "core/Futures.h"
#include "database/LocalDatabase.h"

#include <QFuture>
#include <QPromise>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <type_traits>

namespace vellumo {

// Work handed to the library thread after it was shut down.
class LibraryClosedError : public std::runtime_error
{
public:
    LibraryClosedError()
        : std::runtime_error("library thread closed")
    {
    }
};

// The one thread that owns the connection to kestrane.db and runs
// database and store work in submission order. Callers get QFutures;
// exceptions thrown by the work reach the future, never the thread.
//
//   QFuture<SqlRows> rows = library.runStore([](Database& db) {
//       return db.select("SELECT id, name FROM projects WHERE deleted_at IS NULL");
//   });
//   whenSettled(rows, context, "lecture", [](const SqlRows& r) { … },
//       [](const std::exception_ptr& error) { … });
//
// Store work waits for the start-up run of the database (it starts it when
// nobody has yet), so it never meets a table that does not exist yet.
// Work never waits on a library future itself: that would wait on its own
// thread.
class LibraryThread
{
public:
    static constexpr std::chrono::milliseconds DEFAULT_EXIT_LIMIT { 5000 };

    explicit LibraryThread(QString databasePath = LocalDatabase::defaultPath());
    // Shuts down with the exit limit given to setExitLimit.
    ~LibraryThread();
    LibraryThread(const LibraryThread&) = delete;
    LibraryThread& operator=(const LibraryThread&) = delete;

    // Runs `work(LocalDatabase&)` on the library thread.
    template <class F>
    auto run(F&& work) -> QFuture<std::invoke_result_t<std::decay_t<F>&, LocalDatabase&>>;

    // Runs `work(Database&)` once the start-up run has ended. When the
    // database could not be loaded, the future fails with the load error.
    template <class F>
    auto runStore(F&& work);

    // The start-up run of the database: the first call (or the first
    // settings or store work) starts it; every later call joins the latest
    // run instead of running it again. The future fails with the run's
    // error when it failed. Each call answers a future of its own.
    QFuture<void> initDatabase();
    // Runs the start-up sequence again (joining a re-run not finished yet):
    // for the repatriation check and a change of the projects folder. It
    // changes nothing on a database already up to date, and loads the
    // database when an earlier load failed.
    QFuture<void> reinitDatabase();

    // Lets queued work finish and joins the thread within `limit`. Answers
    // false when the thread was still busy at the limit: it is then left to
    // end on its own. Work submitted afterwards fails with
    // LibraryClosedError.
    bool shutdown(std::chrono::milliseconds limit);
    void setExitLimit(std::chrono::milliseconds limit) { m_exitLimit = limit; }

    bool isLibraryThread() const;

private:
    using Job = std::function<void(LocalDatabase&)>;
    struct Shared;

    bool post(Job job);

    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
    std::thread::id m_threadId;
    std::chrono::milliseconds m_exitLimit = DEFAULT_EXIT_LIMIT;
    std::mutex m_initMutex;
    SharedFuture<void> m_startup;
    SharedFuture<void> m_rerun;
};

template <class F>
auto LibraryThread::run(F&& work) -> QFuture<std::invoke_result_t<std::decay_t<F>&, LocalDatabase&>>
{
    using Fn = std::decay_t<F>;
    using R = std::invoke_result_t<Fn&, LocalDatabase&>;
    auto promise = std::make_shared<QPromise<R>>();
    QFuture<R> future = promise->future();
    promise->start();
    auto fn = std::make_shared<Fn>(std::forward<F>(work));
    const bool posted = post([promise, fn](LocalDatabase& db) {
        try {
            if constexpr (std::is_void_v<R>)
                (*fn)(db);
            else
                promise->addResult((*fn)(db));
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    if (!posted) {
        promise->setException(std::make_exception_ptr(LibraryClosedError()));
        promise->finish();
    }
    return future;
}

template <class F>
auto LibraryThread::runStore(F&& work)
{
    return run([fn = std::decay_t<F>(std::forward<F>(work))](LocalDatabase& db) mutable {
        db.ensureStarted();
        return fn(db.database());
    });
}

} // namespace vellumo
