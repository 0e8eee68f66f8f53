// The stage's arithmetic without a widget: resizing by handles, rotation
// steps, group scaling, hit tests, the marquee, zone numbers and the
// selection frame's handles, and which elements of a pile opaque boxes
// above them hide.

#include "StageFixtures.h"

#include "editor/canvas/GroupResize.h"
#include "editor/canvas/HitTesting.h"
#include "editor/canvas/ResizeMath.h"
#include "editor/canvas/RotationMath.h"
#include "editor/canvas/SelectionFrame.h"
#include "editor/canvas/StageOcclusion.h"
#include "editor/canvas/ZoneNumbers.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vellumo;
using namespace vellumo::test;

namespace {

void expectBox(const QRectF& actual, const QRectF& expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

} // namespace

TEST(ResizeMath, HandlesMoveTheirEdgesAndKeepTheRatioWhenAsked)
{
    const QRectF start(100, 100, 200, 100);
    const QSizeF minimum(10, 10);
    struct Case
    {
        const char* handle;
        double dx, dy;
        bool keepRatio;
        QRectF expected;
    };
    const Case cases[] = {
        {"se", 100, 10, false, {100, 100, 300, 110}},
        // The larger delta leads: the width, the height follows 2:1.
        {"se", 100, 10, true, {100, 100, 300, 150}},
        {"se", 10, 100, true, {100, 100, 400, 200}},
        {"nw", 50, 20, false, {150, 120, 150, 80}},
        {"nw", 50, 20, true, {150, 125, 150, 75}},
        {"ne", 20, -30, false, {100, 70, 220, 130}},
        {"sw", -40, 0, false, {60, 100, 240, 100}},
        // Edges change one side, never two, even asked to keep the ratio.
        {"e", 50, 80, true, {100, 100, 250, 100}},
        {"w", 30, 80, true, {130, 100, 170, 100}},
        {"n", 30, -40, true, {100, 60, 200, 140}},
        {"s", 30, 40, false, {100, 100, 200, 140}},
        // Floored at the minimum, the opposite edge staying.
        {"w", 500, 0, false, {290, 100, 10, 100}},
        {"n", 0, 500, false, {100, 190, 200, 10}},
        {"se", -500, -500, false, {100, 100, 10, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.handle) + " " + std::to_string(c.dx) + "," + std::to_string(c.dy));
        expectBox(resizeBox(*resizeHandleFromString(c.handle), start, c.dx, c.dy, c.keepRatio, minimum), c.expected);
    }
}

TEST(ResizeMath, MinimumsAreTenByTenAndFourByOneForLines)
{
    const Element zone(Json::parse(R"({"type":"photo_zone"})"));
    const Element line(Json::parse(R"({"type":"shape","shapeType":"line"})"));
    const Element star(Json::parse(R"({"type":"shape","shapeType":"star"})"));
    EXPECT_EQ(minimumResizeSize(zone), QSizeF(10, 10));
    EXPECT_EQ(minimumResizeSize(star), QSizeF(10, 10));
    EXPECT_EQ(minimumResizeSize(line), QSizeF(4, 1));
    expectBox(resizeBox(ResizeHandle::SouthEast, QRectF(0, 0, 200, 4), -400, -10, false, minimumResizeSize(line)),
              QRectF(0, 0, 4, 1));
    // With the ratio kept, a flat box has none to keep.
    expectBox(resizeBox(ResizeHandle::SouthEast, QRectF(0, 0, 200, 0), 20, 5, true, QSizeF(4, 1)), QRectF(0, 0, 220, 5));
}

TEST(ResizeMath, SnappedEdgesAreFlooredAgainstTheOppositeEdge)
{
    expectBox(floorResized(ResizeHandle::West, QRectF(295, 0, 5, 50), QSizeF(10, 10)), QRectF(290, 0, 10, 50));
    expectBox(floorResized(ResizeHandle::East, QRectF(100, 0, 5, 50), QSizeF(10, 10)), QRectF(100, 0, 10, 50));
}

TEST(RotationMath, TurnsIntoZeroToThreeSixtyAndStepsWithShift)
{
    struct Case
    {
        double start, from, to;
        bool stepped;
        double expected;
    };
    const Case cases[] = {
        {0, 0, 30, false, 30},
        {0, 0, -10, false, 350},
        {350, 0, 20, false, 10},
        {0, 0, 7.4, true, 0},
        {0, 0, 7.6, true, 15},
        {0, 0, 37, true, 30},
        {0, 0, -8, true, 345},
        // 352.5 rounds to 360, which is 0.
        {0, 0, 352.5, true, 0},
        {720, 0, 0, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(rotationFor(c.start, c.from, c.to, c.stepped), c.expected) << c.start << " " << c.to;
    EXPECT_LT(normalizeDegrees(-1e-12), 360);
    EXPECT_DOUBLE_EQ(pointerAngle(QPointF(0, 0), QPointF(0, 10)), 90);
    EXPECT_DOUBLE_EQ(normalizeDegrees(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(GroupResize, ScalesAboutTheEdgeThePrimaryDidNotMove)
{
    const QRectF bounds(0, 0, 400, 300);
    const QRectF primary(100, 100, 100, 100);
    // The primary kept its left and top edges: anchored at the bounds' left and top.
    auto state = groupResizeState(primary, QRectF(100, 100, 200, 150), bounds);
    ASSERT_TRUE(state);
    EXPECT_EQ(*state, (ResizeGroupState{2, 1.5, 0, 0}));
    // Within half a pixel counts as unmoved.
    state = groupResizeState(primary, QRectF(100.4, 99.6, 200, 150), bounds);
    EXPECT_EQ(state->anchorX, 0);
    EXPECT_EQ(state->anchorY, 0);
    // Moved from the left and the top: the right and bottom edges hold.
    state = groupResizeState(primary, QRectF(50, 80, 150, 120), bounds);
    EXPECT_EQ(*state, (ResizeGroupState{1.5, 1.2, 400, 300}));
    // A primary without area cannot scale anything.
    EXPECT_FALSE(groupResizeState(QRectF(0, 0, 0, 10), QRectF(0, 0, 20, 10), bounds));
    EXPECT_FALSE(groupResizeState(QRectF(0, 0, 10, 0), QRectF(0, 0, 20, 10), bounds));

    expectBox(groupScaledBox(QRectF(200, 100, 50, 40), ResizeGroupState{2, 0.5, 0, 0}, QSizeF(10, 10)),
              QRectF(400, 50, 100, 20));
    expectBox(groupBounds({QRectF(10, 20, 30, 40), QRectF(-5, 50, 10, 10)}), QRectF(-5, 20, 45, 40));
}

TEST(GroupResize, MembersKeepTheirOwnMinimumsNotTenForEverything)
{
    // A 200 x 4 line at scale 1 stays 4 thick; shrunk it stops at 4 x 1.
    const QSizeF lineMinimum(4, 1);
    expectBox(groupScaledBox(QRectF(0, 0, 200, 4), ResizeGroupState{1, 1, 0, 0}, lineMinimum), QRectF(0, 0, 200, 4));
    expectBox(groupScaledBox(QRectF(0, 0, 200, 4), ResizeGroupState{0.01, 0.1, 0, 0}, lineMinimum), QRectF(0, 0, 4, 1));
    expectBox(groupScaledBox(QRectF(0, 0, 50, 50), ResizeGroupState{0.1, 0.1, 0, 0}, QSizeF(10, 10)), QRectF(0, 0, 10, 10));
}

TEST(HitTesting, TheTopmostVisibleEditableTurnedBoxIsHit)
{
    const Template layout = stageLayout(1000, 800, "", R"([
        {"id":"low","type":"shape","x":0,"y":0,"width":400,"height":400,"zIndex":1},
        {"id":"high","type":"photo_zone","x":100,"y":100,"width":100,"height":100,"zIndex":5},
        {"id":"tied","type":"text","x":300,"y":0,"width":100,"height":100,"zIndex":1},
        {"id":"locked","type":"image","x":0,"y":0,"width":50,"height":50,"zIndex":9,"locked":true},
        {"id":"hidden","type":"emoji","x":0,"y":300,"width":50,"height":50,"zIndex":9,"hidden":true},
        {"id":"inFolder","type":"emoji","x":600,"y":0,"width":50,"height":50,"zIndex":9,"folderId":"f"},
        {"id":"turned","type":"shape","x":600,"y":300,"width":200,"height":20,"zIndex":9,"rotation":90},
        {"id":"nan","type":"shape","x":600,"y":600,"width":null,"height":100,"zIndex":9},
        {"id":"negative","type":"shape","x":700,"y":600,"width":-50,"height":100,"zIndex":9},
        {"id":"unknown","type":"video","x":800,"y":600,"width":100,"height":100,"zIndex":9},
        {"id":"offCanvas","type":"shape","x":900,"y":700,"width":300,"height":300,"zIndex":9}
    ])", R"([{"id":"f","name":"F","hidden":true}])");
    // "nan" reads a null width as 0 (no area); its type alone would not stop it.
    struct Case
    {
        QPointF point;
        const char* expected;   // "" for nothing
    };
    const Case cases[] = {
        {{150, 150}, "high"},
        {{50, 50}, "low"},          // the locked image lets the press through
        {{350, 50}, "tied"},        // equal zIndex: the later one is on top
        {{20, 320}, "low"},         // a hidden element is not there
        {{620, 20}, ""},            // nor one of a hidden folder
        {{705, 250}, "turned"},     // inside the turned box only
        {{790, 310}, ""},
        {{620, 650}, ""},
        {{690, 650}, ""},
        {{850, 650}, ""},
        {{950, 750}, "offCanvas"},
        {{1100, 750}, ""},          // beyond the canvas
    };
    for (const Case& c : cases) {
        const Element* e = elementAt(layout, c.point);
        EXPECT_EQ(e ? e->id() : std::string(), c.expected) << c.point.x() << "," << c.point.y();
    }
}

TEST(HitTesting, OnAMirroredSheetOnlyTheWorkHalfIsHit)
{
    const Template layout = stageLayout(1200, 1800, R"("twoCutEnabled":true,"twoCutMirror":true,"marginSize":10)",
        R"([{"id":"a","type":"shape","x":100,"y":100,"width":600,"height":100}])");
    EXPECT_EQ(elementAt(layout, QPointF(150, 150))->id(), "a");
    EXPECT_EQ(elementAt(layout, QPointF(650, 150)), nullptr);   // its part past the cut is not shown
    EXPECT_EQ(elementAt(layout, QPointF(790, 150)), nullptr);   // nor is the copy pressed
}

TEST(HitTesting, TheMarqueeTakesVisibleEditableElementsOverlappingWithArea)
{
    const Template layout = stageLayout(1000, 800, "", R"([
        {"id":"b","type":"shape","x":200,"y":0,"width":100,"height":100,"zIndex":9},
        {"id":"a","type":"shape","x":0,"y":0,"width":100,"height":100,"zIndex":1},
        {"id":"touching","type":"shape","x":300,"y":0,"width":100,"height":100},
        {"id":"locked","type":"shape","x":50,"y":50,"width":100,"height":100,"locked":true},
        {"id":"hidden","type":"shape","x":50,"y":50,"width":100,"height":100,"hidden":true},
        {"id":"lockedFolder","type":"shape","x":50,"y":50,"width":100,"height":100,"folderId":"f"},
        {"id":"turned","type":"shape","x":120,"y":200,"width":60,"height":10,"rotation":90},
        {"id":"bad","type":"shape","x":50,"y":50,"width":-5,"height":100}
    ])", R"([{"id":"f","name":"F","locked":true}])");
    // Document order, not stacking order; touching edges do not count; the
    // unturned box counts.
    EXPECT_EQ(marqueeSelection(layout, QRectF(50, 50, 250, 100)), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(marqueeSelection(layout, QRectF(100, 180, 15, 40)), std::vector<std::string>{});
    EXPECT_EQ(marqueeSelection(layout, QRectF(125, 180, 5, 40)), std::vector<std::string>{"turned"});

    EXPECT_EQ(marqueeRect(QPointF(10, 50), QPointF(5, 20)), QRectF(5, 20, 5, 30));
    EXPECT_FALSE(passesMarqueeThreshold(QPointF(0, 0), QPointF(2, 1)));
    EXPECT_TRUE(passesMarqueeThreshold(QPointF(0, 0), QPointF(2, -2)));
}

TEST(ZoneNumbers, FollowTheDocumentOrderOfEveryZone)
{
    const Template layout = stageLayout(100, 100, "", R"([
        {"id":"z1","type":"photo_zone","zIndex":9},
        {"id":"t","type":"text"},
        {"id":"z2","type":"photo_zone","hidden":true,"zIndex":1},
        {"id":"z3","type":"photo_zone","zIndex":5}
    ])");
    const auto numbers = photoZoneNumbers(layout);
    EXPECT_EQ(numbers.at("z1"), 1);
    EXPECT_EQ(numbers.at("z2"), 2);
    EXPECT_EQ(numbers.at("z3"), 3);
    EXPECT_EQ(numbers.count("t"), 0u);
}

TEST(SelectionFrame, HandlesSitOnTheTurnedCornersInScreenPixels)
{
    StageTransform view;
    view.zoom = 0.5;
    view.origin = QPointF(40, 40);
    const SelectionFrame frame(QRectF(100, 100, 200, 100), 0, true, true);
    EXPECT_EQ(frame.handleCentre(ResizeHandle::NorthWest, view), QPointF(90, 90));
    EXPECT_EQ(frame.handleCentre(ResizeHandle::SouthEast, view), QPointF(190, 140));
    EXPECT_EQ(frame.handleCentre(ResizeHandle::East, view), QPointF(190, 115));
    // The rotation handle: a 20 px disc on a 20 px stem above the top centre,
    // whatever the zoom.
    EXPECT_EQ(frame.rotateHandleCentre(view), QPointF(140, 60));

    EXPECT_EQ(frame.partAt(QPointF(195, 145), view)->resize, ResizeHandle::SouthEast);
    EXPECT_TRUE(frame.partAt(QPointF(144, 62), view)->isRotate());
    EXPECT_FALSE(frame.partAt(QPointF(140, 115), view));

    // Turned a quarter: the "se" handle lies at the bottom left on screen.
    const SelectionFrame turned(QRectF(100, 100, 200, 100), 90, true, false);
    const QPointF se = turned.handleCentre(ResizeHandle::SouthEast, view);
    EXPECT_NEAR(se.x(), 115, 1e-9);
    EXPECT_NEAR(se.y(), 165, 1e-9);
    EXPECT_EQ(turned.partAt(se, view)->resize, ResizeHandle::SouthEast);
    // Without edge handles the edge midpoints are not handles.
    EXPECT_FALSE(turned.partAt(turned.handleCentre(ResizeHandle::East, view), view));
    EXPECT_TRUE(SelectionFrame(QRectF(0, 0, 10, 10), 0, false, true).resizeHandles().empty());
}

// An element is left out only when opaque boxes above it, laid as it is,
// cover every pixel it touches on the canvas, their antialiased edges
// aside.
TEST(StageOcclusion, HiddenOnlyWhereOpaqueBoxesAboveCoverEveryPixel)
{
    using Item = StageOcclusion::Item;
    const QRect canvas(0, 0, 400, 300);
    const QRectF element(50, 50, 100, 60);
    const auto box = [](QRectF r, QPoint offset = {}) { return Item{r, r, offset, false}; };
    const struct
    {
        const char* name;
        std::vector<Item> items;   // bottom first
        std::vector<char> hidden;
        double scale = 1;
        QRect tracked = QRect(0, 0, 400, 300);
    } cases[] = {
        {"under a box a little larger", {{element, {}, {}, false}, box(element.adjusted(-2, -2, 2, 2))}, {1, 0}},
        {"under a box of its own size: the box's edge is antialiased",
         {{element, {}, {}, false}, box(element)}, {0, 0}},
        {"under two boxes side by side", {{element, {}, {}, false}, box({40, 40, 70, 80}), box({108, 40, 70, 80})},
         {1, 0, 0}},
        {"under two boxes with a pixel's gap", {{element, {}, {}, false}, box({40, 40, 70, 80}), box({110, 40, 70, 80})},
         {0, 0, 0}},
        {"under a see-through box", {{element, {}, {}, false}, {element.adjusted(-9, -9, 9, 9), std::nullopt, {}, false}},
         {0, 0}},
        {"over the box", {box(element.adjusted(-9, -9, 9, 9)), {element, {}, {}, false}}, {0, 0}},
        {"under a box dragged away from it",
         {{element, {}, {}, false}, box(element.adjusted(-9, -9, 9, 9), QPoint(1, 0))}, {0, 0}},
        {"dragged along with the box over it",
         {{element, {}, QPoint(30, 20), false}, box(element.adjusted(-9, -9, 9, 9), QPoint(30, 20))}, {1, 0}},
        {"under a box being resized", {{element, {}, {}, false}, {element.adjusted(-9, -9, 9, 9),
                                                                  element.adjusted(-9, -9, 9, 9), {}, true}},
         {0, 0}},
        {"beside the canvas", {{QRectF(-300, 20, 200, 60), {}, {}, false}}, {1}},
        {"reaching out of the part tracked",
         {{element, {}, {}, false}, box(element.adjusted(-9, -9, 9, 9))}, {0, 0}, 1, QRect(0, 0, 120, 300)},
        {"at a zoom whose pixels straddle the canvas's", {{QRectF(100, 100, 200, 120), {}, {}, false},
                                                         box({90, 90, 220, 140})}, {1, 0}, 0.404},
        {"at that zoom, a box whose last inner pixel falls short",
         {{QRectF(100, 100, 200, 120), {}, {}, false}, box({96, 96, 208, 128})}, {0, 0}, 0.404},
        {"among more drags at once than are followed",
         {{element, {}, QPoint(5, 0), false}, box(element.adjusted(-9, -9, 9, 9), QPoint(5, 0)),
          box({300, 0, 20, 20}, QPoint(1, 0)), box({300, 0, 20, 20}, QPoint(2, 0)), box({300, 0, 20, 20}, QPoint(3, 0)),
          box({300, 0, 20, 20}, QPoint(4, 0))},
         {0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StageOcclusion::hidden(c.items, QRect(canvas.topLeft(), canvas.size() * c.scale), c.scale, c.tracked),
                  c.hidden);
    }
}

// A box moved by whole device pixels covers and touches the same pixels,
// moved: what a drop hides stays hidden when its pictures are laid anew,
// even where the move is no whole number of canvas pixels.
TEST(StageOcclusion, PixelEdgesFollowMovesByWholeDevicePixels)
{
    for (const double scale : {0.404, 0.75, 1.0 / 3, 2.0}) {
        const QRectF box(37.1, 58.9, 120.3, 80.7);
        for (const int step : {1, 7, -13, 250}) {
            SCOPED_TRACE(scale);
            const QRectF moved = box.translated(step / scale, -step / scale);
            EXPECT_EQ(StageOcclusion::touchedPixels(moved, scale),
                      StageOcclusion::touchedPixels(box, scale).translated(step, -step));
            EXPECT_EQ(StageOcclusion::opaquePixels(moved, scale),
                      StageOcclusion::opaquePixels(box, scale).translated(step, -step));
        }
    }
}
