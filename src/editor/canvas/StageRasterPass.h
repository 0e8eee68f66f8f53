#pragma once

// Picks, for one frame of the stage, the raster each visible element shows,
// in stacking order. A raster that still shows the element serves as it
// is; the element a gesture moves, and an edit within the frame's budget,
// are painted at once; the rest are built on the pool once the frame is
// drawn, the picture before standing in while it still shows the element
// where it is (and, during a zoom gesture, scaled). Elements never measured
// (a layout opening) are taken while the frame's measuring budget lasts;
// the others wait for the frames that follow.
//
// A layout whose rasters would not fit the memory they are given, or that
// holds so many elements that laying one raster each would slow every
// frame, is drawn in shared pictures instead: the stack is cut into a few
// chunks of consecutive elements, sized so that their pictures fit, and
// each run of a chunk that shows alike (as stored, or moved by the same
// drag) is painted into one picture. A box being resized or turned, or a
// text being edited, keeps a raster of its own between the runs. A run a
// frame showed before and that changed is painted again in that frame, on
// the interface thread and the pool together, so that no frame shows an
// element where it no longer is or leaves one out; a picture of the same
// run at another zoom or over another area stands in while the new one is
// built on the pool.
//
// An element selected alone is set apart before it is dragged: its run is
// cut into the part below it, the element alone and the part above it,
// painted on the pool while the run's picture stands in. What it covered
// stays left out of the pictures below it; its place there (its hole) is
// cut out of them once it leaves, and a small picture of what lies below
// the hole is laid instead. So its drag, the drop and the undo lay the
// pictures at hand, its own moved, and paint nothing of the rest of the
// stack again.

#include "document/Template.h"
#include "editor/canvas/ElementRasters.h"
#include "editor/canvas/StageFrameAreas.h"
#include "editor/canvas/StageOcclusion.h"

#include <QFuture>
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
    // From this many elements on, a layout is drawn in shared pictures
    // whatever its rasters would weigh: laying thousands of rasters is
    // itself longer than a frame.
    static constexpr std::size_t SHARED_FROM_ELEMENTS = 2500;
    // The part of the rasters' memory the chunks' pictures are sized to;
    // the rest holds their pictures at the zoom before (a zoom back shows
    // them again), the runs a gesture splits off and the rasters of the
    // boxes it changes.
    static constexpr double SHARED_SHARE = 0.4;
    // At most this many chunks, however small the pictures.
    static constexpr std::size_t MAX_CHUNKS = 48;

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
        // Left unlaid (device pixels of the canvas at the frame's scale,
        // moved with the picture): a picture laid later shows that part.
        std::optional<QRect> cutOut = std::nullopt;
    };
    // Lays `drawn` with the canvas's corner at `at` (device pixels) in a
    // frame painted at `scale`.
    static void blit(QPainter& painter, const Drawn& drawn, double scale, QPoint at);
    // Consecutive pictures laid at one offset and the frame's scale, on one
    // side of the grid, are laid from one picture of them all, kept while
    // they stay the same: a frame of a drag of everything, or any frame of a
    // crowded layout after the first, lays a few pictures instead of dozens.
    // That picture is made on the pool, the pictures laid one by one until
    // it is in.
    static constexpr std::size_t MERGE_FROM = 6;
    std::vector<Drawn> merged(std::vector<Drawn> drawn, double scale);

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
        // The element selected alone, which a drag would move by itself,
        // and whether anything is selected.
        std::optional<std::string> alone = std::nullopt;
        bool anySelected = false;
    };

    StageRasterPass(ElementRasters& rasters, StageExtents& extents) : m_rasters(rasters), m_extents(extents) {}

    std::vector<Drawn> run(const Frame& frame);
    // Elements were left unmeasured by the last run.
    bool leftUnmeasured() const { return m_measureLeft; }
    // The last run drew the layout in shared pictures.
    bool drawsShared() const { return m_shared; }
    // The last run laid pictures of another zoom while this one's are built.
    bool standsIn() const { return m_standsIn; }
    // The last run left a change to the next frame (an element selected
    // alone waits for another's hole to close).
    bool wantsAnotherFrame() const { return m_again; }
    // Forgets the chunks of elements not in `ids` (the document changed).
    void keepOnly(const std::unordered_set<std::string>& ids);
    // Forgets everything of the document before (another one replaced it:
    // its ids may come back in the new one, for other elements).
    void forget();
    // Starts on the pool the builds the last run asked for.
    void startBuilds(const std::shared_ptr<const StagePaintInputs>& inputs);

