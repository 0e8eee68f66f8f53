#pragma once

// The stage's pictures of its elements: one raster per element, painted by
// the renderer's own painters at the stage's device scale, kept while the
// element's record (by identity), the scale and its stage look stay the
// same. A raster covers only the part of the element that can show (inside
// the canvas and around the visible area), so zooming in does not make
// rasters of the whole canvas. Bounded in bytes: the rasters drawn least
// recently go first; those the current frame draws stay even beyond the
// cap, and are dropped once a frame ends without them.
//
// Rasters are built on the interface thread when a frame needs them at once
// (an edit, the element a gesture changes), else on the worker pool while
// the old raster shows; a late result for a superseded request is dropped.
//
// A raster may also show a run of consecutive elements of the stack painted
// together (its `stack`), kept under the id of the first of them: a layout
// of thousands of elements whose own rasters would not fit is drawn in a
// few such pictures (StageRasterPass says which).
//
// What was drawn follows the elements: a raster whose element (or every
// element of its run) only moved, by whole device pixels, is laid at the
// new place and takes the new records (move()), and a raster replaced by
// one at another zoom stays aside while room lasts, for a zoom back. Builds
// on the pool start through runOnPool and come back through whenSettled: a
// build the pool drops unstarted ends cancelled, so nothing waits for it.

#include "document/Element.h"

#include <QFuture>
#include <QImage>
#include <QObject>
#include <QRect>

#include <atomic>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QThreadPool;

namespace vellumo {

class ElementRasters : public QObject
{
    Q_OBJECT
public:
    static constexpr qsizetype DEFAULT_CAPACITY_BYTES = qsizetype(160) << 20;
    // The niceness of the threads that build on a pool of their own: a
    // tenth of the interface thread's share of a core both want.
    static constexpr int BUILD_NICENESS = 10;

    struct Raster
    {
        Element record;
        double scale = 1;
        std::uint64_t look = 0;
        // Device pixels of the canvas at `scale` (the canvas's corner at 0, 0).
        QRect covered;
        QImage image;
        // Painted while a picture it shows was still being decoded.
        bool complete = true;
        std::uint64_t lastFrame = 0;
        // The records a picture of a run of the stack shows, bottom first,
        // `record` the first of them; none for one element's raster.
        std::shared_ptr<const std::vector<Element>> stack;
        // A run's picture painted before a picture it lacked came: shown
        // until the one painted with it is in.
        bool stale = false;
        // Which records of `stack` opaque boxes above hid, and the picture
        // leaves out; none when it paints them all.
        std::shared_ptr<const std::vector<char>> hidden;

        bool shows(const Element& e, double s, std::uint64_t l) const
        {
            return !stack && record.identical(e) && scale == s && look == l;
        }
        // Whether it is the picture of exactly `records` with the looks `l`.
        bool showsStack(const std::vector<Element>& records, std::uint64_t l) const;
        // When `e` is the element it shows, moved by whole device pixels at
        // the raster's scale (a drag let go, its undo), how far: its pixels
        // are the same, only laid elsewhere.
        std::optional<QPoint> movedTo(const Element& e, std::uint64_t l) const;
        // The same for the picture of a run: every record moved alike.
        std::optional<QPoint> stackMovedTo(const std::vector<Element>& records, std::uint64_t l) const;
    };
    using Stack = std::shared_ptr<const std::vector<Element>>;
    using Hidden = std::shared_ptr<const std::vector<char>>;

    // Paints one element's raster; may run on a worker thread, so the
    // context must be safe to use there. `complete` tells whether every
    // picture was at hand.
    using Painter = std::function<QImage(const Element& record, double scale, const QRect& covered, bool* complete)>;

    explicit ElementRasters(QObject* parent = nullptr);
    ~ElementRasters() override;

    void setCapacityBytes(qsizetype bytes) { m_capacity = bytes; }
    qsizetype capacityBytes() const { return m_capacity; }
    void setPool(QThreadPool* pool) { m_pool = pool; }
    QThreadPool* pool() const { return m_pool; }
    qsizetype bytes() const { return m_bytes; }
    std::size_t count() const { return m_rasters.size(); }

