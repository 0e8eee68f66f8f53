// The stage driven by the mouse at two zooms: selection, marquee, drags,
// resizes, rotations, group gestures; what the document, the selection and
// the history hold after each, and that nothing is written before release.

#include "StageFixtures.h"

#include "editor/canvas/SelectionFrame.h"
#include "editor/canvas/StageGestures.h"
#include "editor/canvas/StageTool.h"
#include "kit/Theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace vellumo;
using namespace vellumo::test;

namespace {

// Each gesture test runs at both zooms, so screen-to-document conversion is exercised with the
// stage smaller and larger than the document.
const double ZOOMS[] = {0.5, 2};

// A white canvas 1000 x 800 holding one element of each kind the gestures treat differently. Their
// zIndex gives the document order zone, img, text, line, locked, which is the order the marquee
// test expects back.
Template editorLayout()
{
    return stageLayout(1000, 800, R"("backgroundColor":"#ffffff")", R"([
        {"id":"zone","type":"photo_zone","x":100,"y":100,"width":200,"height":100,"zIndex":1},
        {"id":"img","type":"image","x":400,"y":100,"width":200,"height":100,"zIndex":2},
        {"id":"text","type":"text","x":100,"y":400,"width":300,"height":100,"zIndex":3,"content":"Bonjour"},
        {"id":"line","type":"shape","shapeType":"line","x":500,"y":400,"width":200,"height":4,"zIndex":4},
        {"id":"locked","type":"shape","x":700,"y":600,"width":100,"height":100,"zIndex":5,"locked":true}
    ])");
}

// The element's unrotated box in document units, which the tests compare by exact QRectF equality.
QRectF boxOf(const Element& e)
{
    return QRectF(e.x(), e.y(), e.width(), e.height());
}

// Where a handle of the element's frame is on screen.
QPoint handleAt(const StageBench& b, const std::string& id, ResizeHandle handle)
{
    // The frame is built from the element's current box and rotation, so the point follows any
    // edit made earlier in the test. toPoint rounds it to the nearest pixel.
    const Element& e = b.element(id);
    return SelectionFrame(boxOf(e), e.rotation(), true, true).handleCentre(handle, b.stage->view()).toPoint();
}

QPoint rotateHandleAt(const StageBench& b, const std::string& id)
{
    const Element& e = b.element(id);
    return SelectionFrame(boxOf(e), e.rotation(), true, true).rotateHandleCentre(b.stage->view()).toPoint();
}

QPoint screenDelta(const StageBench& b, double dx, double dy)
{
    // Converts a document distance into screen pixels. At zoom 0.5 a 100-unit move is 50 pixels;
    // at zoom 2 it is 200.
    return QPointF(dx * b.stage->zoom(), dy * b.stage->zoom()).toPoint();
}

} // namespace

TEST(StageSelection, TheFirstClickSelectsAndTheNextPressDrags)
{
    for (double zoom : ZOOMS) {
        SCOPED_TRACE(zoom);
        StageBench b(editorLayout(), zoom);
        QSignalSpy edited(&b.templates, &TemplateModel::documentEdited);
        // Read before any gesture, so the test can check that the drag adds exactly one history
        // step.
        const std::size_t steps = b.history.historyLength();

        // Pressing on an unselected element and moving does not move it; the
        // click then selects it.
        b.press({150, 150});
        b.moveTo({200, 180});
        b.moveTo({150, 150});
        b.release({150, 150});
        EXPECT_EQ(boxOf(b.element("zone")), QRectF(100, 100, 200, 100));
        EXPECT_EQ(b.selected(), std::vector<std::string>{"zone"});

        // The zone is now selected, so this press starts a drag. The pointer ends 60 right and 40
        // down in document units, which puts the live box at 160,140.
        b.press({150, 150});
        b.moveTo({180, 170});
        b.moveTo({210, 190});
        // Live only: the document is untouched until the release.
        EXPECT_EQ(b.element("zone").x(), 100);
        // No documentEdited signal yet: the intermediate moves have changed only the live box.
        EXPECT_EQ(edited.count(), 0);
        ASSERT_TRUE(b.stage->gestures().liveBox(b.element("zone")));
        EXPECT_EQ(b.stage->gestures().liveBox(b.element("zone"))->box, QRectF(160, 140, 200, 100));
        b.release({210, 190});
        EXPECT_EQ(boxOf(b.element("zone")), QRectF(160, 140, 200, 100));
        EXPECT_EQ(edited.count(), 1);
        EXPECT_EQ(b.history.historyLength(), steps + 1);
        // Undo restores the original box in one step, so the whole drag was recorded as a single
        // history entry.
        b.history.undo();
        EXPECT_EQ(boxOf(b.element("zone")), QRectF(100, 100, 200, 100));
    }
}

