#include "editor/canvas/StageRasterPass.h"

#include "core/Futures.h"
#include "document/LayerModel.h"
#include "editor/canvas/HitTesting.h"
#include "editor/canvas/StageExtents.h"
#include "editor/canvas/StageGestures.h"
#include "editor/canvas/StageOcclusion.h"
#include "editor/canvas/StagePainting.h"
#include "editor/canvas/StageToolStack.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QRegion>
#include <QScopeGuard>

#include <algorithm>
#include <utility>

namespace vellumo {

namespace {

QRect scaledOut(const QRectF& rect, double scale)
{
    if (rect.isEmpty())
        return {};
    return QRectF(rect.topLeft() * scale, rect.size() * scale).toAlignedRect();
}

// A rectangle of device pixels at one scale, at another `factor` times it.
QRect rescaled(const QRect& rect, double factor)
{
    if (rect.isEmpty())
        return {};
    return QRectF(QPointF(rect.topLeft()) * factor, QSizeF(rect.size()) * factor).toAlignedRect();
}

QRect stageRasterPassGrown(const QRect& rect, int by)
{
    return rect.isEmpty() ? rect : rect.adjusted(-by, -by, by, by);
}

std::uint64_t mixLook(std::uint64_t seed, std::uint64_t value)
{
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// Where the picture of a run of the stack is kept: apart from the rasters
// of single elements, under the id of its first element.
std::string sharedKey(const std::string& firstId)
{
    return "\x1f" + firstId;
}

// The part of the canvas whose cover is tracked: well beyond what the
// pictures cover, so that the pictures of a run moved by a drop still find
// what they left out tracked.
QRect stageOcclusionTracked(const StageFrameAreas& areas)
{
    return stageRasterPassGrown(areas.reach(QPoint()), std::max(areas.visible.width(), areas.visible.height()))
        & areas.canvas;
}

// Where the picture of what lies below the hole of an element set apart is
// kept.
std::string stageHoleKey(const std::string& id)
{
    return "\x1d" + id;
}

bool sameGeometry(const Element& a, const Element& b)
{
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height()
        && a.rotation() == b.rotation();
}

// Whether `to` is `from` moved, and nothing else changed.
bool onlyMoved(const Element& from, const Element& to)
{
    if (from.x() == to.x() && from.y() == to.y())
        return false;
    return from.sameAppearance(to) || from.with(Patch().set("x", to.x()).set("y", to.y())) == to;
}

// Where the picture `kept` lands once its element's box is laid over the
// box of `shown`; none when the element turned.
std::optional<QRectF> keptStretchedOnto(const ElementRasters::Raster& kept, const Element& shown, double scale)
{
    const Element& was = kept.record;
    if (was.rotation() != shown.rotation())
        return std::nullopt;
    return stretchedOnto(kept.covered, kept.scale, QRectF(was.x(), was.y(), was.width(), was.height()),
                         QRectF(shown.x(), shown.y(), shown.width(), shown.height()), scale);
}

} // namespace

std::vector<StageRasterPass::Drawn> StageRasterPass::run(const Frame& frame)
{
    m_rasters.beginFrame();
    m_again = false;
    m_buildBudgetLeftMs = FRAME_BUILD_BUDGET_MS;
    m_poolBuilds.clear();
    m_liveNow.clear();
    const StageFrameAreas& areas = frame.areas;
    const std::optional<std::string>& edited = frame.edited;
    const FontFamilyResolver& families = stageFamilies(*frame.inputs);
    const std::vector<const Element*> order = stagePaintOrder(frame.doc);
    // A crowded layout is measured whole: its chunks are cut from all of it.
    const bool measureAll = frame.measureAll || m_shared || order.size() >= SHARED_FROM_ELEMENTS;
    // Without a gesture nothing moves: thousands of elements need not ask.
    const bool moving = frame.gestures.movesAny();
    const std::optional<QPointF> groupDrag = moving ? frame.gestures.groupDragDelta() : std::nullopt;
    // Elements never measured yet are taken while the frame's budget lasts;
    // the rest have no picture to show yet and wait for the next frame.
    QElapsedTimer passClock;
    passClock.start();
    qint64 measuringNs = 0;
    bool measureLeft = false;
    std::vector<Entry> entries;
    entries.reserve(order.size());
    for (const Element* e : order) {
        std::string id = e->id();
        if (!drawableBox(*e) || frame.tools.draws(id))
            continue;
        const bool isEdited = edited && id == *edited;
        std::optional<LiveBox> live;
        bool active = false;
        if (moving && !isEdited) {
            live = frame.gestures.liveBox(*e);
            active = frame.gestures.isActive(*e);
        }
        const bool unseen = !measureAll && !m_extents.isMeasured(id) && !m_rasters.kept(id) && !active && !live
            && !isEdited;
        if (unseen && (measureLeft || measuringNs >= qint64(FRAME_MEASURE_BUDGET_MS) * 1000000)) {
            measureLeft = true;
            continue;
        }
        const qint64 startedNs = unseen ? passClock.nsecsElapsed() : 0;
        Entry entry{e, *e, std::move(id), QPoint(), std::nullopt, active, QRect(), QRectF()};
        if (isEdited) {
            // The field writes the text; its box (background, border) stays.
            entry.shown = m_extents.editedBox(*e);
        } else if (live) {
            const QRectF stored(e->x(), e->y(), e->width(), e->height());
            if (live->box.size() == stored.size() && live->rotation == e->rotation()) {
                entry.offset = ((live->box.topLeft() - stored.topLeft()) * areas.scale).toPoint();
                if (groupDrag)
                    entry.runOffset = (*groupDrag * areas.scale).toPoint();
            }
            else
                entry.shown = m_extents.liveRecord(*e, *live);
        }
        entry.canvasExtent = m_extents.extentOf(entry.shown, areas.scale, families);
        entry.extent = scaledOut(entry.canvasExtent, areas.scale);
        entries.push_back(std::move(entry));
        if (unseen)
            measuringNs += passClock.nsecsElapsed() - startedNs;
    }
    m_measureLeft = measureLeft;

    if (!measureLeft) {
        if (wantsShared(frame, entries))
            m_shared = true;
        else if (m_shared && !moving && eachReady(frame, entries))
            m_shared = false;
    }
    std::vector<Drawn> drawn;
    drawn.reserve(m_shared ? MAX_CHUNKS * 2 : entries.size());
    if (m_shared) {
        drawShared(frame, entries, drawn);
    } else {
        m_hole.reset();   // no pictures of runs to leave a hole in
        drawEach(frame, entries, drawn);
    }
    m_rasters.endFrame();
    m_standsIn = std::any_of(drawn.begin(), drawn.end(), [&](const Drawn& d) { return d.scale != areas.scale; });
    // A gesture over: its boxes are painted at full scale again.
    std::erase_if(m_slowLive, [&](const std::string& id) { return !m_liveNow.count(id); });
    return drawn;
}

void StageRasterPass::drawEach(const Frame& frame, const std::vector<Entry>& entries, std::vector<Drawn>& drawn)
{
    for (const Entry& entry : entries)
        if (auto d = drawnFor(frame, entry.shown, entry.offset, entry.active, entry.stored->zIndex()))
            drawn.push_back(std::move(*d));
}

bool StageRasterPass::wantsShared(const Frame& frame, const std::vector<Entry>& entries) const
{
    // Leaving takes fewer elements, or lighter rasters, than coming: a
    // layout near a threshold does not go back and forth.
    if (entries.size() >= (m_shared ? SHARED_FROM_ELEMENTS * 3 / 4 : SHARED_FROM_ELEMENTS))
        return true;
    const StageFrameAreas& areas = frame.areas;
    const int pad = std::max(areas.visible.width(), areas.visible.height()) / 4;
    double bytes = 0;
    for (const Entry& entry : entries) {
        const QRect kept = entry.extent & stageRasterPassGrown(areas.reach(entry.offset), pad);
        bytes += 4.0 * kept.width() * kept.height();
    }
    const double capacity = double(m_rasters.capacityBytes());
    return bytes > capacity * (m_shared ? 0.35 : 0.7);
}

bool StageRasterPass::eachReady(const Frame& frame, const std::vector<Entry>& entries)
{
    const StageFrameAreas& areas = frame.areas;
    const int pad = std::max(areas.visible.width(), areas.visible.height()) / 4;
    bool ready = true;
    for (const Entry& entry : entries) {
        const QRect needed = entry.extent & areas.reach(entry.offset);
        if (needed.isEmpty())
            continue;
        const std::uint64_t look = stageLookOf(*frame.inputs, entry.shown);
        const ElementRasters::Raster* kept = m_rasters.kept(entry.id);
        if (kept && kept->shows(entry.shown, areas.scale, look) && kept->covered.contains(needed))
            continue;
        ready = false;
        m_poolBuilds.push_back(PoolBuild{entry.id, entry.shown, areas.scale, look,
                                         (entry.extent & stageRasterPassGrown(areas.reach(entry.offset), pad)) | needed,
                                         nullptr, nullptr, nullptr});
    }
    return ready;
}

void StageRasterPass::drawShared(const Frame& frame, const std::vector<Entry>& entries, std::vector<Drawn>& drawn)
{
    const StageFrameAreas& areas = frame.areas;
    const int side = std::max(areas.visible.width(), areas.visible.height());
    // As many chunks as pictures of what shows fit in their share.
    const QRect reach = stageRasterPassGrown(areas.reach(QPoint()), side / 4) & areas.canvas;
    const double reachBytes = std::max(1.0, 4.0 * reach.width() * reach.height());
    const std::size_t chunks = std::clamp<std::size_t>(
        std::size_t(double(m_rasters.capacityBytes()) * SHARED_SHARE / reachBytes), 1, MAX_CHUNKS);
    // The cut is kept across zooms, so that a zoom and a zoom back find the
    // same runs, and their pictures of the zoom before stand in while the
    // new ones are built. It is made anew for a stack of another size, and
    // made coarser when a zoom in would make its pictures too heavy: every
    // few chunks are joined, so that the pictures of the finer cut still
    // stand in for the joined ones. A chunk that edits grew to twice its
    // size is cut.
    const std::size_t elements = std::max<std::size_t>(1, entries.size());
    if (m_chunkSize == 0 || elements > 2 * m_chunkElements || 2 * elements < m_chunkElements) {
        m_chunkStarts.clear();
        m_chunkSize = std::max<std::size_t>(1, (elements + chunks - 1) / chunks);
        m_chunkElements = elements;
        for (std::size_t i = m_chunkSize; i < entries.size(); i += m_chunkSize)
            m_chunkStarts.insert(entries[i].id);
    } else if (const std::size_t current = (elements + m_chunkSize - 1) / m_chunkSize; 2 * chunks < current) {
        const std::size_t join = (current + chunks - 1) / chunks;
        std::unordered_set<std::string> kept;
        std::size_t seen = 0;
        for (const Entry& entry : entries)
            if (m_chunkStarts.count(entry.id) && ++seen % join == 0)
                kept.insert(entry.id);
        m_chunkStarts = std::move(kept);
        m_chunkSize *= join;
    }
    const std::size_t chunkSize = 2 * m_chunkSize;
    std::unordered_set<std::string>& chunkStarts = m_chunkStarts;

    // The element selected alone (or its hole, once it is no longer) lies
    // in a run of its own, between the part of its chunk below it and the
    // part above it.
    const std::optional<std::size_t> holeAt = followHole(frame, entries);
    const bool apart = holeAt && m_hole->apart;

    // The stack cut into chunks, and each chunk into runs that show alike,
    // with the elements of their own between them.
    struct Unit
    {
        std::size_t first;
        std::size_t end;    // one past the last; first + 1 for an element of its own
        bool own;
    };
    std::vector<Unit> units;
    std::optional<Unit> run;
    const auto flush = [&] {
        if (run)
            units.push_back(*run);
        run.reset();
    };
    std::size_t inChunk = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        if (inChunk >= chunkSize)
            chunkStarts.insert(entry.id);
        if (inChunk >= chunkSize || (inChunk > 0 && chunkStarts.count(entry.id))) {
            flush();
            inChunk = 0;
        }
        ++inChunk;
        if (holeAt && (i == *holeAt || i == *holeAt + 1))
            flush();
        if (!entry.shown.identical(*entry.stored)) {
            // A box being resized or turned, a text being edited.
            flush();
            units.push_back(Unit{i, i + 1, true});
            continue;
        }
        // The grid lies among the elements: no run crosses it.
        if (run
            && (entries[run->first].sharedOffset() != entry.sharedOffset()
                || (entries[run->first].stored->zIndex() > 9990) != (entry.stored->zIndex() > 9990)))
            flush();
        if (run)
            run->end = i + 1;
        else
            run = Unit{i, i + 1, false};
    }
    flush();

