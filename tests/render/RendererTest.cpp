#include "RenderFixtures.h"

#include "imaging/ImageCache.h"
#include "render/Renderer.h"
#include "support/HugeImages.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <atomic>

#include <gtest/gtest.h>

using namespace vellumo;
using namespace vellumo::test;

namespace {

const QColor RED(255, 0, 0);
const QColor GREEN(0, 255, 0);
const QColor BLUE(0, 0, 255);
const QColor WHITE(255, 255, 255);
const QColor CLEAR(0, 0, 0, 0);

QImage render(const Template& t, PhotoZoneStyle style = PhotoZoneStyle::Transparent)
{
    RenderOptions options;
    options.photoZoneStyle = style;
    return renderLayoutImage(t, options);
}

#define EXPECT_PIXEL(image, x, y, colour)                                                                     \
    EXPECT_TRUE(near(pixelAt(image, x, y), colour))                                                           \
        << "at " << (x) << "," << (y) << ": " << describe(pixelAt(image, x, y)) << " instead of " << describe(colour)

} // namespace

TEST(Renderer, TransparentZoneIsAWindowThroughEverythingBelow)
{
    // A red picture under the whole canvas, a zone with a 10 px blue border
    // and a shadow, and a green square above the zone.
    const std::string elements = R"([
        {"id":"img","type":"image","x":0,"y":0,"width":200,"height":200,"zIndex":1,"src":")"
        + solidPngUrl(4, 4, RED) + R"(","originalWidth":4,"originalHeight":4},
        {"id":"z","type":"photo_zone","x":50,"y":50,"width":100,"height":100,"zIndex":2,
         "borderWidth":10,"borderColor":"#0000ff","shadowEnabled":true,"shadowOffsetX":6,"shadowOffsetY":6},
        {"id":"above","type":"shape","shapeType":"rectangle","x":90,"y":90,"width":20,"height":20,"zIndex":3,
         "backgroundColor":"#00ff00"}])";
    const QImage image = render(makeLayout(200, 200, R"("backgroundColor":"#ffffff")", elements));
    ASSERT_EQ(image.size(), QSize(200, 200));
    EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
    // Inside the border: nothing at all, not even the zone's own shadow.
    for (const QPoint p : {QPoint(60, 60), QPoint(139, 139), QPoint(75, 130), QPoint(139, 60)})
        EXPECT_EQ(qAlpha(image.pixel(p)), 0) << p.x() << "," << p.y();
    EXPECT_PIXEL(image, 55, 55, BLUE);     // the border
    EXPECT_PIXEL(image, 145, 100, BLUE);
    EXPECT_PIXEL(image, 20, 20, RED);      // the picture outside
    EXPECT_PIXEL(image, 100, 100, GREEN);  // drawn above the window
    // The shadow falls outside the zone.
    const QColor shaded = pixelAt(image, 153, 153);
    EXPECT_EQ(shaded.alpha(), 255);
    EXPECT_LT(shaded.red(), 200);
}

TEST(Renderer, RoundedZoneKeepsItsCornersAndPlaceholderRules)
{
    const std::string zones = R"([
        {"id":"a","type":"photo_zone","x":0,"y":0,"width":100,"height":100,"zIndex":1,
         "borderRadiusLinked":false,"borderRadiusTopLeft":40},
        {"id":"b","type":"photo_zone","x":110,"y":0,"width":100,"height":100,"zIndex":2,
         "borderWidth":6,"borderColor":"#0000ff"},
        {"id":"c","type":"photo_zone","x":0,"y":110,"width":47,"height":60,"zIndex":3}])";
    const Template t = makeLayout(220, 180, R"("backgroundColor":"#ffffff")", zones);

    const QImage windows = render(t);
    EXPECT_PIXEL(windows, 2, 2, WHITE);    // outside the rounded corner
    EXPECT_EQ(qAlpha(windows.pixel(97, 2)), 0);
    EXPECT_EQ(qAlpha(windows.pixel(20, 20)), 0);

    const QImage placeholders = render(t, PhotoZoneStyle::Placeholder);
    const QColor fill(0xE2, 0xE2, 0xDC), icon(0x8C, 0x8C, 0x85);
    // Without a border: a thin outline (1 px here, across the edge) on the fill.
    EXPECT_LT(pixelAt(placeholders, 99, 50).red(), 0xE2 - 8);
    EXPECT_PIXEL(placeholders, 95, 50, fill);
    // With a border: the border, no outline.
    EXPECT_PIXEL(placeholders, 112, 50, BLUE);
    EXPECT_PIXEL(placeholders, 116, 50, fill);
    // The photo pictogram of a 100 px zone: 40 px, its frame at 30..70.
    EXPECT_PIXEL(placeholders, 30, 50, icon);
    // A box shorter than 48 px has no pictogram at all.
    for (int y = 112; y < 168; ++y)
        for (int x = 2; x < 45; ++x)
            ASSERT_TRUE(near(pixelAt(placeholders, x, y), fill)) << x << "," << y << " " << describe(pixelAt(placeholders, x, y));
}