TEST(StageSelection, ShiftClickAddsAndRemovesAndTheNextBecomesPrimary)
{
    StageBench b(editorLayout(), 0.5);
    b.click({150, 150});
    b.click({200, 450}, Qt::ShiftModifier);
    b.click({500, 150}, Qt::ShiftModifier);
    // The selection keeps click order, not document order: zone, then text, then img.
    EXPECT_EQ(b.selected(), (std::vector<std::string>{"zone", "text", "img"}));
    b.click({150, 150}, Qt::ShiftModifier);
    EXPECT_EQ(b.selected(), (std::vector<std::string>{"text", "img"}));
    // Shift-clicking the primary zone removes it, and text, the next one in the list, becomes
    // primary.
    EXPECT_EQ(b.selection.selectedElementId(), "text");
    // A click on a locked element reaches the canvas below: it clears.
    b.click({750, 650});
    EXPECT_TRUE(b.selected().empty());
    // Around the canvas too.
    b.click({150, 150});
    QTest::mouseClick(b.stage.get(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(b.selected().empty());
}

TEST(StageSelection, AClickOnASelectedElementIsNotAnEdit)
{
    StageBench b(editorLayout(), 2);
    b.click({150, 150});
    QSignalSpy edited(&b.templates, &TemplateModel::documentEdited);
    const std::size_t steps = b.history.historyLength();
    // A second click on the already selected zone, with no move, must neither emit an edit nor add
    // history.
    b.click({150, 150});
    // The handles too: pressed and released without a move.
    const QPoint se = handleAt(b, "zone", ResizeHandle::SouthEast);
    b.pressScreen(se);
    b.releaseScreen(se);
    const QPoint turn = rotateHandleAt(b, "zone");
    b.pressScreen(turn);
    b.releaseScreen(turn);
    EXPECT_EQ(edited.count(), 0);
    EXPECT_EQ(b.history.historyLength(), steps);
    EXPECT_EQ(b.selected(), std::vector<std::string>{"zone"});
}

TEST(StageSelection, TheMarqueeSelectsWhatItOverlapsOnceDrawn)
{
    for (double zoom : ZOOMS) {
        SCOPED_TRACE(zoom);
        StageBench b(editorLayout(), zoom);
        b.click({150, 150});
        // Three screen pixels are a click: the selection clears.
        const QPoint start = b.at(50, 300);
        b.pressScreen(start);
        b.moveScreen(start + QPoint(2, 1));
        EXPECT_FALSE(b.stage->gestures().marquee());
        b.releaseScreen(start + QPoint(2, 1));
        EXPECT_TRUE(b.selected().empty());

        // Drawn over the zone, the image and the locked shape: not the locked one,
        // in document order, and the selection stays once released.
        b.press({650, 50});
        b.moveTo({400, 300});
        b.moveTo({120, 650});
        ASSERT_TRUE(b.stage->gestures().marquee());
        // The drag from 650,50 to 120,650 is normalised to x 120, y 50, 530 wide and 600 tall,
        // whichever corner it started from.
        EXPECT_EQ(*b.stage->gestures().marquee(), QRectF(120, 50, 530, 600));
        // The selection is still empty while the marquee is drawn; it is applied only on release.
        EXPECT_TRUE(b.selected().empty());
        b.release({120, 650});
        EXPECT_EQ(b.selected(), (std::vector<std::string>{"zone", "img", "text", "line"}));

        // From 650,550 to 820,720 only the locked shape at 700,600 lies under the marquee. Locked
        // elements are never marquee-selected, so the selection ends empty.
        b.press({650, 550});
        b.moveTo({820, 720});
        b.release({820, 720});
        EXPECT_TRUE(b.selected().empty());   // only the locked shape was under it
    }
}

TEST(StageDrag, StopsWhenTwentyFourPixelsRemainOnTheCanvas)
{
    for (double zoom : ZOOMS) {
        SCOPED_TRACE(zoom);
        StageBench b(editorLayout(), zoom);
        b.click({150, 150});
        // The zone is dragged 1250 right and 450 up. Its x is held at 1000 − 24 = 976 and its y at
        // 24 − 100 = −76, which leaves 24 units of the 200 x 100 box on the 1000 x 800 canvas on
        // each axis.
        b.drag({150, 150}, {1400, -300});
        EXPECT_EQ(boxOf(b.element("zone")), QRectF(976, -76, 200, 100));
    }
}

TEST(StageDrag, AGroupMovesTogetherAndTheClickThatEndsItKeepsTheDraggedOne)
{
    for (double zoom : ZOOMS) {
        SCOPED_TRACE(zoom);
        StageBench b(editorLayout(), zoom);
        b.click({150, 150});
        b.click({200, 450}, Qt::ShiftModifier);
        QSignalSpy edited(&b.templates, &TemplateModel::documentEdited);
        // Taken with zone and text both selected, with text pressed as the dragged member.
        const std::size_t steps = b.history.historyLength();

        b.press({200, 450});
        b.moveTo({230, 460});
        b.moveTo({250, 470});
        ASSERT_TRUE(b.selection.dragDelta());
        // DragDelta is in document units: the pointer went from 200,450 to 250,470.
        EXPECT_EQ(*b.selection.dragDelta(), (DragDelta{50, 20}));
        // The other member follows on the stage, not in the document.
        EXPECT_EQ(b.stage->gestures().liveBox(b.element("zone"))->box, QRectF(150, 120, 200, 100));
        EXPECT_EQ(b.element("zone").x(), 100);
        EXPECT_EQ(edited.count(), 0);
        b.release({250, 470});

        EXPECT_FALSE(b.selection.dragDelta());
        EXPECT_EQ(boxOf(b.element("zone")), QRectF(150, 120, 200, 100));
        EXPECT_EQ(boxOf(b.element("text")), QRectF(150, 420, 300, 100));
        EXPECT_EQ(edited.count(), 1);
        EXPECT_EQ(b.history.historyLength(), steps + 1);
        // A plain release after a group drag narrows the selection to the dragged element, text.
        // Both members' moves are still written as one edit.
        EXPECT_EQ(b.selected(), std::vector<std::string>{"text"});

        // With Shift held at the release the dragged one leaves the selection.
        b.click({200, 150}, Qt::ShiftModifier);
        // The Shift-click just before this made the selection text and zone. Text is now dragged
        // 20 units, and Shift held at release removes it, leaving zone.
        b.press({200, 450});
        b.moveTo({220, 450});
        b.release({220, 450}, Qt::ShiftModifier);
        EXPECT_EQ(b.selected(), std::vector<std::string>{"zone"});
    }
}

TEST(StageResize, HandlesResizeByTheRulesOfEachKind)
{
    struct Case
    {
        const char* id;
        ResizeHandle handle;
        double dx, dy;
        Qt::KeyboardModifiers mods;
        QRectF expected;
    };
    // Zone cases, in document units. SE by +100,+10 with Shift: width 300, and keeping 2:1 gives
    // height 150; without Shift the height is 110. West by +40 moves the left edge to 140, leaving
    // width 160. NW by +1000 hits the 10 x 10 minimum anchored at the far corner 300,200, giving
    // 290,190. The image keeps 2:1 without Shift.
    const Case cases[] = {
        // Shift keeps the ratio, the larger delta leading.
        {"zone", ResizeHandle::SouthEast, 100, 10, Qt::ShiftModifier, {100, 100, 300, 150}},
        {"zone", ResizeHandle::SouthEast, 100, 10, {}, {100, 100, 300, 110}},
        {"zone", ResizeHandle::West, 40, 30, {}, {140, 100, 160, 100}},
        {"zone", ResizeHandle::NorthWest, 1000, 1000, {}, {290, 190, 10, 10}},
        // An image keeps its ratio by its own lock.
        {"img", ResizeHandle::SouthEast, 100, 0, {}, {400, 100, 300, 150}},
        // A line may be 4 x 1.
        {"line", ResizeHandle::SouthEast, -1000, -1000, {}, {500, 400, 4, 1}},
    };
    for (double zoom : ZOOMS) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.id) + " " + std::string(toString(c.handle)) + " zoom " + std::to_string(zoom));
            StageBench b(editorLayout(), zoom);
            b.selection.setSelectedElementIds({c.id});
            QSignalSpy edited(&b.templates, &TemplateModel::documentEdited);
            const QPoint from = handleAt(b, c.id, c.handle);
            b.pressScreen(from);
            // The delta is converted per zoom, so each case asks for the same document change at
            // both zooms. Modifiers are passed on every move and on the release.
            b.moveScreen(from + screenDelta(b, c.dx / 2, c.dy / 2), c.mods);
            b.moveScreen(from + screenDelta(b, c.dx, c.dy), c.mods);
            EXPECT_EQ(edited.count(), 0);
            b.releaseScreen(from + screenDelta(b, c.dx, c.dy), c.mods);
            const QRectF box = boxOf(b.element(c.id));
            // EXPECT_NEAR absorbs rounding from going through whole screen pixels at zooms 0.5 and
            // 2.
            EXPECT_NEAR(box.x(), c.expected.x(), 1e-9);
            EXPECT_NEAR(box.y(), c.expected.y(), 1e-9);
            EXPECT_NEAR(box.width(), c.expected.width(), 1e-9);
            EXPECT_NEAR(box.height(), c.expected.height(), 1e-9);
            EXPECT_EQ(edited.count(), 1);
        }
    }
}

