#include "editor/canvas/ElementRasters.h"

#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <vector>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace vellumo {

namespace {

// Builds are pictures ahead of need: on a busy machine the interface thread,
// and the pieces of its fills Qt hands to the global pool, come first. A
// lower weight, not the idle class: another process keeping the cores busy
// (the photobooth engine) must not starve the stage of its pictures. Never
// on Qt's global pool, whose threads run the interface thread's fills.
void yieldToInteractiveWork()
{
#ifdef Q_OS_LINUX
    thread_local bool lowered = false;
    if (lowered || QThreadPool::globalInstance()->contains(QThread::currentThread()))
        return;
    lowered = true;
    setpriority(PRIO_PROCESS, id_t(gettid()), ElementRasters::BUILD_NICENESS);
#endif
}

} // namespace

ElementRasters::ElementRasters(QObject* parent) : QObject(parent), m_mailbox(std::make_shared<Mailbox>())
{
    m_mailbox->owner = this;
}

ElementRasters::~ElementRasters()
{
    {
        std::lock_guard guard(m_mailbox->lock);
        m_mailbox->owner = nullptr;
    }
    // The builds paint with what the stage gave them: let them end first.
    for (auto& [id, job] : m_jobs)
        job.built.waitForFinished();
}

const ElementRasters::Raster* ElementRasters::kept(const std::string& id)
{
    const auto it = m_rasters.find(id);
    if (it == m_rasters.end())
        return nullptr;
    it->second.lastFrame = m_frame;
    return &it->second;
}

void ElementRasters::adopt(const std::string& id, const Element& record)
{
    if (const auto it = m_rasters.find(id); it != m_rasters.end())
        it->second.record = record;
}

const ElementRasters::Raster* ElementRasters::build(const std::string& id, const Element& record, double scale,
                                                    std::uint64_t look, const QRect& covered, const Painter& painter)
{
    // A build under way for this element is superseded by this one.
    m_jobs.erase(id);
    Raster raster;
    raster.record = record;
    raster.scale = scale;
    raster.look = look;
    raster.covered = covered;
    raster.lastFrame = m_frame;
    try {
        raster.image = painter(record, scale, covered, &raster.complete);
    } catch (...) {
        // Out of memory for a huge area: the element shows nothing.
        raster.image = QImage();
    }
    store(id, std::move(raster));
    const auto it = m_rasters.find(id);
    if (it != m_rasters.end() && it->second.record.identical(record) && it->second.covered == covered
        && it->second.scale == scale && it->second.look == look)
        return &it->second;
    return &m_transient;
}

void ElementRasters::buildLater(const std::string& id, const Element& record, double scale, std::uint64_t look,
                                const QRect& covered, Painter painter)
{
    if (const auto it = m_jobs.find(id); it != m_jobs.end()) {
        const Job& job = it->second;
        if (job.record.identical(record) && job.scale == scale && job.look == look && job.covered.contains(covered))
            return;
        job.superseded->store(true);
    }
    const std::uint64_t token = ++m_nextToken;
    auto superseded = std::make_shared<std::atomic_bool>(false);
    if (!m_pool)
        m_pool = new QThreadPool(this);
    QThreadPool* pool = m_pool;
    // Handed back from the build itself, always through the event loop (a
    // build already done would otherwise be kept inside this call, replacing
    // a raster the caller is still holding). Not by a continuation: one
    // attached to a build that ends meanwhile crashed now and then in the
    // worker as it started (Qt 6.4; about one run in twelve of the crowded
    // layout test).
    QFuture<Built> built = QtConcurrent::run(pool, [painter = std::move(painter), record, scale, covered, superseded,
                                                    mailbox = m_mailbox, id, token] {
        Built b;
        yieldToInteractiveWork();
        if (!superseded->load()) {
            try {
                b.image = painter(record, scale, covered, &b.complete);
            } catch (...) {
                b.image = QImage();
            }
        }
        std::lock_guard guard(mailbox->lock);
        if (ElementRasters* owner = mailbox->owner)
            // A posted call still waiting when the owner goes is dropped with it.
            QMetaObject::invokeMethod(
                owner,
                [owner, id, token, b]() mutable {
                    if (owner->finish(id, token, std::move(b)))
                        emit owner->rasterReady();
                },
                Qt::QueuedConnection);
        return b;
    });
    m_jobs[id] = Job{token, record, scale, look, covered, built, m_pictures, superseded};
}

