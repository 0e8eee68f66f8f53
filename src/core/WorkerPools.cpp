#include "core/WorkerPools.h"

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
    m_drained = true;
    QThreadPool* pools[] = { m_work.get(), m_stage.get(), m_thumbnails.get() };
    // Pictures and thumbnails not decoded yet are wanted by nobody once the
    // page goes; the general pool also writes files (an export, the
    // catalogue's downloads), whose queued work must not be lost.
    const QThreadPool* dropped[] = { m_stage.get(), m_thumbnails.get() };
    const QDeadlineTimer deadline = limit.count() < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(limit);
    // Work that ends may start more on another pool (a decode followed by
    // its scaling): the pools are gone over until all are idle together.
    bool idle = false;
    while (!idle) {
        idle = true;
        // All dropped before any wait: a wait on one pool lets the others'
        // threads take their next work meanwhile.
        for (QThreadPool* pool : pools) {
            if (std::find(std::begin(dropped), std::end(dropped), pool) != std::end(dropped))
                pool->clear();
        }
        for (QThreadPool* pool : pools) {
            if (pool->activeThreadCount() > 0) {
                idle = false;
                const int left = deadline.isForever() ? -1 : int(std::max<qint64>(0, deadline.remainingTime()));
                pool->waitForDone(left);
            }
        }
        if (!idle && deadline.hasExpired()) {
            bool stillRunning = false;
            for (QThreadPool* pool : pools)
                stillRunning = stillRunning || pool->activeThreadCount() > 0;
            if (stillRunning) {
                qWarning().noquote() << "[Vellumo] Du travail des pools tournait encore à la fermeture de la page";
                return false;
            }
            return true;
        }
    }
    return true;
}

} // namespace vellumo
