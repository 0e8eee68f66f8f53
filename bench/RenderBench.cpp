// Render and PNG encoding of a typical print layout: a 3000 x 2000 photo
// background, three shadowed rounded photo zones, two stroked spaced texts,
// five translucent ornaments and a bordered shadowed star. Prints each phase
// (decode, paint, encode) for the 4x6 print, the same design at 2400 x 3600
// and at A4, the PNG writer's phases (filter, deflate, whole) on one, two
// and eight threads beside its targets, the thumbnail alone, the PNG writer
// against its level 9 and Qt's own writer, and the repaint of a shadowed,
// filtered photo with and without its kept composition (as the stage
// repaints an unchanged element).
//
// Run: vellumo_bench_render [runs] [small]   (default 15; medians are
// printed; "small" stops after the small canvases)
// With VELLUMO_BENCH_SAVE_DIR set, each size's render is saved there as a
// PNG (for bench/chromium-png-reference.py).

#include "PngEncodeFigures.h"

#include "imaging/ImageCache.h"
#include "render/ImageDrawing.h"
#include "render/PngEncoder.h"
#include "render/Renderer.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QThreadPool>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace vellumo;

namespace {

// Headless Chromium's canvas.toBlob('image/png') of these renders at quiet
// load: 57 and 150 ms were measured so for the 4x6 and A4; 2400 x 3600 is
// scaled from A4 by the two sheets' ratio side by side on a busy machine
// (797 / 902 ms, bench/chromium-png-reference.py on two cores).
constexpr double CHROMIUM_4X6_MS = 57;
constexpr double CHROMIUM_8X12_MS = 132;
constexpr double CHROMIUM_A4_MS = 150;

double medianMs(int runs, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Smooth value noise over a coarse grid, bilinearly interpolated.
struct ValueNoise
{
    int cells;
    std::vector<float> grid;
    explicit ValueNoise(int cellsAcross, quint32 seed) : cells(cellsAcross), grid(size_t((cellsAcross + 2) * (cellsAcross + 2)))
    {
        QRandomGenerator rng(seed);
        for (auto& v : grid)
            v = float(rng.generateDouble());
    }
    float at(double u, double v) const
    {
        const double x = u * cells, y = v * cells;
        const int ix = int(x), iy = int(y);
        const double fx = x - ix, fy = y - iy;
        const auto g = [&](int i, int j) { return grid[size_t(j * (cells + 2) + i)]; };
        const double top = g(ix, iy) * (1 - fx) + g(ix + 1, iy) * fx;
        const double bottom = g(ix, iy + 1) * (1 - fx) + g(ix + 1, iy + 1) * fx;
        return float(top * (1 - fy) + bottom * fy);
    }
};

// A photo-like picture: soft shapes at several scales, a light gradient and
// sensor grain, stored as a JPEG as a booth's background would be.
QByteArray photoJpeg(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    const ValueNoise coarse(4, 1), middle(16, 2), fine(64, 3), tint(6, 4);
    QRandomGenerator grain(5);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const double u = double(x) / w, v = double(y) / h;
            const double l = 0.5 * coarse.at(u, v) + 0.3 * middle.at(u, v) + 0.2 * fine.at(u, v);
            const double t = tint.at(u, v);
            const int noise = int(grain.bounded(9)) - 4;
            const int r = std::clamp(int(255 * (0.25 + 0.75 * l) * (0.7 + 0.3 * t)) + noise, 0, 255);
            const int g = std::clamp(int(255 * (0.2 + 0.7 * l) * (0.8 + 0.2 * (1 - t))) + noise, 0, 255);
            const int b = std::clamp(int(255 * (0.15 + 0.6 * l + 0.2 * v)) + noise, 0, 255);
            line[x] = qRgb(r, g, b);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.write(image);
    return bytes;
}

// A translucent ornament: soft rings on transparency.
QByteArray ornamentPng(int side, QColor colour)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 6; ++i) {
        QColor c = colour;
        c.setAlphaF(0.25 + 0.1 * i);
        p.setPen(QPen(c, side / 30.0));
        const double inset = side * (0.05 + 0.07 * i);
        p.drawEllipse(QRectF(inset, inset, side - 2 * inset, side - 2 * inset));
    }
    p.end();
    return encodePng(image);
}

std::string dataUrl(const char* type, const QByteArray& bytes)
{
    return std::string("data:") + type + ";base64," + bytes.toBase64().toStdString();
}

// JSON wants a decimal point, whatever the C locale of the session says.
std::string num(double v)
{
    char buf[400];
    const auto written = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
    return std::string(buf, written.ptr);
}

