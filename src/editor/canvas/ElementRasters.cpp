#include "editor/canvas/ElementRasters.h"

#include <QRunnable>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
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

bool sameStack(const ElementRasters::Stack& a, const ElementRasters::Stack& b)
{
    if (!a || !b)
        return !a && !b;
    return a == b
        || std::equal(a->begin(), a->end(), b->begin(), b->end(),
                      [](const Element& x, const Element& y) { return x.identical(y); });
}

// One helper of buildAll() on the pool. Taken back from the queue when the
// interface thread ran out of work first, so that it never waits for a
// helper stuck behind longer builds.
class BuildHelper : public QRunnable
{
public:
    explicit BuildHelper(std::function<void()> work) : m_work(std::move(work)) { setAutoDelete(false); }
    void run() override
    {
        yieldToInteractiveWork();
        m_work();
        m_done.release();
    }
    void waitUntilDone() { m_done.acquire(); }

private:
    std::function<void()> m_work;
    QSemaphore m_done;
};

} // namespace

bool ElementRasters::Raster::showsStack(const std::vector<Element>& records, std::uint64_t l) const
{
    return stack && look == l
        && std::equal(stack->begin(), stack->end(), records.begin(), records.end(),
                      [](const Element& x, const Element& y) { return x.identical(y); });
}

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
    it->second.raster.lastFrame = m_frame;
    m_ages.splice(m_ages.end(), m_ages, it->second.age);
    return &it->second.raster;
}

void ElementRasters::adopt(const std::string& id, const Element& record)
{
    if (const auto it = m_rasters.find(id); it != m_rasters.end())
        it->second.raster.record = record;
}

const ElementRasters::Raster* ElementRasters::build(const std::string& id, const Element& record, double scale,
                                                    std::uint64_t look, const QRect& covered, const Painter& painter)
{
    // A build under way for this element is superseded by this one.
    m_jobs.erase(id);
    ++m_builds;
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
    return store(id, std::move(raster));
}

void ElementRasters::buildLater(const std::string& id, const Element& record, double scale, std::uint64_t look,
                                const QRect& covered, Painter painter, Stack stack)
{
    if (const auto it = m_jobs.find(id); it != m_jobs.end()) {
        const Job& job = it->second;
        if (job.record.identical(record) && job.scale == scale && job.look == look && job.covered.contains(covered)
            && sameStack(job.stack, stack))
            return;
        job.superseded->store(true);
    }
    ++m_builds;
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
    m_jobs[id] = Job{token, record, scale, look, covered, built, m_pictures, std::move(stack), superseded};
}

bool ElementRasters::isBuildingStack(const std::string& id, const std::vector<Element>& records, double scale,
                                     std::uint64_t look) const
{
    const auto it = m_jobs.find(id);
    if (it == m_jobs.end() || !it->second.stack || it->second.scale != scale || it->second.look != look)
        return false;
    const std::vector<Element>& stack = *it->second.stack;
    return std::equal(stack.begin(), stack.end(), records.begin(), records.end(),
                      [](const Element& x, const Element& y) { return x.identical(y); });
}

std::vector<ElementRasters::Raster> ElementRasters::buildAll(std::vector<Request> requests)
{
    const std::size_t n = requests.size();
    std::vector<Built> built(n);
    std::atomic<std::size_t> next {0};
    const auto work = [&] {
        for (std::size_t i = next++; i < n; i = next++) {
            const Request& r = requests[i];
            try {
                built[i].image = r.painter(r.record, r.scale, r.covered, &built[i].complete);
            } catch (...) {
                built[i].image = QImage();   // out of memory for a huge area: nothing shows
            }
        }
    };
    std::vector<std::unique_ptr<BuildHelper>> helpers;
    if (m_pool && n > 1) {
        const std::size_t count = std::min<std::size_t>(n - 1, std::size_t(std::max(0, m_pool->maxThreadCount())));
        for (std::size_t i = 0; i < count; ++i) {
            helpers.push_back(std::make_unique<BuildHelper>(work));
            m_pool->start(helpers.back().get());
        }
    }
    work();
    for (const auto& helper : helpers)
        if (!m_pool->tryTake(helper.get()))
            helper->waitUntilDone();

    std::vector<Raster> answers;
    answers.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        Request& r = requests[i];
        m_jobs.erase(r.id);   // superseded by this one
        ++m_builds;
        Raster raster;
        raster.record = r.record;
        raster.scale = r.scale;
        raster.look = r.look;
        raster.covered = r.covered;
        raster.image = std::move(built[i].image);
        raster.complete = built[i].complete;
        raster.lastFrame = m_frame;
        raster.stack = std::move(r.stack);
        answers.push_back(raster);
        store(r.id, std::move(raster));
    }
    return answers;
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
    raster.stack = std::move(it->second.stack);
    m_jobs.erase(it);
    store(id, std::move(raster));
    return true;
}