    // A new frame starts: rasters used in it are kept before others.
    void beginFrame() { ++m_frame; }
    // The frame is laid out: beyond the cap, what it did not draw goes.
    void endFrame() { evictFor(0); }
    // The raster kept for `id`, whatever it shows.
    const Raster* kept(const std::string& id);
    // The picture of a run kept for `id` before its last one, while it fits,
    // when it shows exactly `records` with the looks `look`.
    const Raster* keptBefore(const std::string& id, const std::vector<Element>& records, std::uint64_t look);
    // The picture kept aside for `id` (the one before, at another zoom or
    // of the run before), if any.
    const Raster* aside(const std::string& id) const;
    // The picture aside becomes the one kept for `id`, and the other goes
    // aside (a zoom back).
    const Raster* swapAside(const std::string& id);
    // Builds now, keeps it and answers it (valid until the next build or
    // drop).
    const Raster* build(const std::string& id, const Element& record, double scale, std::uint64_t look,
                        const QRect& covered, const Painter& painter);
    // Builds on the pool unless the same build is under way; rasterReady()
    // tells when it is kept. A run's picture comes with its `stack`.
    void buildLater(const std::string& id, const Element& record, double scale, std::uint64_t look,
                    const QRect& covered, Painter painter, Stack stack = nullptr, Hidden hidden = nullptr);
    struct Request
    {
        std::string id;
        Element record;
        Stack stack;
        double scale = 1;
        std::uint64_t look = 0;
        QRect covered;
        Painter painter;
        Hidden hidden;
    };
    // Builds them all now, this thread and the pool sharing the work (a
    // frame that cannot show a run without it), keeps them and answers them
    // all in order.
    std::vector<Raster> buildAll(std::vector<Request> requests);
    bool isBuilding(const std::string& id) const { return m_jobs.count(id) > 0; }
    // Whether the picture of exactly `records`, leaving out `hidden`, is
    // being built for `id`.
    bool isBuildingStack(const std::string& id, const std::vector<Element>& records, double scale,
                         std::uint64_t look, const Hidden& hidden = nullptr) const;
    // Paints started since the stage began: a settled stage starts none.
    std::uint64_t buildsStarted() const { return m_builds; }
    // Of those, the pictures a frame could not do without (buildAll): a
    // gesture over what was drawn before waits for none.
    std::uint64_t buildsInFrames() const { return m_buildsInFrames; }
    // The raster kept for `id` is taken for `record`, a record equal to the
    // one it was painted for (the last box of a gesture, stored).
    void adopt(const std::string& id, const Element& record);
    // The raster kept for `id` now shows `record` (or, for a run, `stack`),
    // its element moved by `shift` device pixels: laid there, not painted
    // again.
    const Raster* move(const std::string& id, const Element& record, Stack stack, QPoint shift);
    // Pictures laid elsewhere instead of being painted again (tests).
    std::uint64_t movesReused() const { return m_moves; }
    bool isBuildingAny() const { return !m_jobs.empty(); }

    // Forgets rasters painted while a picture was missing, and the results
    // of builds under way that will turn out to have missed one; a run's
    // picture is marked stale instead, and stands in until it is painted
    // again.
    void dropIncomplete();
    std::uint64_t pictureArrivals() const { return m_pictures; }
    // Forgets the rasters of elements not in `ids` (a run's picture by its
    // first element).
    void keepOnly(const std::unordered_set<std::string>& ids);
    void clear();
    // Waits for the builds under way (tests and benchmarks).
    void waitForBuilds();

signals:
    void rasterReady();

private:
    struct Built
    {
        QImage image;
        bool complete = true;
    };
    struct Job
    {
        std::uint64_t token;
        Element record;
        double scale;
        std::uint64_t look;
        QRect covered;
        QFuture<Built> built;
        std::uint64_t pictures;   // m_pictures when it started
        Stack stack;
        Hidden hidden;
        // Set when a later request replaces it: a build still waiting for
        // a thread then never paints (a burst of zoom steps queues one build
        // per element and step).
        std::shared_ptr<std::atomic_bool> superseded;
    };

    // Keeps a finished build unless a later request superseded it.
    bool finish(const std::string& id, std::uint64_t token, Built built);
    const Raster* store(const std::string& id, Raster raster);
    static std::string beforeKey(const std::string& id);
    void evictFor(qsizetype incoming);

    qsizetype m_capacity = DEFAULT_CAPACITY_BYTES;
    qsizetype m_bytes = 0;
    QThreadPool* m_pool = nullptr;
    std::uint64_t m_frame = 0;
    std::uint64_t m_nextToken = 0;
    std::uint64_t m_builds = 0;
    std::uint64_t m_buildsInFrames = 0;
    std::uint64_t m_moves = 0;
    // Counts dropIncomplete() calls: pictures arrived since a build started.
    std::uint64_t m_pictures = 0;
    // The rasters kept, and their ids least recently drawn first: a store
    // evicts from the front without sorting the whole set (a crowded layout
    // keeps thousands).
    struct Kept
    {
        Raster raster;
        std::list<std::string>::iterator age;
    };
    using KeptMap = std::unordered_map<std::string, Kept>;
    KeptMap::iterator erase(KeptMap::iterator it);
    KeptMap m_rasters;
    std::list<std::string> m_ages;
    std::unordered_map<std::string, Job> m_jobs;
};

} // namespace vellumo
