// "Décliner…" and the sample-photo fill as an operator meets them, from a
// 4x6 design with a background image, texts and ornaments:
//  - the dialog's planner over the 87 built-in layouts (target: under 5 ms);
//  - each member of a group adaptation: adapt, write the file, render and
//    store its thumbnail (target: under 250 ms each);
//  - the per-group batch, 11 groups and two screens (target: under 4 s, no
//    interface-thread turn over 16 ms);
//  - the fill's mapping for a four-zone layout and its four photos read as
//    data URLs (target: under 50 ms).
//
// Run: vellumo_bench_duplicate [runs]   (default 10; medians are printed)

#include "BenchServices.h"
#include "editor/panels/DuplicateFormatPlan.h"
#include "document/ProjectFile.h"
#include "editor/panels/AdaptationLaunchers.h"
#include "editor/panels/ToolbarActions.h"
#include "newproject/PreviewCatalog.h"
#include "newproject/TemplateCatalog.h"
#include "newproject/TemplateRegistry.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace vellumo;

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::string backgroundDataUrl()
{
    // A photographic-size background with some detail to encode and decode.
    QImage image(1200, 1800, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 1200, 1800);
    g.setColorAt(0, QColor("#f6e7d8"));
    g.setColorAt(1, QColor("#d8a48f"));
    p.fillRect(image.rect(), g);
    for (int i = 0; i < 200; ++i) {
        p.setBrush(QColor::fromHsv((i * 37) % 360, 90, 240, 120));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF((i * 97) % 1200, (i * 53) % 1800), 20 + i % 30, 20 + i % 30);
    }
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return "data:image/jpeg;base64," + bytes.toBase64().toStdString();
}

Json record(const char* id, const char* type, int z, Json extra)
{
    Json e{{"id", id}, {"type", type}, {"zIndex", z}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        e[it.key()] = it.value();
    return e;
}

Template design()
{
    Template t;
    t.id = "bench";
    t.name = "Gala";
    t.canvas = Canvas(Json{{"width", 1200}, {"height", 1800}, {"backgroundColor", "#ffffff"}});
    const std::vector<Json> elements = {
        record("bg", "image", 0, {{"x", 0}, {"y", 0}, {"width", 1200}, {"height", 1800}, {"src", backgroundDataUrl()}}),
        record("z", "photo_zone", 1, {{"x", 50}, {"y", 50}, {"width", 1100}, {"height", 1100}}),
        record("title", "text", 2, {{"x", 100}, {"y", 1250}, {"width", 1000}, {"height", 140}, {"text", "Camille & Hugo"},
                                     {"fontSize", 96}, {"fontFamily", "Liberation Serif"}}),
        record("date", "text", 3, {{"x", 100}, {"y", 1420}, {"width", 1000}, {"height", 80}, {"text", "12 juin 2027"},
                                    {"fontSize", 48}, {"fontFamily", "Liberation Sans"}}),
        record("rule", "shape", 4, {{"x", 150}, {"y", 1540}, {"width", 900}, {"height", 6}, {"fill", "#b08968"}}),
        record("leaf", "emoji", 5, {{"x", 80}, {"y", 1600}, {"width", 140}, {"height", 140}, {"emoji", "🌿"}}),
        record("ring", "emoji", 6, {{"x", 980}, {"y", 1600}, {"width", 140}, {"height", 140}, {"emoji", "💍"}}),
    };
    for (const Json& e : elements)
        t.elements.emplace_back(e);
    return t;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const vellumo::bench::TextsAndTheme textsAndTheme;
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const Template source = design();
    const std::vector<TemplateCatalogEntry>& entries = BUILTIN_TEMPLATES.all();

    std::vector<double> plans;
    for (int run = 0; run < runs * 10; ++run) {
        QElapsedTimer timer;
        timer.start();
        const DuplicateFormatPlan plan(source, entries);
        plans.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("planner over %zu layouts: %.2f ms median (target < 5 ms)\n", entries.size(), median(plans));

    const DuplicateFormatPlan plan(source, entries);
    std::vector<AdaptationChoice> batch;
    for (const DuplicateTarget& t : plan.perGroupBatch(std::nullopt, [](const char* key) { return QString::fromLatin1(key); }))
        batch.push_back(adaptationChoice(t));

    QTemporaryDir dir;
    AdaptationServices services;
    int written = 0;
    services.enregistrerDansLaBibliotheque = [&](const ProjectFile& file) {
        const QString path = dir.path() + QStringLiteral("/%1.vlmo").arg(++written);
        return QtConcurrent::run([file, path] {
            QFile out(path);
            out.open(QIODevice::WriteOnly);
            writeProjectFile(file, [&out](std::string_view chunk) { out.write(chunk.data(), qint64(chunk.size())); });
            return path;
        });
    };
    services.storeThumbnail = [](const QString&, const QByteArray&) {
        QPromise<void> done;
        done.start();
        done.finish();
        return done.future();
    };

    {
        // By the time the operator picks "Décliner…" the window has drawn
        // text, which loads Qt's font database; a bare process would load it
        // inside the first member's thumbnail.
        QElapsedTimer timer;
        timer.start();
        QFontDatabase::families();
        std::printf("font database loaded first, as the program's window does: %.1f ms\n", timer.nsecsElapsed() / 1e6);
    }

    std::vector<double> totals, stalls;
    int longTurns = 0;
    for (int run = 0; run < std::max(1, runs / 2); ++run) {
        // A 1 ms ticker measures the interface thread's longest turn.
        QElapsedTimer turn;
        double longest = 0;
        QTimer ticker;
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const double gap = turn.nsecsElapsed() / 1e6;
            longest = std::max(longest, gap);
            if (gap > 16)
                ++longTurns;
            turn.restart();
        });
        QObject context;
        QElapsedTimer timer;
        timer.start();
        turn.start();
        ticker.start();
        QFuture<GroupAdaptationResult> f = adaptGroup(source, QStringLiteral("Gala — 4x6"), batch, services, &context);
        while (!f.isFinished())
            app.processEvents(QEventLoop::AllEvents, 5);
        ticker.stop();
        totals.push_back(timer.nsecsElapsed() / 1e6);
        stalls.push_back(longest);
        if (f.result().created != int(batch.size()))
            std::printf("  only %d of %zu created\n", f.result().created, batch.size());
    }
    const double total = median(totals);
    std::printf("per-group batch (%zu members): %.0f ms median (target < 4000 ms), %.1f ms per member (target < 250 ms)\n",
        batch.size(), total, total / double(batch.size()));
    std::printf("longest interface-thread turn during the batch: %.1f ms median, %d turns over 16 ms in all runs\n",
        median(stalls), longTurns);

    // The fill: four zones of the P4A layout, wedding, 2 people.
    const auto p4a = std::find_if(entries.begin(), entries.end(), [](const TemplateCatalogEntry& e) { return e.id == "4x6-4photos-A"; });
    std::vector<PreviewZone> zones;
    int n = 0;
    for (const TemplateZone& z : p4a->zones)
        zones.push_back({"z" + std::to_string(++n), z.w * p4a->width, z.h * p4a->height});
    const PreviewCatalog& catalog = previewCatalog();
    std::vector<double> fills;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const auto mapping = catalog.assignPreviewPhotos(zones, "wedding", 2, run);
        QList<QFuture<std::string>> reads;
        for (const auto& [zone, photo] : mapping)
            reads << catalog.previewPhotoDataUrl(photo);
        for (auto& r : reads)
            r.waitForFinished();
        fills.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("fill mapping and four photos as data URLs: %.2f ms median (target < 50 ms)\n", median(fills));
    return 0;
}
