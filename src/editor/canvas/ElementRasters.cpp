#include "editor/canvas/ElementRasters.h"

#include "core/Futures.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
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

// The helpers of one buildAll() on the pool. A helper that a pool thread
// takes up once the interface thread ran out of work (or that the pool
// drops) does nothing: the interface thread never waits for a helper stuck
// behind longer builds, only for those already painting.
struct BuildHelpers
{
    std::mutex lock;
    std::condition_variable idle;
    bool closed = false;
    int painting = 0;

    // Runs `work` unless the call it helps is over.
    void help(const std::function<void()>& work)
    {
        {
            std::lock_guard guard(lock);
            if (closed)
                return;
            ++painting;
        }
        work();
        std::lock_guard guard(lock);
        if (--painting == 0)
            idle.notify_all();
    }
    // No helper starts from now on; waits for those painting.
    void close()
    {
        std::unique_lock guard(lock);
        closed = true;
        idle.wait(guard, [this] { return painting == 0; });
    }
};

} // namespace

namespace {

bool sameHidden(const ElementRasters::Hidden& a, const ElementRasters::Hidden& b)
{
    const auto none = [](const ElementRasters::Hidden& h) {
        return !h || std::none_of(h->begin(), h->end(), [](char c) { return c != 0; });
    };
    if (none(a) || none(b))
        return none(a) && none(b);
    return a == b || *a == *b;
}

} // namespace

bool ElementRasters::Raster::showsStack(const std::vector<Element>& records, std::uint64_t l) const
{
    return stack && look == l
        && std::equal(stack->begin(), stack->end(), records.begin(), records.end(),
                      [](const Element& x, const Element& y) { return x.identical(y); });
}

namespace {

// The shift in device pixels at `scale` of a move by `dx`, `dy` canvas
// pixels, when it is whole: a move by a fraction of a pixel changes how the
// edges fall on the pixels, and is painted again. A drag moves by whole
// pixels of the screen.
std::optional<QPoint> wholeShift(double dx, double dy, double scale)
{
    const double sx = dx * scale, sy = dy * scale;
    if (!std::isfinite(sx) || !std::isfinite(sy) || std::abs(sx) > 1e7 || std::abs(sy) > 1e7)
        return std::nullopt;
    const double rx = std::round(sx), ry = std::round(sy);
    constexpr double TOLERANCE = 1e-3;
    if (std::abs(sx - rx) > TOLERANCE || std::abs(sy - ry) > TOLERANCE)
        return std::nullopt;
    return QPoint(int(rx), int(ry));
}

} // namespace

std::optional<QPoint> ElementRasters::Raster::movedTo(const Element& e, std::uint64_t l) const
{
    if (stack || look != l || !record.sameAppearance(e))
        return std::nullopt;
    return wholeShift(e.x() - record.x(), e.y() - record.y(), scale);
}

std::optional<QPoint> ElementRasters::Raster::stackMovedTo(const std::vector<Element>& records, std::uint64_t l) const
{
    if (!stack || look != l || stack->size() != records.size() || records.empty())
        return std::nullopt;
    const double dx = records.front().x() - stack->front().x();
    const double dy = records.front().y() - stack->front().y();
    for (std::size_t i = 0; i < records.size(); ++i) {
        const Element& was = (*stack)[i];
        const Element& now = records[i];
        if (!was.sameAppearance(now) || now.x() - was.x() != dx || now.y() - was.y() != dy)
            return std::nullopt;
    }
    return wholeShift(dx, dy, scale);
}

const ElementRasters::Raster* ElementRasters::move(const std::string& id, const Element& record, Stack stack,
                                                   QPoint shift)
{
    const auto it = m_rasters.find(id);
    if (it == m_rasters.end())
        return nullptr;
    Raster& raster = it->second.raster;
    raster.record = record;
    if (stack)
        raster.stack = std::move(stack);
    raster.covered.translate(shift);
    ++m_moves;
    // A build under way for another place is superseded.
    if (const auto job = m_jobs.find(id); job != m_jobs.end() && !job->second.record.identical(record)) {
        job->second.superseded->store(true);
        m_jobs.erase(job);
    }
    return kept(id);
}

ElementRasters::ElementRasters(QObject* parent) : QObject(parent)
{
}