// The design laid out on a canvas of w x h.
Template typicalPrint(double w, double h, const std::string& photo, const std::vector<std::string>& ornaments)
{
    const double s = std::min(w / 1800.0, h / 1200.0);
    std::string elements = "[";
    elements += R"({"id":"bg","type":"image","x":0,"y":0,"width":)" + num(w) + R"(,"height":)" + num(h)
        + R"(,"zIndex":1,"objectFit":"cover","isBackground":true,"src":")" + photo + R"("})";
    for (int i = 0; i < 3; ++i) {
        elements += R"(,{"id":"z)" + std::to_string(i) + R"(","type":"photo_zone","x":)" + num((60 + i * 580) * s)
            + R"(,"y":)" + num(120 * s) + R"(,"width":)" + num(520 * s) + R"(,"height":)" + num(700 * s)
            + R"(,"zIndex":)" + std::to_string(2 + i)
            + R"(,"borderWidth":)" + num(12 * s) + R"(,"borderColor":"#ffffff","borderRadius":)" + num(28 * s)
            + R"(,"shadowEnabled":true,"shadowOffsetX":8,"shadowOffsetY":10,"shadowBlur":18})";
    }
    for (int i = 0; i < 2; ++i) {
        elements += R"(,{"id":"t)" + std::to_string(i) + R"(","type":"text","x":)" + num(100 * s) + R"(,"y":)"
            + num((860 + i * 150) * s) + R"(,"width":)" + num(1200 * s) + R"(,"height":)" + num(140 * s)
            + R"(,"zIndex":)" + std::to_string(10 + i) + R"(,"content":")" + (i == 0 ? "Julie & Thomas" : "21st June 2025")
            + R"(","fontFamily":"Georgia","fontSize":)" + num((i == 0 ? 96 : 56) * s)
            + R"(,"color":"#ffffff","strokeColor":"#7c2d12","strokeWidth":)" + num(4 * s) + R"(,"letterSpacing":)"
            + num(6 * s) + R"(,"superscriptOrdinals":true})";
    }
    for (int i = 0; i < 5; ++i) {
        elements += R"(,{"id":"o)" + std::to_string(i) + R"(","type":"image","x":)" + num((1250 + (i % 2) * 250) * s)
            + R"(,"y":)" + num((820 + (i / 2) * 120) * s) + R"(,"width":)" + num(300 * s) + R"(,"height":)"
            + num(300 * s) + R"(,"zIndex":)" + std::to_string(20 + i) + R"(,"opacity":0.6,"rotation":)"
            + num(i * 17) + R"(,"src":")" + ornaments[size_t(i)] + R"("})";
    }
    elements += R"(,{"id":"star","type":"shape","shapeType":"star","x":)" + num(1580 * s) + R"(,"y":)" + num(40 * s)
        + R"(,"width":)" + num(180 * s) + R"(,"height":)" + num(180 * s)
        + R"(,"zIndex":30,"backgroundColor":"#fde047","borderWidth":)" + num(8 * s)
        + R"(,"borderColor":"#ffffff","shadowEnabled":true,"shadowBlur":12})";
    elements += "]";

    Template t;
    t.id = "bench";
    t.name = "bench";
    t.canvas = Canvas(Json::parse(R"({"width":)" + num(w) + R"(,"height":)" + num(h) + R"(,"backgroundColor":"#ffffff"})"));
    for (const auto& e : Json::parse(elements))
        t.elements.emplace_back(e);
    return t;
}

QByteArray qtPng(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The pictures decoded once and their reductions kept, as the page's
    // cache keeps them for the program's renders.
    ImageCache images;
    RenderResources cached;
    cached.images = &images;
    cached.loadImage = cacheLoader(images);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;

    std::printf("threads: %d, runs: %d (medians)\n", QThreadPool::globalInstance()->maxThreadCount(), runs);
    const std::string photo = dataUrl("image/jpeg", photoJpeg(3000, 2000));
    const QColor colours[] = {QColor("#f472b6"), QColor("#fde047"), QColor("#60a5fa"), QColor("#34d399"), QColor("#f97316")};
    std::vector<std::string> ornaments;
    for (const QColor& c : colours)
        ornaments.push_back(dataUrl("image/png", ornamentPng(400, c)));

    struct Size
    {
        const char* name;
        const char* file;
        double w, h;
        bench::PngTargets png;
    };
    // The PNG targets: Chromium's encoding of the render, the file the
    // earlier writer made of it, the limits on one and on two threads, and
    // against libdeflate alone on one.
    const Size sizes[] = {{"4x6 print 1800x1200", "render-4x6", 1800, 1200, {CHROMIUM_4X6_MS, 1265357, 50, 0, 0}},
                          {"8x12 print 2400x3600", "render-8x12", 2400, 3600, {CHROMIUM_8X12_MS, 4036240, 0, 0, 0}},
                          {"A4 3508x2480", "render-a4", 3508, 2480, {CHROMIUM_A4_MS, 3896362, 0, 90, 1.1}}};
    // Small canvases cost less than large ones: the background, decoded
    // once, is not converted and reduced again on every render.
    {
        const Template small = typicalPrint(900, 600, photo, ornaments);
        const Template large = typicalPrint(1800, 1200, photo, ornaments);
        (void)renderLayoutImage(small, {}, cached);
        (void)renderLayoutImage(large, {}, cached);
        const double smallMs = medianMs(runs, [&] { (void)renderLayoutImage(small, {}, cached); });
        const double largeMs = medianMs(runs, [&] { (void)renderLayoutImage(large, {}, cached); });
        std::printf("paint 900x600 %.1f ms, 1800x1200 %.1f ms: small/large %.2f (target < 0.5)%s\n", smallMs, largeMs,
            smallMs / largeMs, smallMs / largeMs < 0.5 ? "" : "   OVER");
        // A fresh render: the pictures just decoded (as the stage or the
        // gallery has them) but the layout not yet painted at this size.
        const auto fresh = [&](const Template& t) {
            std::vector<double> times;
            for (int i = 0; i < runs; ++i) {
                images.clear();
                for (const Element& e : t.elements)
                    if (e.is(ElementType::Image))
                        images.decode(e.src(), QSize(int(e.width()), int(e.height())));
                QElapsedTimer timer;
                timer.start();
                (void)renderLayoutImage(t, {}, cached);
                times.push_back(double(timer.nsecsElapsed()) / 1e6);
            }
            std::sort(times.begin(), times.end());
            return times[times.size() / 2];
        };
        const double freshSmall = fresh(small), freshLarge = fresh(large);
        // The background must be reduced once after its decode: the small
        // canvas may not cost as much as the large one.
        std::printf("fresh paint 900x600 %.1f ms, 1800x1200 %.1f ms: small/large %.2f (target < 0.75)%s\n", freshSmall,
            freshLarge, freshSmall / freshLarge, freshSmall / freshLarge < 0.75 ? "" : "   OVER");
    }
    if (argc > 2 && std::string(argv[2]) == "small")
        return 0;
    const QString saveDir = qEnvironmentVariable("VELLUMO_BENCH_SAVE_DIR");
    for (const Size& size : sizes) {
        const Template t = typicalPrint(size.w, size.h, photo, ornaments);
        const double decode = medianMs(std::max(3, runs / 3), [&] {
            images.clear();
            for (const Element& e : t.elements)
                if (e.is(ElementType::Image))
                    images.decode(e.src(), QSize(int(e.width()), int(e.height())));
        });
        QImage image;
        const double paint = medianMs(runs, [&] { image = renderLayoutImage(t, {}, cached); });
        QByteArray png;
        const double encode = medianMs(runs, [&] { png = encodePng(image); });
        std::printf("%-22s decode %7.1f ms | paint %6.1f ms | PNG encode %6.1f ms (%.2f MB) | paint+encode %6.1f ms\n",
                    size.name, decode, paint, encode, png.size() / 1e6, paint + encode);
        bench::printPngFigures(size.name, image, size.png, runs);
        if (!saveDir.isEmpty())
            image.save(QDir(saveDir).filePath(QString::fromLatin1(size.file) + QStringLiteral(".png")));
        if (size.w == 1800) {
            image.save(QStringLiteral("bench-render-4x6.png"));
            PngOptions smallest;
            smallest.level = 9;
            QByteArray reference;
            const double referenceMs = medianMs(std::max(3, runs / 3), [&] { reference = encodePng(image, smallest); });
            QByteArray qt;
            const double qtMs = medianMs(std::max(3, runs / 3), [&] { qt = qtPng(image); });
            std::printf("  PNG size against level 9 (%.1f ms, %.2f MB): +%.1f %%; Qt's writer: %.1f ms, %.2f MB\n",
                        referenceMs, reference.size() / 1e6, 100.0 * (double(png.size()) / double(reference.size()) - 1), qtMs,
                        qt.size() / 1e6);
            const Element shadowed(Json::parse(R"({"id":"p","type":"image","x":40,"y":40,"width":1720,"height":1120,
                "shadowEnabled":true,"shadowBlur":24,"colorAdjust":{"saturation":-40},"src":")" + photo + R"("})"));
            QImage canvas(1800, 1200, QImage::Format_ARGB32_Premultiplied);
            const auto paintPhoto = [&](ImageCompositions* kept) {
                canvas.fill(Qt::white);
                QPainter p(&canvas);
                drawImageElement(p, shadowed, cached.loadImage, kept, &images);
            };
            const double composedEveryTime = medianMs(runs, [&] { paintPhoto(nullptr); });
            ImageCompositions kept;
            paintPhoto(&kept);
            const double keptMs = medianMs(runs, [&] { paintPhoto(&kept); });
            std::printf("  shadowed filtered photo 1720x1120: composed each paint %.1f ms, kept composition %.1f ms (%.1f MB kept)\n",
                        composedEveryTime, keptMs, kept.bytes() / 1e6);
            QImage thumb;
            const double thumbnail = medianMs(runs, [&] { thumb = renderThumbnailImage(t, THUMBNAIL_SIDE, cached); });
            QByteArray thumbPng;
            const double thumbEncode = medianMs(runs, [&] { thumbPng = encodePng(thumb); });
            std::printf("  thumbnail %dx%d: paint %.1f ms, PNG encode %.1f ms (%.0f kB)\n", thumb.width(), thumb.height(),
                        thumbnail, thumbEncode, thumbPng.size() / 1e3);
        }
    }
    return 0;
}