std::string ElementRasters::beforeKey(const std::string& id)
{
    return id + "\x1e";
}

const ElementRasters::Raster* ElementRasters::keptBefore(const std::string& id, const std::vector<Element>& records,
                                                         std::uint64_t look)
{
    const std::string aside = beforeKey(id);
    const auto it = m_rasters.find(aside);
    if (it == m_rasters.end() || !it->second.raster.showsStack(records, look))
        return nullptr;
    return kept(aside);
}

const ElementRasters::Raster* ElementRasters::store(const std::string& id, Raster raster)
{
    if (const auto it = m_rasters.find(id); it != m_rasters.end()) {
        // A run's picture before stays aside while room lasts: the undo of
        // a move of everything shows the stack as it was again.
        if (raster.stack && it->second.raster.stack && !it->second.raster.stale) {
            Raster before = std::move(it->second.raster);
            const std::uint64_t drawn = before.lastFrame;
            erase(it);
            const std::string aside = beforeKey(id);
            if (const auto old = m_rasters.find(aside); old != m_rasters.end())
                erase(old);
            m_bytes += before.image.sizeInBytes();
            // Oldest first: it goes before anything drawn since.
            const auto at = std::find_if(m_ages.begin(), m_ages.end(), [&](const std::string& other) {
                return m_rasters.at(other).raster.lastFrame >= drawn;
            });
            const auto age = m_ages.insert(at, aside);
            m_rasters.emplace(aside, Kept{std::move(before), age});
        } else {
            erase(it);
        }
    }
    const qsizetype size = raster.image.sizeInBytes();
    evictFor(size);
    // Kept even beyond the cap: the frame that asked for it draws it, and
    // one dropped here would be asked for, and built, again and again.
    // What the frames stop drawing goes once a frame ends (endFrame()).
    m_bytes += size;
    const auto age = m_ages.insert(m_ages.end(), id);
    return &m_rasters.emplace(id, Kept{std::move(raster), age}).first->second.raster;
}

ElementRasters::KeptMap::iterator ElementRasters::erase(KeptMap::iterator it)
{
    m_bytes -= it->second.raster.image.sizeInBytes();
    m_ages.erase(it->second.age);
    return m_rasters.erase(it);
}

void ElementRasters::evictFor(qsizetype incoming)
{
    // Least recently drawn first; never what the current frame drew. The
    // ages run oldest first, so the first one drawn in this frame ends it.
    while (m_bytes + incoming > m_capacity && !m_ages.empty()) {
        const auto it = m_rasters.find(m_ages.front());
        if (it->second.raster.lastFrame >= m_frame)
            break;
        erase(it);
    }
}

void ElementRasters::dropIncomplete()
{
    ++m_pictures;
    for (auto it = m_rasters.begin(); it != m_rasters.end();) {
        Raster& raster = it->second.raster;
        if (raster.complete) {
            ++it;
        } else if (raster.stack) {
            raster.stale = true;
            ++it;
        } else {
            it = erase(it);
        }
    }
}

void ElementRasters::keepOnly(const std::unordered_set<std::string>& ids)
{
    for (auto it = m_rasters.begin(); it != m_rasters.end();) {
        const Raster& raster = it->second.raster;
        it = ids.count(raster.stack ? raster.record.id() : it->first) ? std::next(it) : erase(it);
    }
    for (auto it = m_jobs.begin(); it != m_jobs.end();)
        it = ids.count(it->second.stack ? it->second.record.id() : it->first) ? std::next(it) : m_jobs.erase(it);
}

void ElementRasters::clear()
{
    m_rasters.clear();
    m_ages.clear();
    m_jobs.clear();
    m_bytes = 0;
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

#include "moc_ElementRasters.cpp"
