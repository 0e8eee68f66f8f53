// Large photos placed on a print sheet and exported, each figure beside its
// target: an ordinary 108-megapixel JPEG photo (12000 x 9000) and a 30000 x
// 8000 JPEG panorama, picked as from the image library (the file's bytes
// read as the picture's source, its placement prepared on a worker, the
// image added) onto a 4x6
// landscape print (1800 x 1200) in the editor page of a 1400 x 900 window at
// the fit zoom. For each:
//   - time from the pick until the stage shows it (target < 2 s on two
//     cores: run under `taskset -c 6,7`);
//   - the process's peak resident memory meanwhile (target < 400 MB);
//   - the process's CPU once drawn, over 3 s of the event loop (target 0 %);
//   - the crop mode entered on it: time until the overlay shows the whole
//     picture, and the peak resident memory meanwhile (target < 400 MB);
//     then the crop zoomed in as far as it goes: the picture read again as
//     large as the overlay then shows it, within the same target;
//   - the photo imported into the user's elements ("Mes éléments", as the
//     library's import stores it: file, thumbnail, record): its time and
//     peak resident memory (target < 400 MB);
//   - the PNG export of the sheet: its time and peak, and the mean absolute
//     difference from the same export drawn from the picture decoded whole
//     (target < 1.5 levels a channel).
//
// Then the image library's used-pieces scan over projects holding the
// panorama: its peak resident memory (target < 400 MB), the memory once done
// (target: within 50 MB of before) and its time.
//
// And the panorama's memory through the program's own paths, each row
// beside its targets (peak resident < 400 MB; once what it opened is closed
// again and the freed memory handed back, resident within 50 MB of before):
//   - "import": imported onto the canvas through the image library's import
//     until the stage shows it ("import-keep": also added to my library);
//   - "project": a project of the scratch library holding it, opened into
//     the editor until the stage shows it, then saved after an edit;
//   - "store": that project renamed, its tags changed, and found again by
//     a re-index once its row is gone.
//
// Run: vellumo_bench_images [108mp|panorama|usedpieces|import|import-keep|project|store]
// [place]   (without one, each in a process of its own, so that none's
// memory counts in another's figures; "place" stops before the export)
// The photos are made once (a few seconds each) and kept in the temporary
// folder as vellumo-bench-noisy-photo-<w>x<h>.jpg.

#include "BenchServices.h"
#include "NoQuestionsUi.h"
#include "EditorBench.h"

#include "config/CapabilitySet.h"
#include "database/LibraryThread.h"
#include "database/Settings.h"
#include "document/ProjectFile.h"
#include "editor/canvas/CanvasStage.h"
#include "editor/canvas/CanvasViewport.h"
#include "editor/canvas/CropTool.h"
#include "editor/canvas/StageImages.h"
#include "editor/canvas/ZoomModel.h"
#include "editor/page/EditorPage.h"
#include "editor/state/CropModeModel.h"
#include "editor/state/HistoryModel.h"
#include "editor/state/NewElements.h"
#include "editor/state/SelectionModel.h"
#include "editor/state/TemplateModel.h"
#include "core/Futures.h"
#include "imaging/ImageCache.h"
#include "library/ElementsRepository.h"
#include "library/ImageUtilities.h"
#include "library/UsedPieces.h"
#include "library/ui/ImageLibraryModal.h"
#include "library/ui/ImportFlow.h"
#include "platform/FileAccessGrants.h"
#include "platform/FileSystemService.h"
#include "platform/PlatformPaths.h"
#include "projects/ProjectService.h"
#include "projects/ServiceStoreFiles.h"
#include "projects/open/ProjectModel.h"
#include "render/ImageDrawing.h"
#include "render/PngEncoder.h"
#include "render/Renderer.h"
#include "support/HugeImages.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QRandomGenerator>
#include <QThreadPool>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using namespace vellumo;
using namespace vellumo::bench;

namespace {

constexpr double DRAWN_TARGET_MS = 2000;
constexpr double PEAK_TARGET_MB = 400;
constexpr double IDLE_TARGET_PERCENT = 0.5;   // "0 %", as a sampled figure
constexpr double DIFFERENCE_TARGET = 1.5;
// The photos' grain (levels either side, each channel its own) and quality.
constexpr int PHOTO_GRAIN = 12;
constexpr int PHOTO_QUALITY = 92;

qint64 statusKb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// The peak resident memory is measured from here on.
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        clear.write("5");
}

double peakMb()
{
    return double(statusKb("VmHWM:")) / 1024;
}

double residentMb()
{
    return double(statusKb("VmRSS:")) / 1024;
}

