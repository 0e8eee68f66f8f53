// The new-project galleries' collection side: the items of 50 collections
// of 40 designs built from their manifests; a 2400 px sharp preview of a
// finished design over a 3000 x 2000 photo background, measured from the end
// of its download to the PNG data URL (target: under 500 ms, off the
// interface thread: the longest the interface thread is held meanwhile is
// printed too); and the preview store's size while 30 such previews are
// made (target: never above 48 MiB plus one preview).
//
// Then the dialog over the same 50 collections read from the disk cache (the
// catalogue cannot be reached): the series of the print page (target: under
// 20 ms), the dialog's first paint (target: under 100 ms), and a theme
// filter change, an occasion filter change, the opening of a collection, the
// way back and a layout chosen inside a collection (each within one 16 ms
// frame, the paint of what changed included; worst and median).
//
// Run: vellumo_bench_gallery [runs]   (default 5; medians are printed)

#include "BenchServices.h"
#include "config/CapabilitySet.h"
#include "core/JsonWriter.h"
#include "database/LibraryThread.h"
#include "database/LocalDatabase.h"
#include "document/ProjectFileReader.h"
#include "kit/I18n.h"
#include "kit/Theme.h"
#include "library/CatalogueContext.h"
#include "library/TemplateCollectionParsers.h"
#include "library/TemplateCollections.h"
#include "newproject/TemplateCatalog.h"
#include "newproject/gallery/GalleryPictureMakers.h"
#include "newproject/gallery/GallerySeries.h"
#include "newproject/gallery/NewProjectDialog.h"
#include "newproject/gallery/NewProjectGallery.h"
#include "newproject/ui/GalleryPreviews.h"
#include "platform/FileAccessGrants.h"
#include "platform/FileSystemService.h"
#include "platform/HttpClient.h"
#include "platform/LocalStorage.h"
#include "platform/PlatformPaths.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QMainWindow>
#include <QPainter>
#include <QPointer>
#include <QProcessEnvironment>
#include <QPromise>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace vellumo;

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QByteArray manifestText(int collection, int items)
{
    Json vignettes = Json::object();
    Json realises = Json::object();
    for (int i = 0; i < items; ++i) {
        const std::string id = TEMPLATE_CATALOG[size_t(i) % TEMPLATE_CATALOG.size()].id;
        vignettes[id] = "thumbs/" + id + ".png";
        if (i % 2 == 0)
            realises[id] = "realises/" + id + ".json";
    }
    static const char* const occasions[] = {"mariage", "anniversaire", "bapteme", "noel", "entreprise"};
    const Json m{{"schema_version", "1.0"},
        {"collection", {{"slug", "c" + std::to_string(collection)}, {"nom", "Collection " + std::to_string(collection)},
                           {"version", 1},
                           {"occasions", Json::array({occasions[collection % 5], occasions[(collection + 2) % 5]})}}},
        {"theme", {{"slug", "theme-" + std::to_string(collection % 7)}, {"nom", "Thème " + std::to_string(collection % 7)}}},
        {"groupes", Json::array({Json{{"groupe", "G"}, {"patron", "patrons/g.json"}, {"vignettes", vignettes},
                        {"realises", realises}}})}};
    return QByteArray::fromStdString(toJsonText(m));
}