TEST(Renderer, PlaceholderShowsOnlyADecodablePreviewPhoto)
{
    const std::string zones = R"([
        {"id":"a","type":"photo_zone","x":0,"y":0,"width":100,"height":100,"zIndex":1,"previewImage":")"
        + solidPngUrl(30, 10, GREEN) + R"("},
        {"id":"b","type":"photo_zone","x":100,"y":0,"width":100,"height":100,"zIndex":2,
         "previewImage":"data:image/png;base64,AAAA"}])";
    const Template t = makeLayout(200, 100, R"("backgroundColor":"#ffffff")", zones);
    const QImage image = render(t, PhotoZoneStyle::Placeholder);
    EXPECT_PIXEL(image, 50, 50, GREEN);     // where the pictogram would be
    EXPECT_PIXEL(image, 1, 1, GREEN);       // no outline either
    EXPECT_PIXEL(image, 115, 15, QColor(0xE2, 0xE2, 0xDC));   // a broken photo: empty placeholder
    // Preview photos play no part in transparent renders.
    EXPECT_EQ(qAlpha(render(t).pixel(50, 50)), 0);
}

TEST(Renderer, TwoCutMirrorDrawsTheFirstHalfAgainInTheSecond)
{
    // 1200 x 1800 is cut down the middle; the copy moves by 600 - 10.
    const std::string elements = R"([
        {"id":"bar","type":"shape","shapeType":"rectangle","x":100,"y":100,"width":550,"height":50,"zIndex":1,
         "backgroundColor":"#ff0000"}])";
    const QImage image = render(makeLayout(1200, 1800, R"("backgroundColor":"transparent","twoCutEnabled":true,"twoCutMirror":true)",
                                           elements));
    EXPECT_PIXEL(image, 100, 120, RED);
    EXPECT_PIXEL(image, 599, 120, RED);
    EXPECT_PIXEL(image, 620, 120, CLEAR);   // cut at the middle in the first pass
    EXPECT_PIXEL(image, 689, 120, CLEAR);
    EXPECT_PIXEL(image, 690, 120, RED);     // the copy starts at 100 + 590
    EXPECT_PIXEL(image, 1199, 120, RED);    // and is cut at the sheet's edge

    // Without the mirror flag the bar is drawn once, across the middle.
    const QImage plain = render(makeLayout(1200, 1800, R"("backgroundColor":"transparent","twoCutEnabled":true)", elements));
    EXPECT_PIXEL(plain, 620, 120, RED);
    EXPECT_PIXEL(plain, 700, 120, CLEAR);
}

