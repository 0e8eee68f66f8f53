// The element grid at scale: 10,000 catalogue pieces and 500 of the user's
// images listed, grouped and named; a filter change; the flat ornament grid
// scrolled from top to bottom with nothing decoded yet; and the used-pieces
// scan over 5,000 project files, first and unchanged.
//
//   vellumo_bench_element_grid
//
// Runs in a temporary folder (every user folder is redirected there) on the
// real file-system service and real files.

#include "BenchServices.h"
#include "config/CapabilitySet.h"
#include "imaging/FileThumbnailLoader.h"
#include "library/CatalogVocabulary.h"
#include "library/ElementFiltering.h"
#include "library/ElementGroups.h"
#include "library/ElementNames.h"
#include "library/LibraryFolders.h"
#include "library/UsedPieces.h"
#include "library/ui/ElementGridView.h"
#include "platform/FileAccessGrants.h"
#include "platform/FileSystemService.h"
#include "platform/PlatformPaths.h"

#include <QApplication>
#include <QBuffer>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

using namespace vellumo;

namespace {

// Sizes of the synthetic catalogue, user library and project set; the printed labels spell these
// numbers out, so they change together.
constexpr int PIECES = 10000;
constexpr int USER_IMAGES = 500;
constexpr int PROJECTS = 5000;

// One result row: the label padded to 58 columns, the value with one decimal, then the unit and
// the target text.
void line(const char* what, double value, const char* unit, const char* target)
{
    std::printf("%-58s %10.1f %-4s (target %s)\n", what, value, unit, target);
}

LibraryElements makeLibrary()
{
    LibraryElements all;
    all.reserve(PIECES + USER_IMAGES);
    const QStringList colours = {QStringLiteral("rose"), QStringLiteral("blanc"), QStringLiteral("dore"), QStringLiteral("vert")};
    // Every 250 pieces share a collection, giving 40 collections. Every fifth piece is a
    // background (2,000) and the rest are ornaments (8,000). Every third piece gets a group id
    // from i / 3, which differs for each, so no two pieces share a group. Orientation alternates,
    // tags cycle over 30 motifs and colours over four, and half are marked downloaded.
    for (int i = 0; i < PIECES; ++i) {
        LibraryElement e;
        const QString collection = QStringLiteral("collection-%1").arg(i / 250);
        e.id = collection + QStringLiteral("_orn_%1").arg(i);
        e.source = QString::fromLatin1(ELEMENT_SOURCE_CATALOG);
        e.kind = QString::fromLatin1(i % 5 == 0 ? ELEMENT_KIND_BACKGROUND : ELEMENT_KIND_ORNAMENT);
        e.name = e.id;
        e.collection_id = collection;
        e.collection_type = QStringLiteral("signee");
        if (i % 3 == 0)
            e.group_id = QStringLiteral("g%1").arg(i / 3);
        e.orientation = QString::fromLatin1(i % 2 ? ELEMENT_ORIENTATION_LANDSCAPE : ELEMENT_ORIENTATION_PORTRAIT);
        e.tags = {QStringLiteral("motif%1").arg(i % 30)};
        e.color_tags = {colours[i % 4]};
        e.sort_order = i;
        e.file_path = QStringLiteral("collections/%1/%2.png").arg(collection, e.id);
        e.thumbnail_path = QStringLiteral("collections/%1/%2_thumb.png").arg(collection, e.id);
        e.is_downloaded = i % 2 == 0;
        all.push_back(std::move(e));
    }
    // User images carry only id, source, kind and name, with no collection, paths or tags.
    for (int i = 0; i < USER_IMAGES; ++i) {
        LibraryElement e;
        e.id = QStringLiteral("user-%1").arg(i);
        e.source = QString::fromLatin1(ELEMENT_SOURCE_USER);
        e.kind = QString::fromLatin1(ELEMENT_KIND_ORNAMENT);
        e.name = QStringLiteral("Mon image %1").arg(i);
        all.push_back(std::move(e));
    }
    return all;
}

// Sixty motif keys, twice the thirty the tags use, plus one key per colour; they are serialised
// and parsed back through Vocabulary::parse.
Vocabulary makeVocabulary()
{
    Json keys = Json::array();
    for (int i = 0; i < 60; ++i)
        keys.push_back({{"cle", "motif" + std::to_string(i)}, {"axe", "motif"}, {"libelles", {{"fr", "Motif " + std::to_string(i)}}}});
    for (const char* c : {"rose", "blanc", "dore", "vert"})
        keys.push_back({{"cle", c}, {"axe", "couleur"}, {"libelles", {{"fr", c}}}});
    return Vocabulary::parse(Json {{"cles", keys}}.dump());
}

// Times one grid refresh in milliseconds. When post is set, it narrows the elements after the
// regular filters, as a search would.
double catalogueView(const LibraryElements& all, const Vocabulary& vocabulary, const ElementFilters& filters,
    const std::function<bool(const LibraryElement&)>& post)
{
    QElapsedTimer clock;
    clock.start();
    // As the grid does it: the kept elements copied once, sorted in place,
    // grouped and named by reference.
    LibraryElements kept;
    // Reserving for the whole library keeps the copy loop from reallocating even when every
    // element passes.
    kept.reserve(all.size());
    for (const LibraryElement& e : all)
        if (matchesElementFilters(e, filters) && (!post || post(e)))
            kept.push_back(e);
    kept = sortElements(std::move(kept), QStringLiteral("catalog"));
    const ElementGroups groups =
        groupElementVariants(std::move(kept), true, QString::fromLatin1(ELEMENT_ORIENTATION_LANDSCAPE));
    QStringList names;
    names.reserve(int(groups.size()));
    for (const ElementGroup& g : groups)
        names << composeElementName(g.representative(), QStringLiteral("fr"), QStringLiteral("Fond"), {}, &vocabulary);
    const QStringList numbered = numberDuplicateNames(names);
    return double(clock.nsecsElapsed()) / 1e6 + (numbered.isEmpty() ? 0 : 0);
}

} // namespace

