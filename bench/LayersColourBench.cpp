// The layers panel and the colour palette under load.
//
// Layers: a document of 300 elements in 20 folders in a shown panel. Prints
// the time from one commit to the panel brought up to date, for a change
// one row shows (hidden), a reorder (a drop between folders) and a fold;
// then counts the rows touched during a 60-move live drag of an element.
// Target: each update under 16 ms, no row touched during the drag.
//
// Palette: a drag on the palette's square over a selected shape of a
// 30-element 1800 x 1200 layout. Each move previews the colour live (no
// history, no notification) and the shape is redrawn at fit scale (0.4)
// and composed with the other elements' kept rasters into a repainted
// stand-in of the stage widget (the stage's own benchmark measures the
// stage); prints the p95 of one move, target under 16 ms.
//
// Run: vellumo_bench_layers_colour [runs]   (default 40)

#include "BenchServices.h"
#include "controls/PaletteCouleur.h"
#include "controls/PastilleCouleur.h"
#include "editor/panels/LayersPanel.h"
#include "editor/state/HistoryModel.h"
#include "editor/state/SelectionModel.h"
#include "editor/state/TemplateModel.h"
#include "render/ElementPainter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace vellumo;

namespace {

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const size_t i = std::min(values.size() - 1, size_t(p * (values.size() - 1) + 0.5));
    return values[i];
}

Template bigDocument(int elements, int folders)
{
    Template t;
    t.id = "bench";
    t.canvas = Canvas(Json{{"width", 1800}, {"height", 1200}, {"backgroundColor", "#ffffff"}});
    t.folders.emplace();
    for (int f = 0; f < folders; ++f)
        t.folders->emplace_back(Json{{"id", "f" + std::to_string(f)}, {"name", "Dossier " + std::to_string(f)},
            {"zIndex", f * 15}});
    const char* kinds[] = {"shape", "text", "emoji", "photo_zone"};
    for (int i = 0; i < elements; ++i) {
        Json e{{"id", "e" + std::to_string(i)}, {"type", kinds[i % 4]}, {"x", (i * 37) % 1600},
            {"y", (i * 53) % 1000}, {"width", 120}, {"height", 90}, {"zIndex", i}};
        if (i % 4 == 0)
            jsonSet(e, "backgroundColor", "#3b82f6");
        if (i % 4 == 2)
            jsonSet(e, "emoji", "🎉");
        if (i % 4 == 1)
            jsonSet(e, "content", "Texte");
        if (i % 3 != 0)
            jsonSet(e, "folderId", "f" + std::to_string(i % folders));
        t.elements.emplace_back(std::move(e));
    }
    return t;
}

// Stands in for the editor stage: a widget repainted through the window
// system with the elements' kept rasters and the one redrawn element.
class StandInStage : public QWidget
{
public:
    explicit StandInStage(std::function<void(QPainter&)> paint)
        : m_paint(std::move(paint))
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        m_paint(p);
    }

private:
    std::function<void(QPainter&)> m_paint;
};

struct Editor
{
    explicit Editor(Template t)
        : history(std::move(t), nullptr)
        , selection(nullptr)
        , model(history, selection, nullptr)
    {
    }
    HistoryModel history;
    SelectionModel selection;
    TemplateModel model;
};

void benchLayers(int runs)
{
    Editor editor(bigDocument(300, 20));
    LayersPanel panel(editor.model, editor.selection);
    panel.resize(300, 900);
    panel.show();
    QCoreApplication::processEvents();
    panel.refreshNow();

    auto measure = [&](const char* what, const std::function<void(int)>& commit) {
        std::vector<double> ms;
        for (int r = 0; r < runs; ++r) {
            QElapsedTimer t;
            t.start();
            commit(r);
            panel.refreshNow();
            ms.push_back(t.nsecsElapsed() / 1e6);
            QCoreApplication::processEvents();
        }
        std::printf("layers: %-34s median %6.2f ms  p95 %6.2f ms  (target < 16 ms)\n", what, percentile(ms, 0.5),
            percentile(ms, 0.95));
    };
    measure("hide one element", [&](int r) {
        const std::string id = "e" + std::to_string(r % 300);
        editor.model.updateElement(id, Patch().set("hidden", !editor.model.currentTemplate().findElement(id)->hidden()));
    });
    measure("drop an element into another folder", [&](int r) {
        editor.model.dropInPanel({LayerGenre::Calque, "e" + std::to_string((r * 7) % 300)},
            {LayerGenre::Dossier, "f" + std::to_string((r * 3 + 1) % 20)});
    });
    measure("fold or unfold a folder", [&](int r) {
        const std::string id = "f" + std::to_string(r % 20);
        editor.model.updateFolder(id, Patch().set("collapsed", !editor.model.currentTemplate().findFolder(id)->collapsed()));
    });
    const int before = panel.rowUpdates();
    for (int i = 1; i <= 60; ++i) {
        editor.model.updateElementLive("e10", Patch().set("x", 100 + i), false);
        QCoreApplication::processEvents();
    }
    std::printf("layers: rows touched during a 60-move live drag: %d (target 0)\n", panel.rowUpdates() - before);
}