TEST(StageResize, EdgeHandlesOnlyForALoneElementWithoutItsLock)
{
    StageBench b(editorLayout(), 1);
    // Counts the resize handles on the frame drawn for `id`, or returns 0 when that element has no
    // frame.
    const auto handlesOf = [&](const std::string& id) {
        for (const auto& f : b.stage->gestures().selectionFrames())
            if (f.element->id() == id)
                return f.frame.resizeHandles().size();
        return std::size_t(0);
    };
    b.selection.setSelectedElementIds({"img"});
    EXPECT_EQ(handlesOf("img"), 4u);   // its lock is on: corners only
    // Pressing where "e" would be takes the image, it does not resize it.
    const QPoint e = handleAt(b, "img", ResizeHandle::East) - QPoint(3, 0);
    b.pressScreen(e);
    b.moveScreen(e + QPoint(60, 0));
    b.releaseScreen(e + QPoint(60, 0));
    EXPECT_EQ(b.element("img").width(), 200);

    b.selection.setSelectedElementIds({"zone"});
    EXPECT_EQ(handlesOf("zone"), 8u);
    b.selection.setSelectedElementIds({"zone", "text"});
    // In a group only the primary's frame has handles, and only its four corners.
    EXPECT_EQ(handlesOf("zone"), 4u);   // the primary: corners only
    EXPECT_EQ(handlesOf("text"), 0u);
    // A locked element selected shows its frame without handles.
    b.selection.setSelectedElementIds({"locked"});
    ASSERT_EQ(b.stage->gestures().selectionFrames().size(), 1u);
    EXPECT_EQ(handlesOf("locked"), 0u);
}

