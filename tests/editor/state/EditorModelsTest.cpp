/*
 * Checks the small shared editor models: a selection model holding an ordered id list, live drag
 * and group-resize state and a snap-overlay drawer registered against a stage object; a crop-mode
 * model holding the id of the image being cropped; and a pipette that hands one picked colour to
 * its armed target and then disarms. Each test counts emissions with QSignalSpy, so every setter
 * shown must signal only when its value really changes. The drawer tests tie the drawer's lifetime
 * to its owning QObject, whose destruction must drop both the drawer and whatever it captured.
 */
#include "editor/state/CropModeModel.h"
#include "editor/state/PipetteModel.h"
#include "editor/state/SelectionModel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using namespace vellumo;

TEST(SelectionModel, PrimaryIsTheFirstSelectedId)
{
    SelectionModel selection(nullptr);
    QSignalSpy changed(&selection, &SelectionModel::selectionChanged);
    EXPECT_FALSE(selection.selectedElementId());

    // The primary id follows list order, not sorting: "b" comes first although "a" sorts earlier.
    selection.setSelectedElementIds({"b", "a", "c"});
    EXPECT_EQ(selection.selectedElementId(), "b");
    EXPECT_TRUE(selection.isSelected("c"));
    selection.setSelectedElementIds({"b", "a", "c"});   // same list: no signal
    EXPECT_EQ(changed.count(), 1);

    // Clearing is a real change, so the spy reaches two, and the primary id becomes empty.
    selection.clearSelection();
    EXPECT_FALSE(selection.selectedElementId());
    EXPECT_EQ(changed.count(), 2);
}

TEST(SelectionModel, SharesLiveGroupGesturesAndSnapReports)
{
    SelectionModel selection(nullptr);
    QSignalSpy drag(&selection, &SelectionModel::dragDeltaChanged);
    QSignalSpy resize(&selection, &SelectionModel::resizeGroupStateChanged);

    selection.setDragDelta(DragDelta{5, -3});
    // The same delta again emits nothing, so the count stays at one.
    selection.setDragDelta(DragDelta{5, -3});
    EXPECT_EQ(drag.count(), 1);
    selection.setDragDelta(std::nullopt);
    EXPECT_FALSE(selection.dragDelta());
    EXPECT_EQ(drag.count(), 2);

    // Only scaleY is read back; it is the second value of the aggregate, 0.5.
    selection.setResizeGroupState(ResizeGroupState{2, 0.5, 10, 20});
    EXPECT_EQ(selection.resizeGroupState()->scaleY, 0.5);
    EXPECT_EQ(resize.count(), 1);

    // Reports before the stage registers its drawer go nowhere.
    selection.updateSnapOverlay({{SnapLine::Type::Vertical, 600}}, {});
    std::vector<SnapLine> drawn;
    // Any QObject can own the drawer; its lifetime bounds the registration.
    auto stage = std::make_unique<QObject>();
    selection.setSnapOverlayUpdater(stage.get(), [&](const std::vector<SnapLine>& lines, const std::vector<GapGuide>&) { drawn = lines; });
    // Only reports sent after registration reach the drawer, so drawn holds the single 900 line
    // and not the earlier 600 one.
    selection.updateSnapOverlay({{SnapLine::Type::Horizontal, 900}}, {});
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].position, 900);
}

// The stage goes (the editor closes) while the selection model lives on:
// its drawer must neither run nor keep what it captured.
TEST(SelectionModel, ADestroyedStageLeavesNoDrawerBehind)
{
    SelectionModel selection(nullptr);
    auto oldStage = std::make_unique<QObject>();
    auto newStage = std::make_unique<QObject>();
    auto captured = std::make_shared<int>(0);
    std::weak_ptr<int> watch = captured;
    selection.setSnapOverlayUpdater(oldStage.get(), [captured](const auto&, const auto&) { ++*captured; });
    // The lambda now holds the only strong reference, so watch follows the drawer's own copy.
    captured.reset();
    selection.updateSnapOverlay({}, {});
    EXPECT_EQ(*watch.lock(), 1);

    oldStage.reset();
    // Expiry proves the drawer was destroyed together with its stage, not merely skipped.
    EXPECT_TRUE(watch.expired());
    selection.updateSnapOverlay({}, {});   // nothing to call, nothing dangling

    // A stage opened again registers anew; the earlier stage's end no longer
    // concerns it.
    int drawnByNew = 0;
    auto replaced = std::make_unique<QObject>();
    selection.setSnapOverlayUpdater(replaced.get(), [](const auto&, const auto&) { ADD_FAILURE() << "replaced drawer ran"; });
    // Registering for newStage replaces the drawer owned by replaced, so destroying replaced next
    // must not clear newStage's drawer.
    selection.setSnapOverlayUpdater(newStage.get(), [&](const auto&, const auto&) { ++drawnByNew; });
    replaced.reset();
    selection.updateSnapOverlay({}, {});
    EXPECT_EQ(drawnByNew, 1);
}

TEST(CropModeModel, HoldsTheImageBeingCropped)
{
    CropModeModel crop(nullptr);
    QSignalSpy changed(&crop, &CropModeModel::croppingElementIdChanged);
    crop.setCroppingElementId("img-1");
    // A repeated id emits nothing: the two signals are the set and the clear.
    crop.setCroppingElementId("img-1");
    EXPECT_EQ(crop.croppingElementId(), "img-1");
    crop.setCroppingElementId(std::nullopt);
    EXPECT_FALSE(crop.croppingElementId());
    EXPECT_EQ(changed.count(), 2);
}

TEST(PipetteModel, GivesThePickedColourOnceAndDisarms)
{
    PipetteModel pipette(nullptr);
    QSignalSpy changed(&pipette, &PipetteModel::cibleChanged);
    std::vector<std::string> received;

    pipette.poser("#000000");   // disarmed: nowhere to go
    pipette.armer({QStringLiteral("Fond"), [&](const std::string& c) { received.push_back(c); }});
    EXPECT_TRUE(pipette.isArmed());
    EXPECT_EQ(pipette.cible()->libelle, QStringLiteral("Fond"));
    pipette.poser("#12ab34");
    // Only the first pick is delivered; the pipette disarmed itself after it, so this colour is
    // dropped.
    pipette.poser("#ffffff");
    EXPECT_EQ(received, std::vector<std::string>{"#12ab34"});
    EXPECT_FALSE(pipette.isArmed());

    // A receiver may arm the pipette again for the next pick.
    pipette.armer({QStringLiteral("Texte"), [&](const std::string& c) {
        received.push_back(c);
        // Re-arming from inside the receiver must outlast the disarm that follows the pick, which
        // is why the pipette is still armed below.
        pipette.armer({QStringLiteral("Texte"), [&](const std::string& again) { received.push_back("again " + again); }});
    }});
    pipette.poser("#010203");
    EXPECT_TRUE(pipette.isArmed());
    pipette.desarmer();
    // Disarming an unarmed pipette emits nothing; otherwise the count below would be seven.
    pipette.desarmer();
    EXPECT_FALSE(pipette.isArmed());
    // The receiver set up by re-arming never got a colour.
    EXPECT_EQ(received.back(), "#010203");
    EXPECT_EQ(changed.count(), 6);   // armed, picked, armed, picked, re-armed, disarmed
}