    // What opaque boxes above hide is left out of the pictures of runs: in
    // a pile, most of the stack. A picture serves as it is while every
    // element it left out is still hidden where it lies; one that left out
    // an element that now shows there (what covered it moved away) is
    // painted again. The element set apart hides nothing in the pictures
    // made meanwhile, so that they serve wherever it goes.
    const std::vector<char>& hiddenBelow = hiddenIn(frame, entries, apart ? holeAt : std::nullopt);
    std::vector<std::uint64_t> looks(entries.size(), 0);
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].shown.identical(*entries[i].stored))
            looks[i] = stageLookOf(*frame.inputs, *entries[i].stored);

    // The hole: the device pixels the element set apart covered where it
    // lay. The pictures below it made before leave out what it hid there;
    // laid with the hole cut out, and over the hole a picture of what lies
    // below it now, they show the stack as it is wherever the element
    // goes. While it rests in its hole, it covers what they lack.
    QRect hole;
    bool holeRests = false;
    if (holeAt) {
        const Entry& e = entries[*holeAt];
        const Element& was = m_hole->record;
        holeRests = e.sharedOffset().isNull() && e.shown.identical(*e.stored) && e.stored->sameAppearance(was)
            && e.stored->x() == was.x() && e.stored->y() == was.y();
        // Only what lies as stored is painted into the hole's picture.
        bool plain = *holeAt > 0 && m_hole->opaque;
        for (std::size_t k = 0; plain && k < *holeAt; ++k)
            plain = entries[k].sharedOffset().isNull() && entries[k].shown.identical(*entries[k].stored);
        if (plain)
            hole = StageOcclusion::opaquePixels(*m_hole->opaque, areas.scale) & areas.canvas;
    }
    // Another element selected, or a gesture: the pictures that still need
    // the hole are painted again on the pool, and the hole closes.
    const bool closing = holeAt && !apart && (frame.alone || frame.anySelected || frame.gestures.movesAny());
    bool overHole = false;   // a picture laid below the hole needs it

    // Whether `r`, laid `shift` away, can be the picture of the entries
    // from `first`: every element it left out still hidden where it lies
    // (Yes), or hidden but for what the hole uncovers, below the hole
    // (OverHole); otherwise it is painted again.
    enum class Serves { Yes, OverHole, No };
    const std::vector<char>* overHoleHidden = nullptr;   // worked out once a picture asks
    const auto serves = [&](const ElementRasters::Raster& r, std::size_t first, QPoint shift = QPoint()) {
        if (!r.hidden)
            return Serves::Yes;
        const std::size_t n = r.hidden->size();
        if (first + n > entries.size())
            return Serves::No;
        const QRect area = r.covered.translated(shift);
        const auto allHidden = [&](const std::vector<char>& now) {
            for (std::size_t k = 0; k < n; ++k)
                if ((*r.hidden)[k] && !now[first + k] && entries[first + k].extent.intersects(area))
                    return false;
            return true;
        };
        if (allHidden(hiddenBelow))
            return Serves::Yes;
        if (!holeAt || r.scale != areas.scale)
            return Serves::No;
        const bool below = first + n <= *holeAt;
        // A picture of the element's own run (before it was set apart)
        // serves only while the element rests in its hole.
        const bool spans = !below && first <= *holeAt;
        if (holeRests ? !(below || spans) : (!below || hole.isEmpty()))
            return Serves::No;
        if (!overHoleHidden)
            overHoleHidden = &hiddenOverHole(frame, entries, *holeAt, holeRests);
        if (!allHidden(*overHoleHidden))
            return Serves::No;
        return below ? Serves::OverHole : Serves::Yes;
    };

    // What each run of the cut paints.
    struct Plan
    {
        std::string key;
        ElementRasters::Stack stack;
        ElementRasters::Stack painted;   // the elements it paints (those no opaque box above hides)
        ElementRasters::Hidden hidden;   // which of `stack` it leaves out; none when it paints them all
        std::uint64_t look = 0;
        QPoint offset;
        QRect needed;
        QRect wanted;
    };
    const auto planOf = [&](const Unit& unit) {
        Plan p;
        const Entry& head = entries[unit.first];
        p.key = sharedKey(head.id);
        auto stack = std::make_shared<std::vector<Element>>();
        auto painted = std::make_shared<std::vector<Element>>();
        stack->reserve(unit.end - unit.first);
        // The element of the hole paints itself wherever it goes, hidden
        // or not where it lies: its picture moves with it.
        const bool alone = holeAt && unit.first == *holeAt;
        QRect extent;
        for (std::size_t i = unit.first; i < unit.end; ++i) {
            stack->push_back(*entries[i].stored);
            p.look = mixLook(p.look, looks[i]);
            if (alone || !hiddenBelow[i]) {
                painted->push_back(*entries[i].stored);
                extent |= entries[i].extent;
            }
        }
        if (painted->size() < stack->size())
            p.hidden = std::make_shared<const std::vector<char>>(hiddenBelow.begin() + std::ptrdiff_t(unit.first),
                                                                 hiddenBelow.begin() + std::ptrdiff_t(unit.end));
        else
            painted = stack;
        p.stack = std::move(stack);
        p.painted = std::move(painted);
        p.offset = head.sharedOffset();
        p.needed = extent & areas.reach(p.offset);
        // More around what shows for what moves, so that a drag reuses it.
        const int pad = p.offset.isNull() ? side / 4 : side / 2;
        p.wanted = (extent & stageRasterPassGrown(areas.reach(p.offset), pad)) | p.needed;
        return p;
    };
    // Whether `r` pictures exactly the stored records from `first` with
    // the looks `look`.
    const auto picturesFrom = [&](const ElementRasters::Raster& r, std::size_t first, std::uint64_t look) {
        return r.stack && r.look == look && first + r.stack->size() <= entries.size()
            && std::equal(r.stack->begin(), r.stack->end(), entries.begin() + std::ptrdiff_t(first),
                          [](const Element& e, const Entry& entry) { return e.identical(*entry.stored); });
    };

    std::vector<ElementRasters::Request> now;   // runs this frame cannot do without
    std::vector<std::size_t> nowAt;              // where each lands in `drawn`
    const auto later = [&](const Plan& p) {
        m_poolBuilds.push_back(PoolBuild{p.key, p.stack->front(), areas.scale, p.look, p.wanted, p.stack, p.painted,
                                         p.hidden});
    };

    // Lays the picture of what lies below the hole, the hole cut out of
    // every picture laid before it; made ahead on the pool while the
    // element set apart still covers its hole.
    const auto layHole = [&] {
        const std::size_t at = *holeAt;
        const std::string key = stageHoleKey(m_hole->id);
        std::uint64_t look = 0;
        for (std::size_t k = 0; k < at; ++k)
            look = mixLook(look, looks[k]);
        const ElementRasters::Raster* kept = m_rasters.kept(key);
        const bool ready = kept && kept->scale == areas.scale && !kept->stale && kept->covered == hole
            && kept->stack && kept->stack->size() == at && picturesFrom(*kept, 0, look) && serves(*kept, 0) == Serves::Yes;
        const bool wanted = overHole && !holeRests;
        if (ready && !wanted)
            return;
        if (!wanted && !apart)
            return;
        auto stack = std::make_shared<std::vector<Element>>();
        auto painted = std::make_shared<std::vector<Element>>();
        auto hidden = std::make_shared<std::vector<char>>(at, 0);
        stack->reserve(at);
        QRect reached = hole;
        for (std::size_t k = 0; k < at; ++k) {
            stack->push_back(*entries[k].stored);
            if (!hiddenBelow[k] && entries[k].extent.intersects(hole)) {
                painted->push_back(*entries[k].stored);
                reached |= entries[k].extent;
            }
            else
                (*hidden)[k] = 1;
        }
        // Painted whole, then cut to the hole: an outline's dashes fall as
        // they do in the pictures around it only when its element is
        // painted in full.
        const auto painter = [whole = stageStackPainter(frame.inputs, painted), reached = reached & areas.canvas](
                                 const Element& record, double scale, const QRect& covered, bool* complete) {
            return whole(record, scale, reached, complete).copy(covered.translated(-reached.topLeft()));
        };
        const double zIndex = entries[at - 1].stored->zIndex();
        if (!wanted) {
            if (!m_rasters.isBuildingStack(key, *stack, areas.scale, look, hidden))
                m_poolBuilds.push_back(PoolBuild{key, stack->front(), areas.scale, look, hole, stack, painted, hidden,
                                                 painter});
            return;
        }
        const std::size_t below = drawn.size();
        if (ready) {
            drawn.push_back(Drawn{kept->image, kept->covered, kept->scale, QPoint(), zIndex, std::nullopt});
        } else {
            nowAt.push_back(drawn.size());
            drawn.push_back(Drawn{QImage(), hole, areas.scale, QPoint(), zIndex, std::nullopt});
            now.push_back(ElementRasters::Request{key, stack->front(), stack, areas.scale, look, hole, painter, hidden});
        }
        for (std::size_t k = 0; k < below; ++k)
            drawn[k].cutOut = hole;
    };

    bool holeLaid = false;
    for (std::size_t u = 0; u < units.size(); ++u) {
        const Unit& unit = units[u];
        const Entry& head = entries[unit.first];
        if (holeAt && unit.first == *holeAt && !hole.isEmpty()) {
            layHole();
            holeLaid = true;
        }
        if (unit.own) {
            if (auto d = drawnFor(frame, head.shown, head.offset, head.active, head.stored->zIndex()))
                drawn.push_back(std::move(*d));
            continue;
        }
        const Plan p = planOf(unit);
        if (p.painted->empty()) {
            // Shown as it should be: not at all. Should what hides it move
            // away, it is painted in the frame that shows it.
            for (std::size_t i = unit.first; i < unit.end; ++i)
                m_pictured.insert(entries[i].id);
            continue;
        }
        if (p.needed.isEmpty())
            continue;
        const std::string& key = p.key;
        const std::vector<Element>& stack = *p.stack;
        const double zIndex = head.stored->zIndex();
        const QPoint offset = p.offset;
        // The elements of a run this frame shows something for were shown:
        // a later frame that has no picture of them paints them at once.
        // Those only asked of the pool (a layout opening, its first zoom)
        // were not.
        const std::size_t drawnBefore = drawn.size();
        std::size_t shownEnd = unit.end;
        const auto markShown = qScopeGuard([&] {
            if (drawn.size() > drawnBefore)
                for (std::size_t i = unit.first; i < shownEnd; ++i)
                    m_pictured.insert(entries[i].id);
        });
        const auto laid = [&](const ElementRasters::Raster& r) {
            drawn.push_back(Drawn{r.image, r.covered, r.scale, offset, zIndex, std::nullopt});
        };
        // Whether a picture laid here may serve, noting that it needs the
        // hole; while the hole closes, it is painted again on the pool.
        const auto servesHere = [&](const ElementRasters::Raster& r, std::size_t first, bool* again = nullptr) {
            const Serves s = serves(r, first);
            if (s == Serves::OverHole) {
                overHole = true;
                if (again && closing)
                    *again = true;
            }
            return s != Serves::No;
        };

        // The picture of the run before an element of it was set apart
        // stands in for the runs it was cut into until all of theirs are in.
        {
            const ElementRasters::Raster* whole = nullptr;
            std::size_t spanEnd = 0;
            for (const bool fromAside : {false, true}) {
                const ElementRasters::Raster* r = fromAside ? m_rasters.aside(key) : m_rasters.kept(key);
                if (!r || !r->stack || r->stack->size() <= stack.size())
                    continue;
                // Kept while the cut lasts, to be laid again once it ends
                // where it was made (the drag undone).
                if (fromAside)
                    r = m_rasters.keptBefore(key, *r->stack, r->look);
                if (r->stale || r->scale != areas.scale)
                    continue;
                const std::size_t end = unit.first + r->stack->size();
                std::size_t last = u;
                while (last + 1 < units.size() && units[last].end < end)
                    ++last;
                if (units[last].end != end)
                    continue;
                bool alike = true;
                std::uint64_t look = 0;
                for (std::size_t v = u; alike && v <= last; ++v)
                    alike = !units[v].own && entries[units[v].first].sharedOffset() == offset;
                for (std::size_t i = unit.first; alike && i < end; ++i)
                    look = mixLook(look, looks[i]);
                if (alike && picturesFrom(*r, unit.first, look) && serves(*r, unit.first) != Serves::No) {
                    whole = r;
                    spanEnd = last;
                    break;
                }
            }
            if (whole) {
                std::vector<Plan> parts;
                std::vector<char> in;
                for (std::size_t v = u; v <= spanEnd; ++v) {
                    parts.push_back(v == u ? p : planOf(units[v]));
                    const Plan& part = parts.back();
                    const ElementRasters::Raster* own = m_rasters.kept(part.key);
                    in.push_back(own && own->scale == areas.scale && !own->stale
                                 && own->showsStack(*part.stack, part.look) && own->covered.contains(part.needed)
                                 && serves(*own, units[v].first) != Serves::No);
                }
                if (std::find(in.begin(), in.end(), 0) != in.end()) {
                    if (serves(*whole, unit.first) == Serves::OverHole)
                        overHole = true;
                    laid(*whole);
                    for (std::size_t v = u; v <= spanEnd; ++v) {
                        const Plan& part = parts[v - u];
                        if (!in[v - u] && !part.painted->empty()
                            && !m_rasters.isBuildingStack(part.key, *part.stack, areas.scale, part.look, part.hidden))
                            later(part);
                    }
                    shownEnd = units[spanEnd].end;
                    u = spanEnd;
                    continue;
                }
            }
        }

        const ElementRasters::Raster* kept = m_rasters.kept(key);
        // Back to a zoom already drawn: the picture kept aside serves again.
        if (kept && kept->scale != areas.scale)
            if (const ElementRasters::Raster* before = m_rasters.aside(key);
                before && before->stack && before->scale == areas.scale
                && (before->showsStack(stack, p.look) || before->stackMovedTo(stack, p.look))
                && serves(*before, unit.first, before->stackMovedTo(stack, p.look).value_or(QPoint())) != Serves::No)
                kept = m_rasters.swapAside(key);
        // The same run moved by whole pixels (a drag of everything let go,
        // its undo and redo): its picture is laid where the run now is.
        if (kept && !kept->showsStack(stack, p.look) && kept->scale == areas.scale)
            if (const auto shift = kept->stackMovedTo(stack, p.look))
                if (kept->covered.translated(*shift).contains(p.needed) && serves(*kept, unit.first, *shift) != Serves::No)
                    kept = m_rasters.move(key, stack.front(), p.stack, *shift);
        if (!(kept && kept->showsStack(stack, p.look)))
            if (const ElementRasters::Raster* before = m_rasters.keptBefore(key, stack, p.look);
                before && (before->scale != areas.scale || serves(*before, unit.first) != Serves::No)) {
                // The stack as it was (an undo). The picture of a part of
                // the run (an element was set apart) gives way to it: the
                // next element set apart in the run keeps it aside.
                if (kept && kept->stack && kept->stack->size() < stack.size())
                    kept = m_rasters.swapAside(key);
                else
                    kept = before;
            }
        // Another zoom's picture stands in, scaled, whatever it left out;
        // at this zoom, one that left out what now shows is painted again.
        bool again = false;
        if (kept && kept->showsStack(stack, p.look) && (kept->scale != areas.scale || servesHere(*kept, unit.first, &again))) {
            laid(*kept);
            if (again || kept->stale || kept->scale != areas.scale || !kept->covered.contains(p.needed)) {
                // Another zoom's picture, or another area's, or one that
                // lacked a picture since come, stands in while the pool
                // paints this one; not while a zoom gesture goes on and
                // shows it scaled.
                if (!(frame.zooming && !kept->stale
                      && scaledCovers(kept->covered, kept->scale, p.needed, areas.scale, MAX_GESTURE_ENLARGEMENT)))
                    later(p);
            }
            continue;
        }
        // The same run with some of its elements moved otherwise (kept on
        // the canvas at the end of a drag of everything, or by a fraction of
        // a pixel): the picture before, moved as its first element was,
        // stands in while the pool paints it.
        if (kept && kept->stack && kept->scale == areas.scale && !kept->showsStack(stack, p.look)
            && kept->stack->size() == stack.size()
            && std::equal(stack.begin(), stack.end(), kept->stack->begin(),
                          [](const Element& a, const Element& b) { return a.sameAppearance(b); })) {
            const QPointF moved(stack.front().x() - kept->stack->front().x(),
                                stack.front().y() - kept->stack->front().y());
            drawn.push_back(Drawn{kept->image, kept->covered, kept->scale, offset + (moved * areas.scale).toPoint(),
                                  zIndex, std::nullopt});
            later(p);
            continue;
        }
        // The pictures of a finer cut of the run (before a zoom in joined its
        // chunks) stand in, in order, while its own is built.
        {
            std::vector<Drawn> parts;
            std::size_t at = unit.first;
            // Whether `part` pictures the stack from `from` as it is now.
            const auto showsFrom = [&](const ElementRasters::Raster* part, std::size_t from) {
                if (!part || !part->stack || part->stack->empty() || from + part->stack->size() > unit.end
                    || part->stale)
                    return false;
                std::uint64_t partLook = 0;
                for (std::size_t k = 0; k < part->stack->size(); ++k)
                    partLook = mixLook(partLook, looks[from + k]);
                return picturesFrom(*part, from, partLook);
            };
            while (at < unit.end) {
                const std::string partKey = sharedKey(entries[at].id);
                const ElementRasters::Raster* part = m_rasters.kept(partKey);
                // After a move undone, the part's picture of the stack as
                // it is now is the one kept aside.
                if (!showsFrom(part, at)) {
                    const ElementRasters::Raster* before = m_rasters.aside(partKey);
                    part = showsFrom(before, at) ? m_rasters.keptBefore(partKey, *before->stack, before->look) : nullptr;
                }
                if (!part)
                    break;
                parts.push_back(Drawn{part->image, part->covered, part->scale, offset, zIndex, std::nullopt});
                at += part->stack->size();
            }
            if (at == unit.end && parts.size() > 1) {
                for (Drawn& d : parts)
                    drawn.push_back(std::move(d));
                if (!m_rasters.isBuildingStack(key, stack, areas.scale, p.look, p.hidden))
                    later(p);
                continue;
            }
        }
        const bool shownBefore = std::any_of(unit.first + entries.begin(), unit.end + entries.begin(),
                                             [&](const Entry& e) { return m_pictured.count(e.id) > 0; });
        // Its first picture, under way; one of a run shown before is
        // painted here, so that no frame leaves it out.
        if (!shownBefore && m_rasters.isBuildingStack(key, stack, areas.scale, p.look, p.hidden))
            continue;
        // Coming from rasters of their own: those kept stand in while the
        // run's picture is built (the others were not shown either).
        bool ownKept = false;
        for (const Element& e : stack) {
            const ElementRasters::Raster* own = m_rasters.kept(e.id());
            if (own && own->record.identical(e) && own->look == stageLookOf(*frame.inputs, e)) {
                laid(*own);
                ownKept = true;
            }
        }
        if (ownKept) {
            later(p);
            continue;
        }
        if (!shownBefore) {
            // Never drawn yet (a layout opening, a part scrolled into view).
            later(p);
            continue;
        }
        nowAt.push_back(drawn.size());
        drawn.push_back(Drawn{QImage(), p.wanted, areas.scale, offset, zIndex, std::nullopt});
        now.push_back(ElementRasters::Request{key, stack.front(), p.stack, areas.scale, p.look, p.wanted,
                                              stageStackPainter(frame.inputs, p.painted), p.hidden});
    }
    // Its run laid whole (the element rests in its hole): the hole's
    // picture is made ready all the same.
    if (holeAt && !hole.isEmpty() && !holeLaid)
        layHole();
    // The hole closed: what lies below it is in the pictures again. An
    // element selected alone meanwhile is set apart in the next frame.
    if (closing && !overHole) {
        m_hole.reset();
        m_again = frame.alone.has_value();
    }
    if (now.empty())
        return;
    const std::vector<ElementRasters::Raster> built = m_rasters.buildAll(std::move(now));
    for (std::size_t i = 0; i < built.size(); ++i) {
        Drawn& d = drawn[nowAt[i]];
        d.image = built[i].image;
        d.covered = built[i].covered;
    }
}

