// The catalogue at scale: 10,000 pieces in 40 collections, parsed, loaded
// into the element store (forced and unchanged), listed with filters and a
// sort, and synchronised against a local server that answers 304 to every
// file.
//
//   vellumo_bench_catalogue [runs, default 5]
//
// Runs in a temporary folder (every user folder is redirected there) on the
// real file-system service, a real kestrane.db and a real HTTP client.

#include "config/CapabilitySet.h"
#include "core/JsonWriter.h"
#include "database/Database.h"
#include "database/LibraryThread.h"
#include "database/LocalDatabase.h"
#include "library/CatalogLocalLoader.h"
#include "library/CatalogParsers.h"
#include "library/CatalogRemoteLoader.h"
#include "library/CatalogueContext.h"
#include "library/ElementStore.h"
#include "platform/FileAccessGrants.h"
#include "platform/FileSystemService.h"
#include "platform/HttpClient.h"
#include "platform/LocalStorage.h"
#include "platform/PlatformPaths.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

using namespace vellumo;

namespace {

// Forty collections of 250 pieces give the 10,000 pieces that the parse check and the printed
// header count on (40 × 250).
constexpr int COLLECTIONS = 40;
constexpr int PIECES_PER_COLLECTION = 250;

using Clock = std::chrono::steady_clock;

// Wall time of one call to work, in milliseconds, on the steady clock so that a change of the
// system clock cannot skew it.
double millisecondsOf(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Upper median: with four values it returns the third after sorting. It needs at least one value,
// and main clamps runs to 1 or more so every list gets one.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Builds the text of one collection file: header fields, then 250 pieces whose fields cycle with
// the piece index, so type, orientation, destination and tags vary across pieces.
std::string collectionText(int c)
{
    static const char* const motifs[] = {"fleur", "etoile", "coeur", "feuille", "lune", "vague"};
    static const char* const colours[] = {"or", "rose", "bleu", "vert", "noir"};
    Json file = Json::object();
    file["schema_version"] = "1.0";
    Json collection = Json::object();
    collection["slug"] = "collection-" + std::to_string(c);
    collection["nom"] = "Collection " + std::to_string(c);
    // Odd collection numbers get the family "boheme", even ones "classique".
    collection["famille"] = c % 2 ? "boheme" : "classique";
    collection["type"] = "signee";
    collection["occasions"] = Json::array({"mariage", "anniversaire"});
    collection["publie_le"] = "2024-05-01";
    file["collection"] = collection;
    Json pieces = Json::array();
    for (int i = 0; i < PIECES_PER_COLLECTION; ++i) {
        Json p = Json::object();
        // Piece 12 of collection 3: 12 % 3 is 0, so id "collection-3_fond_piece-12", type "fond",
        // group "g3", destination "impression" (12 % 5 is 2), orientation "vertical", tintable,
        // motifs "fleur" and "etoile", colour "bleu".
        const std::string id = "collection-" + std::to_string(c) + (i % 3 ? "_orn_" : "_fond_") + "piece-" + std::to_string(i);
        p["id"] = id;
        p["fichier"] = id + ".png";
        p["vignette"] = id + "_v.png";
        p["type"] = i % 3 ? "ornement" : "fond";
        p["groupe"] = "g" + std::to_string(i / 4);
        p["destination"] = i % 5 ? "impression" : "ecran";
        p["orientation"] = i % 2 ? "horizontal" : "vertical";
        p["resolution"] = "1800x1200";
        p["poids"] = 100000 + i;
        p["teintable"] = i % 2 == 0;
        // Two neighbouring motifs from the six-entry list, so "fleur" tags every piece whose index
        // gives i % 6 of 0 or 5; the filtered listing later selects on that tag.
        p["tags_motifs"] = Json::array({motifs[i % 6], motifs[(i + 1) % 6]});
        p["tags_couleurs"] = Json::array({colours[i % 5]});
        p["tags_occasions"] = Json::array({"noel"});
        pieces.push_back(std::move(p));
    }
    file["pieces"] = std::move(pieces);
    return toJsonText(file);
}

// Each index entry's path is relative to the base URL and matches the key the server stores under
// "/prod/".
std::string indexText()
{
    Json index = Json::object();
    index["schema_version"] = "1.0";
    Json entries = Json::array();
    for (int c = 0; c < COLLECTIONS; ++c) {
        Json e = Json::object();
        e["slug"] = "collection-" + std::to_string(c);
        e["chemin"] = "collections/collection-" + std::to_string(c) + "/collection.json";
        e["nb_pieces"] = PIECES_PER_COLLECTION;
        entries.push_back(std::move(e));
    }
    index["collections"] = std::move(entries);
    return toJsonText(index);
}

// Static files with ETags; a matching If-None-Match gets 304.
class LocalServer
{
public:
    // Takes the file map by value and keeps it. The handler looks up the exact request path,
    // answers 404 when it is absent, and otherwise sends the content with an ETag.
    explicit LocalServer(std::map<std::string, std::string> files)
        : m_files(std::move(files))
    {
        m_server.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            const auto it = m_files.find(req.path);
            if (it == m_files.end()) {
                res.status = 404;
                return;
            }
            // The ETag is the quoted std::hash of the file text, so within one process it stays
            // the same for as long as the text does. A request that sends it back in If-None-Match
            // gets 304 with no body.
            const std::string etag = "\"" + std::to_string(std::hash<std::string>()(it->second)) + "\"";
            res.set_header("ETag", etag);
            if (req.get_header_value("If-None-Match") == etag) {
                res.status = 304;
                return;
            }
            res.set_content(it->second, "application/json");
        });
        // Binds to a free loopback port first, so port() is known before the listener thread
        // starts.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        // listen_after_bind blocks until stop(), so it runs on a thread of its own.
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // Spins until the server is running, so that a request made right after construction does
        // not find it still starting.
        while (!m_server.is_running())
            std::this_thread::yield();
    }
    ~LocalServer()
    {
        // stop() makes the listening call return. Joining before stopping would wait forever.
        m_server.stop();
        m_thread.join();
    }
    int port() const { return m_port; }

private:
    std::map<std::string, std::string> m_files;
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
};