TEST(StageResize, ACroppedImageKeepsItsCropFittedToTheNewBox)
{
    // A 2:1 box showing the middle of a 4000 x 3000 picture; pushed to its
    // 10 x 10 minimum, the box turns square and the crop must follow.
    Template layout = stageLayout(1000, 800, "", R"([{"id":"img","type":"image","x":100,"y":100,"width":200,
        "height":100,"originalWidth":4000,"originalHeight":3000,"crop":{"x":0,"y":0.1666,"width":1,"height":0.6667}}])");
    // The crop shows 1 × 4000 by 0.6667 × 3000, about 4000 x 2000 source pixels: the same 2:1
    // ratio as the 200 x 100 box.
    StageBench b(std::move(layout), 0.5);
    b.selection.setSelectedElementIds({"img"});
    const QPoint from = handleAt(b, "img", ResizeHandle::SouthEast);
    b.pressScreen(from);
    // A move of 195 x 95 units would leave a 5 x 5 box, below the minimum, so the box stops at 10
    // x 10.
    b.moveScreen(from + screenDelta(b, -195, -95));
    b.releaseScreen(from + screenDelta(b, -195, -95));
    const Element& img = b.element("img");
    EXPECT_EQ(boxOf(img), QRectF(100, 100, 10, 10));
    const Json* crop = img.get("crop");
    ASSERT_TRUE(crop && crop->is_object());
    const double shownWidth = (*crop)["width"].get<double>() * 4000;
    const double shownHeight = (*crop)["height"].get<double>() * 3000;
    // The part of the picture the crop shows, measured in source pixels, must now be square to
    // within 1 percent.
    EXPECT_NEAR(shownWidth / shownHeight, 1.0, 0.01);
}

