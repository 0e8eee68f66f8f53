#include "editor/canvas/StageRasterPass.h"

#include "editor/canvas/HitTesting.h"
#include "editor/canvas/StageExtents.h"
#include "editor/canvas/StageGestures.h"
#include "editor/canvas/StagePainting.h"
#include "editor/canvas/StageToolStack.h"

#include <QElapsedTimer>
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

QRect grown(const QRect& rect, int by)
{
    return rect.isEmpty() ? rect : rect.adjusted(-by, -by, by, by);
}

bool sameGeometry(const Element& a, const Element& b)
{
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height()
        && a.rotation() == b.rotation();
}

} // namespace

std::vector<StageRasterPass::Drawn> StageRasterPass::run(const Frame& frame)
{
    m_rasters.beginFrame();
    m_buildBudgetLeftMs = FRAME_BUILD_BUDGET_MS;
    m_poolBuilds.clear();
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
            if (const ElementRasters::Raster* r = rasterFor(frame, m_extents.editedBox(*e), QPoint(), false))
                drawn.push_back(Drawn{r->image, r->covered, r->scale, QPoint(), e->zIndex()});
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
        if (const ElementRasters::Raster* r = rasterFor(frame, *shown, offset, active))
            drawn.push_back(Drawn{r->image, r->covered, r->scale, offset, e->zIndex()});
    }
    m_measureLeft = measureLeft;
    return drawn;
}

void StageRasterPass::startBuilds(const std::shared_ptr<const StagePaintInputs>& inputs)
{
    const std::vector<PoolBuild> builds = std::exchange(m_poolBuilds, {});
    for (const PoolBuild& b : builds)
        m_rasters.buildLater(b.id, b.record, b.scale, b.look, b.covered, stageRasterPainter(inputs));
}

const ElementRasters::Raster* StageRasterPass::rasterFor(const Frame& frame, const Element& shown, QPoint offset,
                                                         bool active)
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
    if (kept && kept->shows(shown, areas.scale, look) && kept->covered.contains(needed))
        return kept;

    // Built a little beyond what shows, more for what moves, so that small
    // scrolls and drags reuse it; a box being resized or turned is painted
    // anew each frame, only where it shows.
    const bool live = m_extents.isLive(shown);
    const int side = std::max(areas.visible.width(), areas.visible.height());
    const int pad = live ? 0 : active ? side / 2 : side / 4;
    const QRect wanted = (extentDevice & grown(reach, pad)) | needed;
    const bool sameRecord = kept && kept->record.identical(shown);
    // An edited element is redrawn in the frame that shows the edit, within
    // the frame's budget. One never drawn yet (a layout opening, a part
    // scrolled into view) comes from the pool: one large picture built here
    // would hold the interface for a long while.
    const bool edited = kept && !sameRecord;
    if (active || (edited && m_buildBudgetLeftMs > 0)) {
        QElapsedTimer timer;
        timer.start();
        const ElementRasters::Raster* built =
            m_rasters.build(id, shown, areas.scale, look, wanted, stageRasterPainter(frame.inputs));
        m_buildBudgetLeftMs -= double(timer.nsecsElapsed()) / 1e6;
        return built;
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
