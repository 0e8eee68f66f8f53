#include "core/WorkerPools.h"

#include "core/Futures.h"

#include <QDebug>
#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>

namespace vellumo {

namespace {

std::unique_ptr<QThreadPool> makePool(const char* name, int threads)
{
    auto pool = std::make_unique<QThreadPool>();
    pool->setObjectName(QString::fromLatin1(name));
    pool->setMaxThreadCount(std::max(1, threads));
    return pool;
}

} // namespace

WorkerPools::WorkerPools()
    : m_work(makePool("pageWorkers", QThread::idealThreadCount()))
    , m_stage(makePool("stageWorkers", QThread::idealThreadCount() - 1))
    , m_thumbnails(makePool("thumbnailWorkers", QThread::idealThreadCount() - 1))
{
}

WorkerPools::~WorkerPools()
{
    if (!m_drained)
        drain(std::chrono::milliseconds(-1));
}

bool WorkerPools::drain(std::chrono::milliseconds limit)
{
    using detail::PoolState;
    // First, no new work: whatever starts from now on is refused and its
    // future cancelled, so the wait below has an end. The general pool still
    // takes what its own running tasks hand on (the write after an encode),
    // or a file under way would be lost; that comes from a task still
    // running, so the wait for the pool covers it.
    detail::setPoolState(m_stage.get(), PoolState::Closed);
    detail::setPoolState(m_thumbnails.get(), PoolState::Closed);
    detail::setPoolState(m_work.get(), PoolState::OwnWorkOnly);

    // Pictures and thumbnails not decoded yet are wanted by nobody once the
    // page goes: dropped, their futures end cancelled (runOnPool). The
    // general pool also writes files (an export, the catalogue's
    // downloads), whose queued work must not be lost.
    m_stage->clear();
    m_thumbnails->clear();
    m_drained = true;

    // Then everything still running, for as long as it takes: it holds the
    // page's services, which go once this returns. Work stuck for good (a
    // write to a network share that never answers) keeps the process
    // waiting, said once in the log, rather than freeing what it uses under
    // it.
    const QDeadlineTimer deadline = limit.count() < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(limit);
    bool overran = false;
    for (QThreadPool* pool : { m_stage.get(), m_thumbnails.get(), m_work.get() }) {
        const int left = deadline.isForever() ? -1 : int(std::max<qint64>(0, deadline.remainingTime()));
        if (!overran && !pool->waitForDone(left)) {
            overran = true;
            qWarning().noquote() << "[Vellumo] Du travail des pools tournait encore à la fermeture de la page après"
                                 << limit.count() << "ms : la page attend sa fin avant de libérer ses services";
        }
        pool->waitForDone();
    }
    detail::setPoolState(m_work.get(), PoolState::Closed);
    return !overran;
}

} // namespace vellumo