TEST(StageResize, AGroupScalesAboutItsBoundsWithEachMembersOwnMinimum)
{
    for (double zoom : ZOOMS) {
        SCOPED_TRACE(zoom);
        StageBench b(editorLayout(), zoom);
        // The primary zone, the line, and a locked member that must not move.
        b.selection.setSelectedElementIds({"zone", "line", "locked"});
        QSignalSpy edited(&b.templates, &TemplateModel::documentEdited);
        const QPoint from = handleAt(b, "zone", ResizeHandle::SouthEast);
        b.pressScreen(from);
        b.moveScreen(from + screenDelta(b, 100, 0));
        b.moveScreen(from + screenDelta(b, 200, 0));
        // The expected state reads as a horizontal scale of 2 and a vertical scale of 1 about
        // 100,100. This matches the zone's width going from 200 to 400 while its height stays at
        // 100.
        ASSERT_TRUE(b.selection.resizeGroupState());
        EXPECT_EQ(*b.selection.resizeGroupState(), (ResizeGroupState{2, 1, 100, 100}));
        // What shows during the gesture is what the release writes, the
        // primary included.
        const auto livePrimary = b.stage->gestures().liveBox(b.element("zone"));
        const auto liveLine = b.stage->gestures().liveBox(b.element("line"));
        // The locked member gets no live box because it is not moved.
        EXPECT_FALSE(b.stage->gestures().liveBox(b.element("locked")));
        EXPECT_EQ(edited.count(), 0);
        b.releaseScreen(from + screenDelta(b, 200, 0));

        // After release the group state is cleared. Positions scale about 100,100 as well: the
        // line's x becomes 100 + (500 − 100) × 2 = 900 and its width becomes 400.
        EXPECT_FALSE(b.selection.resizeGroupState());
        EXPECT_EQ(edited.count(), 1);
        EXPECT_EQ(boxOf(b.element("zone")), QRectF(100, 100, 400, 100));
        // 200 x 4 at a vertical scale of 1 stays 4 thick.
        EXPECT_EQ(boxOf(b.element("line")), QRectF(900, 400, 400, 4));
        EXPECT_EQ(boxOf(b.element("locked")), QRectF(700, 600, 100, 100));
        ASSERT_TRUE(livePrimary && liveLine);
        // The live boxes captured mid-gesture equal what the release wrote, so the preview matched
        // the final result.
        EXPECT_EQ(livePrimary->box, boxOf(b.element("zone")));
        EXPECT_EQ(liveLine->box, boxOf(b.element("line")));
    }
}

TEST(StageResize, TheRatioBadgeShowsWhileALoneElementKeepsItsRatio)
{
    struct Case
    {
        std::vector<std::string> selection;
        const char* id;
        Qt::KeyboardModifiers mods;
        bool badge;
    };
    // The badge is expected for Shift on a lone element and for an image alone under its own lock,
    // and never for a group.
    const Case cases[] = {
        {{"zone"}, "zone", Qt::ShiftModifier, true},
        {{"zone"}, "zone", {}, false},
        {{"img"}, "img", {}, true},                            // by its own lock
        {{"zone", "img"}, "zone", Qt::ShiftModifier, false},   // a group keeps no ratio
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + (c.mods ? " shift" : "") + " of " + std::to_string(c.selection.size()));
        StageBench b(editorLayout(), 1);
        b.selection.setSelectedElementIds(c.selection);
        const QPoint from = handleAt(b, c.id, ResizeHandle::SouthEast);
        b.pressScreen(from);
        b.moveScreen(from + QPoint(20, 10), c.mods);
        b.moveScreen(from + QPoint(40, 20), c.mods);
        const auto live = b.stage->gestures().liveBox(b.element(c.id));
        ASSERT_TRUE(live);
        // Inside the badge's place in the live box's top-right corner.
        const QRect badge = b.stage->view().toScreen(live->box).toAlignedRect();
        const QImage shot = b.stage->grab().toImage();
        const QColor accent = Theme::color(QStringLiteral("--accent-primary"));
        int accentPixels = 0;
        // Samples 22 x 12 pixels inside the box's top-right corner: 8 to 20 pixels below its top,
        // 30 to 8 pixels left of its right edge. A pixel counts as accent when its summed channel
        // difference from the accent colour is under 30.
        for (int y = badge.top() + 8; y < badge.top() + 20; ++y)
            for (int x = badge.right() - 30; x < badge.right() - 8; ++x) {
                const QColor p = shot.pixelColor(x, y);
                accentPixels += std::abs(p.red() - accent.red()) + std::abs(p.green() - accent.green())
                                    + std::abs(p.blue() - accent.blue()) < 30;
            }
        // More than 60 of the 264 sampled pixels must be accent for the badge to count as shown.
        EXPECT_EQ(accentPixels > 60, c.badge) << accentPixels;
        b.releaseScreen(from + QPoint(40, 20), c.mods);
    }
}