std::optional<std::size_t> StageRasterPass::followHole(const Frame& frame, const std::vector<Entry>& entries)
{
    m_again = false;
    const auto indexOf = [&](const std::string& id) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].id == id)
                return i;
        return std::nullopt;
    };
    if (m_hole) {
        m_hole->apart = frame.alone == m_hole->id;
        const std::optional<std::size_t> at = indexOf(m_hole->id);
        if (at) {
            // Back in its hole and no longer apart: it covers again what the
            // pictures below it lack.
            const Entry& e = entries[*at];
            const Element& was = m_hole->record;
            const bool rests = e.sharedOffset().isNull() && e.shown.identical(*e.stored)
                && e.stored->sameAppearance(was) && e.stored->x() == was.x() && e.stored->y() == was.y();
            if (m_hole->apart || !rests)
                return at;
        }
        m_hole.reset();
    }
    if (!frame.alone)
        return std::nullopt;
    const std::optional<std::size_t> at = indexOf(*frame.alone);
    if (!at)
        return std::nullopt;
    const Entry& e = entries[*at];
    if (!e.sharedOffset().isNull() || !e.shown.identical(*e.stored)
        || !isElementEditable(*e.stored, frame.doc.folderList()))
        return std::nullopt;
    // The grid lies among the elements: a hole does not reach across it.
    if (*at > 0 && (e.stored->zIndex() > 9990) != (entries.front().stored->zIndex() > 9990))
        return std::nullopt;
    m_hole = Hole{e.id, *e.stored, m_extents.opaqueOf(*e.stored, stageFamilies(*frame.inputs)), true};
    return at;
}