TEST(Renderer, HiddenElementsAndHiddenFoldersAreAbsent)
{
    const std::string elements = R"([
        {"id":"a","type":"shape","shapeType":"rectangle","x":0,"y":0,"width":10,"height":10,"zIndex":1,"backgroundColor":"#ff0000","folderId":"F"},
        {"id":"b","type":"shape","shapeType":"rectangle","x":10,"y":0,"width":10,"height":10,"zIndex":2,"backgroundColor":"#ff0000","hidden":true},
        {"id":"c","type":"shape","shapeType":"rectangle","x":20,"y":0,"width":10,"height":10,"zIndex":3,"backgroundColor":"#ff0000","folderId":"G","locked":true},
        {"id":"d","type":"shape","shapeType":"rectangle","x":30,"y":0,"width":10,"height":10,"zIndex":4,"backgroundColor":"#ff0000","folderId":"nowhere"}])";
    const std::string folders = R"([{"id":"F","name":"hidden","zIndex":1,"hidden":true},
                                    {"id":"G","name":"locked","zIndex":3,"locked":true}])";
    const QImage image = render(makeLayout(40, 10, R"("backgroundColor":"#ffffff")", elements, folders));
    EXPECT_PIXEL(image, 5, 5, WHITE);
    EXPECT_PIXEL(image, 15, 5, WHITE);
    EXPECT_PIXEL(image, 25, 5, RED);   // locking plays no part
    EXPECT_PIXEL(image, 35, 5, RED);   // an unknown folder is none
}

TEST(Renderer, StackingOrderIsStableForEqualLevels)
{
    const std::string elements = R"([
        {"id":"top","type":"shape","shapeType":"rectangle","x":0,"y":0,"width":10,"height":10,"zIndex":5,"backgroundColor":"#00ff00"},
        {"id":"first","type":"shape","shapeType":"rectangle","x":0,"y":0,"width":10,"height":10,"zIndex":2,"backgroundColor":"#ff0000"},
        {"id":"second","type":"shape","shapeType":"rectangle","x":5,"y":0,"width":5,"height":10,"zIndex":2,"backgroundColor":"#0000ff"}])";
    const QImage image = render(makeLayout(20, 10, "", elements));
    EXPECT_PIXEL(image, 2, 5, GREEN);
    EXPECT_PIXEL(image, 12, 5, CLEAR);   // no background colour: transparent
    const QImage swapped = render(makeLayout(20, 10, "", R"([
        {"id":"b","type":"shape","shapeType":"rectangle","x":0,"y":0,"width":10,"height":10,"zIndex":2,"backgroundColor":"#0000ff"},
        {"id":"a","type":"shape","shapeType":"rectangle","x":0,"y":0,"width":10,"height":10,"zIndex":2,"backgroundColor":"#ff0000"}])"));
    EXPECT_PIXEL(swapped, 5, 5, RED);    // later in the list is on top
}

