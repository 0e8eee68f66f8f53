#include "core/Futures.h"
#include "editor/panels/FillPreviewsModal.h"
#include "support/EditorDocument.h"
#include "support/LogCapture.h"
#include "support/WindowFixture.h"

#include <QThreadPool>
#include <QToolButton>

#include <atomic>
#include <thread>

namespace vellumo::test {
namespace {

Json zone(const char* id, double x, double y, double w, double h, double rotation = 0)
{
    return elementRecord(id, "photo_zone", 1, {{"x", x}, {"y", y}, {"width", w}, {"height", h}, {"rotation", rotation}});
}

// Three landscape zones and a turned portrait one on a 4x6 sheet.
Template sheet()
{
    return makeTemplate(Json{{"width", 1200}, {"height", 1800}},
        {zone("a", 50, 50, 540, 360), zone("b", 610, 50, 540, 360), zone("c", 50, 430, 540, 360),
            zone("p", 700, 500, 400, 600, 30), elementRecord("t", "text", 2)});
}

TEST(FillPreviewsMiniature, HitTestsTurnedZonesThroughTheirInverse)
{
    const std::vector<MiniatureZone> zones = {
        {"under", QRectF(0, 0, 200, 200), 0},
        {"turned", QRectF(100, 100, 200, 100), 45},   // centre (200, 150)
    };
    const std::pair<QPointF, int> cases[] = {
        {{200, 150}, 1},   // centre of the turned zone, above the other
        {{50, 50}, 0},
        {{295, 105}, -1},  // a corner of the unturned rectangle: outside once turned
        {{240, 190}, 1},   // along its turned axis
        {{400, 400}, -1},
    };
    for (const auto& [point, expected] : cases)
        EXPECT_EQ(zoneAt(zones, point), expected) << point.x() << "," << point.y();
}

class FillPreviews : public WindowFixture
{
protected:
    void TearDown() override
    {
        if (modal)
            modal->dismiss();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        WindowFixture::TearDown();
    }

    void open(EditorDocument& document, const PreviewCatalog* catalog = nullptr)
    {
        FillPreviewsProps props;
        props.document = &document.model;
        props.catalog = catalog;
        props.workers = &workers;
        props.onClose = [this] { ++closed; };
        modal = FillPreviewsModal::open(page, std::move(props));
        waitForPhotos();
    }

    void waitForPhotos()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !modal->photosPending(); }, 5000));
    }

    void applyAndWait()
    {
        QTest::mouseClick(modal->applyButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return closed > 0; }, 5000));
    }

    QThreadPool workers;
    FillPreviewsModal* modal = nullptr;
    int closed = 0;
};

TEST_F(FillPreviews, MapsChoosesAndFillsInOneEdit)
{
    EditorDocument doc(sheet());
    open(doc);
    using Map = std::map<std::string, std::string>;
    EXPECT_EQ(modal->mapping(), (Map{{"a", "wedding_landscape_2/1"}, {"b", "wedding_landscape_2/2"},
                                    {"c", "wedding_landscape_2/3"}, {"p", "wedding_portrait_2/1"}}));
    EXPECT_TRUE(modal->themeButton(1)->isChecked());
    EXPECT_TRUE(modal->peopleButton(1)->isChecked());

    QTest::mouseClick(modal->randomButton(), Qt::LeftButton);
    EXPECT_EQ(modal->mapping().at("a"), "wedding_landscape_2/2");
    EXPECT_EQ(modal->mapping().at("c"), "wedding_landscape_2/4");

    QTest::mouseClick(modal->themeButton(2), Qt::LeftButton);
    QTest::mouseClick(modal->peopleButton(2), Qt::LeftButton);
    EXPECT_TRUE(modal->themeButton(2)->isChecked());
    EXPECT_FALSE(modal->themeButton(1)->isChecked());
    EXPECT_EQ(modal->mapping().at("p"), "sport_portrait_4/2");
    waitForPhotos();

    // A click on the turned zone in the miniature moves it to its next photo.
    QTest::mouseClick(modal->miniature(), Qt::LeftButton, {}, modal->miniature()->zoneCentre(3));
    EXPECT_EQ(modal->mapping().at("p"), "sport_portrait_4/3");

    const std::size_t steps = doc.steps();
    const int edits = doc.edited.count();
    applyAndWait();
    EXPECT_EQ(doc.steps(), steps + 1);
    EXPECT_EQ(doc.edited.count(), edits + 1);   // one updateMultipleElements
    for (const auto& [id, photo] : modal->mapping()) {
        EXPECT_EQ(doc.element(id).stringOr("previewImageId", ""), photo);
        ASSERT_TRUE(doc.element(id).previewImage());
        EXPECT_TRUE(doc.element(id).previewImage()->startsWith("data:image/jpeg;base64,"));
    }
}