// A finished design over a 3000 x 2000 photo, as the catalogue serves it.
ProjectFile photoMember()
{
    QImage photo(3000, 2000, QImage::Format_RGB32);
    QPainter p(&photo);
    QLinearGradient g(0, 0, 3000, 2000);
    g.setColorAt(0, QColor("#3a6186"));
    g.setColorAt(1, QColor("#89253e"));
    p.fillRect(photo.rect(), g);
    for (int i = 0; i < 400; ++i)
        p.fillRect((i * 97) % 3000, (i * 61) % 2000, 40, 40, QColor::fromHsv((i * 13) % 360, 180, 220));
    p.end();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "JPEG", 85);
    const std::string src = "data:image/jpeg;base64," + jpeg.toBase64().toStdString();
    const Json doc{{"format_version", "1.0"}, {"metadata", {{"id", "bench"}, {"name", "bench"}}},
        {"canvas", {{"width", 3000}, {"height", 2000}, {"backgroundColor", "#ffffff"}}},
        {"elements",
            Json::array({Json{{"id", "fond"}, {"type", "image"}, {"x", 0}, {"y", 0}, {"width", 3000}, {"height", 2000},
                             {"zIndex", 0}, {"isBackground", true}, {"src", src}},
                Json{{"id", "z"}, {"type", "photo_zone"}, {"x", 300}, {"y", 200}, {"width", 1400}, {"height", 1600},
                    {"zIndex", 1}}})},
        {"assets", {{"images", Json::array()}}}};
    return lireFichierProjet(toJsonText(doc));
}

double ms(const QElapsedTimer& timer)
{
    return timer.nsecsElapsed() / 1e6;
}