TEST(StageResize, AGroupShrunkBelowTheMinimumsStopsThere)
{
    StageBench b(editorLayout(), 1);
    b.selection.setSelectedElementIds({"zone", "line"});
    const QPoint from = handleAt(b, "zone", ResizeHandle::SouthEast);
    b.pressScreen(from);
    b.moveScreen(from + QPoint(-190, -90));
    b.releaseScreen(from + QPoint(-190, -90));
    // Scales 0.05 and 0.1: the zone stops at 10 x 10, the line at 10 x 1.
    EXPECT_EQ(boxOf(b.element("zone")), QRectF(100, 100, 10, 10));
    // The line's width is 200 × 0.05 = 10. Its height would be 4 × 0.1 = 0.4, which is raised to
    // its minimum of 1.
    EXPECT_EQ(b.element("line").width(), 10);
    EXPECT_EQ(b.element("line").height(), 1);
}

TEST(StageRotate, TurnsByThePointerAndInStepsWithShift)
{
    for (double zoom : ZOOMS) {
        SCOPED_TRACE(zoom);
        struct Case
        {
            double turn;   // degrees the pointer goes round the centre
            Qt::KeyboardModifiers mods;
            double expected;
            double tolerance;
        };
        // With Shift the angle snaps to multiples of 15: 35 goes to 30 and −12 to −15. Negative
        // angles are kept as 360 minus their size, so −10 is 350 and −15 is 345. Without Shift, a
        // tolerance of 1 allows for the pointer being rounded to whole pixels.
        const Case cases[] = {
            {37, {}, 37, 1},
            {35, Qt::ShiftModifier, 30, 0},
            {-10, {}, 350, 1},
            {-12, Qt::ShiftModifier, 345, 0},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.turn);
            StageBench b(editorLayout(), zoom);
            b.selection.setSelectedElementIds({"zone"});
            QSignalSpy edited(&b.templates, &TemplateModel::documentEdited);
            // Document point 200,150 is the zone's centre: 100 + 200/2 across and 100 + 100/2
            // down.
            const QPointF centre = b.stage->view().toScreen(QPointF(200, 150));
            const QPoint from = rotateHandleAt(b, "zone");
            // The pointer stays on the circle through the handle, so only its angle changes.
            const double radius = std::hypot(from.x() - centre.x(), from.y() - centre.y());
            // In screen coordinates −90 degrees points straight up from the centre, and a positive
            // turn moves the pointer clockwise.
            const double angle = (-90 + c.turn) * std::numbers::pi / 180;
            const QPoint to = (centre + QPointF(std::cos(angle), std::sin(angle)) * radius).toPoint();
            b.pressScreen(from);
            b.moveScreen(to, c.mods);
            EXPECT_EQ(edited.count(), 0);
            b.releaseScreen(to, c.mods);
            EXPECT_NEAR(b.element("zone").rotation(), c.expected, c.tolerance);
            EXPECT_EQ(edited.count(), 1);
        }
    }
}

TEST(StageModes, AnImageBeingCroppedTakesNoClickNorDragAndItsModeEndsWithIt)
{
    StageBench b(editorLayout(), 1);
    b.selection.setSelectedElementIds({"img"});
    b.crop.setCroppingElementId("img");
    // While an image is being cropped no selection frame is shown, so no handle can start a
    // resize.
    EXPECT_TRUE(b.stage->gestures().selectionFrames().empty());
    b.drag({500, 150}, {550, 180});
    EXPECT_EQ(b.element("img").x(), 400);
    b.selection.setSelectedElementIds({"img"});
    // This Shift-click lands on the image being cropped, which takes no click, so the image stays
    // selected.
    b.click({500, 150}, Qt::ShiftModifier);
    EXPECT_EQ(b.selected(), (std::vector<std::string>{"img"}));
    // A press elsewhere ends the mode first, then clicks as usual.
    b.click({150, 150}, Qt::ShiftModifier);
    EXPECT_FALSE(b.crop.croppingElementId());
    EXPECT_EQ(b.selected(), (std::vector<std::string>{"img", "zone"}));

    // Hidden, then deleted: the crop mode ends.
    b.crop.setCroppingElementId("img");
    // Hiding the cropped element through the model ends crop mode without any input on the stage.
    b.templates.updateElement("img", Patch().set("hidden", true));
    EXPECT_FALSE(b.crop.croppingElementId());
    b.templates.updateElement("img", Patch().set("hidden", false));
    b.crop.setCroppingElementId("img");
    b.templates.deleteElement("img");
    EXPECT_FALSE(b.crop.croppingElementId());
}