TEST(Renderer, ShapesWithoutColourTakeTheirOwnDefaultNeverTheLastOne)
{
    const std::string elements = R"([
        {"id":"red","type":"shape","shapeType":"rectangle","x":0,"y":0,"width":20,"height":20,"zIndex":1,"backgroundColor":"#ff0000"},
        {"id":"plain","type":"shape","shapeType":"ellipse","x":20,"y":0,"width":20,"height":20,"zIndex":2},
        {"id":"red2","type":"shape","shapeType":"rectangle","x":40,"y":0,"width":20,"height":20,"zIndex":3,"backgroundColor":"#ff0000"},
        {"id":"line","type":"shape","shapeType":"line","x":60,"y":0,"width":20,"height":20,"zIndex":4}])";
    const QImage image = render(makeLayout(80, 20, R"("backgroundColor":"#ffffff")", elements));
    EXPECT_PIXEL(image, 30, 10, QColor(0x3b, 0x82, 0xf6));
    EXPECT_PIXEL(image, 70, 10, QColor(0, 0, 0));
}

TEST(Renderer, ShapeShadowsAndBorders)
{
    // A line never casts a shadow; a bordered star with a shadow casts one
    // that includes its border; a diamond's double border is one line.
    const std::string elements = R"([
        {"id":"line","type":"shape","shapeType":"line","x":10,"y":10,"width":80,"height":10,"zIndex":1,
         "backgroundColor":"#000000","shadowEnabled":true,"shadowOffsetX":0,"shadowOffsetY":20,"shadowBlur":0,
         "shadowColor":"#ff0000"},
        {"id":"sq","type":"shape","shapeType":"diamond","x":110,"y":0,"width":80,"height":80,"zIndex":2,
         "backgroundColor":"#ffffff","borderWidth":12,"borderStyle":"double","borderColor":"#0000ff"},
        {"id":"rect","type":"shape","shapeType":"rectangle","x":10,"y":60,"width":40,"height":20,"zIndex":3,
         "backgroundColor":"#00ff00","borderWidth":10,"borderColor":"#0000ff","shadowEnabled":true,
         "shadowOffsetX":0,"shadowOffsetY":15,"shadowBlur":0,"shadowColor":"#ff0000"},
        {"id":"tri","type":"shape","shapeType":"triangle","x":10,"y":110,"width":40,"height":40,"zIndex":4,
         "backgroundColor":"#00ff00","borderWidth":10,"borderColor":"#0000ff","shadowEnabled":true,
         "shadowOffsetX":30,"shadowOffsetY":0,"shadowBlur":0,"shadowColor":"#ff0000"}])";
    const QImage image = render(makeLayout(200, 160, R"("backgroundColor":"#ffffff")", elements));
    EXPECT_PIXEL(image, 50, 35, WHITE);      // no shadow below the line
    EXPECT_PIXEL(image, 50, 15, QColor(0, 0, 0));
    // The rectangle's border is drawn after its shadow is cleared: the red
    // shadow is the fill's only, 15 px down.
    EXPECT_PIXEL(image, 30, 92, RED);
    // The triangle's shadow, 30 px to the right, includes its border: the
    // border's outer half at the right of the base casts red too.
    EXPECT_PIXEL(image, 50 + 30 + 2, 150, RED);
    // Diamond: one line of the full width along each edge, no gap between
    // the two thin lines a box border would draw.
    for (int d = 0; d < 4; ++d)
        EXPECT_PIXEL(image, 150 - 20 - d, 20 + d, BLUE) << d;
}

TEST(Renderer, ImagesFitCropAdjustAndOverlay)
{
    // Left half red, right half blue.
    QImage halves(20, 10, QImage::Format_ARGB32);
    halves.fill(RED);
    for (int y = 0; y < 10; ++y)
        for (int x = 10; x < 20; ++x)
            halves.setPixel(x, y, BLUE.rgba());
    const std::string src = pngUrl(halves);
    // A picture with a transparent ring around an opaque centre.
    QImage ring(10, 10, QImage::Format_ARGB32);
    ring.fill(Qt::transparent);
    for (int y = 3; y < 7; ++y)
        for (int x = 3; x < 7; ++x)
            ring.setPixel(x, y, RED.rgba());
    const std::string elements = R"([
        {"id":"contain","type":"image","x":0,"y":0,"width":40,"height":40,"zIndex":1,"objectFit":"contain","src":")" + src + R"("},
        {"id":"cover","type":"image","x":50,"y":0,"width":40,"height":40,"zIndex":2,"objectFit":"cover","fit":"fill","src":")" + src + R"("},
        {"id":"crop","type":"image","x":100,"y":0,"width":40,"height":40,"zIndex":3,"crop":{"x":0.5,"y":0,"width":0.5,"height":1},"objectFit":"contain","src":")" + src + R"("},
        {"id":"hue","type":"image","x":150,"y":0,"width":40,"height":40,"zIndex":4,"crop":{"x":0,"y":0,"width":0.5,"height":1},"colorAdjust":{"hue":120},"src":")" + src + R"("},
        {"id":"grey","type":"image","x":0,"y":50,"width":40,"height":40,"zIndex":5,"crop":{"x":0,"y":0,"width":0.5,"height":1},"colorAdjust":{"saturation":-100},"src":")" + src + R"("},
        {"id":"overlay","type":"image","x":50,"y":50,"width":40,"height":40,"zIndex":6,"overlayFill":"solid","overlayColor":"#0000ff","src":")" + pngUrl(ring) + R"("},
        {"id":"flip","type":"image","x":100,"y":50,"width":40,"height":20,"zIndex":7,"flipH":true,"opacity":0.5,"src":")" + src + R"("},
        {"id":"broken","type":"image","x":150,"y":50,"width":40,"height":40,"zIndex":8,"src":"data:image/png;base64,AAAA"}])";
    const QImage image = render(makeLayout(200, 100, R"("backgroundColor":"#ffffff")", elements));
    EXPECT_PIXEL(image, 5, 5, WHITE);        // contain leaves the rest untouched
    EXPECT_PIXEL(image, 5, 15, RED);
    EXPECT_PIXEL(image, 35, 15, BLUE);
    EXPECT_PIXEL(image, 52, 20, RED);        // cover: objectFit wins over fit
    EXPECT_PIXEL(image, 88, 20, BLUE);
    EXPECT_PIXEL(image, 102, 20, BLUE);      // the crop fills the box, fit ignored
    EXPECT_PIXEL(image, 138, 20, BLUE);
    const QColor turned = pixelAt(image, 170, 20);   // red turned by 120 degrees (sRGB matrix: 0, 113, 0)
    EXPECT_NEAR(turned.green(), 113, 3);
    EXPECT_LT(turned.red(), 3);
    const QColor grey = pixelAt(image, 20, 70);
    EXPECT_NEAR(grey.red(), grey.green(), 2);
    EXPECT_NEAR(grey.green(), grey.blue(), 2);
    EXPECT_PIXEL(image, 70, 70, BLUE);       // the overlay covers the picture …
    EXPECT_PIXEL(image, 52, 52, WHITE);      // … but not its transparent ring
    const QColor flipped = pixelAt(image, 105, 60);  // blue half now on the left, half transparent
    EXPECT_GT(flipped.blue(), 200);
    EXPECT_NEAR(flipped.red(), 127, 3);
    EXPECT_PIXEL(image, 170, 70, WHITE);     // a broken picture draws nothing
}

TEST(Renderer, CanvasBackgrounds)
{
    const struct { const char* fields; QPoint at; QColor expected; } cases[] = {
        {R"("backgroundColor":"#ff0000")", {5, 5}, RED},
        {R"("backgroundColor":"transparent")", {5, 5}, CLEAR},
        {R"("backgroundColor":"#00ff00","backgroundFill":"fond")", {5, 5}, GREEN},
        {R"("backgroundColor":"#00ff00","backgroundGradient":{"type":"linear","from":"#ff0000","to":"#0000ff","angle":90})",
         {0, 5}, RED},
        {R"("backgroundColor":"#00ff00","backgroundFill":"solid","backgroundGradient":{"type":"linear","from":"#ff0000","to":"#0000ff"})",
         {5, 5}, GREEN},
    };
    for (const auto& c : cases) {
        const QImage image = render(makeLayout(100, 10, c.fields, "[]"));
        EXPECT_TRUE(near(pixelAt(image, c.at.x(), c.at.y()), c.expected, 6)) << c.fields << " " << describe(pixelAt(image, c.at.x(), c.at.y()));
    }
}

TEST(Renderer, PrintLayoutsCarryTheirResolution)
{
    Template t = makeLayout(30, 20, "", "[]");
    EXPECT_EQ(render(t).dotsPerMeterX(), PRINT_DOTS_PER_METRE);
    t.contentType = ContentType::Screen;
    EXPECT_NE(render(t).dotsPerMeterX(), PRINT_DOTS_PER_METRE);
}

TEST(Renderer, ThumbnailsScaleTheLongerSide)
{
    const struct { double w, h; int side; QSize expected; } cases[] = {
        {1800, 1200, 400, {400, 267}},
        {200, 100, 400, {400, 200}},     // small layouts are enlarged
        {1080, 1920, 400, {225, 400}},
        {1800, 1200, 100, {100, 67}},
    };
    for (const auto& c : cases) {
        const QImage thumb = renderThumbnailImage(makeLayout(c.w, c.h, R"("backgroundColor":"#ffffff")", "[]"), c.side);
        EXPECT_EQ(thumb.size(), c.expected) << c.w << "x" << c.h;
    }
}

TEST(Renderer, ThumbnailDrawsPlaceholdersAndSurvivesBrokenImages)
{
    const std::string elements = R"([
        {"id":"broken","type":"image","x":0,"y":0,"width":400,"height":400,"zIndex":1,"src":"data:image/png;base64,AAAA"},
        {"id":"z","type":"photo_zone","x":100,"y":100,"width":200,"height":200,"zIndex":2}])";
    Template t = makeLayout(800, 400, R"("backgroundColor":"#ffffff")", elements);
    const QImage thumb = renderThumbnailImage(t, 400);
    ASSERT_EQ(thumb.size(), QSize(400, 200));
    EXPECT_PIXEL(thumb, 5, 5, WHITE);
    EXPECT_PIXEL(thumb, 60, 60, QColor(0xE2, 0xE2, 0xDC));   // the placeholder's fill, off the pictogram
}

TEST(Renderer, RendersThatCannotBeMadeFail)
{
    // No image of that size: the render fails instead of answering a blank one.
    EXPECT_THROW(render(makeLayout(40000, 10, "", "[]")), RenderError);
    EXPECT_THROW(render(makeLayout(20000, 20000, "", "[]")), RenderError);
    try {
        render(makeLayout(40000, 10, "", "[]"));
    } catch (const RenderError& e) {
        EXPECT_STREQ(e.what(), "Could not get canvas context");
    }
    EXPECT_THROW(renderThumbnailImage(makeLayout(0, 0, "", "[]")), RenderError);
    EXPECT_TRUE(render(makeLayout(0, 10, "", "[]")).isNull());
    EXPECT_THROW(encodeRender(QImage(), RenderOptions{}), RenderError);
    // Sides are truncated as a 2D canvas does.
    EXPECT_EQ(render(makeLayout(10.9, 5.2, "", "[]")).size(), QSize(10, 5));
}

TEST(Renderer, EncodesPngAndJpeg)
{
    const QImage image = render(makeLayout(30, 20, R"("backgroundColor":"#ff0000")", "[]"));
    RenderOptions png;
    const QByteArray pngBytes = encodeRender(image, png);
    EXPECT_TRUE(pngBytes.startsWith("\x89PNG"));
    RenderOptions jpeg;
    jpeg.format = ImageFormat::Jpeg;
    jpeg.quality = 0.5;
    const QByteArray jpegBytes = encodeRender(image, jpeg);
    EXPECT_TRUE(jpegBytes.startsWith("\xFF\xD8"));
    EXPECT_TRUE(pngDataUrl(pngBytes).startsWith("data:image/png;base64,iVBOR"));
}

namespace {

// Runs the event loop until the future is done (bounded, so a hang fails).
template <typename T>
void waitFor(const QFuture<T>& future)
{
    QElapsedTimer timer;
    timer.start();
    while (!future.isFinished() && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(future.isFinished());
}

struct Recorded
{
    std::atomic<bool> paintedOnCallingThread{false};
    std::atomic<int> loads{0};
    QStringList reports;
    std::vector<PolitiquePolices> policies;
};

LayoutRenderer::Dependencies fakes(Recorded& seen)
{
    LayoutRenderer::Dependencies deps;
    QThread* caller = QThread::currentThread();
    deps.prepareFonts = [&seen](const Template&, PolitiquePolices p) {
        seen.policies.push_back(p);
        return QtFuture::makeReadyFuture();
    };
    deps.loadImage = [&seen, caller](const ImageSourcePtr& source, const ImageNeed& need) {
        ++seen.loads;
        if (QThread::currentThread() == caller)
            seen.paintedOnCallingThread = true;
        return decodeForPaint(source, need);
    };
    deps.reportFondUnavailable = [&seen](const QString& path, const QString& origine) {
        seen.reports << path + "|" + origine;
    };
    return deps;
}

} // namespace

TEST(RendererAsync, RendersOnWorkersAndEncodes)
{
    Recorded seen;
    LayoutRenderer renderer(fakes(seen));
    const Template t = makeLayout(300, 200, R"("backgroundColor":"#00ff00")", R"([
        {"id":"i","type":"image","x":0,"y":0,"width":10,"height":10,"zIndex":1,"src":")" + solidPngUrl(2, 2, RED) + R"("},
        {"id":"z","type":"photo_zone","x":100,"y":50,"width":100,"height":100,"zIndex":2}])");

    RenderOptions options;
    options.polices = PolitiquePolices::Tolerer;
    const QFuture<QByteArray> blob = renderer.renderToBlob(t, options);
    waitFor(blob);
    const QImage decoded = QImage::fromData(blob.result(), "png");
    ASSERT_EQ(decoded.size(), QSize(300, 200));
    EXPECT_EQ(qAlpha(decoded.pixel(150, 100)), 0);   // the zone is a window
    EXPECT_EQ(decoded.pixel(5, 5), qRgb(255, 0, 0));
    EXPECT_FALSE(seen.paintedOnCallingThread);
    EXPECT_GT(seen.loads, 0);
    ASSERT_EQ(seen.policies.size(), 1u);
    EXPECT_EQ(seen.policies[0], PolitiquePolices::Tolerer);

    options.format = ImageFormat::Jpeg;
    const QFuture<QByteArray> jpeg = renderer.renderToBlob(t, options);
    waitFor(jpeg);
    EXPECT_TRUE(jpeg.result().startsWith("\xFF\xD8"));

    const QFuture<QByteArray> thumb = renderer.renderThumbnail(makeLayout(1800, 1200, "", "[]"));
    waitFor(thumb);
    EXPECT_EQ(QImage::fromData(thumb.result(), "png").size(), QSize(400, 267));
    EXPECT_TRUE(pngDataUrl(thumb.result()).startsWith("data:image/png;base64,"));
}

TEST(RendererAsync, AFontThatIsNotReadyStopsTheRenderBeforeDrawing)
{
    Recorded seen;
    auto deps = fakes(seen);
    deps.prepareFonts = [](const Template&, PolitiquePolices) {
        return QtFuture::makeExceptionalFuture(std::make_exception_ptr(ErreurPoliceDuRendu(QStringLiteral("Open Sans"))));
    };
    LayoutRenderer renderer(std::move(deps));
    const Template t = makeLayout(30, 20, "", R"([{"id":"i","type":"image","x":0,"y":0,"width":10,"height":10,
        "zIndex":1,"src":")" + solidPngUrl(2, 2, RED) + R"("}])");
    const QFuture<QByteArray> blob = renderer.renderToBlob(t);
    waitFor(blob);
    EXPECT_THROW(blob.result(), ErreurPoliceDuRendu);
    EXPECT_EQ(seen.loads, 0);

    // Failures of the paint itself reach the caller the same way.
    LayoutRenderer plain(fakes(seen));
    const QFuture<QImage> huge = plain.renderToCanvas(makeLayout(40000, 10, "", "[]"));
    waitFor(huge);
    EXPECT_THROW(huge.result(), RenderError);
    const QFuture<QByteArray> empty = plain.renderToBlob(makeLayout(0, 10, "", "[]"));
    waitFor(empty);
    try {
        empty.result();
        ADD_FAILURE() << "an empty canvas has nothing to encode";
    } catch (const RenderError& e) {
        EXPECT_STREQ(e.what(), "Failed to create blob");
    }
}

// Renders keep the large blocks they free for the renders that follow;
// once the renders of a burst are over and have rested, what they freed
// goes back to the system, once for the burst.
TEST(RendererAsync, MemoryTheRendersFreedGoesBackOnceTheyRest)
{
    Recorded seen;
    auto deps = fakes(seen);
    deps.memoryReturnMs = 1000;
    LayoutRenderer renderer(std::move(deps));
    int returned = 0;
    QObject::connect(&renderer, &LayoutRenderer::freedMemoryReturned, [&] { ++returned; });
    // A4 prints with a shadowed shape over most of them: each render passes
    // through some 70 MB (canvas, shadow layer, encoder).
    const Template print = makeLayout(2480, 3508, R"("backgroundColor":"#ffffff")",
        R"([{"id":"s","type":"shape","shapeType":"rectangle","x":100,"y":100,"width":2200,"height":3200,)"
        R"("backgroundColor":"#60a5fa","shadowEnabled":true,"shadowBlur":20,"zIndex":1}])");
    const qint64 before = residentMb();
    const QFuture<QByteArray> first = renderer.renderToBlob(print);
    const QFuture<QByteArray> second = renderer.renderToBlob(print);
    waitFor(first);
    waitFor(second);
    const qint64 rendered = residentMb();
    EXPECT_EQ(returned, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return returned > 0; }, 20000));
    if (before >= 0) {
        EXPECT_GT(rendered - before, 40) << "the renders kept nothing: nothing to hand back";
        EXPECT_LT(residentMb(), rendered - 30);
    }
    EXPECT_EQ(returned, 1);
}

TEST(RendererAsync, TextureBackgroundsDrawTheTextureOrFallBackOnTheirColour)
{
    const std::string fields = R"("backgroundColor":"#ffffff","backgroundFill":"fond",
        "backgroundFond":{"type":"texture","base":"textures/paper.jpg","couleur":"#ff0000"})";
    const Template t = makeLayout(40, 20, fields, "[]");

    Recorded seen;
    auto deps = fakes(seen);
    int asked = 0;
    deps.loadTexture = [&asked](const QString& path, const QString& tint, int width) {
        ++asked;
        EXPECT_EQ(path, "textures/paper.jpg");
        EXPECT_EQ(tint, "#ff0000");
        EXPECT_EQ(width, RENDER_TEXTURE_WIDTH);
        QImage texture(8, 4, QImage::Format_RGB32);
        texture.fill(QColor(0, 0, 255));
        return QtFuture::makeReadyFuture(texture);
    };
    LayoutRenderer withTexture(deps);
    const QFuture<QImage> drawn = withTexture.renderToCanvas(t);
    waitFor(drawn);
    EXPECT_EQ(drawn.result().pixel(20, 10), qRgb(0, 0, 255));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(seen.reports.isEmpty());

    deps.loadTexture = [](const QString&, const QString&, int) { return QtFuture::makeReadyFuture(QImage()); };
    LayoutRenderer without(deps);
    const QFuture<QImage> flat = without.renderToCanvas(t);
    waitFor(flat);
    EXPECT_EQ(flat.result().pixel(20, 10), qRgb(255, 0, 0));
    EXPECT_EQ(seen.reports, QStringList{"textures/paper.jpg|rendu"});
}

TEST(Renderer, TextShadowFallsFromGlyphsAndBorderNeverFromTheBackground)
{
    // Empty text on a white background: nothing casts, the box does not.
    const auto shadowBelow = [](const std::string& extra) {
        const std::string elements = R"([{"id":"t","type":"text","x":20,"y":20,"width":60,"height":30,"zIndex":1,
            "content":"","backgroundColor":"#ffffff","shadowEnabled":true,"shadowOffsetX":0,"shadowOffsetY":40,
            "shadowBlur":0,"shadowColor":"#ff0000")" + extra + "}]";
        return pixelAt(render(makeLayout(100, 100, R"("backgroundColor":"#0000ff")", elements)), 50, 88);
    };
    EXPECT_TRUE(near(shadowBelow(""), BLUE)) << describe(shadowBelow(""));
    // A border casts: its bottom line lands 40 px lower.
    EXPECT_TRUE(near(shadowBelow(R"(,"borderWidth":4,"borderColor":"#00ff00")"), RED));
}

TEST(Renderer, EmojiAreDrawnInColour)
{
    const QImage image = render(makeLayout(120, 120, R"("backgroundColor":"#ffffff")",
        R"([{"id":"e","type":"emoji","x":10,"y":10,"width":100,"height":100,"zIndex":1,"emoji":"🍓"}])"));
    int coloured = 0;
    for (int y = 10; y < 110; ++y)
        for (int x = 10; x < 110; ++x) {
            const QColor c = pixelAt(image, x, y);
            if (c.red() - c.green() > 80)   // strawberry red, not a grey outline
                ++coloured;
        }
    EXPECT_GT(coloured, 500);
}
