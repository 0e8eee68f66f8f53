// Snapping of drags and resizes: candidates, their order, the threshold,
// equal spacing, and the stage reporting and drawing the guides.

#include "StageFixtures.h"

#include "editor/canvas/Snapping.h"

#include <gtest/gtest.h>

using namespace vellumo;
using namespace vellumo::test;

namespace {

constexpr auto V = SnapLine::Type::Vertical;
constexpr auto H = SnapLine::Type::Horizontal;

SnapContext plainCanvas(double w, double h, std::vector<QRectF> others = {})
{
    SnapContext c;
    c.canvasWidth = w;
    c.canvasHeight = h;
    c.others = std::move(others);
    return c;
}

} // namespace

TEST(Snapping, DragPullsTheBoxOntoTheNearestCandidate)
{
    struct Case
    {
        const char* name;
        SnapContext context;
        QRectF box;   // size and proposed position
        QPointF expected;
        std::vector<SnapLine> lines;
    };
    SnapContext grid = plainCanvas(1000, 1000);
    grid.gridSpacing = 50;
    SnapContext margins = plainCanvas(1000, 1000);
    margins.marginSize = 20;
    const Case cases[] = {
        {"centre 6 px away", plainCanvas(1000, 1000), {456, 100, 100, 100}, {450, 100}, {{V, 500}}},
        {"11 px away stays", plainCanvas(1000, 1000), {461, 100, 100, 100}, {461, 100}, {}},
        // The centre wins first; the other element's edge, nearer, wins later
        // and both lines show.
        {"nearer element edge beats the centre", plainCanvas(1000, 1000, {{448, 800, 60, 50}}), {445, 100, 100, 100},
         {448, 100}, {{V, 500}, {V, 448}}},
        // Left edge 7 px from 150 first, then the right edge 3 px from 200.
        {"grid lines, the nearer later", grid, {143, 96, 60, 60}, {140, 100}, {{V, 150}, {V, 200}, {H, 100}}},
        {"margins against both edges", margins, {25, 900, 100, 75}, {20, 905}, {{V, 20}, {H, 980}}},
        {"canvas centre, then an element centre", plainCanvas(3000, 3000, {{1000, 1000, 200, 200}}), {1052, 1500, 100, 40},
         {1050, 1500}, {{H, 1500}, {V, 1100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DragSnapResult r = snapFn(c.context, c.box.size(), c.box.topLeft());
        EXPECT_EQ(r.position, c.expected);
        EXPECT_EQ(dedupeSnapLines(r.lines), c.lines);
        EXPECT_TRUE(r.gaps.empty());
    }
}

TEST(Snapping, EqualSpacingFollowsPairsInDocumentOrder)
{
    const QRectF a(0, 0, 100, 100), b(150, 0, 100, 100);
    // C's left edge 46 px right of B: moved to exactly 50.
    DragSnapResult r = snapFn(plainCanvas(2000, 2000, {a, b}), {100, 100}, {296, 0});
    EXPECT_EQ(r.position, QPointF(300, 0));
    const std::vector<GapGuide> expected{{GapGuide::Axis::Horizontal, 50, 100, 150, 50},
                                         {GapGuide::Axis::Horizontal, 50, 250, 300, 50}};
    EXPECT_EQ(r.gaps, expected);

    // B before A: the pair is not considered.
    r = snapFn(plainCanvas(2000, 2000, {b, a}), {100, 100}, {296, 0});
    EXPECT_EQ(r.position, QPointF(296, 0));
    EXPECT_TRUE(r.gaps.empty());

    // Before A, and stacked: the box goes left of A, or below B, with the
    // same spacing.
    EqualGaps left = findEqualGaps({-93, 0, 40, 100}, {a, b});
    ASSERT_TRUE(left.x);
    EXPECT_DOUBLE_EQ(*left.x, -90);
    ASSERT_EQ(left.guides.size(), 2u);
    EXPECT_EQ(left.guides[0], (GapGuide{GapGuide::Axis::Horizontal, 50, -50, 0, 50}));
    const QRectF top(0, 100, 80, 50), below(0, 180, 80, 50);
    EqualGaps stacked = findEqualGaps({10, 258, 40, 20}, {top, below});
    ASSERT_TRUE(stacked.y);
    EXPECT_DOUBLE_EQ(*stacked.y, 260);
    EXPECT_FALSE(stacked.x);
    ASSERT_EQ(stacked.guides.size(), 2u);
    EXPECT_EQ(stacked.guides[1], (GapGuide{GapGuide::Axis::Vertical, 40, 230, 260, 30}));
}

TEST(Snapping, OnlyTheFirstTwentyElementsOfTheDocumentAreTargets)
{
    // Nineteen far elements, then one at `index` whose left edge is 4 px
    // from the moving box, then the moving element last.
    const auto layout = [](int index) {
        std::string elements = "[";
        for (int i = 0; i < 22; ++i) {
            const bool near = i == index;
            const bool moving = i == 21;
            elements += std::string(i ? "," : "") + R"({"id":"e)" + std::to_string(i) + R"(","type":"shape","x":)"
                      + (moving ? "0" : near ? "104" : "5000") + R"(,"y":)" + (moving ? "0" : "5000")
                      + R"(,"width":100,"height":100})";
        }
        return stageLayout(20000, 20000, "", elements + "]");
    };
    const QPointF proposed(100, 3000);
    const DragSnapResult within = snapFn(snapContext(layout(19), "e21"), {100, 100}, proposed);
    EXPECT_EQ(within.position, QPointF(104, 3000));
    const DragSnapResult beyond = snapFn(snapContext(layout(20), "e21"), {100, 100}, proposed);
    EXPECT_EQ(beyond.position, proposed);
    // The moving one is not its own target.
    EXPECT_EQ(snapContext(layout(19), "e0").others.size(), 19u);
}

TEST(Snapping, ResizeSnapsOnlyTheMovingEdges)
{
    SnapContext c = plainCanvas(1000, 800);
    c.marginSize = 20;
    struct Case
    {
        const char* handle;
        QRectF proposed;
        QRectF expected;
        std::vector<SnapLine> lines;
    };
    const Case cases[] = {
        {"e", {100, 100, 874, 50}, {100, 100, 880, 50}, {{V, 980}}},
        // x moves, the width follows the other way; the right edge stays.
        {"w", {493, 100, 200, 50}, {500, 100, 193, 50}, {{V, 500}}},
        {"nw", {26, 395, 300, 200}, {20, 400, 306, 195}, {{V, 20}, {H, 400}}},
        {"s", {100, 100, 50, 677}, {100, 100, 50, 680}, {{H, 780}}},
        {"n", {0, 26, 10, 50}, {0, 20, 10, 56}, {{H, 20}}},
        // Other elements are no candidates for a resize.
        {"se", {10, 10, 100, 100}, {10, 10, 100, 100}, {}},
    };
    c.others = {{112, 112, 50, 50}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.handle);
        const ResizeSnapResult r = snapResizeFn(c, *resizeHandleFromString(k.handle), k.proposed);
        EXPECT_EQ(r.box, k.expected);
        EXPECT_EQ(r.lines, k.lines);
    }
    // Tie between the centre and a grid line: the centre, taken first.
    SnapContext g = plainCanvas(1000, 1000);
    g.gridSpacing = 70;
    const ResizeSnapResult tie = snapResizeFn(g, ResizeHandle::East, {0, 0, 495, 10});
    EXPECT_EQ(tie.box.width(), 500);
    EXPECT_EQ(tie.lines, (std::vector<SnapLine>{{V, 500}}));
}

TEST(Snapping, LinesOfTheSameTypeAndRoundedPositionCountOnce)
{
    const std::vector<SnapLine> lines{{V, 100.2}, {H, 100}, {V, 99.9}, {V, 100.5}, {H, 99.6}};
    EXPECT_EQ(dedupeSnapLines(lines), (std::vector<SnapLine>{{V, 100.2}, {H, 100}, {V, 100.5}}));
}

TEST(Snapping, StageDrawsTheGuidesDuringADragOnly)
{
    StageBench bench(stageLayout(400, 300, "", R"([{"id":"a","type":"shape","x":20,"y":20,"width":60,"height":40}])"));
    const auto purpleAt = [&](QPoint p) {
        const QColor c = bench.stage->grab().toImage().pixelColor(p);
        return c.blue() > c.green() + 40;
    };
    // The canvas's vertical centre line, away from the element.
    const QPoint onCentre = bench.at(200, 280);
    EXPECT_FALSE(purpleAt(onCentre));
    bench.click({50, 40});
    bench.press({50, 40});
    bench.moveTo({120, 60});
    bench.moveTo({197, 60});   // centre 3 px left of the canvas centre
    EXPECT_TRUE(purpleAt(onCentre));
    bench.release({197, 60});
    EXPECT_DOUBLE_EQ(bench.element("a").x(), 170);
    EXPECT_FALSE(purpleAt(onCentre));
}

TEST(Snapping, ResizingAGroupDoesNotSnap)
{
    struct Case
    {
        bool group;
        double width;   // of "a" once its corner moved 74 px right
    };
    for (const Case c : {Case{false, 180}, Case{true, 174}}) {
        SCOPED_TRACE(c.group ? "group" : "single");
        StageBench bench(stageLayout(400, 300, "",
                                     R"([{"id":"a","type":"shape","x":20,"y":20,"width":100,"height":100},
                                         {"id":"b","type":"shape","x":150,"y":20,"width":50,"height":50}])"));
        bench.click({60, 60});
        if (c.group)
            bench.click({170, 40}, Qt::ShiftModifier);
        // The bottom-right corner: the right edge ends 6 px short of the
        // canvas centre.
        bench.pressScreen(bench.at(120, 120));
        bench.moveScreen(bench.at(160, 120));
        bench.moveScreen(bench.at(194, 120));
        bench.releaseScreen(bench.at(194, 120));
        EXPECT_NEAR(bench.element("a").width(), c.width, 1e-9);
    }
}