std::vector<StageOcclusion::Item> StageRasterPass::occlusionItems(const Frame& frame,
                                                                  const std::vector<Entry>& entries) const
{
    const FontFamilyResolver& families = stageFamilies(*frame.inputs);
    std::vector<StageOcclusion::Item> items;
    items.reserve(entries.size());
    for (const Entry& entry : entries) {
        const bool apart = !entry.shown.identical(*entry.stored);
        items.push_back(StageOcclusion::Item{entry.canvasExtent,
                                             apart ? std::nullopt : m_extents.opaqueOf(*entry.stored, families),
                                             entry.sharedOffset(), apart});
    }
    return items;
}

std::uint64_t StageRasterPass::occlusionKey(const Frame& frame, const std::vector<Entry>& entries,
                                            std::optional<std::size_t> skip) const
{
    const StageFrameAreas& areas = frame.areas;
    const QRect tracked = stageOcclusionTracked(areas);
    std::uint64_t key = mixLook(std::hash<double>()(areas.scale), std::uint64_t(entries.size()));
    for (const int v : {areas.canvas.width(), areas.canvas.height(), tracked.left(), tracked.top(), tracked.width(),
                        tracked.height()})
        key = mixLook(key, std::uint64_t(std::uint32_t(v)));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        if (skip && i == *skip) {
            key = mixLook(key, 0x5eed);
            continue;
        }
        const bool apart = !entry.shown.identical(*entry.stored);
        key = mixLook(key, apart ? 1 : entry.stored->appearance());
        // Where it paints, rather than where its box lies: a font come in
        // since changes what a text reaches.
        for (const double edge : {entry.canvasExtent.left(), entry.canvasExtent.top(), entry.canvasExtent.right(),
                                  entry.canvasExtent.bottom()})
            key = mixLook(key, std::hash<double>()(edge));
        const QPoint offset = entry.sharedOffset();
        key = mixLook(key, (std::uint64_t(std::uint32_t(offset.x())) << 32) | std::uint32_t(offset.y()));
    }
    return key;
}