// Soft value noise over a coarse grid, bilinearly interpolated.
struct Noise
{
    int cells;
    std::vector<float> grid;
    Noise(int across, quint32 seed) : cells(across), grid(size_t((across + 2) * (across + 2)))
    {
        QRandomGenerator rng(seed);
        for (float& v : grid)
            v = float(rng.generateDouble());
    }
    float at(double u, double v) const
    {
        const double x = u * cells, y = v * cells;
        const int ix = std::min(int(x), cells), iy = std::min(int(y), cells);
        const double fx = x - ix, fy = y - iy;
        const auto g = [&](int i, int j) { return grid[size_t(j * (cells + 2) + i)]; };
        return float((g(ix, iy) * (1 - fx) + g(ix + 1, iy) * fx) * (1 - fy)
                     + (g(ix, iy + 1) * (1 - fx) + g(ix + 1, iy + 1) * fx) * fy);
    }
};

// A photo-like JPEG, made band by band (never held whole) and kept in the
// temporary folder for the next runs. Each channel of each pixel carries its
// own grain, as a camera's sensor noise does: such a file weighs what real
// photos of its size weigh (about 0.3 bytes a pixel: 72 MB for the panorama,
// 32 MB for the 108-megapixel photo), where a smooth picture would weigh a
// quarter of that and hide whatever grows with the file.
QString photoFile(int w, int h)
{
    const QString path = QDir::temp().filePath(QStringLiteral("vellumo-bench-noisy-photo-%1x%2.jpg").arg(w).arg(h));
    if (QFile::exists(path))
        return path;
    std::printf("making %s ...\n", qPrintable(path));
    const Noise coarse(6, 1), middle(40, 2), fine(400, 3), tint(8, 4);
    QRandomGenerator grain(5);
    const QByteArray jpeg = test::bandedJpeg(QSize(w, h), PHOTO_QUALITY, [&](QImage& band, int top) {
        for (int y = 0; y < band.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(band.scanLine(y));
            const double v = double(std::min(top + y, h - 1)) / h;
            for (int x = 0; x < w; ++x) {
                const double u = double(x) / w;
                const double l = 0.5 * coarse.at(u, v) + 0.3 * middle.at(u, v) + 0.2 * fine.at(u, v);
                const double t = tint.at(u, v);
                const auto noise = [&grain] { return int(grain.bounded(2 * PHOTO_GRAIN + 1)) - PHOTO_GRAIN; };
                line[x] = qRgb(std::clamp(int(255 * (0.25 + 0.75 * l) * (0.7 + 0.3 * t)) + noise(), 0, 255),
                               std::clamp(int(255 * (0.2 + 0.7 * l) * (0.8 + 0.2 * (1 - t))) + noise(), 0, 255),
                               std::clamp(int(255 * (0.15 + 0.6 * l + 0.2 * v)) + noise(), 0, 255));
            }
        }
    });
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(jpeg) != jpeg.size()) {
        std::printf("cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    return path;
}

// Mean absolute difference per channel of two renders of one size.
double meanDifference(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int i = 0; i < x.width(); ++i)
            sum += std::abs(qRed(p[i]) - qRed(q[i])) + std::abs(qGreen(p[i]) - qGreen(q[i]))
                + std::abs(qBlue(p[i]) - qBlue(q[i])) + std::abs(qAlpha(p[i]) - qAlpha(q[i]));
    }
    return sum / (4.0 * x.width() * x.height());
}

// Runs the event loop, without spinning (the machine has two cores for
// the work), until `done` holds or `ms` have passed.
template <typename Done>
bool waitUntil(Done done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer check;
    check.setInterval(5);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done() || clock.elapsed() > ms)
            loop.quit();
    });
    check.start();
    if (!done())
        loop.exec();
    return done();
}

const char* verdict(bool within)
{
    return within ? "" : "   OVER";
}