private:
    // One element of the frame, in stacking order.
    struct Entry
    {
        const Element* stored;   // in the document
        Element shown;           // the stored record, a live box's, or the edited text's box
        std::string id;
        QPoint offset;           // device pixels from its place (a drag)
        // A group drag's own offset, before each element is kept on the
        // canvas: shared pictures show their elements moved by it, so that
        // the elements the canvas's edges stop do not cut the stack into
        // hundreds of runs to paint anew at each step. Once dropped they
        // show where they were kept.
        std::optional<QPoint> runOffset;
        bool active = false;
        QRect extent;            // device pixels where `shown` paints
        QRectF canvasExtent;     // the same in canvas pixels

        QPoint sharedOffset() const { return runOffset.value_or(offset); }
    };
    // Draws each entry from its own raster.
    void drawEach(const Frame& frame, const std::vector<Entry>& entries, std::vector<Drawn>& drawn);
    // Draws the entries in shared pictures of runs.
    void drawShared(const Frame& frame, const std::vector<Entry>& entries, std::vector<Drawn>& drawn);
    // Whether the layout is better drawn in shared pictures, from what its
    // rasters would weigh; keeps the mode between the two thresholds.
    bool wantsShared(const Frame& frame, const std::vector<Entry>& entries) const;
    // Which entries opaque boxes above them hide (StageOcclusion), worked
    // out again only when what the frame lays changed; the entry at `apart`
    // neither hides nor is hidden, wherever it lies.
    const std::vector<char>& hiddenIn(const Frame& frame, const std::vector<Entry>& entries,
                                      std::optional<std::size_t> apart);
    // The same with the element of the hole, at `at`, as it lies when it
    // `rests` in its hole, else the hole covering in its stead.
    const std::vector<char>& hiddenOverHole(const Frame& frame, const std::vector<Entry>& entries, std::size_t at,
                                            bool rests);
    std::vector<StageOcclusion::Item> occlusionItems(const Frame& frame, const std::vector<Entry>& entries) const;
    std::uint64_t occlusionKey(const Frame& frame, const std::vector<Entry>& entries,
                               std::optional<std::size_t> skip) const;
    // Follows the element selected alone and the hole it leaves; answers
    // where in `entries` the element of the hole lies, if there is one.
    std::optional<std::size_t> followHole(const Frame& frame, const std::vector<Entry>& entries);
    // Whether every entry has a raster of its own that shows it, asking the
    // pool for those missing (leaving the shared pictures).
    bool eachReady(const Frame& frame, const std::vector<Entry>& entries);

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
    // The pictures of consecutive pictures the last frame laid.
    struct Merge
    {
        std::vector<std::pair<qint64, QRect>> parts;   // each picture's key and where it lies
        QFuture<QImage> image;
        QRect covered;
    };
    std::vector<Merge> m_merges;
    double m_buildBudgetLeftMs = 0;
    bool m_measureLeft = false;
    bool m_shared = false;
    bool m_standsIn = false;
    // The elements that start a chunk: kept from frame to frame, so that
    // an edit repaints the chunk it falls in and no other.
    std::unordered_set<std::string> m_chunkStarts;
    std::size_t m_chunkSize = 0;       // elements per chunk when the cut was made or joined
    std::size_t m_chunkElements = 0;   // the stack's size when the cut was made
    // Elements some shared picture was asked to show: a run holding one of
    // them is painted in the frame that needs it (it showed before), a run
    // of others only (a layout opening) comes from the pool.
    std::unordered_set<std::string> m_pictured;
    struct PoolBuild
    {
        std::string id;
        Element record;
        double scale;
        std::uint64_t look;
        QRect covered;
        ElementRasters::Stack stack;
        // The elements of `stack` the picture paints (those no opaque box
        // above hides); all of them when absent.
        ElementRasters::Stack painted;
        ElementRasters::Hidden hidden;   // which of `stack` it leaves out
        // Paints it when not the stage's painter of `painted`.
        ElementRasters::Painter painter = nullptr;
    };
    std::vector<PoolBuild> m_poolBuilds;   // asked for by the last run
    // The entries hidden in the last frame that worked them out, and what
    // that frame laid.
    std::vector<char> m_hidden;
    std::uint64_t m_hiddenKey = 0;
    std::vector<char> m_overHole;
    std::uint64_t m_overHoleKey = 0;
    // The element set apart, and where it lay then: the pictures below it
    // made before leave out what it covered there.
    struct Hole
    {
        std::string id;
        Element record;                 // as it lay
        std::optional<QRectF> opaque;   // canvas pixels it covered there
        bool apart = true;              // still selected alone
    };
    std::optional<Hole> m_hole;
    bool m_again = false;
    std::unordered_set<std::string> m_liveNow;    // elements shown with a live box this run
    std::unordered_set<std::string> m_slowLive;   // painted at half the scale until their gesture ends
    // What building each element's picture here cost last time, per pixel.
    std::unordered_map<std::string, double> m_nsPerPixel;
};

} // namespace vellumo
