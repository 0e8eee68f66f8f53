// The crop mode on the stage: entering it, pan, wheel, side and corner
// handles, reset, validation as one step, cancel as none, and what ends it.

#include "StageFixtures.h"

#include "editor/canvas/CropTool.h"
#include "editor/state/Geometry.h"
#include "imaging/ImageCache.h"
#include "support/HugeImages.h"

#include <QLineEdit>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>

using namespace vellumo;
using namespace vellumo::test;

namespace {

// A 4000 x 3000 photo in a 1000 x 1000 box, on a stage at half size.
std::string photo(double rotation = 0, const std::string& extra = R"("originalWidth":4000,"originalHeight":3000)")
{
    // Appends the rotation and, only when `extra` is not empty, a comma and the source-size
    // fields; the second image, "other", sits at x 1150 to 1190 and y 100 to 140, clear of the
    // first box.
    return R"([{"id":"img","type":"image","x":100,"y":100,"width":1000,"height":1000,"rotation":)"
         + std::to_string(rotation) + (extra.empty() ? "" : "," + extra) + R"(},
               {"id":"other","type":"image","x":1150,"y":100,"width":40,"height":40}])";
}

// Wraps StageBench around a 1200 x 1200 canvas shown at zoom 0.5.
struct CropBench : StageBench
{
    explicit CropBench(const std::string& elements = photo(), CanvasStage::Dependencies deps = {})
        : StageBench(stageLayout(1200, 1200, "", elements), 0.5, std::move(deps))
    {
    }

