// Pictures of the stage to look at, not checks: every kind of element, a
// selected group, a marquee being drawn, a resize keeping its ratio, a
// mirrored strip and a text being edited, in the dark and light themes, in
// French and German; the snapping guides, the crop mode and the pipette's
// loupe in French and English. Run on demand:
//   STAGE_SCREENS_DIR=/tmp/screens vellumo_tests_editor_canvas \
//       --gtest_also_run_disabled_tests --gtest_filter='*StageScreens*'

#include "support/Translations.h"
#include "StageFixtures.h"

#include "editor/canvas/PipetteOverlay.h"
#include "editor/canvas/SelectionFrame.h"
#include "editor/state/PipetteModel.h"
#include "kit/I18n.h"
#include "kit/Theme.h"

#include <QBuffer>
#include <QDir>
#include <QImageWriter>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

using namespace vellumo;
using namespace vellumo::test;

namespace {

// Builds a 240 by 160 PNG as a data URL, so the photo needs no file on disk; the crop scene's
// originalWidth and originalHeight of 240 and 160 match this size.
std::string pictureUrl()
{
    QImage image(240, 160, QImage::Format_ARGB32);
    // Hue runs with x + y and wraps at 360, while value climbs by one every two rows, from 120 at
    // the top to 199 on row 159, so it stays within 0 to 255.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, QColor::fromHsv((x + y) % 360, 120, 120 + y / 2));
    // The PNG is written into memory; the buffer is opened for writing first, so the writer has an
    // open device to write to.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return "data:image/png;base64," + bytes.toBase64().toStdString();
}

// A 900 by 600 sheet with grid and margins, holding elements of many kinds with rounded corners,
// shadows, borders, rotation, a stroked title, a wavy line and an emoji; the ids photo, title,
// star, emoji and zone1 are the ones the scenes select or grab.
Template everyKind()
{
    return stageLayout(900, 600, R"("backgroundColor":"#fdf2f8","showGrid":true,"gridSpacing":100,"showMargins":true,"marginSize":20)", R"([
        {"id":"zone1","type":"photo_zone","x":40,"y":40,"width":300,"height":220,"zIndex":1,"borderRadius":16,
         "shadowEnabled":true,"borderWidth":4},
        {"id":"zone2","type":"photo_zone","x":40,"y":300,"width":300,"height":220,"zIndex":1,"backgroundColor":"#60a5fa"},
        {"id":"photo","type":"image","x":380,"y":40,"width":240,"height":160,"zIndex":2,"src":")" + pictureUrl() + R"(",
         "shadowEnabled":true,"rotation":-6},
        {"id":"title","type":"text","x":370,"y":240,"width":480,"height":90,"zIndex":5,"content":"Julie & Thomas",
         "fontSize":54,"fontWeight":"bold","color":"#be185d","strokeWidth":1,"strokeColor":"#ffffff","textAlign":"center"},
        {"id":"date","type":"text","x":420,"y":330,"width":380,"height":50,"zIndex":5,"content":"le 21 juin 2026",
         "fontSize":28,"color":"#831843","textAlign":"center"},
        {"id":"star","type":"shape","shapeType":"star","x":680,"y":40,"width":120,"height":120,"zIndex":3,
         "backgroundColor":"#fde047","borderWidth":4,"borderColor":"#ffffff","shadowEnabled":true,"rotation":12},
        {"id":"rect","type":"shape","x":400,"y":420,"width":200,"height":80,"zIndex":2,"borderRadius":14,
         "backgroundFill":"presque-plat","backgroundColor":"#22c55e"},
        {"id":"wave","type":"shape","shapeType":"line","lineStyle":"wavy","x":380,"y":540,"width":460,"height":14,
         "zIndex":4,"backgroundColor":"#db2777"},
        {"id":"emoji","type":"emoji","emoji":"🎉","x":660,"y":400,"width":110,"height":110,"zIndex":6}
    ])");
}

// A 1200 by 1800 mirrored sheet: every element lies left of x 600 (the widest reaches 540), in the
// half that elements are drawn in, so the other half shows only the paler copy.
Template mirroredStrip()
{
    return stageLayout(1200, 1800, R"("backgroundColor":"#1e1b4b","twoCutEnabled":true,"twoCutMirror":true,"marginSize":10)", R"([
        {"id":"z1","type":"photo_zone","x":60,"y":80,"width":460,"height":340,"zIndex":1},
        {"id":"z2","type":"photo_zone","x":60,"y":480,"width":460,"height":340,"zIndex":1},
        {"id":"z3","type":"photo_zone","x":60,"y":880,"width":460,"height":340,"zIndex":1},
        {"id":"name","type":"text","x":40,"y":1320,"width":500,"height":120,"zIndex":2,"content":"Léa 30 ans",
         "fontSize":64,"color":"#fbcfe8","textAlign":"center"},
        {"id":"party","type":"emoji","emoji":"🥂","x":220,"y":1500,"width":150,"height":150,"zIndex":3}
    ])");
}