int main(int argc, char** argv)
{
    // The temporary folder is put in the environment before QApplication starts, so every user
    // folder resolved later lies inside it; the folder is removed when root goes out of scope at
    // the end of main.
    QTemporaryDir root;
    qputenv(PlatformPaths::kScratchRootVariable, root.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const vellumo::bench::TextsAndTheme textsAndTheme;

    const LibraryElements all = makeLibrary();
    const Vocabulary vocabulary = makeVocabulary();
    ElementFilters catalog;
    catalog.source = QString::fromLatin1(ELEMENT_SOURCE_CATALOG);
    // The catalogue filter keeps the 10,000 catalogue pieces and drops the 500 user images.
    line("catalogue view: filter, sort, group, name (10,500 elements)", catalogueView(all, vocabulary, catalog, {}), "ms",
        "< 150 ms");
    ElementFilters ornaments = catalog;
    ornaments.kind = QString::fromLatin1(ELEMENT_KIND_ORNAMENT);
    const QString needle = QStringLiteral("orn_12");
    // Keeps ornaments tagged rose (i divisible by 4) whose id contains orn_12. For i = 1204, the
    // id ends in orn_1204, 1204 % 4 = 0 and 1204 % 5 = 4, so it is kept, while i = 1200 is a
    // background and is dropped.
    line("filter and search change", catalogueView(all, vocabulary, ornaments, [&](const LibraryElement& e) {
        return e.color_tags.contains(QStringLiteral("rose")) && e.id.contains(needle);
    }), "ms", "< 50 ms");

    // Thumbnails in the mirror, none decoded yet.
    const QString mirror = getCatalogueDir();
    // One 256 x 256 PNG is encoded once and written under each catalogue ornament's thumbnail
    // path, so the grid reads real files while nothing is decoded before the scroll.
    QImage tile(256, 256, QImage::Format_ARGB32);
    tile.fill(QColor(200, 120, 140));
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        tile.save(&buffer, "PNG");
    }
    LibraryElements flat;
    for (const LibraryElement& e : all)
        if (e.isCatalog() && e.kind == QLatin1String(ELEMENT_KIND_ORNAMENT))
            flat.push_back(e);
    // One file per flat ornament, 8,000 in all; mkpath creates each collection folder first.
    for (const LibraryElement& e : flat) {
        const QString path = mirror + QLatin1Char('/') + *e.thumbnail_path;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(png);
    }
    // The loader returns the raw bytes and throws when a file can't be opened.
    FileThumbnailLoader loader([](const QString& path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("illisible");
        return f.readAll();
    });
    ElementGridView view(&loader);
    view.resize(1000, 800);
    view.show();
    view.setElements(flat);
    // One pass of the event loop lets the view lay out, so the scroll bar's maximum covers every
    // tile before the loop reads it.
    app.processEvents();
    QScrollBar* bar = view.verticalScrollBar();
    qint64 worstTurn = 0;
    int steps = 0;
    QElapsedTimer whole;
    whole.start();
    // Scrolls in steps of 120 pixels. Each turn repaints the viewport synchronously and drains
    // pending events, so worstTurn is the longest interface-thread turn in whole milliseconds.
    for (int y = 0; y <= bar->maximum(); y += 120, ++steps) {
        QElapsedTimer turn;
        turn.start();
        bar->setValue(y);
        view.viewport()->repaint();
        app.processEvents();
        worstTurn = std::max(worstTurn, turn.elapsed());
    }
    line("flat ornament grid scrolled, worst interface turn", double(worstTurn), "ms", "< 16 ms");
    std::printf("%-58s %10d steps over %lld ms, %d decodes off the interface thread\n", "", steps,
        static_cast<long long>(whole.elapsed()), loader.decodeCount());

    // Used pieces over 5,000 projects.
    QProcessEnvironment env;
    // A default QProcessEnvironment is empty, so the capabilities are built from no variables.
    auto capabilities = std::make_shared<const CapabilitySet>(CapabilitySet::production(ConfigRecord::fromEnvironment(env)));
    auto files = std::make_shared<const FileSystemService>(
        capabilities, std::make_shared<FileAccessGrants>(), PlatformPaths::scopeVariables());
    std::vector<ProjectRef> projects;
    const QString folder = PlatformPaths::documents() + QStringLiteral("/Vellumo/projects");
    QDir().mkpath(folder);
    // Each project lists 12 image elements with ids piece-((i*7+k) % 900). Project 200 starts at
    // 1400 % 900 = 500 and uses piece-500 to piece-511, so the ids repeat across projects.
    for (int i = 0; i < PROJECTS; ++i) {
        Json elements = Json::array();
        for (int k = 0; k < 12; ++k)
            elements.push_back({{"type", "image"}, {"catalogElementId", "piece-" + std::to_string((i * 7 + k) % 900)}});
        const QString path = folder + QStringLiteral("/p%1.json").arg(i);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(QByteArray::fromStdString(Json {{"elements", elements}, {"assets", {{"images", Json::array()}}}}.dump()));
        projects.push_back({QStringLiteral("id%1").arg(i), path, QStringLiteral("2026-01-01"), false});
    }
    // Both passes use the same scan settings and project list, so the second pass runs over files
    // the first has already seen.
    const UsedPiecesScan scan {files.get(), PlatformPaths::appData() + QStringLiteral("/Vellumo/pieces-utilisees.json"), {}};
    QElapsedTimer clock;
    clock.start();
    UsedPieces used = scanUsedPiecesNow(projects, scan);
    const double first = double(clock.nsecsElapsed()) / 1e6;
    // Reported as files per second: 5,000 projects scanned in 2,500 ms gives 2,000 f/s.
    line("used pieces, first scan of 5,000 projects", PROJECTS / (first / 1000.0), "f/s", "reported");
    clock.restart();
    used = scanUsedPiecesNow(projects, scan);
    line("used pieces, unchanged rescan", double(clock.nsecsElapsed()) / 1e6, "ms", "< 300 ms");
    // The exit status is 1 when the rescan finds no catalogue pieces, so a run that read nothing
    // does not count as a success.
    return used.catalogue.isEmpty() ? 1 : 0;
}