    // An absent crop reads as an empty QRectF, so a check against a real crop fails instead of
    // needing its own has_value test.
    QRectF cropNow() const { return element("img").crop().value_or(QRectF()); }
    QRectF box() const
    {
        const Element& e = element("img");
        return QRectF(e.x(), e.y(), e.width(), e.height());
    }
    // (600, 600) is the centre of the 1000 x 1000 box at (100, 100), so the double click lands on
    // "img".
    void enterByDoubleClick() { doubleClick({600, 600}); }
    void wheel(QPointF canvas, int steps)
    {
        const QPointF p = at(canvas.x(), canvas.y());
        // Sends one 120-unit notch per step, up for positive steps and down for negative; zero
        // steps sends nothing.
        for (int i = 0; i < std::abs(steps); ++i) {
            QWheelEvent event(p, stage->mapToGlobal(p), QPoint(), QPoint(0, steps > 0 ? 120 : -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(stage.get(), &event);
        }
    }
    // Drags by `delta` canvas pixels from a canvas point, at exact positions.
    void dragBy(QPointF from, QPointF delta)
    {
        // The halfway move puts a move between press and end, so the stage handles a drag in
        // progress before the final position.
        mouse(QEvent::MouseButtonPress, from);
        mouse(QEvent::MouseMove, from + delta / 2);
        mouse(QEvent::MouseMove, from + delta);
        mouse(QEvent::MouseButtonRelease, from + delta);
    }
    void mouse(QEvent::Type type, QPointF canvas)
    {
        // Unlike `at`, which yields whole screen pixels, this maps the canvas point through the
        // view as is, so deltas stay exact in canvas units.
        const QPointF p = stage->view().toScreen(canvas);
        // `button` is the one that changed, so it is none on a move; `buttons` is the state after
        // the event, so the left button is held on press and move and released on release.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, p, stage->mapToGlobal(p), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(stage.get(), &event);
    }
    void key(Qt::Key key) { QTest::keyClick(stage.get(), key); }
};

void expectRect(const QRectF& actual, const QRectF& expected, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
    EXPECT_NEAR(actual.width(), expected.width(), tolerance);
    EXPECT_NEAR(actual.height(), expected.height(), tolerance);
}

// The cover crop in source fractions: the box's aspect of 1 over the photo's 4/3 keeps 0.75 of the
// width, centred with 0.125 on each side, at full height.
const QRectF COVER(0.125, 0, 0.75, 1);

} // namespace

TEST(CropMode, DoubleClickGivesAnUncroppedImageItsCoverCrop)
{
    CropBench bench;
    // Entering is not an edit, so the history length must be the same afterwards.
    const std::size_t steps = bench.history.historyLength();
    bench.enterByDoubleClick();
    EXPECT_EQ(bench.crop.croppingElementId(), std::optional<std::string>("img"));
    expectRect(bench.cropNow(), COVER);
    EXPECT_EQ(bench.history.historyLength(), steps);
}

// A large photo is read for the overlay at the size it shows the whole
// source (its box divided by the crop, at the zoom), as the stage draws the
// image once cropped so, and never whole: on entry the picture the stage
// drew serves without another read; zoomed in, the photo is read once more,
// as large as the overlay then shows it, within a quarter of the image
// cache.
TEST(CropMode, ThePictureIsReadAtTheSizeTheOverlayShowsIt)
{
    // 8000 x 6000 (192 MB decoded whole) in a 1000 x 750 box, at half size.
    const std::string picture = R"([{"id":"img","type":"image","x":100,"y":100,"width":1000,"height":750,)"
                                R"("originalWidth":8000,"originalHeight":6000,"src":"data:image/jpeg;base64,)"
                              + plainJpeg(8000, 6000, QColor(200, 60, 30)).toBase64().toStdString() + R"("}])";
    // Each case gives a cache size, the picture size expected once zoomed in, and the decode count
    // by then, including the one from the stage's first draw.
    const struct
    {
        const char* name;
        std::int64_t cacheBytes;
        QSize zoomedIn;   // 0.95^40 of the cover crop: about 3900 x 2900 shown
        std::uint64_t reads;
    } cases[] = {
        {"the program's cache", ImageCache::DEFAULT_CAPACITY_BYTES, {4000, 3000}, 2},
        // The stage's picture was reduced from a read this large.
        {"a cache of 64 MB: 16 MB a picture", 64 << 20, {2000, 1500}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cache = std::make_shared<ImageCache>(c.cacheBytes);
        CanvasStage::Dependencies deps;
        deps.images = cache.get();
        CropBench bench(picture, deps);
        bench.stage->settle();
        // The stage's own draw decoded the source once, and entry must reuse that picture.
        ASSERT_EQ(cache->decodesRun(), 1u);
        CropTool& tool = bench.stage->cropTool();
        PeakMemory peak;

        bench.enterByDoubleClick();
        ASSERT_TRUE(bench.crop.croppingElementId());
        ASSERT_TRUE(QTest::qWaitFor([&] { return tool.picturesReady(); }, 20000));
        // The 1000 x 750 box has the photo's 4:3 aspect, so its cover crop is the whole image,
        // shown at the box's size times 0.5: 500 x 375.
        EXPECT_EQ(tool.pictureSize(), QSize(500, 375));
        EXPECT_EQ(cache->decodesRun(), 1u);

        // Forty notches at the box centre (100 + 500, 100 + 375) shrink the crop to 0.95^40, about
        // 0.13, so the whole source now spans roughly 500 / 0.13, about 3900 screen pixels across.
        bench.wheel({600, 475}, 40);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                bench.stage->repaint();
                return tool.picturesReady() && tool.pictureSize() == c.zoomedIn;
            },
            20000));
        EXPECT_EQ(tool.pictureSize(), c.zoomedIn);
        // With the default cache a second decode is expected; with 64 MB the 2000 x 1500 picture
        // comes from the first read, so the count stays at one.
        EXPECT_EQ(cache->decodesRun(), c.reads);
        // The centre pixel must show the source colour (200, 60, 30) within 4 levels, which allows
        // for JPEG loss.
        const QColor centre = bench.stage->grab().toImage().pixelColor(bench.at(600, 475));
        EXPECT_NEAR(centre.red(), 200, 4);
        EXPECT_NEAR(centre.green(), 60, 4);
        // Growth must stay under 110 MB, below the 192 MB of a whole decode; the check is skipped
        // where peak memory cannot be measured.
        if (peak.available()) {
            EXPECT_LT(peak.growthMb(), 110);
        }
    }
}