// Names each picture from the scene, then a suffix of theme and language, inside the chosen
// directory.
struct Screens
{
    QString dir;
    QString suffix;

    void save(StageBench& b, const QString& name) const
    {
        // Settling comes before the repaint, so the grabbed frame is painted once the stage's
        // pending work has been done.
        b.stage->settle();
        b.stage->repaint();
        b.stage->grab().save(dir + QLatin1Char('/') + name + suffix + QStringLiteral(".png"));
    }
};

} // namespace

TEST(DISABLED_StageScreens, WritesThePictures)
{
    // With the variable empty the test skips, so asking for disabled tests alone writes nothing.
    const QString dir = QProcessEnvironment::systemEnvironment().value(QStringLiteral("STAGE_SCREENS_DIR"));
    if (dir.isEmpty())
        GTEST_SKIP() << "STAGE_SCREENS_DIR is not set";
    // mkpath also makes missing parents, and an existing directory is accepted.
    QDir().mkpath(dir);
    // Two themes by two languages give four passes of nine pictures each, 36 files in all.
    for (const char* theme : {Theme::DARK, Theme::LIGHT}) {
        for (const char* language : {"fr", "de"}) {
            // Theme and language are set before any bench is built, so each stage is made under
            // them.
            Theme::setTheme(QString::fromLatin1(theme));
            test::translations().changeLanguage(QString::fromLatin1(language));
            const Screens shots{dir, QStringLiteral("-%1-%2").arg(QLatin1String(theme), QLatin1String(language))};

            {
                // The bench is built at zoom 1; press and moveTo take canvas points, while the
                // Screen calls below take widget points.
                StageBench b(everyKind(), 1);
                b.selection.setSelectedElementIds({"photo"});
                shots.save(b, QStringLiteral("kinds"));
                b.selection.setSelectedElementIds({"title", "star", "emoji"});
                shots.save(b, QStringLiteral("group"));

                // With nothing selected, the press at 360, 580 falls on no element (zone2 ends at
                // y 520, the wave starts at x 380), so the drag draws a marquee; the picture is
                // taken before the release so the marquee still shows.
                b.selection.setSelectedElementIds({});
                b.press({360, 580});
                b.moveTo({520, 460});
                b.moveTo({700, 380});
                shots.save(b, QStringLiteral("marquee"));
                b.release({700, 380});

                b.selection.setSelectedElementIds({"zone1"});
                const Element& zone = b.element("zone1");
                // The south-east handle of zone1's box, turned into a widget point through the
                // stage's view, so the press lands on the handle itself.
                const QPoint se = SelectionFrame(QRectF(zone.x(), zone.y(), zone.width(), zone.height()), 0, true, true)
                                      .handleCentre(ResizeHandle::SouthEast, b.stage->view()).toPoint();
                b.pressScreen(se);
                // Shift is held on each move so the resize keeps its ratio; two steps leave it
                // mid-gesture, and the release comes after the picture.
                b.moveScreen(se + QPoint(40, 10), Qt::ShiftModifier);
                b.moveScreen(se + QPoint(80, 20), Qt::ShiftModifier);
                shots.save(b, QStringLiteral("resize"));
                b.releaseScreen(se + QPoint(80, 20), Qt::ShiftModifier);

                // Editing starts while zone1 is still selected, and the picture shows the title in
                // its edited state.
                b.stage->editText("title");
                shots.save(b, QStringLiteral("editing"));
            }
            {
                // Frames over the accent colour and over white; a text that
                // overflows its box, shown and then edited.
                StageBench b(stageLayout(800, 500, R"("backgroundColor":"#8b5cf6")", R"([
                    {"id":"card","type":"shape","x":80,"y":80,"width":300,"height":180,"backgroundColor":"#ffffff","zIndex":1},
                    {"id":"wish","type":"text","x":420,"y":300,"width":320,"height":80,"fontSize":40,"color":"#ffffff",
                     "content":"Bonne fête Camille et Paul","zIndex":2}])"), 1);
                // The white card shows the frame over white, and the text over the violet sheet
                // shows it over the accent colour.
                b.selection.setSelectedElementIds({"card"});
                shots.save(b, QStringLiteral("frame-white"));
                b.selection.setSelectedElementIds({"wish"});
                shots.save(b, QStringLiteral("frame-accent"));
                // The wish text at size 40 overflows its 320 by 80 box, so this picture shows the
                // overflow while the text is edited.
                b.stage->editText("wish");
                shots.save(b, QStringLiteral("editing-overflow"));
            }
            {
                // At zoom 0.4 the tall sheet is drawn smaller, with both halves shown.
                StageBench b(mirroredStrip(), 0.4);
                b.selection.setSelectedElementIds({"name"});
                shots.save(b, QStringLiteral("strip"));
            }
        }
    }
}