TEST_F(FillPreviews, AnUnreadablePhotoLeavesItsZoneAndNoPhotoMeansNoEdit)
{
    // Real folders for landscape photos; the portrait ones point nowhere.
    QStringList keys;
    for (int n = 1; n <= 4; ++n)
        keys << QStringLiteral("../assets/preview-images/wedding_landscape_2/%1.jpg").arg(n);
    PreviewPhotoRegistry registry = previewPhotoRegistry(keys);
    registry.merge(previewPhotoRegistry({"../assets/preview-images/wedding_portrait_2/1.jpg"}, QStringLiteral(":/missing/")));
    const PreviewCatalog catalog(std::move(registry));

    EditorDocument doc(sheet());
    LogCapture log;
    open(doc, &catalog);
    applyAndWait();
    EXPECT_EQ(doc.steps(), 2u);
    EXPECT_EQ(doc.element("a").stringOr("previewImageId", ""), "wedding_landscape_2/1");
    EXPECT_FALSE(doc.element("p").has("previewImageId"));
    EXPECT_EQ(log.count(QStringLiteral("[fill] candidate indisponible")), 1);

    // No photo for any zone: nothing is written, the dialog still closes.
    modal->dismiss();
    closed = 0;
    const PreviewCatalog empty(PreviewPhotoRegistry{});
    EditorDocument untouched(sheet());
    open(untouched, &empty);
    applyAndWait();
    EXPECT_EQ(untouched.steps(), 1u);
    EXPECT_EQ(untouched.edited.count(), 0);
}

// Forty zones over forty photos that cannot be read: every read fails at
// once, so reads end on the worker pool while the dialog is still taking
// them up, shuffle after shuffle. A hand-over attached to a read that ends
// at that moment can run twice and crash the worker. Every mapping still
// shows, and "Remplir" writes nothing.
TEST_F(FillPreviews, ReadsEndingAsTheyAreTakenUpCrashNothing)
{
    constexpr int ZONES = 40;
    QStringList keys;
    std::vector<Json> zones;
    for (int n = 1; n <= ZONES; ++n) {
        keys << QStringLiteral("../assets/preview-images/wedding_landscape_2/%1.jpg").arg(n);
        const std::string id = "z" + std::to_string(n);
        zones.push_back(zone(id.c_str(), 20 + (n - 1) % 5 * 230, 20 + (n - 1) / 5 * 220, 210, 140));
    }
    const PreviewCatalog unreadable(previewPhotoRegistry(keys, QStringLiteral(":/missing/")));
    EditorDocument doc(makeTemplate(Json{{"width", 1200}, {"height", 1800}}, zones));
    LogCapture log;
    open(doc, &unreadable);
    for (int round = 0; round < 500; ++round) {
        modal->shuffle();
        if (round % 16 == 0)
            QCoreApplication::processEvents();
    }
    // A loaded machine takes a while to work through them all.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !modal->photosPending(); }, 60000));
    EXPECT_EQ(modal->offset(), 500);
    applyAndWait();
    EXPECT_EQ(doc.steps(), 1u);
    EXPECT_EQ(log.count(QStringLiteral("[fill] candidate indisponible")), ZONES);
}

// Dismissed while its photos are still being read, round after round, its
// catalogue and document going with it: the reads finish on the worker pool
// around the deletion, and not one answer may reach a dialog that is gone
// (a call queued to a freed dialog crashes the next turn of the event loop,
// or runs on the next dialog built at the same address).
TEST_F(FillPreviews, ReadsFinishingAroundADismissalReachNoDialog)
{
    QStringList keys;
    for (int n = 1; n <= 4; ++n)
        keys << QStringLiteral("../assets/preview-images/wedding_landscape_2/%1.jpg").arg(n);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        // A missing portrait fails at once, while the landscapes take a while.
        PreviewPhotoRegistry registry = previewPhotoRegistry(keys);
        registry.merge(previewPhotoRegistry({"../assets/preview-images/wedding_portrait_2/1.jpg"}, QStringLiteral(":/missing/")));
        const PreviewCatalog catalog(std::move(registry));
        EditorDocument doc(sheet());
        FillPreviewsProps props;
        props.document = &doc.model;
        props.catalog = &catalog;
        props.workers = &workers;
        props.onClose = [this] { ++closed; };
        FillPreviewsModal* dialog = FillPreviewsModal::open(page, std::move(props));
        for (int i = 0; i < round % 4; ++i)
            dialog->shuffle();
        if (round % 3 == 2)
            QCoreApplication::processEvents();   // some answers land first
        if (round % 2 == 1)
            QTest::mouseClick(dialog->applyButton(), Qt::LeftButton);   // its reads too
        dialog->dismiss();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    workers.waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(closed, 0);
}

TEST_F(FillPreviews, NoZoneDisablesFillAndCancelChangesNothing)
{
    EditorDocument doc(makeTemplate(Json{{"width", 1200}, {"height", 1800}}, {elementRecord("t", "text", 1)}));
    open(doc);
    EXPECT_FALSE(modal->applyButton()->isEnabled());
    QTest::mouseClick(modal->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(doc.edited.count(), 0);
}

TEST_F(FillPreviews, AFillThePoolDropsLeavesTheDialogUsable)
{
    EditorDocument doc(sheet());
    open(doc);
    // The one worker busy, the fill's reads wait behind it and are dropped
    // (as the page's pools drop queued work when it goes).
    workers.setMaxThreadCount(1);
    std::atomic_bool release = false;
    const QFuture<void> busy = runOnPool(&workers, [&release] {
        while (!release)
            std::this_thread::yield();
    });
    QTest::mouseClick(modal->applyButton(), Qt::LeftButton);
    EXPECT_FALSE(modal->applyButton()->isEnabled());
    workers.clear();
    release = true;
    EXPECT_TRUE(QTest::qWaitFor([&] { return modal->applyButton()->isEnabled(); }, 5000)) << "the dialog stays busy";
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(doc.edited.count(), 0);
    workers.waitForDone();
}

} // namespace
} // namespace vellumo::test