TEST(CropMode, TheCKeyEntersOnlyForOneSelectedImageOutsideFields)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> selected;
        bool inField;
        Qt::KeyboardModifiers modifiers;
        bool enters;
    };
    const Case cases[] = {
        {"one image", {"img"}, false, Qt::NoModifier, true},
        {"upper case", {"img"}, false, Qt::ShiftModifier, true},
        {"with Ctrl", {"img"}, false, Qt::ControlModifier, false},
        {"two selected", {"img", "other"}, false, Qt::NoModifier, false},
        {"typing in a field", {"img"}, true, Qt::NoModifier, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CropBench bench;
        // A child line edit of the stage takes the focus in the field case.
        auto* field = new QLineEdit(bench.stage.get());
        field->show();
        bench.selection.setSelectedElementIds(c.selected);
        QWidget* target = bench.stage.get();
        if (c.inField)
            target = field;
        target->setFocus();
        QTest::keyClick(target, Qt::Key_C, c.modifiers);
        EXPECT_EQ(bench.crop.croppingElementId().has_value(), c.enters);
        // Entering also writes the cover crop onto the element, so both checks follow `enters`.
        EXPECT_EQ(bench.element("img").crop().has_value(), c.enters);
    }
}

TEST(CropMode, WheelZoomsAboutTheCentreUpToTheCoverCrop)
{
    CropBench bench;
    bench.enterByDoubleClick();
    bench.wheel({600, 600}, 10);
    const double k = std::pow(0.95, 10);
    // Ten notches scale the cover crop by k = 0.95^10 about the centre (0.5, 0.5), giving width
    // 0.75k and height k.
    expectRect(bench.cropNow(), QRectF(0.5 - 0.375 * k, 0.5 - 0.5 * k, 0.75 * k, k));
    // Forty notches out would go well past the cover crop, and the crop stops at COVER.
    bench.wheel({600, 600}, -40);
    expectRect(bench.cropNow(), COVER);
    // The box never changed, and a wheel away from the image is the viewport's.
    expectRect(bench.box(), QRectF(100, 100, 1000, 1000));
    bench.wheel({600, 600}, 2);
    const QRectF zoomed = bench.cropNow();
    // (1180, 1180) is outside the box (100 to 1100), so these notches must leave the crop
    // unchanged.
    bench.wheel({1180, 1180}, 5);
    EXPECT_EQ(bench.cropNow(), zoomed);
}

TEST(CropMode, SideHandlesTrimInwardOnlyAndKeepTheOppositeSide)
{
    for (const double rotation : {0.0, 30.0}) {
        SCOPED_TRACE(rotation);
        CropBench bench(photo(rotation));
        bench.enterByDoubleClick();
        const QPointF centre(600, 600);
        // The side handles sit half the box width from the centre along its rotated x axis; at 30
        // degrees the drags must be read in the image's own axes.
        const QPointF left = centre + rotateVector(-500, 0, rotation);
        const QPointF right = centre + rotateVector(500, 0, rotation);
        // Outward: nothing.
        bench.dragBy(left, rotateVector(-200, 0, rotation));
        expectRect(bench.box(), QRectF(100, 100, 1000, 1000));
        expectRect(bench.cropNow(), COVER);
        // Inward by a fifth of the box: a fifth of the crop's width goes.
        bench.dragBy(left, rotateVector(200, 0, rotation));
        // Pulling the left side in by 200 of 1000 leaves the box 800 wide, and the crop loses a
        // fifth of its 0.75 width: 0.6 wide, starting at 0.125 + 0.15 = 0.275.
        const QRectF box = bench.box();
        EXPECT_NEAR(box.width(), 800, 1e-6);
        EXPECT_NEAR(box.height(), 1000, 1e-6);
        expectRect(bench.cropNow(), QRectF(0.275, 0, 0.6, 1), 1e-9);
        // The right side, recomputed from the new box along the rotated axis, must not have moved.
        const QPointF rightNow = box.center() + rotateVector(box.width() / 2, 0, rotation);
        EXPECT_NEAR(rightNow.x(), right.x(), 1e-6);
        EXPECT_NEAR(rightNow.y(), right.y(), 1e-6);
    }
}