void benchPalette(int runs)
{
    Template t = bigDocument(30, 2);
    Editor editor(std::move(t));
    // The layers panel beside it must not react to the live previews.
    LayersPanel panel(editor.model, editor.selection);
    panel.show();
    QCoreApplication::processEvents();
    const int rowsBefore = panel.rowUpdates();
    const std::string target = "e0";  // a shape
    editor.selection.setSelectedElementIds({target});
    // A 1000 x 700 stage: the layout at fit scale.
    const QSize stageSize(1000, 700);
    const double fit = std::min(1000.0 / 1800, 700.0 / 1200);

    // The other elements' rasters, kept as the stage keeps them.
    std::vector<std::pair<QPointF, QImage>> kept;
    ElementPaintContext context;
    auto raster = [&](const Element& e) {
        QImage image(QSize(int(e.width() * fit) + 2, int(e.height() * fit) + 2), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(fit, fit);
        p.translate(-e.x(), -e.y());
        paintElement(p, e, context);
        return image;
    };
    for (const Element& e : editor.model.currentTemplate().elements)
        if (e.id() != target)
            kept.push_back({QPointF(e.x() * fit, e.y() * fit), raster(e)});
    QImage changed;
    StandInStage stage([&](QPainter& p) {
        p.fillRect(QRect(QPoint(), stageSize), Qt::white);
        for (const auto& [at, image] : kept)
            p.drawImage(at, image);
        const Element& shape = *editor.model.currentTemplate().findElement(target);
        p.drawImage(QPointF(shape.x() * fit, shape.y() * fit), changed);
    });
    stage.resize(stageSize);
    stage.show();
    QCoreApplication::processEvents();

    PastilleCouleur swatch(nullptr);
    swatch.setCouleur("#3b82f6");
    std::vector<double> ms;
    QElapsedTimer timer;
    swatch.setOnPreview([&](const std::string& hex) {
        editor.model.updateElementLive(target, Patch().set("backgroundColor", hex), false);
        changed = raster(*editor.model.currentTemplate().findElement(target));
        stage.repaint();
        ms.push_back(timer.nsecsElapsed() / 1e6);
    });
    swatch.setOnChange([&](const std::string& hex) {
        editor.model.updateElement(target, Patch().set("backgroundColor", hex));
    });
    swatch.resize(28, 28);
    swatch.show();
    swatch.openPalette();
    PaletteCouleur* palette = swatch.palette();
    const std::size_t stepsBefore = editor.history.historyLength();
    for (int i = 0; i < runs * 5; ++i) {
        timer.start();
        palette->pickSaturationValue((i % 100) / 100.0, (i % 37) / 37.0, false);
    }
    palette->pickSaturationValue(0.5, 0.5, true);
    std::printf("palette: live update to repainted stage (stand-in), %zu moves: median %5.2f ms  p95 %5.2f ms  "
                "(target p95 < 16 ms); steps recorded: %zu (target 1)\n",
        ms.size(), percentile(ms, 0.5), percentile(ms, 0.95), editor.history.historyLength() - stepsBefore);
    std::printf("palette: layers rows touched by the live previews: %d (target 0)\n", panel.rowUpdates() - rowsBefore);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const vellumo::bench::TextsAndTheme textsAndTheme;
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
    benchLayers(runs);
    benchPalette(runs);
    return 0;
}