TEST(StageModes, AnActiveToolSeesThePointerFirstAndDoubleClicksReachTools)
{
    struct Tool : StageTool
    {
        bool active = true;
        int presses = 0;
        std::string doubleClicked;
        bool isActive() const override { return active; }
        // Returning true claims the press, so the stage does no selecting of its own.
        bool mousePress(QMouseEvent*, const StageTransform&) override
        {
            ++presses;
            return true;
        }
        bool elementDoubleClicked(const Element& e) override
        {
            doubleClicked = e.id();
            // Claims the double-click only for images.
            return e.is(ElementType::Image);
        }
    } tool;
    StageBench b(editorLayout(), 1);
    b.stage->addTool(&tool);
    b.click({150, 150});
    EXPECT_EQ(tool.presses, 1);
    // The active tool took the click on the zone, so nothing was selected.
    EXPECT_TRUE(b.selected().empty());

    tool.active = false;
    b.doubleClick({500, 150});
    // An inactive tool is still offered double-clicks. The image ends up selected, so the stage's
    // own click handling ran as well.
    EXPECT_EQ(tool.doubleClicked, "img");
    EXPECT_EQ(b.selected(), std::vector<std::string>{"img"});
    b.stage->removeTool(&tool);
}

TEST(StageSnapping, TheHookSeesTheClampedPositionAndTheGuidesClearAtTheEnd)
{
    StageBench b(editorLayout(), 1);
    std::vector<QPointF> proposed;
    int resizeCalls = 0;
    std::vector<std::size_t> reported;
    // The move hook records each proposed position, publishes a vertical guide at 500 and rounds x
    // to the nearest hundred. The resize hook widens the box by 3.
    b.stage->setSnapping(
        [&](const Element&, QPointF p) {
            proposed.push_back(p);
            b.selection.updateSnapOverlay({SnapLine{SnapLine::Type::Vertical, 500}}, {});
            return QPointF(std::round(p.x() / 100) * 100, p.y());
        },
        [&](ResizeHandle, const Element&, const QRectF& box) {
            ++resizeCalls;
            return box.adjusted(0, 0, 3, 0);
        });
    b.click({150, 150});
    b.drag({150, 150}, {2000, 160});
    ASSERT_FALSE(proposed.empty());
    // The drag asks for x 1950, but the hook receives the clamped 976,110. Its rounded result,
    // 1000, is what is written.
    EXPECT_EQ(proposed.back(), QPointF(976, 110));
    EXPECT_EQ(b.element("zone").x(), 1000);
    // Undo puts the zone back at 100,100 so the resizes start from the original box.
    b.history.undo();

    // A single resize snaps, then is floored; a group resize does not snap.
    b.selection.setSelectedElementIds({"zone"});
    QPoint from = handleAt(b, "zone", ResizeHandle::SouthEast);
    b.pressScreen(from);
    b.moveScreen(from + QPoint(10, 0));
    b.releaseScreen(from + QPoint(10, 0));
    EXPECT_EQ(resizeCalls, 1);
    // The width is 200, plus 10 from the pointer, plus 3 from the hook: 213.
    EXPECT_EQ(b.element("zone").width(), 213);
    b.selection.setSelectedElementIds({"zone", "text"});
    from = handleAt(b, "zone", ResizeHandle::SouthEast);
    b.pressScreen(from);
    b.moveScreen(from + QPoint(10, 0));
    b.releaseScreen(from + QPoint(10, 0));
    // The call count is still one after the group resize, so the resize hook is not called for
    // groups.
    EXPECT_EQ(resizeCalls, 1);
}