ElementRasters::~ElementRasters()
{
    // The builds paint with what the stage gave them: let them end first. A
    // build the pool dropped unstarted has ended, cancelled.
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
                                const QRect& covered, Painter painter, Stack stack, Hidden hidden)
{
    if (const auto it = m_jobs.find(id); it != m_jobs.end()) {
        const Job& job = it->second;
        if (job.record.identical(record) && job.scale == scale && job.look == look && job.covered.contains(covered)
            && sameStack(job.stack, stack) && sameHidden(job.hidden, hidden))
            return;
        job.superseded->store(true);
    }
    ++m_builds;
    const std::uint64_t token = ++m_nextToken;
    auto superseded = std::make_shared<std::atomic_bool>(false);
    if (!m_pool)
        m_pool = new QThreadPool(this);
    QThreadPool* pool = m_pool;
    QFuture<Built> built = runOnPool(pool, [painter = std::move(painter), record, scale, covered, superseded] {
        Built b;
        yieldToInteractiveWork();
        if (superseded->load())
            return b;
        try {
            b.image = painter(record, scale, covered, &b.complete);
        } catch (...) {
            b.image = QImage();
        }
        return b;
    });
    // Kept from the event loop, never inside this call: a build already
    // done would otherwise replace a raster the caller is still holding.
    whenSettled(
        built, this, "stage raster",
        [this, id, token](Built b) {
            // The last build ending is told even when it brought nothing:
            // a stage waiting for every build of a zoom shows what came.
            if (finish(id, token, std::move(b)) || m_jobs.empty())
                emit rasterReady();
        },
        [this, id, token](const std::exception_ptr&) {
            // Dropped by the pool (it is shutting down): asked again by a
            // frame that still wants it.
            if (const auto it = m_jobs.find(id); it != m_jobs.end() && it->second.token == token) {
                m_jobs.erase(it);
                if (m_jobs.empty())
                    emit rasterReady();
            }
        });
    m_jobs[id] = Job{token, record, scale, look, covered, built, m_pictures, std::move(stack), std::move(hidden), superseded};
}

bool ElementRasters::isBuildingStack(const std::string& id, const std::vector<Element>& records, double scale,
                                     std::uint64_t look, const Hidden& hidden) const
{
    const auto it = m_jobs.find(id);
    if (it == m_jobs.end() || !it->second.stack || it->second.scale != scale || it->second.look != look
        || !sameHidden(it->second.hidden, hidden))
        return false;
    const std::vector<Element>& stack = *it->second.stack;
    return std::equal(stack.begin(), stack.end(), records.begin(), records.end(),
                      [](const Element& x, const Element& y) { return x.identical(y); });
}

std::vector<ElementRasters::Raster> ElementRasters::buildAll(std::vector<Request> requests)
{
    const std::size_t n = requests.size();
    m_buildsInFrames += n;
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
    if (m_pool && n > 1) {
        auto helpers = std::make_shared<BuildHelpers>();
        const std::size_t count = std::min<std::size_t>(n - 1, std::size_t(std::max(0, m_pool->maxThreadCount())));
        for (std::size_t i = 0; i < count; ++i)
            runOnPool(m_pool, [helpers, work] {
                yieldToInteractiveWork();
                helpers->help(work);
            });
        work();
        helpers->close();
    } else {
        work();
    }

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
        raster.hidden = std::move(r.hidden);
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
    raster.hidden = std::move(it->second.hidden);
    m_jobs.erase(it);
    store(id, std::move(raster));
    return true;
}

const ElementRasters::Raster* ElementRasters::aside(const std::string& id) const
{
    const auto it = m_rasters.find(beforeKey(id));
    return it == m_rasters.end() ? nullptr : &it->second.raster;
}

const ElementRasters::Raster* ElementRasters::swapAside(const std::string& id)
{
    const auto current = m_rasters.find(id);
    const auto before = m_rasters.find(beforeKey(id));
    if (current == m_rasters.end() || before == m_rasters.end())
        return current == m_rasters.end() ? nullptr : kept(id);
    std::swap(current->second.raster, before->second.raster);
    kept(beforeKey(id));   // both drawn in this frame's reckoning: neither goes first
    return kept(id);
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
        // a move of everything shows the stack as it was again. So does a
        // picture at another zoom: zooming back shows it again.
        const Raster& prior = it->second.raster;
        const bool keepAside = !prior.stale && prior.complete && !prior.image.isNull()
            && ((raster.stack && prior.stack)
                || (prior.scale != raster.scale && bool(raster.stack) == bool(prior.stack)));
        if (keepAside) {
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
        // By the element it shows (a run's by its first), wherever it is kept.
        it = ids.count(it->second.raster.record.id()) ? std::next(it) : erase(it);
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