TEST(DISABLED_StageScreens, WritesTheGuidesCropAndPipette)
{
    const QString dir = QProcessEnvironment::systemEnvironment().value(QStringLiteral("STAGE_SCREENS_DIR"));
    if (dir.isEmpty())
        GTEST_SKIP() << "STAGE_SCREENS_DIR is not set";
    QDir().mkpath(dir);
    // Two themes by French and English, four scenes each, give sixteen pictures.
    for (const char* theme : {Theme::DARK, Theme::LIGHT}) {
        for (const char* language : {"fr", "en"}) {
            Theme::setTheme(QString::fromLatin1(theme));
            test::translations().changeLanguage(QString::fromLatin1(language));
            const Screens shots{dir, QStringLiteral("-%1-%2").arg(QLatin1String(theme), QLatin1String(language))};
            {
                // Centre and edge lines while dragging the star.
                StageBench b(everyKind(), 1);
                b.selection.setSelectedElementIds({"star"});
                // The press at 740, 100 is the star's centre (680 plus 60, 40 plus 60), so the
                // drag moves the star; its centre ends at 513, 245 and the guides shown there are
                // captured mid-drag.
                b.press({740, 100});
                b.moveTo({600, 200});
                b.moveTo({513, 245});
                shots.save(b, QStringLiteral("guides"));
                b.release({513, 245});
            }
            {
                // Equal gaps: the third box dropped at the spacing of the first two.
                StageBench b(stageLayout(900, 400, R"("backgroundColor":"#f8fafc")", R"([
                    {"id":"a","type":"shape","x":60,"y":120,"width":160,"height":120,"backgroundColor":"#60a5fa"},
                    {"id":"b","type":"shape","x":300,"y":140,"width":160,"height":120,"backgroundColor":"#f472b6"},
                    {"id":"c","type":"shape","x":620,"y":40,"width":160,"height":120,"backgroundColor":"#34d399"}])"), 1);
                b.selection.setSelectedElementIds({"c"});
                // The press is inside c; moving by minus 73 and plus 90 puts c's left edge at 547,
                // 87 past b's right edge, near the 80 between a and b, where an equal-gap guide
                // can take it.
                b.press({700, 100});
                b.moveTo({650, 160});
                b.moveTo({627, 190});
                shots.save(b, QStringLiteral("gaps"));
                b.release({627, 190});
            }
            {
                // The crop mode on a turned photo, panned and zoomed.
                StageBench b(stageLayout(900, 600, R"("backgroundColor":"#fdf2f8")",
                                         R"([{"id":"p","type":"image","x":280,"y":160,"width":300,"height":260,)"
                                         R"("rotation":-12,"originalWidth":240,"originalHeight":160,"src":")"
                                             + pictureUrl() + R"("}])"), 1);
                // 430, 290 is the centre of the photo's box (280 plus 150, 160 plus 130), so the
                // double-click falls on the image and starts the crop mode.
                b.doubleClick({430, 290});
                // One wheel notch of 120 in angle delta at the same point, with no pixel delta and
                // no scroll phase, zooms the crop.
                QWheelEvent wheel(b.at(430, 290), b.stage->mapToGlobal(QPointF(b.at(430, 290))), QPoint(),
                                  QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(b.stage.get(), &wheel);
                // The wait lets the stage handle what the wheel started before the picture is
                // taken.
                QTest::qWait(200);
                shots.save(b, QStringLiteral("crop"));
            }
            {
                // The loupe over a gradient, then in the bottom-right corner.
                StageBench b(stageLayout(600, 400, R"("backgroundFill":"gradient","backgroundGradient":)"
                                                   R"({"type":"linear","from":"#f43f5e","to":"#3b82f6"})", "[]"), 1);
                PipetteModel pipette(nullptr);
                // The renderer hands back a future that is already finished, so the pipette gets
                // the sheet's image at once.
                StagePipette follower(*b.stage, pipette, b.templates, [](const Template& t, const RenderOptions& o) {
                    return QtFuture::makeReadyFuture(renderLayoutImage(t, o));
                });
                // Arming with a callback that ignores the picked colour opens the overlay; the
                // wait gives it up to 3000 ms to be ready.
                pipette.armer(PipetteTarget{QStringLiteral("Fond"), [](const std::string&) {}});
                QTest::qWaitFor([&] { return follower.overlay() && follower.overlay()->isReady(); }, 3000);
                PipetteOverlay* o = follower.overlay();
                const auto moveTo = [&](QPointF p) {
                    // Moves are sent straight to the overlay in its own coordinates, with the
                    // matching global point.
                    QMouseEvent move(QEvent::MouseMove, p, o->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
                    QApplication::sendEvent(o, &move);
                };
                moveTo(o->canvasRect().center());
                shots.save(b, QStringLiteral("loupe"));
                // The point is taken 4 pixels in from the far corner so it stays inside the
                // canvas, and the loupe has to give way at the corner.
                moveTo(o->canvasRect().bottomRight() - QPointF(4, 4));
                shots.save(b, QStringLiteral("loupe-corner"));
            }
        }
    }
}
