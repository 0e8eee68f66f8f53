#pragma once

// Picks, for one frame of the stage, the raster each visible element shows,
// in stacking order. A raster that still shows the element serves as it
// is; the element a gesture moves, and an edit within the frame's budget,
// are painted at once; the rest are built on the pool once the frame is
// drawn, the picture before standing in while it still shows the element
// where it is (and, during a zoom gesture, scaled). Elements never measured
// (a layout opening) are taken while the frame's measuring budget lasts;
// the others wait for the frames that follow.

#include "document/Template.h"
#include "editor/canvas/ElementRasters.h"
#include "editor/canvas/StageFrameAreas.h"

#include <QImage>
#include <QRectF>
#include <QPoint>
#include <QRect>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QPainter;

namespace vellumo {

class StageExtents;
class StageGestures;
struct StagePaintInputs;
class StageToolStack;

class StageRasterPass
{
public:
    // A frame spends at most this long building rasters the moment needs
    // less urgently than an edit; the rest is built on the pool.
    static constexpr int FRAME_BUILD_BUDGET_MS = 6;
    // A frame spends at most this long measuring elements it has never
    // seen (a layout opening): the others wait for the frames that follow,
    // which come at once. They have no picture yet, so nothing shows less.
    static constexpr int FRAME_MEASURE_BUDGET_MS = 4;
    // Within a zoom gesture a picture is shown enlarged up to this factor;
    // beyond it, it is painted anew without waiting for the gesture to rest.
    static constexpr double MAX_GESTURE_ENLARGEMENT = 1.5;
    // A box being resized or turned is painted anew at each step; once one
    // step took longer than this, or its element's last picture says it
    // would, the rest of the gesture paints it at half the scale (above 1),
    // shown enlarged.
    static constexpr int LIVE_BUILD_BUDGET_MS = 6;

    // What one element shows in the frame.
    struct Drawn
    {
        QImage image;
        QRect covered;
        double scale;
        QPoint offset;   // device pixels from its place (a drag)
        double zIndex;
        // The picture of another box of the element laid over this one
        // while this one is built: device pixels of the canvas at the
        // frame's scale.
        std::optional<QRectF> stretchedTo;
    };
    // Lays `drawn` with the canvas's corner at `at` (device pixels) in a
    // frame painted at `scale`.
    static void blit(QPainter& painter, const Drawn& drawn, double scale, QPoint at);

    struct Frame
    {
        const Template& doc;
        const StageFrameAreas& areas;
        const StageGestures& gestures;
        const StageToolStack& tools;
        std::shared_ptr<const StagePaintInputs> inputs;
        // The text open in the stage's field: its box shows without its text.
        std::optional<std::string> edited;
        bool zooming = false;
        // Every element is measured in this frame (settling).
        bool measureAll = false;
    };

    StageRasterPass(ElementRasters& rasters, StageExtents& extents) : m_rasters(rasters), m_extents(extents) {}

    std::vector<Drawn> run(const Frame& frame);
    // Elements were left unmeasured by the last run.
    bool leftUnmeasured() const { return m_measureLeft; }
    // Starts on the pool the builds the last run asked for.
    void startBuilds(const std::shared_ptr<const StagePaintInputs>& inputs);

private:
    // `offset` (device pixels from the element's place) grows by the shift
    // of a picture shown moved.
    std::optional<Drawn> drawnFor(const Frame& frame, const Element& shown, QPoint offset, bool active, double zIndex);
    const ElementRasters::Raster* rasterFor(const Frame& frame, const Element& shown, QPoint& offset, bool active,
                                            std::optional<QRectF>& stretchedTo);
    // What building `wanted` of the element here is expected to cost, from
    // its last build; 0 when never timed.
    double expectedMs(const std::string& id, const QRect& wanted) const;
    const ElementRasters::Raster* buildNow(const Element& shown, double scale, std::uint64_t look, const QRect& wanted,
                                           const Frame& frame, bool live);

    ElementRasters& m_rasters;
    StageExtents& m_extents;
    double m_buildBudgetLeftMs = 0;
    bool m_measureLeft = false;
    struct PoolBuild
    {
        std::string id;
        Element record;
        double scale;
        std::uint64_t look;
        QRect covered;
    };
    std::vector<PoolBuild> m_poolBuilds;   // asked for by the last run
    std::unordered_set<std::string> m_liveNow;    // elements shown with a live box this run
    std::unordered_set<std::string> m_slowLive;   // painted at half the scale until their gesture ends
    // What building each element's picture here cost last time, per pixel.
    std::unordered_map<std::string, double> m_nsPerPixel;
};

} // namespace vellumo