bool ElementRasters::finish(const std::string& id, std::uint64_t token, Built built)
{
    const auto it = m_jobs.find(id);
    if (it == m_jobs.end() || it->second.token != token)
        return false;   // superseded, or already kept by waitForBuilds()
    if (!built.complete && it->second.pictures != m_pictures) {
        // Painted without a picture that has come meanwhile: not kept, so
        // that the next frame asks again.
        m_jobs.erase(it);
        return true;
    }
    Raster raster;
    raster.record = it->second.record;
    raster.scale = it->second.scale;
    raster.look = it->second.look;
    raster.covered = it->second.covered;
    raster.image = std::move(built.image);
    raster.complete = built.complete;
    raster.lastFrame = m_frame;
    m_jobs.erase(it);
    store(id, std::move(raster));
    return true;
}

void ElementRasters::store(const std::string& id, Raster raster)
{
    if (const auto it = m_rasters.find(id); it != m_rasters.end()) {
        m_bytes -= it->second.image.sizeInBytes();
        m_rasters.erase(it);
    }
    const qsizetype size = raster.image.sizeInBytes();
    evictFor(size);
    if (m_bytes + size > m_capacity) {
        m_transient = std::move(raster);
        return;
    }
    m_bytes += size;
    m_rasters.emplace(id, std::move(raster));
}

void ElementRasters::evictFor(qsizetype incoming)
{
    if (m_bytes + incoming <= m_capacity)
        return;
    // Least recently drawn first; never what the current frame drew.
    std::vector<std::pair<std::uint64_t, std::string>> byAge;
    for (const auto& [id, r] : m_rasters)
        if (r.lastFrame < m_frame)
            byAge.emplace_back(r.lastFrame, id);
    std::sort(byAge.begin(), byAge.end());
    for (const auto& [frame, id] : byAge) {
        if (m_bytes + incoming <= m_capacity)
            break;
        const auto it = m_rasters.find(id);
        m_bytes -= it->second.image.sizeInBytes();
        m_rasters.erase(it);
    }
}

void ElementRasters::dropIncomplete()
{
    ++m_pictures;
    for (auto it = m_rasters.begin(); it != m_rasters.end();) {
        if (!it->second.complete) {
            m_bytes -= it->second.image.sizeInBytes();
            it = m_rasters.erase(it);
        } else {
            ++it;
        }
    }
}

void ElementRasters::keepOnly(const std::unordered_set<std::string>& ids)
{
    for (auto it = m_rasters.begin(); it != m_rasters.end();) {
        if (!ids.count(it->first)) {
            m_bytes -= it->second.image.sizeInBytes();
            it = m_rasters.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = m_jobs.begin(); it != m_jobs.end();)
        it = ids.count(it->first) ? std::next(it) : m_jobs.erase(it);
}

void ElementRasters::clear()
{
    m_rasters.clear();
    m_jobs.clear();
    m_bytes = 0;
    m_transient = Raster();
}

void ElementRasters::waitForBuilds()
{
    // The pool's results are kept here at once; the calls the builds posted
    // then find their jobs gone.
    std::vector<std::pair<std::string, Job>> jobs(m_jobs.begin(), m_jobs.end());
    for (auto& [id, job] : jobs) {
        job.built.waitForFinished();
        if (job.built.resultCount() > 0)
            finish(id, job.token, job.built.result());
    }
}

} // namespace vellumo