Template printSheet()
{
    Template t;
    t.id = "bench";
    t.name = "bench";
    t.contentType = ContentType::Layout;
    t.canvas = Canvas(Json::parse(R"({"width":1800,"height":1200,"backgroundColor":"#ffffff"})"));
    return t;
}

// The editor page over an empty print sheet, as the program shows it.
struct Editor
{
    explicit Editor(std::shared_ptr<ImageCache> cache)
        : images(std::move(cache)), history(printSheet(), nullptr), selection(nullptr),
          templates(history, selection, nullptr), crop(nullptr)
    {
        window.resize(1400, 900);
        EditorPage::Context context(templates, selection, history, crop);
        context.stage.images = images.get();
        context.project.openFondIA = [] {};
        page = new EditorPage(std::move(context), false);
        window.setCentralWidget(page);
        window.show();
        waitUntil([this] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 5000);
        page->viewport()->zoom().fitToView();
        waitUntil([this] { return stage()->isSettled(); }, 10000);
    }

    CanvasStage* stage() const { return page->viewport()->stage(); }

    std::shared_ptr<ImageCache> images;
    HistoryModel history;
    SelectionModel selection;
    TemplateModel templates;
    CropModeModel crop;
    QMainWindow window;
    EditorPage* page = nullptr;
};

// The crop mode entered on the placed photo, as a double-click does: until
// the overlay shows the whole picture; then the crop zoomed in as far as it
// goes (the picture shown twenty times larger), until the overlay has the
// picture at that size too. Left with Escape.
void cropPhase(const char* name, Editor& editor, ImageCache& images, const std::string& id)
{
    CropTool& tool = editor.stage()->cropTool();
    const std::uint64_t decodes = images.decodesRun();
    const double before = residentMb();
    resetPeak();
    QElapsedTimer clock;
    clock.start();
    const bool entered = tool.enter(id);
    const bool ready = entered && waitUntil([&] { return tool.picturesReady() && editor.stage()->isSettled(); }, 60000);
    const double readyMs = elapsedMs(clock);
    const double peak = peakMb();
    std::printf("  crop mode: overlay ready %s after %.0f ms, picture %d x %d, %llu decode(s)\n", ready ? "" : "NOT",
                readyMs, tool.pictureSize().width(), tool.pictureSize().height(),
                static_cast<unsigned long long>(images.decodesRun() - decodes));
    std::printf("  crop mode: peak resident %.0f MB (%.0f MB before), target < %.0f MB%s\n", peak, before,
                PEAK_TARGET_MB, verdict(ready && peak < PEAK_TARGET_MB));
    if (!ready)
        return;

    const Element& e = *editor.templates.currentTemplate().findElement(id);
    const QPoint centre =
        editor.stage()->view().toScreen(QPointF(e.x() + e.width() / 2, e.y() + e.height() / 2)).toPoint();
    resetPeak();
    clock.restart();
    const std::uint64_t zoomDecodes = images.decodesRun();
    for (int i = 0; i < 80; ++i) {
        QWheelEvent wheel(centre, editor.stage()->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(editor.stage(), &wheel);
        QCoreApplication::processEvents();
    }
    waitUntil([&] { return tool.picturesReady() && editor.stage()->isSettled(); }, 30000);
    const double zoomPeak = peakMb();
    const QRectF crop = editor.templates.currentTemplate().findElement(id)->crop().value_or(QRectF());
    std::printf("  crop zoomed in to %.3f of the width: picture %d x %d after %.0f ms, %llu decode(s), peak resident "
                "%.0f MB, target < %.0f MB%s\n",
                crop.width(), tool.pictureSize().width(), tool.pictureSize().height(), elapsedMs(clock),
                static_cast<unsigned long long>(images.decodesRun() - zoomDecodes), zoomPeak, PEAK_TARGET_MB,
                verdict(zoomPeak < PEAK_TARGET_MB));
    const QString shot = QDir::temp().filePath(QStringLiteral("vellumo-bench-%1-crop.png").arg(QLatin1String(name)));
    editor.window.grab().save(shot);
    std::printf("  crop mode zoomed in saved as %s\n", qPrintable(shot));
    tool.cancel();
    waitUntil([&] { return editor.stage()->isSettled(); }, 10000);
}

// The user's elements as the image library's manager has them, over a file
// service allowed to read `path`.
struct UserElements
{
    explicit UserElements(const QString& path)
        : files(std::make_shared<const FileSystemService>(
              std::make_shared<const CapabilitySet>(CapabilitySet::production(ConfigRecord::defaults())),
              grantsFor(path), PlatformPaths::scopeVariables()))
    {
        elements.setWorkers(&workers);
    }

    static std::shared_ptr<FileAccessGrants> grantsFor(const QString& path)
    {
        auto grants = std::make_shared<FileAccessGrants>();
        grants->grantFile(path);
        return grants;
    }

    std::shared_ptr<const FileSystemService> files;
    LibraryThread library;
    QThreadPool workers;
    ElementsRepository elements{library, files};
};

// The photo imported into the user's elements as the library's manager
// imports a file: read and prepared on a worker, then stored (the file, its
// thumbnail, its record).
void importPhase(const QString& path)
{
    UserElements user(path);
    ElementsRepository& elements = user.elements;
    ImageLibraryServices services;
    services.elements = &elements;
    ImageLibraryProps props;
    props.manageOnly = true;
    ImportFlow flow(services, props, std::make_shared<ImageLibraryState>(), [] { return 0; });
    bool done = false;
    QObject::connect(&flow, &ImportFlow::finished, [&done](bool) { done = true; });

    const double before = residentMb();
    resetPeak();
    QElapsedTimer clock;
    clock.start();
    flow.importFiles({path});
    waitUntil([&] { return done; }, 120000);
    const double importMs = elapsedMs(clock);
    const double peak = peakMb();
    const LibraryElements stored = [&] {
        QFuture<LibraryElements> listed = elements.listElements();
        waitUntil([&] { return listed.isFinished(); }, 10000);
        return listed.isFinished() && listed.resultCount() > 0 ? listed.result() : LibraryElements();
    }();
    const bool thumbnail = stored.size() == 1 && stored.front().thumbnail_path
                        && !QImage(*stored.front().thumbnail_path).isNull();
    std::printf("  import into my elements %s in %.0f ms (%s, %s): peak resident %.0f MB (%.0f MB before), target < "
                "%.0f MB%s\n",
                done && stored.size() == 1 ? "done" : "FAILED", importMs,
                stored.size() == 1 ? qPrintable(stored.front().kind) : "no record",
                thumbnail ? "with its thumbnail" : "NO thumbnail", peak, before, PEAK_TARGET_MB,
                verdict(done && thumbnail && peak < PEAK_TARGET_MB));
    user.library.shutdown(std::chrono::seconds(10));
}

void placeAndExport(const char* name, int w, int h, bool exporting)
{
    const QString path = photoFile(w, h);
    const double fileMb = double(QFileInfo(path).size()) / 1e6;
    std::printf("\n%s: %d x %d JPEG, %.1f MB, on a 1800 x 1200 print at the fit zoom\n", name, w, h, fileMb);

    auto images = std::make_shared<ImageCache>();
    Editor editor(images);
    QThreadPool workers;
    const double before = residentMb();
    resetPeak();
    const double cpu0 = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
    QElapsedTimer clock;
    clock.start();

    // Picked: read and prepared on a worker (through the page's image
    // cache), then placed, as the image library's placement does.
    bool prepared = false;
    ImagePlacement placement;
    whenSettled(runOnPool(&workers, [path, images] {
                    QFile file(path);
                    file.open(QIODevice::ReadOnly);
                    return prepareImagePlacement(ImageSource::fromBytes("image/jpeg", file.readAll()), images.get());
                }),
                editor.page, "bench placement",
                [&](ImagePlacement p) {
                    placement = std::move(p);
                    prepared = true;
                },
                [&](std::exception_ptr) { prepared = true; });
    waitUntil([&] { return prepared; }, 60000);
    const double preparedMs = elapsedMs(clock);
    if (!placement.source) {
        std::printf("  placement refused\n");
        return;
    }
    ImageOptions options;
    options.src = placement.source;
    options.originalWidth = placement.width;
    options.originalHeight = placement.height;
    options.crop = placement.crop;
    const std::optional<std::string> id = editor.templates.addImage(options);
    options = {};
    if (!id) {
        std::printf("  not placed\n");
        return;
    }

    // Drawn: the stage at rest with the picture's colours at the box's centre.
    const Element placed = *editor.templates.currentTemplate().findElement(*id);
    const QPoint centre =
        editor.stage()->view().toScreen(QPointF(placed.x() + placed.width() / 2, placed.y() + placed.height() / 2)).toPoint();
    const bool drawn = waitUntil(
        [&] {
            return images->decodesRun() > 0 && editor.stage()->isSettled()
                && editor.stage()->grab(QRect(centre, QSize(1, 1))).toImage().pixelColor(0, 0) != QColor(Qt::white);
        },
        60000);
    const double drawnMs = elapsedMs(clock);
    const double drawnCpuMs = cpuMs(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    const double placePeak = peakMb();
    const double zoom = editor.stage()->zoom() * editor.stage()->devicePixelRatioF();
    const ImageSourcePtr src = placed.src();
    const std::optional<QSize> stageDecode = images->decodeSize(
        src, StageImages(*images).stageNeed(imageNeedFor(placed, QSizeF(placed.width(), placed.height()) * zoom)));
    std::printf("  drawn %s after %.0f ms (placement prepared at %.0f ms; %.0f ms of CPU), target < %.0f ms%s\n",
                drawn ? "" : "NOT", drawnMs, preparedMs, drawnCpuMs, DRAWN_TARGET_MS,
                verdict(drawn && drawnMs < DRAWN_TARGET_MS));
    std::printf("  box %.0f x %.0f at %.0f %%: stage decode %d x %d, %llu decode(s)\n", placed.width(), placed.height(),
                editor.stage()->zoom() * 100, stageDecode ? stageDecode->width() : 0,
                stageDecode ? stageDecode->height() : 0, static_cast<unsigned long long>(images->decodesRun()));
    std::printf("  peak resident %.0f MB (%.0f MB before the pick), target < %.0f MB%s\n", placePeak, before,
                PEAK_TARGET_MB, verdict(placePeak < PEAK_TARGET_MB));

    const QString shot = QDir::temp().filePath(QStringLiteral("vellumo-bench-%1-stage.png").arg(QLatin1String(name)));
    editor.window.grab().save(shot);
    std::printf("  editor page saved as %s\n", qPrintable(shot));

    // At rest: nothing runs.
    const std::uint64_t decodes = images->decodesRun();
    const double idleCpu0 = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
    QElapsedTimer idle;
    idle.start();
    {
        QEventLoop loop;
        QTimer::singleShot(3000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const double idlePercent = 100 * (cpuMs(CLOCK_PROCESS_CPUTIME_ID) - idleCpu0) / elapsedMs(idle);
    std::printf("  CPU once drawn %.2f %% over 3 s, %llu decode(s) meanwhile, resident %.0f MB; target 0 %%%s\n",
                idlePercent, static_cast<unsigned long long>(images->decodesRun() - decodes), residentMb(),
                verdict(idlePercent < IDLE_TARGET_PERCENT && images->decodesRun() == decodes));

    cropPhase(name, editor, *images, *id);
    importPhase(path);

    if (!exporting)
        return;
    // The export, through the page's cache as the program's renders go.
    const Template layout = editor.templates.currentTemplate();
    RenderResources cached;
    cached.images = images.get();
    cached.loadImage = cacheLoader(*images);
    resetPeak();
    QElapsedTimer exportClock;
    exportClock.start();
    const QImage exported = renderLayoutImage(layout, {}, cached);
    const QByteArray png = encodePng(exported);
    const double exportMs = elapsedMs(exportClock);
    const std::optional<QSize> exportDecode =
        images->decodeSize(src, imageNeedFor(placed, QSizeF(placed.width(), placed.height())));
    std::printf("  PNG export %.0f ms (%.2f MB), decode %d x %d, peak resident %.0f MB\n", exportMs, png.size() / 1e6,
                exportDecode ? exportDecode->width() : 0, exportDecode ? exportDecode->height() : 0, peakMb());

    // The same drawn from the picture decoded whole (a gigabyte for the
    // panorama: after the figures above).
    RenderResources whole;
    whole.loadImage = [](const ImageSourcePtr& source, const ImageNeed&) { return decodeForPaint(source, ImageNeed()); };
    const QImage reference = renderLayoutImage(layout, {}, whole);
    const double difference = meanDifference(QImage::fromData(png, "PNG"), reference);
    std::printf("  export against the whole decode: mean absolute difference %.3f levels a channel, target < %.1f%s\n",
                difference, DIFFERENCE_TARGET, verdict(difference < DIFFERENCE_TARGET));
    const QString saved = QDir::temp().filePath(QStringLiteral("vellumo-bench-%1-export.png").arg(QLatin1String(name)));
    QFile out(saved);
    if (out.open(QIODevice::WriteOnly))
        out.write(png);
    std::printf("  export saved as %s\n", qPrintable(saved));
}

// The image library's used-pieces scan over a library whose projects each
// hold the panorama as an image, none of them in the used-pieces index yet
// (the first opening, or projects saved since): the whole process's peak
// resident memory while one such project is scanned, the memory once the
// answer is dropped, and the time; then five such projects scanned afresh.
// The projects are saved and indexed as the program saves them, and the
// scan runs as the image library runs it.
void usedPiecesScanPhase()
{
    constexpr double AFTER_TARGET_MB = 50;
    const QString photo = photoFile(30000, 8000);
    std::printf("\nused pieces: projects holding the %.1f MB panorama, none indexed yet\n",
                double(QFileInfo(photo).size()) / 1e6);
    auto capabilities = std::make_shared<const CapabilitySet>(CapabilitySet::production(ConfigRecord::defaults()));
    auto fileService = std::make_shared<const FileSystemService>(capabilities, std::make_shared<FileAccessGrants>(),
                                                                 PlatformPaths::scopeVariables());
    LibraryThread library;
    ProjectService projects(library, std::make_shared<ServiceStoreFiles>(fileService), StoreFolders::platform(),
                            nullptr);
    const QString folder = PlatformPaths::documents() + QStringLiteral("/Vellumo/projects");
    QDir().mkpath(folder);
    const QString cachePath =
        PlatformPaths::appData() + QStringLiteral("/Vellumo/") + QLatin1String(USED_PIECES_CACHE_FILE);

    const auto saveProjects = [&](int from, int to) {
        ImageSourcePtr src;
        {
            QFile file(photo);
            file.open(QIODevice::ReadOnly);
            src = ImageSource::fromBase64("image/jpeg", file.readAll().toBase64().toStdString());
        }
        for (int i = from; i < to; ++i) {
            Template t = printSheet();
            const Element e(Json::parse(R"({"type":"image","x":0,"y":360,"width":1800,"height":480})"));
            t.elements.push_back(e.with(Patch().set("id", "panorama").setSource("src", src)));
            const std::string id = "panorama-" + std::to_string(i);
            bool saved = false;
            whenSettled(projects.sauvegarderProjet(templateToProjectFile(t, Json {{"id", id}, {"name", id}}),
                                                   folder + QStringLiteral("/%1.vlmo").arg(QString::fromStdString(id))),
                        &projects, "bench save", [&] { saved = true; },
                        [&](std::exception_ptr) {
                            std::printf("  project %s not saved\n", id.c_str());
                            saved = true;
                        });
            waitUntil([&] { return saved; }, 120000);
        }
    };

    QThreadPool workers;
    UsedPiecesIndex index(
        [&projects] {
            return mapFuture(projects.listerProjets(), [](const std::vector<ProjectEntry>& entries) {
                std::vector<ProjectRef> refs;
                for (const ProjectEntry& e : entries)
                    refs.push_back({e.id, e.file_path, e.updated_at, e.file_missing});
                return refs;
            });
        },
        UsedPiecesScan {fileService.get(), cachePath, {}}, &workers);

    // One scan beside its targets; the memory once done is read after the
    // answer is dropped.
    const auto scan = [&](const char* what) {
        returnFreedMemory();
        const double before = residentMb();
        resetPeak();
        const double cpu0 = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
        QElapsedTimer clock;
        clock.start();
        std::optional<UsedPieces> used;
        bool done = false;
        whenSettled(index.scanUsedPieces(), &index, "bench used pieces",
                    [&](const UsedPieces& answer) {
                        used = answer;
                        done = true;
                    },
                    [&](std::exception_ptr) { done = true; });
        waitUntil([&] { return done; }, 600000);
        const double ms = elapsedMs(clock);
        const double cpu = cpuMs(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
        const double peak = peakMb();
        const qsizetype found = used ? used->empreintes.size() : -1;
        used.reset();
        const double after = residentMb();
        std::printf("  %s: %.0f ms (%.0f ms of CPU), %lld distinct picture(s) found\n", what, ms, cpu,
                    static_cast<long long>(found));
        std::printf("    peak resident %.0f MB (%.0f MB before), target < %.0f MB%s\n", peak, before, PEAK_TARGET_MB,
                    verdict(peak < PEAK_TARGET_MB));
        std::printf("    resident once done %.0f MB, target < %.0f MB (before + %.0f MB)%s\n", after,
                    before + AFTER_TARGET_MB, AFTER_TARGET_MB, verdict(after < before + AFTER_TARGET_MB));
    };

    saveProjects(0, 1);
    scan("first scan of one project");
    saveProjects(1, 5);
    QFile::remove(cachePath);
    scan("first scan of five projects");
    library.shutdown(std::chrono::seconds(10));
}

// ---- The panorama imported, and a project holding it opened and saved ----
//
// Each row in a process of its own: the peak resident memory of the whole
// process while it runs (target < 400 MB), and the resident memory once
// what it opened is closed again and the freed memory handed back, as the
// program does (target: within 50 MB of before).

constexpr double SETTLED_TARGET_MB = 50;

// The memory figures of one row.
void printMemoryRow(const char* what, bool ok, double ms, double before, double peak, double after)
{
    std::printf("  %s %s in %.0f ms: peak resident %.0f MB (%.0f MB before), target < %.0f MB%s\n", what,
                ok ? "done" : "FAILED", ms, peak, before, PEAK_TARGET_MB, verdict(ok && peak < PEAK_TARGET_MB));
    std::printf("  %s, once closed: resident %.0f MB, %+.0f MB from before, target within %.0f MB%s\n", what, after,
                after - before, SETTLED_TARGET_MB, verdict(after - before < SETTLED_TARGET_MB));
}

// The image `id` shows on the stage: at rest, its colours at the box's centre.
bool waitDrawn(Editor& editor, ImageCache& images, const std::string& id)
{
    const Element* placed = editor.templates.currentTemplate().findElement(id);
    if (!placed)
        return false;
    const QPoint centre = editor.stage()
                              ->view()
                              .toScreen(QPointF(placed->x() + placed->width() / 2, placed->y() + placed->height() / 2))
                              .toPoint();
    return waitUntil(
        [&] {
            return images.decodesRun() > 0 && editor.stage()->isSettled()
                && editor.stage()->grab(QRect(centre, QSize(1, 1))).toImage().pixelColor(0, 0) != QColor(Qt::white);
        },
        60000);
}

// What closing leaves: the page's cache lets the closed pictures go (as
// when the project closes), and the freed memory is handed back.
double residentOnceClosed(ImageCache& images)
{
    images.clear();
    returnFreedMemory();
    QEventLoop loop;
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
    returnFreedMemory();
    return residentMb();
}

// An editor opened and closed once, so that what the first one sets up for
// good (styles, fonts, the stage's pools) is not counted against a row.
void warmEditor(const std::shared_ptr<ImageCache>& images)
{
    {
        Editor warm(images);
    }
    residentOnceClosed(*images);
}

// The panorama imported onto the print sheet through the image library's
// import (not for managing it), kept in the user's elements or not, until
// the stage shows it; then the editor closed.
void importRow(bool addToLibrary)
{
    const QString path = photoFile(30000, 8000);
    std::printf("\npanorama imported onto the canvas%s: %.1f MB JPEG\n",
                addToLibrary ? ", added to my library" : "", double(QFileInfo(path).size()) / 1e6);
    UserElements user(path);
    ElementsRepository& elements = user.elements;
    auto images = std::make_shared<ImageCache>();
    warmEditor(images);

    const double before = residentMb();
    resetPeak();
    QElapsedTimer clock;
    clock.start();
    auto editor = std::make_unique<Editor>(images);
    std::vector<std::string> placed;
    ImageLibraryServices services;
    services.elements = &elements;
    services.images = images.get();
    ImageLibraryProps props;
    props.onPlaceImages = [&](const std::vector<PlaceImageRequest>& requests) {
        std::vector<ImageOptions> options;
        for (const PlaceImageRequest& r : requests)
            options.push_back(toImageOptions(r));
        placed = editor->templates.addImages(options);
    };
    auto state = std::make_shared<ImageLibraryState>();
    state->addToLibrary = addToLibrary;
    auto flow = std::make_unique<ImportFlow>(services, props, state, [] { return 0; });
    bool finished = false;
    QObject::connect(flow.get(), &ImportFlow::finished, [&finished](bool) { finished = true; });
    flow->importFiles({path});
    waitUntil([&] { return finished; }, 120000);
    const bool drawn = placed.size() == 1 && waitDrawn(*editor, *images, placed.front());
    bool stored = !addToLibrary;
    if (addToLibrary)
        waitUntil(
            [&] {
                QFuture<LibraryElements> listed = elements.listElements();
                waitUntil([&] { return listed.isFinished(); }, 10000);
                stored = listed.isFinished() && listed.resultCount() > 0 && listed.result().size() == 1;
                return stored;
            },
            120000);
    const double ms = elapsedMs(clock);
    const double peak = peakMb();
    flow.reset();
    editor.reset();
    const double after = residentOnceClosed(*images);
    printMemoryRow(addToLibrary ? "import and add to my library" : "import", drawn && stored, ms, before, peak, after);
    user.library.shutdown(std::chrono::seconds(10));
}

// Runs the event loop until `future` is finished; false when it failed.
template <class T>
bool settled(QFuture<T> future)
{
    waitUntil([&] { return future.isFinished(); }, 300000);
    try {
        future.waitForFinished();
    } catch (...) {
        return false;
    }
    return future.isFinished() && !future.isCanceled();
}

// Saves a project holding the panorama, as the program saves one, at `path`
// (indexed, id "panorama"); done before anything is measured.
bool writePanoramaProject(ProjectService& service, const QString& photo, const QString& path)
{
    QFile file(photo);
    file.open(QIODevice::ReadOnly);
    Template document = printSheet();
    ImageOptions options;
    options.src = ImageSource::fromBytes("image/jpeg", file.readAll());
    options.originalWidth = 30000;
    options.originalHeight = 8000;
    document.elements.push_back(newImage(options, QRectF(0, 360, 1800, 480), 1));
    if (settled(service.sauvegarderProjet(
            templateToProjectFile(document, Json{{"id", "panorama"}, {"name", "Panorama"}}), path)))
        return true;
    std::printf("  the project could not be written\n");
    return false;
}

// A project of the scratch library holding the panorama (a .vlmo of some
// 96 MB) opened into the editor until the stage shows it, saved after an
// edit, then closed.
void projectRows()
{
    const QString photo = photoFile(30000, 8000);
    auto capabilities = std::make_shared<const CapabilitySet>(CapabilitySet::production(ConfigRecord::defaults()));
    auto service_files = std::make_shared<const FileSystemService>(capabilities, std::make_shared<FileAccessGrants>(),
                                                                   PlatformPaths::scopeVariables());
    std::shared_ptr<const StoreFiles> files = std::make_shared<ServiceStoreFiles>(service_files);
    LibraryThread library;
    ProjectService service(library, files, StoreFolders::platform(), nullptr);
    Settings settings(library, nullptr);
    const QString folder = PlatformPaths::documents() + QStringLiteral("/Vellumo/projects");
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/panorama.vlmo");
    if (!writePanoramaProject(service, photo, path))
        return;
    std::printf("\npanorama in a project: %.1f MB .vlmo\n", double(QFileInfo(path).size()) / 1e6);
    auto images = std::make_shared<ImageCache>();
    warmEditor(images);

    const double before = residentMb();
    resetPeak();
    QElapsedTimer clock;
    clock.start();
    auto editor = std::make_unique<Editor>(images);
    NoQuestionsUi questions;
    ProjectModel::Dependencies deps{service, editor->templates, settings, questions};
    auto model = std::make_unique<ProjectModel>(std::move(deps));
    settled(model->autoSaveArmed());
    bool opened = settled(model->openProjectFromPath(path));
    const Template& shown = editor->templates.currentTemplate();
    opened = opened && !shown.elements.empty() && waitDrawn(*editor, *images, shown.elements.front().id());
    const double openMs = elapsedMs(clock);
    const double openPeak = peakMb();

    returnFreedMemory();
    const double beforeSave = residentMb();
    resetPeak();
    clock.restart();
    editor->templates.updateCanvas(Patch().set("backgroundColor", "#fefefe"));
    QFuture<bool> saving = model->saveProject();
    const bool saved = settled(saving) && saving.result();
    const double saveMs = elapsedMs(clock);
    const double savePeak = peakMb();
    returnFreedMemory();
    const double afterSave = residentMb();
    printMemoryRow("save", saved, saveMs, beforeSave, savePeak, afterSave);

    settled(model->closeProject());
    model.reset();
    editor.reset();
    const double after = residentOnceClosed(*images);
    printMemoryRow("open", opened, openMs, before, openPeak, after);
    library.shutdown(std::chrono::seconds(10));
}

// The project store's work on a project holding the panorama that needs
// only its metadata: renamed, its tags changed, then found again by a
// re-index once its row is gone. Each row: the peak resident memory of the
// whole process (target < 400 MB) and the memory once done (within 50 MB of
// before).
void storeRows()
{
    const QString photo = photoFile(30000, 8000);
    auto capabilities = std::make_shared<const CapabilitySet>(CapabilitySet::production(ConfigRecord::defaults()));
    auto service_files = std::make_shared<const FileSystemService>(capabilities, std::make_shared<FileAccessGrants>(),
                                                                   PlatformPaths::scopeVariables());
    LibraryThread library;
    ProjectService service(library, std::make_shared<ServiceStoreFiles>(service_files), StoreFolders::platform(), nullptr);
    const QString folder = PlatformPaths::documents() + QStringLiteral("/Vellumo/projects");
    QDir().mkpath(folder);
    QString path = folder + QStringLiteral("/panorama.vlmo");
    if (!writePanoramaProject(service, photo, path))
        return;
    std::printf("\npanorama's project in the store: %.1f MB .vlmo\n", double(QFileInfo(path).size()) / 1e6);

    const auto row = [](const char* what, const std::function<bool()>& work) {
        returnFreedMemory();
        const double before = residentMb();
        resetPeak();
        QElapsedTimer clock;
        clock.start();
        const bool ok = work();
        const double ms = elapsedMs(clock);
        const double peak = peakMb();
        returnFreedMemory();
        printMemoryRow(what, ok, ms, before, peak, residentMb());
    };
    row("rename", [&] {
        QFuture<QString> renamed = service.renommerProjet(QStringLiteral("panorama"), path, QStringLiteral("Panorama de la baie"));
        if (!settled(renamed))
            return false;
        path = renamed.result();
        return path.endsWith(QStringLiteral("/Panorama de la baie.vlmo"));
    });
    row("tags", [&] { return settled(service.ecrireEtiquettes(QStringLiteral("panorama"), {QStringLiteral("mer")})); });
    if (!settled(service.retirerDeLIndex(QStringLiteral("panorama")))) {
        std::printf("  the project's row could not be removed\n");
        return;
    }
    row("re-index", [&] {
        QFuture<int> found = service.reindexer();
        return settled(found) && found.result() == 1;
    });
    library.shutdown(std::chrono::seconds(10));
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // The user's folders (their elements, the library's database) in a
    // folder of the run's own.
    QTemporaryDir scratch;
    qputenv(PlatformPaths::kScratchRootVariable, scratch.path().toUtf8());
    QApplication app(argc, argv);
    const TextsAndTheme textsAndTheme;
    if (argc < 2) {
        std::printf("Large photos on a print sheet: %d threads\n", QThread::idealThreadCount());
        int status = 0;
        for (const char* name : {"108mp", "panorama", "usedpieces", "import", "import-keep", "project", "store"}) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(name)});
            if (!child.waitForFinished(-1) || child.exitCode() != 0)
                status = 1;
        }
        return status;
    }
    const QString only = QString::fromLocal8Bit(argv[1]);
    if (only == QLatin1String("usedpieces")) {
        usedPiecesScanPhase();
        return 0;
    }
    const bool exporting = !(argc > 2 && std::strcmp(argv[2], "place") == 0);
    if (only.isEmpty() || only == QLatin1String("108mp"))
        placeAndExport("108mp", 12000, 9000, exporting);
    if (only.isEmpty() || only == QLatin1String("panorama"))
        placeAndExport("panorama", 30000, 8000, exporting);
    if (only == QLatin1String("import") || only == QLatin1String("import-keep"))
        importRow(only == QLatin1String("import-keep"));
    if (only == QLatin1String("project"))
        projectRows();
    if (only == QLatin1String("store"))
        storeRows();
    return 0;
}