const std::vector<char>& StageRasterPass::hiddenIn(const Frame& frame, const std::vector<Entry>& entries,
                                                   std::optional<std::size_t> apart)
{
    const StageFrameAreas& areas = frame.areas;
    // The element set apart hides nothing wherever it lies: its place and
    // its drag leave the key as it is.
    std::uint64_t key = occlusionKey(frame, entries, apart);
    if (apart)
        key = mixLook(key, *apart);
    if (key == m_hiddenKey && m_hidden.size() == entries.size())
        return m_hidden;
    std::vector<StageOcclusion::Item> items = occlusionItems(frame, entries);
    if (apart)
        items[*apart].apart = true;
    m_hidden = StageOcclusion::hidden(items, areas.canvas, areas.scale, stageOcclusionTracked(areas));
    m_hiddenKey = key;
    return m_hidden;
}

const std::vector<char>& StageRasterPass::hiddenOverHole(const Frame& frame, const std::vector<Entry>& entries,
                                                         std::size_t at, bool rests)
{
    const StageFrameAreas& areas = frame.areas;
    std::uint64_t key = mixLook(occlusionKey(frame, entries, at), at);
    key = mixLook(key, rests ? 2 : 3);
    if (m_hole && m_hole->opaque)
        for (const double edge : {m_hole->opaque->left(), m_hole->opaque->top(), m_hole->opaque->right(),
                                  m_hole->opaque->bottom()})
            key = mixLook(key, std::hash<double>()(edge));
    if (key == m_overHoleKey && m_overHole.size() == entries.size())
        return m_overHole;
    std::vector<StageOcclusion::Item> items = occlusionItems(frame, entries);
    // Resting in its hole, the element hides what it hides there; gone
    // from it, its hole covers in its stead.
    if (!rests) {
        items[at].opaque = m_hole ? m_hole->opaque : std::nullopt;
        items[at].offset = QPoint();
        items[at].apart = false;
        items[at].coverOnly = true;
    }
    m_overHole = StageOcclusion::hidden(items, areas.canvas, areas.scale, stageOcclusionTracked(areas));
    m_overHoleKey = key;
    return m_overHole;
}