namespace {

// WCAG's relative luminance and contrast ratio.
double luminance(QColor c)
{
    // Each channel, from 0 to 1, is linearised: values up to 0.03928 are divided by 12.92, larger
    // ones follow the 2.4 power curve. The weights then sum the channels by perceived brightness.
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(QColor a, QColor b)
{
    const double la = luminance(a), lb = luminance(b);
    // The lighter luminance plus 0.05 over the darker plus 0.05. It runs from 1 for equal colours
    // to 21 for black against white.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The strongest contrast with `background` among the pixels of `area`.
double bestContrast(const QImage& shot, const QRect& area, QColor background)
{
    // Starts at 1, the ratio of identical colours, which is also what an empty area returns.
    double best = 1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            best = std::max(best, contrast(shot.pixelColor(x, y), background));
    return best;
}

} // namespace

TEST(StageChrome, TheSelectionFrameAndItsHandlesReadOnAnyBackground)
{
    // The element is painted in the background's colour, so only the
    // frame can tell where it is.
    for (const char* colour : {"#8b5cf6", "#ffffff", "#000000", "#808080", "#a78bfa"}) {
        SCOPED_TRACE(colour);
        const std::string fill = colour;
        StageBench b(stageLayout(600, 400, R"("backgroundColor":")" + fill + R"(")",
                                 R"([{"id":"s","type":"shape","x":150,"y":120,"width":300,"height":160,
                                      "backgroundColor":")" + fill + R"("}])"),
                     1);
        b.selection.setSelectedElementIds({"s"});
        b.stage->settle();
        const QImage shot = b.stage->grab().toImage();
        const QColor background(QString::fromLatin1(colour));
        const QRect box = b.stage->view().toScreen(QRectF(150, 120, 300, 160)).toAlignedRect();
        // Sampling reaches two pixels past the frame's outer ring, whose width is
        // FRAME_MUTED_RING.
        const int reach = int(FRAME_MUTED_RING) + 2;

        // Across each side, away from the handles: from just inside the box
        // to past the outer ring.
        const QRect sides[] = {
            QRect(box.left() + 60, box.top() - reach, 1, reach + 2),
            QRect(box.left() + 60, box.bottom() - 1, 1, reach + 2),
            QRect(box.left() - reach, box.top() + 40, reach + 2, 1),
            QRect(box.right() - 1, box.top() + 40, reach + 2, 1),
        };
        // Each strip is one pixel thin and runs from a pixel or two inside the box to past the
        // ring. It sits 60 pixels from the left or 40 from the top, clear of the corner and middle
        // handles. At least one pixel in it must reach 3:1 contrast with the background.
        for (const QRect& side : sides)
            EXPECT_GE(bestContrast(shot, side, background), 3.0) << side.x() << "," << side.y();

        // Each handle, and the rotation disc, shows both an edge against the
        // background and its own inside.
        const SelectionFrame frame = b.stage->gestures().selectionFrames().at(0).frame;
        std::vector<QPointF> handles;
        for (ResizeHandle h : frame.resizeHandles())
            handles.push_back(frame.handleCentre(h, b.stage->view()));
        handles.push_back(frame.rotateHandleCentre(b.stage->view()));
        // Eight resize handles for a lone unlocked shape, plus the rotation disc.
        ASSERT_EQ(handles.size(), 9u);   // four corners, four edges, the rotation
        for (const QPointF& c : handles) {
            // A 15 x 15 pixel square centred on the handle.
            const QRect area(c.toPoint() - QPoint(7, 7), QSize(15, 15));
            EXPECT_GE(bestContrast(shot, area, background), 3.0) << c.x() << "," << c.y();
        }
    }
}

// A turned element's frame is drawn antialiased, band by band: each side
// still reads against the background, as the frame of an upright one does.
TEST(StageChrome, TheFrameOfATurnedElementReadsOnEachSide)
{
    for (const char* colour : {"#ffffff", "#000000", "#8b5cf6"}) {
        SCOPED_TRACE(colour);
        const std::string fill = colour;
        StageBench b(stageLayout(600, 400, R"("backgroundColor":")" + fill + R"(")",
                                 R"([{"id":"s","type":"shape","x":150,"y":120,"width":300,"height":160,"rotation":30,
                                      "backgroundColor":")" + fill + R"("}])"),
                     1);
        b.selection.setSelectedElementIds({"s"});
        b.stage->settle();
        const QImage shot = b.stage->grab().toImage();
        const QColor background(QString::fromLatin1(colour));
        // Document point 300,200 is the shape's centre. The side points below are offsets from it,
        // turned by 30 degrees like the shape.
        const QPointF centre = b.stage->view().toScreen(QPointF(300, 200));
        const QTransform turn = QTransform().rotate(30);
        // From the middle of each side, outwards across the rings (away
        // from the handles at the middles: a quarter of the way along).
        const struct
        {
            // Top and bottom points lie 75 from the middle of the 300-wide sides; left and right
            // points lie 40 from the middle of the 160-high sides. Each sits exactly on its edge,
            // at half the width or height from the centre.
            QPointF onSide, outwards;
        } sides[] = {
            {{-75, -80}, {0, -1}},
            {{75, 80}, {0, 1}},
            {{-150, 40}, {-1, 0}},
            {{150, -40}, {1, 0}},
        };
        for (const auto& side : sides) {
            double best = 1;
            // Walks half a pixel at a time from 2 inside the edge to 2 past the outer ring. Each
            // sample is turned with the shape and rounded to a pixel.
            for (double d = -2; d <= FRAME_MUTED_RING + 2; d += 0.5) {
                const QPoint p = (centre + turn.map(side.onSide + side.outwards * d)).toPoint();
                best = std::max(best, contrast(shot.pixelColor(p), background));
            }
            EXPECT_GE(best, 3.0) << side.onSide.x() << "," << side.onSide.y();
        }
    }
}
