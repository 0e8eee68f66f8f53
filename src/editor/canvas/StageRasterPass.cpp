#include "editor/canvas/StageRasterPass.h"

#include "editor/canvas/HitTesting.h"
#include "editor/canvas/StageExtents.h"
#include "editor/canvas/StageGestures.h"
#include "editor/canvas/StagePainting.h"
#include "editor/canvas/StageToolStack.h"

#include <QElapsedTimer>
#include <QPainter>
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

QRect grown(const QRect& rect, int by)
{
    return rect.isEmpty() ? rect : rect.adjusted(-by, -by, by, by);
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
    return from.with(Patch().set("x", to.x()).set("y", to.y())) == to;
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
    m_buildBudgetLeftMs = FRAME_BUILD_BUDGET_MS;
    m_poolBuilds.clear();
    m_liveNow.clear();
    std::vector<Drawn> drawn;
    const StageFrameAreas& areas = frame.areas;
    const std::optional<std::string>& edited = frame.edited;
    // Elements never measured yet are taken while the frame's budget lasts;
    // the rest have no picture to show yet and wait for the next frame.
    QElapsedTimer passClock;
    passClock.start();
    qint64 measuringNs = 0;
    bool measureLeft = false;
    for (const Element* e : stagePaintOrder(frame.doc)) {
        const std::string id = e->id();
        if (!drawableBox(*e) || frame.tools.draws(id))
            continue;
        const bool unseen = !frame.measureAll && !m_extents.isMeasured(id) && !m_rasters.kept(id)
            && !frame.gestures.isActive(*e) && !frame.gestures.liveBox(*e) && !(edited && id == *edited);
        if (unseen && (measureLeft || measuringNs >= qint64(FRAME_MEASURE_BUDGET_MS) * 1000000)) {
            measureLeft = true;
            continue;
        }
        const qint64 startedNs = unseen ? passClock.nsecsElapsed() : 0;
        const auto measured = qScopeGuard([&] {
            if (unseen)
                measuringNs += passClock.nsecsElapsed() - startedNs;
        });
        if (edited && id == *edited) {
            // The field writes the text; its box (background, border) stays.
            if (auto d = drawnFor(frame, m_extents.editedBox(*e), QPoint(), false, e->zIndex()))
                drawn.push_back(std::move(*d));
            continue;
        }
        const Element* shown = e;
        QPoint offset;
        if (const auto live = frame.gestures.liveBox(*e)) {
            const QRectF stored(e->x(), e->y(), e->width(), e->height());
            if (live->box.size() == stored.size() && live->rotation == e->rotation())
                offset = ((live->box.topLeft() - stored.topLeft()) * areas.scale).toPoint();
            else
                shown = &m_extents.liveRecord(*e, *live);
        }
        const bool active = frame.gestures.isActive(*e);
        if (auto d = drawnFor(frame, *shown, offset, active, e->zIndex()))
            drawn.push_back(std::move(*d));
    }
    m_measureLeft = measureLeft;
    // A gesture over: its boxes are painted at full scale again.
    std::erase_if(m_slowLive, [&](const std::string& id) { return !m_liveNow.count(id); });
    return drawn;
}

void StageRasterPass::blit(QPainter& painter, const Drawn& drawn, double scale, QPoint at)
{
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
        m_rasters.buildLater(b.id, b.record, b.scale, b.look, b.covered, stageRasterPainter(inputs));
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
    const QRect wanted = (extentDevice & grown(reach, pad)) | needed;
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
            m_poolBuilds.push_back(PoolBuild{id, shown, areas.scale, look, wanted});
        return kept;
    }
    // A move (a drag let go, its undo) shows the picture before, moved, as
    // the drag's frames did, while the picture at the new place is built.
    if (!active && kept && !sameRecord && sameLook && onlyMoved(kept->record, shown)) {
        const QPoint shift = ((QPointF(shown.x(), shown.y()) - QPointF(kept->record.x(), kept->record.y())) * areas.scale)
                                 .toPoint();
        if (kept->covered.translated(shift).contains(needed)) {
            m_poolBuilds.push_back(PoolBuild{id, shown, areas.scale, look, wanted});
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
                m_poolBuilds.push_back(PoolBuild{id, shown, areas.scale, look, wanted});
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
    m_poolBuilds.push_back(PoolBuild{id, shown, areas.scale, look, wanted});
    // Meanwhile the old picture, when it still shows the element where it is.
    if (kept && (sameRecord || sameGeometry(kept->record, shown)))
        return kept;
    return nullptr;
}

} // namespace vellumo
