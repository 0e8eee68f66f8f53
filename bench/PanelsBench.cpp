// The editor's panels, measured where the user waits on them:
// - selecting a text (after a shape) until the properties panel shows its
//   refreshed text section, with 50 imported font families (target 16 ms);
// - one hue step of a slider drag on a 3000 x 2000 image, from the live
//   update to the repainted stage (target p95 16 ms);
// - one font-wheel step, from the live update to the repainted stage
//   (target p95 16 ms).
// Without the stage in the build, the two last figures stop at the
// refreshed panel.
//
// Run: vellumo_bench_panels

#include "BenchServices.h"
#include "editor/panels/FontWheel.h"
#include "editor/panels/ElementRules.h"
#include "editor/panels/ImageSection.h"
#include "editor/panels/LiveSlider.h"
#include "editor/panels/PropertiesPanel.h"
#include "editor/panels/TextSection.h"
#include "editor/state/CropModeModel.h"
#include "editor/state/HistoryModel.h"
#include "editor/state/SelectionModel.h"
#include "editor/state/TemplateModel.h"

#ifdef VELLUMO_BENCH_WITH_STAGE
#include "editor/canvas/CanvasStage.h"
#endif

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImageWriter>
#include <QSlider>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace vellumo;

namespace {

// Samples are in milliseconds. at() sorts a copy and takes the entry at share times the count,
// capped at the last entry: for 100 samples, 0.95 picks index 95; for 80, index 76. No samples
// gives 0.
struct Figures
{
    std::vector<double> samples;
    double at(double share) const
    {
        std::vector<double> s = samples;
        std::sort(s.begin(), s.end());
        return s.empty() ? 0 : s[std::min(s.size() - 1, size_t(share * double(s.size())))];
    }
};

double ms(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// The target is met only when p95 is strictly below it.
void print(const char* what, const Figures& f, double target)
{
    std::printf("%-58s p50 %6.2f ms  p95 %6.2f ms  (target p95 < %.0f ms: %s)\n", what, f.at(0.5), f.at(0.95), target,
                f.at(0.95) < target ? "met" : "MISSED");
}

// Red follows x, green follows y and blue wraps every 255 steps of x + y, so the JPEG at quality
// 90 has detail throughout. At x = 1500 of 3000, red is 127. The result is a base64 data URL.
std::string photoDataUrl(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = qRgb((x * 255) / w, (y * 255) / h, ((x + y) * 97) % 255);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.write(image);
    return "data:image/jpeg;base64," + bytes.toBase64().toStdString();
}

// The image lies under the shape and the text (zIndex 0, 1, 2). The ids s, t and i are what main
// selects.
Template layout()
{
    Template t;
    t.id = "bench";
    t.canvas = Canvas(Json {{"width", 1800}, {"height", 1200}, {"backgroundColor", "#ffffff"}});
    t.elements.emplace_back(Json {{"id", "s"}, {"type", "shape"}, {"x", 10}, {"y", 10}, {"width", 100}, {"height", 100}, {"zIndex", 1}});
    t.elements.emplace_back(Json {{"id", "t"}, {"type", "text"}, {"x", 300}, {"y", 200}, {"width", 600}, {"height", 120},
        {"zIndex", 2}, {"content", "Julie & Thomas"}, {"fontFamily", "Arial"}, {"fontSize", 64}, {"color", "#222222"}});
    t.elements.emplace_back(Json {{"id", "i"}, {"type", "image"}, {"x", 0}, {"y", 0}, {"width", 1800}, {"height", 1200},
        {"zIndex", 0}, {"src", photoDataUrl(3000, 2000)}, {"originalWidth", 3000}, {"originalHeight", 2000}});
    return t;
}

} // namespace

int main(int argc, char** argv)
{
    // The platform is chosen when QApplication is built, so this must come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const vellumo::bench::TextsAndTheme textsAndTheme;

    HistoryModel history(layout(), nullptr);
    SelectionModel selection(nullptr);
    TemplateModel model(history, selection, nullptr);
    ImportedFontFamilies imported;
    QStringList families;
    for (int i = 0; i < 50; ++i)
        families << QStringLiteral("Imported Family %1").arg(i);
    imported.setFamilies(families);
    PanelServices services;
    services.importedFonts = &imported;

    QWidget window;
    window.resize(1400, 900);
    // window is the parent, so it owns the panel and the stage.
    auto* panel = new PropertiesPanel(model, selection, services, &window);
    panel->setGeometry(1100, 0, 300, 900);
#ifdef VELLUMO_BENCH_WITH_STAGE
    CropModeModel crop(nullptr);
    auto* stage = new CanvasStage(model, selection, crop, &window);
    stage->setGeometry(0, 0, 1100, 900);
    stage->setZoom(0.5);
    // Repaints, then for up to 200 rounds processes events for at most 5 ms each and repaints
    // again, stopping once the stage reports it is settled.
    const auto repaintStage = [&] {
        stage->repaint();
        for (int i = 0; i < 200 && !stage->isSettled(); ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            stage->repaint();
        }
    };
    const char* until = "repainted stage";
#else
    // Without a stage this does nothing, so each figure ends at the panel.
    const auto repaintStage = [] {};
    const char* until = "refreshed panel";
#endif
    window.show();
    // The first layout and paint happen here, outside any sample.
    QCoreApplication::processEvents();

    Figures select;
    // Each round selects the shape and then the text, so every timed selection is a real change.
    // The first 20 rounds are warm-up, leaving 100 samples.
    for (int i = 0; i < 120; ++i) {
        selection.setSelectedElementIds({"s"});
        QCoreApplication::processEvents();
        QElapsedTimer t;
        t.start();
        selection.setSelectedElementIds({"t"});
        QCoreApplication::processEvents();
        if (i >= 20)
            select.samples.push_back(ms(t));
    }
    print("selection to refreshed text section (50 imported families)", select, 16);

    // The text is selected and the stage repainted before timing, so the wheel acts on the text
    // element.
    selection.setSelectedElementIds({"t"});
    QCoreApplication::processEvents();
    repaintStage();
    FontWheel& wheel = panel->fontWheel();
    const QStringList list = fontWheelFamilies(families);
    Figures fontStep;
    for (int i = 0; i < 80; ++i) {
        QElapsedTimer t;
        t.start();
        // The direction is +1 for i from 0 to 9 and -1 for i from 10 to 19, so the wheel swings
        // ten steps each way: i = 12 steps back.
        wheel.step(i % 20 < 10 ? 1 : -1, list);
        QCoreApplication::processEvents();
        repaintStage();
        fontStep.samples.push_back(ms(t));
    }
    // Commits the wheel's pending change after the timed steps, outside any sample.
    wheel.commitPending();
    std::printf("font-wheel step to %s:\n", until);
    print("  font-wheel step", fontStep, 16);

    selection.setSelectedElementIds({"i"});
    QCoreApplication::processEvents();
    repaintStage();
    ImageSection* image = panel->section<ImageSection>();
    QSlider* hue = image->colourSlider(0)->slider();
    // With the slider held down, each setSliderPosition counts as a drag move.
    hue->setSliderDown(true);
    Figures hueStep;
    for (int i = 0; i < 80; ++i) {
        QElapsedTimer t;
        t.start();
        // Positions go from 180 to 297 in steps of 3 and wrap every 40 rounds: i = 39 gives 297
        // and i = 40 gives 180 again.
        hue->setSliderPosition(180 + (i % 40) * 3);
        QCoreApplication::processEvents();
        repaintStage();
        hueStep.samples.push_back(ms(t));
    }
    // Releases the slider, which ends the drag.
    hue->setSliderDown(false);
    std::printf("hue drag on a 3000 x 2000 image to %s:\n", until);
    print("  hue step", hueStep, 16);
    return 0;
}
