/*
 * Runs every database job on one dedicated std::thread that creates, uses and destroys the
 * LocalDatabase. post appends jobs to a deque under a mutex, and the thread takes them in FIFO
 * order. shutdown stops further posts, lets the queue empty, then joins the thread or detaches it.
 * initDatabase and reinitDatabase keep the start-up futures under their own mutex, so concurrent
 * callers share a single run.
 */
#include "database/LibraryThread.h"

#include <QDebug>

#include <condition_variable>
#include <deque>

namespace vellumo {

// Kept alive by the thread too, so a thread left running past the exit
// limit never touches a destroyed object.
struct LibraryThread::Shared
{
    QString databasePath;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable exited;
    std::deque<Job> queue;
    // Set by shutdown. From then on post refuses work, and the thread exits once the queue is
    // empty.
    bool closing = false;
    // Set only after the connection has been destroyed, so a shutdown that sees it knows the
    // database is closed.
    bool done = false;
};

LibraryThread::LibraryThread(QString databasePath)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->databasePath = std::move(databasePath);
    // The lambda holds its own shared_ptr, so Shared outlives this object when the thread is
    // detached.
    m_thread = std::thread([shared = m_shared] {
        {
            // Created and destroyed on this thread: the connection never
            // leaves it.
            LocalDatabase db(shared->databasePath);
            for (;;) {
                Job job;
                {
                    std::unique_lock lock(shared->mutex);
                    shared->wake.wait(lock, [&] { return !shared->queue.empty() || shared->closing; });
                    // While closing, jobs already queued still run. The loop ends only when the
                    // queue is empty.
                    if (shared->queue.empty())
                        break;
                    job = std::move(shared->queue.front());
                    shared->queue.pop_front();
                }
                // Catching here keeps one failing job from ending the thread and dropping the jobs
                // behind it.
                try {
                    job(db);
                } catch (const std::exception& e) {
                    qCritical().noquote() << "[Vellumo] tâche de la bibliothèque en échec :" << e.what();
                } catch (...) {
                    qCritical().noquote() << "[Vellumo] tâche de la bibliothèque en échec";
                }
            }
        }
        std::lock_guard lock(shared->mutex);
        shared->done = true;
        shared->exited.notify_all();
    });
    m_threadId = m_thread.get_id();
}

LibraryThread::~LibraryThread()
{
    shutdown(m_exitLimit);
}

bool LibraryThread::post(Job job)
{
    {
        std::lock_guard lock(m_shared->mutex);
        // run turns this false into a future that fails with LibraryClosedError.
        if (m_shared->closing)
            return false;
        m_shared->queue.push_back(std::move(job));
    }
    m_shared->wake.notify_one();
    return true;
}

bool LibraryThread::shutdown(std::chrono::milliseconds limit)
{
    bool done = false;
    {
        std::unique_lock lock(m_shared->mutex);
        m_shared->closing = true;
        m_shared->wake.notify_all();
        // wait_for releases the mutex while it waits. For example, with a 5000 ms limit and a job
        // that needs 8 s, it returns false and the thread is detached below.
        done = m_shared->exited.wait_for(lock, limit, [&] { return m_shared->done; });
    }
    // After a first shutdown has joined or detached the thread, this check makes a later call
    // (such as from the destructor) do nothing more here.
    if (m_thread.joinable()) {
        if (done) {
            m_thread.join();
        } else {
            qWarning().noquote() << "[Vellumo] la bibliothèque n’a pas fini dans le délai de fermeture";
            m_thread.detach();
        }
    }
    return done;
}

bool LibraryThread::isLibraryThread() const
{
    return std::this_thread::get_id() == m_threadId;
}

QFuture<void> LibraryThread::initDatabase()
{
    std::lock_guard lock(m_initMutex);
    if (!m_startup.isValid()) {
        m_startup = SharedFuture<void>(run([](LocalDatabase& db) {
            db.ensureStarted();
            // If store work has already started the database, ensureStarted does nothing. The
            // rethrow still makes this future fail when that earlier run failed.
            db.rethrowStartupFailure();
        }));
    }
    return m_startup.future();
}

QFuture<void> LibraryThread::reinitDatabase()
{
    std::lock_guard lock(m_initMutex);
    if (m_rerun.isValid() && !m_rerun.isFinished())
        return m_rerun.future();
    m_rerun = SharedFuture<void>(run([](LocalDatabase& db) { db.runStartup(); }));
    // Later initDatabase calls join this re-run instead of the older result.
    m_startup = m_rerun;
    return m_rerun.future();
}

} // namespace vellumo