template <class T>
T wait(QFuture<T> future)
{
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return future.result();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

// The window's paints: Qt paints a window when it handles the update
// request its changed widgets posted.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget* window)
    {
        window->installEventFilter(this);
    }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::UpdateRequest || event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// From a change to the frame that shows it: the change, the turns of the
// loop that rebuild the page (zero-delay timers) and the paint Qt then does
// of what changed, until a turn of the loop has nothing left to paint.
template <class F>
double frameAfter(QWidget* window, F change)
{
    PaintCounter counter(window);
    QElapsedTimer timer;
    timer.start();
    change();
    for (int turn = 0; turn < 20; ++turn) {
        const int before = counter.paints;
        QCoreApplication::processEvents();
        if (counter.paints == before && (counter.paints > 0 || turn >= 2))
            break;
    }
    const double elapsed = ms(timer);
    if (counter.paints == 0) {
        // Nothing was painted on its own (a platform that paints later):
        // paint the whole window, as the screen would show it.
        window->repaint();
        return ms(timer);
    }
    return elapsed;
}

void line(const char* what, double value, const char* target, bool ok)
{
    std::printf("%-58s %8.1f ms (target %s)%s\n", what, value, target, ok ? "" : "  ** OVER **");
}

// The dialog over 50 collections of 40 designs, all in the disk cache.
void dialogCases(int runs)
{
    const QString cache = TemplateCollections::getCollectionsCacheDir();
    QImage cover(300, 450, QImage::Format_RGB32);
    cover.fill(QColor("#d8c3a5"));
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        cover.save(&buffer, "PNG");
    }
    Json index = Json::array();
    for (int c = 0; c < 50; ++c) {
        const QString slug = QStringLiteral("c%1").arg(c);
        const QString chemin = QStringLiteral("template-collections/%1/collection.json").arg(slug);
        index.push_back(Json{{"slug", slug.toStdString()}, {"chemin", chemin.toStdString()}, {"nb_vignettes", 40}});
        writeFile(cache + QLatin1Char('/') + chemin, manifestText(c, 40));
        for (int i = 0; i < 40; ++i)
            writeFile(QStringLiteral("%1/template-collections/%2/thumbs/%3.png")
                          .arg(cache, slug, QString::fromStdString(TEMPLATE_CATALOG[size_t(i) % TEMPLATE_CATALOG.size()].id)),
                png);
    }
    writeFile(cache + QStringLiteral("/template-collections.json"),
        QByteArray::fromStdString(toJsonText(Json{{"schema_version", "1.0"}, {"collections", index}})));

    // The catalogue cannot be reached (its address is outside the permitted
    // scope): the collections come from the cache.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const QString base = QStringLiteral("http://127.0.0.1:%1/prod/").arg(probe.serverPort());
    probe.close();
    {
        LocalDatabase db;
        db.runStartup();
    }
    QProcessEnvironment env;
    env.insert(ConfigRecord::CATALOGUE_URL_VARIABLE, base);
    auto capabilities = std::make_shared<const CapabilitySet>(CapabilitySet::production(ConfigRecord::fromEnvironment(env)));
    auto files = std::make_shared<const FileSystemService>(
        capabilities, std::make_shared<FileAccessGrants>(), PlatformPaths::scopeVariables());
    LibraryThread library;
    HttpClient http(capabilities);
    CatalogueEndpoint endpoint;
    endpoint.defaultBaseUrl = base;
    LocalStorage storage(LocalStorage::defaultPath());
    CatalogueContext context(library, http, files, storage, endpoint);
    TemplateCollections collections(context);
    wait(collections.syncCollectionsFromRemote());
    const std::vector<CollectionTemplateItem>& cards = collections.getCollectionCards();
    std::printf("\ndialog over %zu collection items read from the cache\n", cards.size());

    std::vector<double> series;
    size_t seriesCount = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        seriesCount = printCollectionSeries(cards, QStringLiteral("fr")).size();
        series.push_back(ms(timer));
    }
    line(qPrintable(QStringLiteral("print series (%1 collections)").arg(seriesCount)), median(series), "< 20 ms",
        median(series) < 20);

    vellumo::bench::RenderKit render;
    ImageCache images;
    GalleryPreviews previews(collections, render.fonts, images);
    QMainWindow window;
    window.setObjectName(QStringLiteral("main"));
    auto* page = new QWidget;
    window.setCentralWidget(page);
    window.resize(1400, 900);
    window.show();
    QCoreApplication::processEvents();

    NewProjectDialog::Context dialogContext;
    dialogContext.request.galerie = true;
    dialogContext.request.onClose = [] {};
    dialogContext.collections = &collections;
    dialogContext.pictures = galleryPictures(collections, previews, *I18n::installed());
    std::vector<double> firstPaints;
    QPointer<NewProjectDialog> dialog;
    for (int run = 0; run < runs; ++run) {
        delete dialog.data();
        QCoreApplication::processEvents();
        firstPaints.push_back(frameAfter(&window, [&] { dialog = NewProjectDialog::open(page, dialogContext); }));
        // The covers' thumbnails arrive.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    line("dialog first paint (50 collection covers)", median(firstPaints), "< 100 ms", median(firstPaints) < 100);

    NewProjectGallery* gallery = dialog->printPage();
    std::vector<double> filters;
    for (int run = 0; run < runs; ++run) {
        for (const char* name : {"npg-filter-theme", "npg-filter-occasion"}) {
            for (int pick : {1, 0}) {
                auto* select = dialog->findChild<QComboBox*>(QString::fromLatin1(name));
                if (!select || select->count() <= pick) {
                    std::printf("  no filter %s\n", name);
                    continue;
                }
                filters.push_back(frameAfter(&window, [&] {
                    select->setCurrentIndex(pick);
                    emit select->activated(pick);
                }));
            }
        }
    }
    // The worst case, and the median for a machine busy with other work.
    const auto worstAndMedian = [](const char* what, const std::vector<double>& times) {
        if (times.empty())
            return;
        const double worst = *std::max_element(times.begin(), times.end());
        line(qPrintable(QStringLiteral("%1, worst").arg(QLatin1String(what))), worst, "< 16 ms", worst < 16);
        line(qPrintable(QStringLiteral("%1, median").arg(QLatin1String(what))), median(times), "< 16 ms",
            median(times) < 16);
    };
    worstAndMedian("theme or occasion filter change", filters);

    std::vector<double> opens;
    std::vector<double> backs;
    for (int run = 0; run < runs; ++run) {
        const QString slug = QStringLiteral("c%1").arg(run * 7 % 50);
        opens.push_back(frameAfter(&window, [&] { gallery->openSeries(slug); }));
        backs.push_back(frameAfter(&window, [&] { gallery->backToSeries(); }));
    }
    worstAndMedian("a collection opened", opens);
    worstAndMedian("back to the collections", backs);

    // Inside a collection, the layouts its grid shows one after the other.
    gallery->openSeries(QStringLiteral("c3"));
    gallery->flushRebuild();
    QCoreApplication::processEvents();
    const std::vector<TemplateCatalogEntry> shown = filterLayouts(gallery->shownEntries(), gallery->state().filters);
    std::vector<double> chosen;
    for (int run = 0; run < runs && !shown.empty(); ++run) {
        const std::string id = shown[size_t(run + 1) % shown.size()].id;
        chosen.push_back(frameAfter(&window, [&] { gallery->chooseLayout(id); }));
    }
    worstAndMedian("a layout chosen in a collection", chosen);
    gallery->backToSeries();
    gallery->flushRebuild();
    delete dialog.data();
    QCoreApplication::processEvents();
    library.shutdown(std::chrono::seconds(10));
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir root;
    qputenv(PlatformPaths::kScratchRootVariable, root.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const vellumo::bench::TextsAndTheme textsAndTheme;
    Theme::applyTheme();
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    {
        std::vector<QByteArray> texts;
        for (int c = 0; c < 50; ++c)
            texts.push_back(manifestText(c, 40));
        std::vector<double> times;
        size_t cards = 0;
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer timer;
            timer.start();
            std::vector<CollectionManifest> manifests;
            for (const QByteArray& t : texts)
                manifests.push_back(parseCollectionManifest(t));
            cards = buildCollectionItems(manifests, TEMPLATE_CATALOG).cards.size();
            times.push_back(timer.nsecsElapsed() / 1e6);
        }
        std::printf("items of 50 collections x 40 (%zu cards): %.2f ms (parse and build, off the interface thread)\n",
            cards, median(times));
    }

    const ProjectFile member = photoMember();
    std::vector<std::shared_ptr<QPromise<ProjectFile>>> reads;
    GalleryPreviews::Dependencies deps;
    deps.readCollectionFile = [&reads](const QString&, const QString&, AbortSignal, std::function<void(qint64)>) {
        auto promise = std::make_shared<QPromise<ProjectFile>>();
        promise->start();
        reads.push_back(promise);
        return promise->future();
    };
    deps.ensureFonts = [](const Template&) {
        QPromise<void> ready;
        ready.start();
        ready.finish();
        return ready.future();
    };
    GalleryPreviews previews(deps);

    // The interface thread's longest stretch without returning to its loop.
    QElapsedTimer beat;
    qint64 longestGap = 0;
    QTimer heartbeat;
    heartbeat.setInterval(1);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, beat.restart());
    });

    std::vector<double> times;
    qint64 maxChars = 0;
    qint64 largest = 0;
    const int previewsMade = std::max(30, runs);
    for (int i = 0; i < previewsMade; ++i) {
        const PreviewSource source{"membre", "bench", QString("realises/%1.json").arg(i), 0, 0};
        QFuture<QString> result = previews.loadGalleryPreview(source, 2400);
        QElapsedTimer timer;
        beat.start();
        heartbeat.start();
        timer.start();
        reads.back()->addResult(member);
        reads.back()->finish();
        QElapsedTimer waited;
        waited.start();
        while (!result.isFinished() && waited.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!result.isFinished()) {
            std::printf("preview did not finish\n");
            return 1;
        }
        heartbeat.stop();
        if (i < runs)
            times.push_back(timer.nsecsElapsed() / 1e6);
        largest = std::max<qint64>(largest, result.result().size());
        maxChars = std::max(maxChars, previews.cachedChars());
    }
    std::printf("2400 px preview of a 3000 x 2000 photo design: %.1f ms after download (target < 500 ms)\n",
        median(times));
    std::printf("  longest interface-thread stretch meanwhile: %lld ms (one 16 ms frame)\n",
        static_cast<long long>(longestGap));
    const qint64 cap = GalleryPreviewLimits().maxDataUrlChars;
    std::printf("preview store over %d previews: at most %.1f MiB held, %d kept (cap %.1f MiB + one preview of %.1f MiB)%s\n",
        previewsMade, maxChars / 1048576.0, previews.cachedCount(), cap / 1048576.0, largest / 1048576.0,
        maxChars <= cap + largest ? "" : "  ** OVER **");

    dialogCases(runs);
    return 0;
}