TEST(CropMode, EscapeRestoresTheEntryAndEnterStoresOneStep)
{
    // Escape cancels; Return and a press outside both images commit.
    enum class End { Escape, Enter, PressOutside };
    for (const End end : {End::Escape, End::Enter, End::PressOutside}) {
        SCOPED_TRACE(int(end));
        CropBench bench;
        const std::size_t steps = bench.history.historyLength();
        bench.enterByDoubleClick();
        // A pan from the centre, then a zoom, then a drag from (1100, 1100), the box's
        // bottom-right corner, which resizes it.
        bench.dragBy({600, 600}, {-80, 40});     // pan
        bench.wheel({600, 600}, 3);             // zoom
        bench.dragBy({1100, 1100}, {-200, -100});   // corner resize
        EXPECT_NE(bench.box(), QRectF(100, 100, 1000, 1000));
        const QRectF box = bench.box();
        const QRectF crop = bench.cropNow();
        // Nothing is stored while the session runs.
        EXPECT_EQ(bench.history.historyLength(), steps);

        if (end == End::Escape)
            bench.key(Qt::Key_Escape);
        else if (end == End::Enter)
            bench.key(Qt::Key_Return);
        else
            bench.pressScreen(bench.at(1190, 1190));
        EXPECT_FALSE(bench.crop.croppingElementId());
        if (end == End::Escape) {
            EXPECT_EQ(bench.history.historyLength(), steps);
            expectRect(bench.box(), QRectF(100, 100, 1000, 1000));
            EXPECT_FALSE(bench.element("img").crop());
            continue;
        }
        // A commit stores exactly one step, holding the final box and crop.
        EXPECT_EQ(bench.history.historyLength(), steps + 1);
        EXPECT_EQ(bench.box(), box);
        EXPECT_EQ(bench.cropNow(), crop);
        // The one step takes the whole session back.
        bench.history.undo();
        expectRect(bench.box(), QRectF(100, 100, 1000, 1000));
        EXPECT_FALSE(bench.element("img").crop());
    }
}

TEST(CropMode, ResetGoesBackToTheEntryBoxWithItsCoverCrop)
{
    CropBench bench;
    bench.enterByDoubleClick();
    // A corner resize and a zoom move the crop away from the entry state before R is pressed.
    bench.dragBy({1100, 1100}, {-300, -100});
    bench.wheel({500, 500}, 4);
    bench.key(Qt::Key_R);
    expectRect(bench.box(), QRectF(100, 100, 1000, 1000));
    expectRect(bench.cropNow(), COVER);
    // Reset does not end crop mode.
    EXPECT_TRUE(bench.crop.croppingElementId());
}

TEST(CropMode, AnImageWithoutUsableSourceSizeCropsWhole)
{
    // Three sizes that cannot be used: none given, a zero width, and a width that is not a number.
    for (const char* size : {"", R"("originalWidth":0,"originalHeight":3000)", R"("originalWidth":"x")"}) {
        SCOPED_TRACE(size);
        CropBench bench(photo(0, size));
        bench.enterByDoubleClick();
        // With no usable source aspect, the crop is the whole image.
        expectRect(bench.cropNow(), QRectF(0, 0, 1, 1));
        bench.wheel({600, 600}, 3);
        bench.wheel({600, 600}, -1);
        bench.dragBy({600, 600}, {50, 50});
        bench.key(Qt::Key_Return);
        const QRectF crop = bench.cropNow();
        // After zoom, pan and commit, the crop must hold finite values and a positive width.
        EXPECT_TRUE(std::isfinite(crop.x()) && std::isfinite(crop.y()) && std::isfinite(crop.width())
                    && std::isfinite(crop.height()));
        EXPECT_GT(crop.width(), 0);
    }
}

TEST(CropMode, AnotherDocumentLoadedEndsItWithoutTouchingTheNewOne)
{
    CropBench bench;
    bench.enterByDoubleClick();
    bench.wheel({600, 600}, 3);
    // Loading the same layout again, as a new document, must end the session.
    bench.templates.replaceTemplate(stageLayout(1200, 1200, "", photo()));
    EXPECT_FALSE(bench.crop.croppingElementId());
    // Escape and Return after that must not touch the new document: it gets no crop and has
    // nothing to undo.
    bench.key(Qt::Key_Escape);
    bench.key(Qt::Key_Return);
    EXPECT_FALSE(bench.element("img").crop());
    EXPECT_FALSE(bench.history.canUndo());
}

TEST(CropMode, DeletingTheImageEndsIt)
{
    CropBench bench;
    bench.enterByDoubleClick();
    bench.templates.deleteElement("img");
    EXPECT_FALSE(bench.crop.croppingElementId());
    // Both the crop state and the stage's tool must report the session over.
    EXPECT_FALSE(bench.stage->cropTool().isActive());
}