void StageRasterPass::forget()
{
    m_hidden.clear();
    m_hiddenKey = 0;
    m_overHole.clear();
    m_overHoleKey = 0;
    m_hole.reset();
    m_pictured.clear();
    m_chunkStarts.clear();
    m_chunkSize = 0;
    m_chunkElements = 0;
    m_merges.clear();
    m_nsPerPixel.clear();
    m_slowLive.clear();
}

void StageRasterPass::keepOnly(const std::unordered_set<std::string>& ids)
{
    std::erase_if(m_pictured, [&](const std::string& id) { return !ids.count(id); });
    std::erase_if(m_chunkStarts, [&](const std::string& id) { return !ids.count(id); });
    if (m_hole && !ids.count(m_hole->id))
        m_hole.reset();
}

std::vector<StageRasterPass::Drawn> StageRasterPass::merged(std::vector<Drawn> drawn, double scale)
{
    const auto mergeable = [scale](const Drawn& d) { return !d.stretchedTo && d.scale == scale && !d.image.isNull(); };
    std::vector<Drawn> out;
    out.reserve(drawn.size());
    std::vector<Merge> kept;
    for (std::size_t i = 0; i < drawn.size();) {
        std::size_t end = i;
        if (mergeable(drawn[i]))
            while (end < drawn.size() && mergeable(drawn[end]) && drawn[end].offset == drawn[i].offset
                   && drawn[end].cutOut == drawn[i].cutOut && (drawn[end].zIndex > 9990) == (drawn[i].zIndex > 9990))
                ++end;
        if (end - i < MERGE_FROM) {
            out.push_back(std::move(drawn[i]));
            ++i;
            continue;
        }
        std::vector<std::pair<qint64, QRect>> parts;
        parts.reserve(end - i);
        QRect covered;
        for (std::size_t k = i; k < end; ++k) {
            parts.emplace_back(drawn[k].image.cacheKey(), drawn[k].covered);
            covered |= drawn[k].covered;
        }
        auto found = std::find_if(m_merges.begin(), m_merges.end(), [&](const Merge& m) { return m.parts == parts; });
        Merge merge;
        if (found != m_merges.end()) {
            merge = std::move(*found);
            m_merges.erase(found);
        } else {
            merge.parts = std::move(parts);
            merge.covered = covered;
            std::vector<std::pair<QImage, QPoint>> pictures;
            pictures.reserve(end - i);
            for (std::size_t k = i; k < end; ++k)
                pictures.emplace_back(drawn[k].image, drawn[k].covered.topLeft() - covered.topLeft());
            merge.image = runOnPool(m_rasters.pool(), [pictures = std::move(pictures), size = covered.size()] {
                QImage image(size, QImage::Format_ARGB32_Premultiplied);
                if (image.isNull())
                    return image;   // no memory for it: laid one by one
                image.fill(Qt::transparent);
                QPainter painter(&image);
                for (const auto& [picture, at] : pictures)
                    painter.drawImage(at, picture);
                painter.end();
                return image;
            });
        }
        const bool ready = merge.image.isFinished() && merge.image.resultCount() > 0 && !merge.image.result().isNull();
        if (ready) {
            out.push_back(Drawn{merge.image.result(), merge.covered, scale, drawn[i].offset, drawn[i].zIndex, std::nullopt,
                                drawn[i].cutOut});
        } else {
            for (std::size_t k = i; k < end; ++k)
                out.push_back(std::move(drawn[k]));
        }
        kept.push_back(std::move(merge));
        i = end;
    }
    m_merges = std::move(kept);
    return out;
}

