// The new-project galleries' collection side: the items of 50 collections
// of 40 designs built from their manifests; a 2400 px sharp preview of a
// finished design over a 3000 x 2000 photo background, measured from the end
// of its download to the PNG data URL (target: under 500 ms, off the
// interface thread: the longest the interface thread is held meanwhile is
// printed too); and the preview store's size while 30 such previews are
// made (target: never above 48 MiB plus one preview).
//
// Run: vellumo_bench_gallery [runs]   (default 5; medians are printed)

#include "core/JsonWriter.h"
#include "document/ProjectFileReader.h"
#include "library/TemplateCollectionParsers.h"
#include "newproject/TemplateCatalog.h"
#include "newproject/ui/GalleryPreviews.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPromise>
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
    const Json m{{"schema_version", "1.0"},
        {"collection", {{"slug", "c" + std::to_string(collection)}, {"nom", "Collection"}, {"version", 1}}},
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

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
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
    return 0;
}
