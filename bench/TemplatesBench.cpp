// The built-in templates as a gallery uses them: one frame of the 87
// schematics in a grid of 150 x 180 cells, painted from scratch and repainted
// by their widgets (target: one 16 ms frame), and the load of every document
// through loadBuiltinTemplate, read and parsed (target: under 5 ms each).
//
// Run: vellumo_bench_templates [runs]   (default 30; medians are printed)

#include "newproject/TemplateCatalog.h"
#include "newproject/TemplateRegistry.h"
#include "controls/TemplateThumbnailSvg.h"

#include <QElapsedTimer>
#include <QApplication>
#include <QGridLayout>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace vellumo;

namespace {

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(p * values.size()))];
}

double median(std::vector<double> values)
{
    return percentile(std::move(values), 0.5);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;

    // A gallery grid of six columns; the frame's own clearing is left out.
    constexpr int columns = 6;
    constexpr int cellW = 150 + 24;
    constexpr int cellH = 180 + 24;
    const int rows = (static_cast<int>(BUILTIN_TEMPLATES.size()) + columns - 1) / columns;
    for (int ratio : {1, 2}) {
        QImage frame(columns * cellW * ratio, rows * cellH * ratio, QImage::Format_ARGB32_Premultiplied);
        frame.setDevicePixelRatio(ratio);
        std::vector<double> frames;
        for (int run = 0; run < runs; ++run) {
            frame.fill(Qt::white);
            QElapsedTimer timer;
            timer.start();
            QPainter p(&frame);
            for (size_t i = 0; i < BUILTIN_TEMPLATES.size(); ++i) {
                const auto& e = BUILTIN_TEMPLATES[i];
                const QSize size = templateThumbnailSize(e);
                const QPointF at((i % columns) * cellW + 12, (i / columns) * cellH + 12);
                paintTemplateThumbnail(p, e, QRectF(at, QSizeF(size)));
            }
            p.end();
            frames.push_back(timer.nsecsElapsed() / 1e6);
        }
        std::printf("gallery frame, 87 schematics at %dx: median %.2f ms (target 16 ms)\n", ratio, median(frames));
    }

    // The same grid of widgets as a gallery page shows it once drawn: a
    // repaint reuses each schematic's raster. QT_SCALE_FACTOR=2 gives a
    // high-density screen.
    {
        QWidget page;
        auto* grid = new QGridLayout(&page);
        for (size_t i = 0; i < BUILTIN_TEMPLATES.size(); ++i)
            grid->addWidget(new TemplateThumbnailSvg(BUILTIN_TEMPLATES[i]), int(i) / columns, int(i) % columns);
        page.show();
        grid->activate();
        const qreal ratio = page.devicePixelRatioF();
        QImage frame((QSizeF(page.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        frame.setDevicePixelRatio(ratio);
        page.render(&frame);
        std::vector<double> frames;
        for (int run = 0; run < runs; ++run) {
            frame.fill(Qt::white);
            QElapsedTimer timer;
            timer.start();
            page.render(&frame);
            frames.push_back(timer.nsecsElapsed() / 1e6);
        }
        std::printf("gallery page of 87 widgets at %gx, repainted: median %.2f ms (target 16 ms)\n", ratio,
            median(frames));
    }

    QElapsedTimer first;
    first.start();
    loadBuiltinTemplate(BUILTIN_TEMPLATES[0]).waitForFinished();
    std::printf("first load, with the scan of the compiled-in documents: %.3f ms\n", first.nsecsElapsed() / 1e6);

    std::vector<double> loads;
    double worst = 0;
    for (int run = 0; run < runs; ++run) {
        for (const auto& e : BUILTIN_TEMPLATES) {
            QElapsedTimer timer;
            timer.start();
            QFuture<ProjectFile> f = loadBuiltinTemplate(e);
            f.waitForFinished();
            const double ms = timer.nsecsElapsed() / 1e6;
            loads.push_back(ms);
            worst = std::max(worst, ms);
        }
        QCoreApplication::processEvents(); // lets the finished loads' timers go
    }
    std::printf("document load (read, parse): median %.3f ms, 99th percentile %.3f ms, worst %.3f ms over %zu "
                "loads (target 5 ms each)\n",
        median(loads), percentile(loads, 0.99), worst, loads.size());
    return 0;
}