void StageRasterPass::blit(QPainter& painter, const Drawn& drawn, double scale, QPoint at)
{
    if (drawn.cutOut && !drawn.cutOut->isEmpty() && !drawn.image.isNull()) {
        const QRect cut = drawn.cutOut->translated(at + drawn.offset);
        if (!drawn.stretchedTo && drawn.scale == scale) {
            // Laid pixel for pixel in the parts around what is cut out.
            const QRect laid = drawn.covered.translated(at + drawn.offset);
            for (const QRect& part : QRegion(laid).subtracted(QRegion(cut)))
                painter.drawImage(part.topLeft(), drawn.image, part.translated(-laid.topLeft()));
            return;
        }
        Drawn whole = drawn;
        whole.cutOut.reset();
        const double f = scale / drawn.scale;
        const QRect target = drawn.stretchedTo
            ? drawn.stretchedTo->translated(QPointF(at + drawn.offset)).toAlignedRect()
            : QRectF(QPointF(at + drawn.offset) + QPointF(drawn.covered.topLeft()) * f, QSizeF(drawn.covered.size()) * f)
                  .toAlignedRect();
        painter.save();
        painter.setClipRegion(QRegion(target).subtracted(QRegion(cut)), Qt::IntersectClip);
        blit(painter, whole, scale, at);
        painter.restore();
        return;
    }
    if (!drawn.stretchedTo) {
        blitRaster(painter, drawn.image, drawn.covered, drawn.scale, scale, at + drawn.offset);
        return;
    }
    if (drawn.image.isNull())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(drawn.stretchedTo->translated(QPointF(at + drawn.offset)), drawn.image);
    painter.restore();
}

std::optional<StageRasterPass::Drawn> StageRasterPass::drawnFor(const Frame& frame, const Element& shown, QPoint offset,
                                                                bool active, double zIndex)
{
    std::optional<QRectF> stretchedTo;
    const ElementRasters::Raster* r = rasterFor(frame, shown, offset, active, stretchedTo);
    if (!r)
        return std::nullopt;
    return Drawn{r->image, r->covered, r->scale, offset, zIndex, stretchedTo};
}

const ElementRasters::Raster* StageRasterPass::buildNow(const Element& shown, double scale, std::uint64_t look,
                                                        const QRect& wanted, const Frame& frame, bool live)
{
    const std::string id = shown.id();
    QElapsedTimer timer;
    timer.start();
    const ElementRasters::Raster* built =
        m_rasters.build(id, shown, scale, look, wanted, stageRasterPainter(frame.inputs));
    const double tookMs = double(timer.nsecsElapsed()) / 1e6;
    m_buildBudgetLeftMs -= tookMs;
    if (live && tookMs > LIVE_BUILD_BUDGET_MS)
        m_slowLive.insert(id);
    if (!wanted.isEmpty())
        m_nsPerPixel[id] = tookMs * 1e6 / (double(wanted.width()) * double(wanted.height()));
    return built;
}

double StageRasterPass::expectedMs(const std::string& id, const QRect& wanted) const
{
    const auto cost = m_nsPerPixel.find(id);
    if (cost == m_nsPerPixel.end())
        return 0;
    return cost->second * double(wanted.width()) * double(wanted.height()) / 1e6;
}