// Waits for the future while turning a local event loop, so that work reporting back through this
// thread's events can finish. The second isFinished check lets a future that ended while the
// watcher was being connected skip exec().
template <class T>
T wait(QFuture<T> future)
{
    if (!future.isFinished()) {
        QEventLoop loop;
        QFutureWatcher<T> watcher;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(future);
        if (!future.isFinished())
            loop.exec();
    }
    return future.result();
}

// Marks "OVER" unless the figure is strictly below the target: 1000.0 against a target of 1000
// prints OVER.
void line(const char* what, double ms, double target, const char* unit = "ms")
{
    std::printf("%-52s %9.1f %s   target %6.0f %s   %s\n", what, ms, unit, target, unit, ms < target ? "ok" : "OVER");
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir root;
    // Every user folder is pointed into the temporary folder before the application object exists,
    // so the database, the local storage and the mirror below all land there.
    qputenv(PlatformPaths::kScratchRootVariable, root.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // A non-numeric or zero argument makes atoi return 0, which the clamp turns into 1 run.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    std::vector<std::string> texts;
    std::map<std::string, std::string> served;
    // The same texts feed the in-memory parse timing and the server's map, keyed by URL path under
    // "/prod/".
    const std::string index = indexText();
    served["/prod/catalog.json"] = index;
    for (int c = 0; c < COLLECTIONS; ++c) {
        texts.push_back(collectionText(c));
        served["/prod/collections/collection-" + std::to_string(c) + "/collection.json"] = texts.back();
    }
    LocalServer server(served);
    const QString base = QStringLiteral("http://127.0.0.1:%1/prod/").arg(server.port());

    QProcessEnvironment env;
    // The catalogue URL reaches the capabilities only through this record, not the process
    // environment; a default-built QProcessEnvironment starts empty.
    env.insert(ConfigRecord::CATALOGUE_URL_VARIABLE, base);
    auto capabilities = std::make_shared<const CapabilitySet>(CapabilitySet::production(ConfigRecord::fromEnvironment(env)));
    auto files = std::make_shared<const FileSystemService>(
        capabilities, std::make_shared<FileAccessGrants>(), PlatformPaths::scopeVariables());

    std::printf("%d pieces in %d collections, median of %d runs\n\n", COLLECTIONS * PIECES_PER_COLLECTION, COLLECTIONS, runs);

    std::vector<double> parse;
    size_t parsed = 0;
    for (int r = 0; r < runs; ++r)
        parse.push_back(millisecondsOf([&] {
            // Each run counts again from zero, and the last run's total is checked against 10,000.
            parsed = 0;
            for (int c = 0; c < COLLECTIONS; ++c)
                parsed += parseCatalogPieces(texts[size_t(c)], QStringLiteral("collections/collection-%1").arg(c)).size();
        }));
    if (parsed != size_t(COLLECTIONS * PIECES_PER_COLLECTION))
        std::printf("  !! %zu pieces parsed\n", parsed);

    // The mirror as a synchronisation leaves it.
    const QString mirror = PlatformPaths::appData() + QStringLiteral("/Vellumo/catalogue");
    for (const auto& [path, text] : served) {
        // mid(5) drops the leading "/prod", so "/prod/catalog.json" lands at mirror +
        // "/catalog.json".
        const QString target = mirror + QString::fromStdString(path).mid(5);
        QDir().mkpath(QFileInfo(target).path());
        QFile f(target);
        f.open(QIODevice::WriteOnly);
        f.write(text.data(), qint64(text.size()));
    }

    std::vector<double> forced, unchanged, listAll, listFiltered;
    {
        LocalDatabase db;
        db.runStartup();
        db.writeSetting(QStringLiteral("catalog_base_url"), base);
        CatalogueMemory memory;
        LocalStorage storage(LocalStorage::defaultPath());
        const LibraryClock clock = systemLibraryClock();
        for (int r = 0; r < runs; ++r) {
            // The forced load (true) rewrites the rows on every run. The unchanged load (false)
            // follows it in the same run, so it meets the state just written and is expected to
            // answer "unchanged"; any other status prints a warning.
            forced.push_back(millisecondsOf(
                [&] { CatalogLocalLoader(db.database(), *files, memory, storage, clock).loadLocalCatalog(true); }));
            unchanged.push_back(millisecondsOf([&] {
                const auto result = CatalogLocalLoader(db.database(), *files, memory, storage, clock).loadLocalCatalog(false);
                if (result.status != QLatin1String("unchanged"))
                    std::printf("  !! unchanged load answered %s\n", qPrintable(result.status));
            }));
        }
        ElementStore store(db.database(), files.get(), [] { return QStringLiteral("2024-05-01T00:00:00.000Z"); });
        ElementFilters filtered;
        filtered.source = QStringLiteral("catalog");
        filtered.tags = {QStringLiteral("fleur")};
        // Pieces are named from their ids ("piece-12" reads "Piece 12"); the
        // search ignores case and accents.
        filtered.search = QStringLiteral("PIÈCE 1");
        filtered.sort = QStringLiteral("name");
        size_t all = 0;
        size_t kept = 0;
        // all and kept hold the last run's counts for the summary line.
        for (int r = 0; r < runs; ++r) {
            listAll.push_back(millisecondsOf([&] { all = store.listElements({}).size(); }));
            listFiltered.push_back(millisecondsOf([&] { kept = store.listElements(filtered).size(); }));
        }
        std::printf("listed %zu rows; %zu kept by the filters\n", all, kept);
    }

    std::vector<double> sync304;
    {
        LibraryThread library;
        HttpClient http(capabilities);
        CatalogueEndpoint endpoint;
        endpoint.defaultBaseUrl = base;
        qint64 now = QDateTime::currentMSecsSinceEpoch();
        LocalStorage storage(LocalStorage::defaultPath());
        // The loader's clock reads this local value. Each timed run moves it two check intervals
        // ahead, so more than one interval has passed since the previous synchronisation.
        CatalogueContext context(library, http, files, storage, endpoint, [&now] { return now; });
        CatalogRemoteLoader loader(context);
        // An untimed first synchronisation with {true}. The timed runs after it expect no refresh
        // and reason "ok", and print a warning otherwise.
        const auto first = wait(loader.syncCatalogFromRemote({true}));
        if (first.reason != QLatin1String("ok"))
            std::printf("  !! first synchronisation: %s\n", qPrintable(first.reason));
        for (int r = 0; r < runs; ++r) {
            now += 2 * CATALOG_CHECK_INTERVAL_MS;
            sync304.push_back(millisecondsOf([&] {
                const auto result = wait(loader.syncCatalogFromRemote());
                if (result.refreshed || result.reason != QLatin1String("ok"))
                    std::printf("  !! all-304 synchronisation: %s refreshed %d\n", qPrintable(result.reason), result.refreshed);
            }));
        }
        // Stops the library thread, with a ten-second bound, before the objects of this scope are
        // destroyed.
        library.shutdown(std::chrono::seconds(10));
    }

    // The summary comes after every timing, so the runs' warning lines appear above it.
    line("parse 40 collection files", median(parse), 200);
    line("forced local load (replace 10,000 rows, prune)", median(forced), 1000);
    line("unchanged local load", median(unchanged), 50);
    line("list every row, filtered and sorted by name", median(listFiltered), 150);
    line("list every row (no filter)", median(listAll), 150);
    line("synchronisation, every file answering 304", median(sync304), 300);
    return 0;
}