void StageRasterPass::startBuilds(const std::shared_ptr<const StagePaintInputs>& inputs)
{
    const std::vector<PoolBuild> builds = std::exchange(m_poolBuilds, {});
    for (const PoolBuild& b : builds)
        m_rasters.buildLater(b.id, b.record, b.scale, b.look, b.covered,
                             b.painter ? b.painter
                             : b.stack ? stageStackPainter(inputs, b.painted ? b.painted : b.stack)
                                       : stageRasterPainter(inputs),
                             b.stack, b.hidden);
}

const ElementRasters::Raster* StageRasterPass::rasterFor(const Frame& frame, const Element& shown, QPoint& offset,
                                                         bool active, std::optional<QRectF>& stretchedTo)
{
    const StageFrameAreas& areas = frame.areas;
    const QRectF extent = m_extents.extentOf(shown, areas.scale, stageFamilies(*frame.inputs));
    if (extent.isEmpty())
        return nullptr;
    const QRect extentDevice = scaledOut(extent, areas.scale);
    const QRect reach = areas.reach(offset);
    const QRect needed = extentDevice & reach;
    if (needed.isEmpty())
        return nullptr;

    const std::string id = shown.id();
    const std::uint64_t look = stageLookOf(*frame.inputs, shown);
    const ElementRasters::Raster* kept = m_rasters.kept(id);
    // Back to a zoom already drawn: the picture kept aside serves again.
    if (kept && kept->scale != areas.scale)
        if (const ElementRasters::Raster* before = m_rasters.aside(id);
            before && !before->stack && before->scale == areas.scale
            && (before->shows(shown, areas.scale, look) || before->movedTo(shown, look)))
            kept = m_rasters.swapAside(id);
    // A record equal to the one painted (a gesture's last box, stored)
    // takes its picture over.
    if (kept && !kept->record.identical(shown) && kept->look == look && kept->record == shown)
        m_rasters.adopt(id, shown);
    if (kept && kept->shows(shown, areas.scale, look) && kept->covered.contains(needed))
        return kept;

    // Built a little beyond what shows, more for what moves, so that small
    // scrolls and drags reuse it; a box being resized or turned is painted
    // anew each frame, only where it shows.
    const bool live = m_extents.isLive(shown);
    if (live)
        m_liveNow.insert(id);
    const int side = std::max(areas.visible.width(), areas.visible.height());
    const int pad = live ? 0 : active ? side / 2 : side / 4;
    const QRect wanted = (extentDevice & stageRasterPassGrown(reach, pad)) | needed;
    const bool sameRecord = kept && kept->record.identical(shown);
    const bool sameLook = kept && kept->scale == areas.scale && kept->look == look;
    // The element a gesture takes shows its picture at once while a larger
    // one is built, as a scroll shows it: a picture of a large shadowed
    // element at 200 % takes longer than a frame.
    // Only a drag wants the larger one: a box resized or turned is painted
    // anew from its first step, and a build on the pool meanwhile would
    // take the cores its steps' fills are split over.
    if (active && sameRecord && sameLook && !live && !kept->covered.intersected(needed).isEmpty()) {
        if (frame.gestures.isDragging() && !m_rasters.isBuilding(id))
            m_poolBuilds.push_back(PoolBuild{id, shown, areas.scale, look, wanted, nullptr, nullptr, nullptr});
        return kept;
    }
    // A move by whole pixels (a drag let go, its undo) lays the picture
    // before where the element now is: its pixels are the same.
    if (!active && kept && !sameRecord && sameLook && !live)
        if (const auto shift = kept->movedTo(shown, look))
            if (kept->covered.translated(*shift).contains(needed))
                return m_rasters.move(id, shown, nullptr, *shift);
    // Any other move shows the picture before, moved, as the drag's frames
    // did, while the picture at the new place is built.
    if (!active && kept && !sameRecord && sameLook && onlyMoved(kept->record, shown)) {
        const QPoint shift = ((QPointF(shown.x(), shown.y()) - QPointF(kept->record.x(), kept->record.y())) * areas.scale)
                                 .toPoint();
        if (kept->covered.translated(shift).contains(needed)) {
            m_poolBuilds.push_back(PoolBuild{id, shown, areas.scale, look, wanted, nullptr, nullptr, nullptr});
            offset += shift;
            return kept;
        }
    }
    if (live && active && areas.scale > 1
        && (m_slowLive.count(id) || expectedMs(id, wanted) > LIVE_BUILD_BUDGET_MS)) {
        // Too slow to paint at every step of the gesture at this scale: at
        // half of it, shown enlarged, until the gesture ends.
        const double reduced = areas.scale / 2;
        const QRect reducedWanted = scaledOut(extent, reduced) & rescaled(reach, reduced / areas.scale);
        return m_rasters.build(id, shown, reduced, look, reducedWanted, stageRasterPainter(frame.inputs));
    }
    // An edited element is redrawn in the frame that shows the edit, within
    // the frame's budget. One never drawn yet (a layout opening, a part
    // scrolled into view) comes from the pool: one large picture built here
    // would hold the interface for a long while.
    const bool edited = kept && !sameRecord;
    if (active)
        return buildNow(shown, areas.scale, look, wanted, frame, live);
    if (edited && m_buildBudgetLeftMs > 0) {
        // A new box (a resize undone) of an element that cost more than the
        // budget left last time (a large shadowed zone at 200 %) shows its
        // picture before, laid over the new box, until the pool has built
        // it. Any other edit shows in the frame.
        if (expectedMs(id, wanted) > m_buildBudgetLeftMs && !sameGeometry(kept->record, shown))
            if (const auto drawnOver = keptStretchedOnto(*kept, shown, areas.scale)) {
                stretchedTo = drawnOver;
                m_poolBuilds.push_back(PoolBuild{id, shown, areas.scale, look, wanted, nullptr, nullptr, nullptr});
                return kept;
            }
        return buildNow(shown, areas.scale, look, wanted, frame, live);
    }
    // While a zoom gesture goes on, the picture of the zoom before stands
    // in, scaled, wherever it covers what shows: painting each element at
    // every step would only be thrown away at the next.
    if (kept && sameRecord && kept->look == look && frame.zooming
        && scaledCovers(kept->covered, kept->scale, needed, areas.scale, MAX_GESTURE_ENLARGEMENT))
        return kept;
    // Started once the frame is drawn: builds running on the pool while
    // the frame still lays out other elements would contend with it for
    // the font and image caches.
    m_poolBuilds.push_back(PoolBuild{id, shown, areas.scale, look, wanted, nullptr, nullptr, nullptr});
    // Meanwhile the old picture, when it still shows the element where it is.
    if (kept && (sameRecord || sameGeometry(kept->record, shown)))
        return kept;
    return nullptr;
}

} // namespace vellumo
