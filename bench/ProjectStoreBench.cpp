// The project library at scale: a projects folder of generated projects,
// indexed from scratch and again when nothing changed, listed with its
// presence checks, and a trash of a fifth of it emptied.
//
//   vellumo_bench_project_store [projects, default 5000] [runs, default 5]
//
// Runs in a temporary folder (every user folder is redirected there) on the
// real file-system service and a real kestrane.db.

#include "config/CapabilitySet.h"
#include "core/JsonWriter.h"
#include "database/Database.h"
#include "database/LocalDatabase.h"
#include "document/ProjectFileReader.h"
#include "platform/FileAccessGrants.h"
#include "platform/FileSystemService.h"
#include "platform/PlatformPaths.h"
#include "projects/ProjectStore.h"
#include "projects/ServiceStoreFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace vellumo;

namespace {

using Clock = std::chrono::steady_clock;

// Times a single call on the steady clock, so changes to the wall clock cannot skew it, and
// returns milliseconds.
double millisecondsOf(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// `prefix` followed by `n`.
std::string numbered(const char* prefix, int n)
{
    // For example, numbered("Projet ", 12) gives "Projet 12".
    std::string s(prefix);
    s += std::to_string(n);
    return s;
}

// A layout of ordinary size without embedded images: a background, photo
// zones, texts and shapes (about 4 KB of JSON).
std::string projectText(int n)
{
    Json metadata = Json::object();
    char id[64];
    // The id is zero-padded to six digits, so n = 42 gives "bench-000042".
    std::snprintf(id, sizeof id, "bench-%06d", n);
    jsonSet(metadata, "id", id);
    jsonSet(metadata, "name", numbered("Projet ", n));
    jsonSet(metadata, "created_at", "2024-01-01T00:00:00.000Z");
    char updated[32];
    // For n = 30 this gives "2024-07-03T06:00:00.000Z" (month 1 + 30 % 12, day 1 + 30 % 28, hour
    // 30 % 24).
    std::snprintf(updated, sizeof updated, "2024-%02d-%02dT%02d:00:00.000Z", 1 + n % 12, 1 + n % 28, n % 24);
    jsonSet(metadata, "updated_at", updated);
    jsonSet(metadata, "author", "");
    jsonSet(metadata, "event_code", nullptr);
    // Spreads the projects over twenty folders, "Mariages 0" through "Mariages 19".
    jsonSet(metadata, "tags", Json::array({numbered("_dossier:Mariages ", n % 20)}));
    // Every third project (n divisible by 3) is marked published, with one of forty events.
    if (n % 3 == 0) {
        jsonSet(metadata, "status", "published");
        jsonSet(metadata, "lastPublishedEventId", numbered("ev", n % 40));
        jsonSet(metadata, "lastPublishedEventName", numbered("Salon ", n % 40));
    }
    // Fourteen elements in total: four photo zones, six texts and four shapes.
    Json elements = Json::array();
    for (int i = 0; i < 4; ++i)
        elements.push_back({{"id", numbered("z", i)}, {"type", "photo_zone"}, {"x", 50 + i * 300}, {"y", 100},
            {"width", 280}, {"height", 420}, {"rotation", 0}, {"zIndex", i}, {"borderRadius", 12}});
    for (int i = 0; i < 6; ++i)
        elements.push_back({{"id", numbered("t", i)}, {"type", "text"}, {"x", 100}, {"y", 1300 + i * 60},
            {"width", 1000}, {"height", 50}, {"text", "Léa & Tom — 14 juin 2025"}, {"fontFamily", "Great Vibes"},
            {"fontSize", 48}, {"color", "#3a2b1c"}, {"textAlign", "center"}, {"zIndex", 10 + i}});
    for (int i = 0; i < 4; ++i)
        elements.push_back({{"id", numbered("s", i)}, {"type", "shape"}, {"shapeType", "rectangle"},
            {"x", 20 * i}, {"y", 20 * i}, {"width", 1160}, {"height", 1760}, {"fill", "transparent"},
            {"stroke", "#c9a96e"}, {"strokeWidth", 4}, {"zIndex", 20 + i}});
    Json file = Json::object();
    jsonSet(file, "format_version", "1.0");
    jsonSet(file, "metadata", metadata);
    jsonSet(file, "canvas", {{"width", 1200}, {"height", 1800}, {"backgroundColor", "#fdf8f0"}, {"printFormat", "4x6"}});
    jsonSet(file, "elements", elements);
    // The image list is empty, so the file embeds no pictures.
    jsonSet(file, "assets", {{"images", Json::array()}});
    return toJsonText(file);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The rate is files divided by seconds; 5000 files in 250 ms prints 20000 files/s.
void line(const char* what, double ms, int files)
{
    std::printf("%-44s %9.1f ms  %10.0f files/s\n", what, ms, files / (ms / 1000.0));
}

} // namespace

int main(int argc, char** argv)
{
    // The trash takes a fifth of the projects by integer division, so a count of 7 trashes 1.
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const int trashed = count / 5;

    QTemporaryDir root;
    qputenv(PlatformPaths::kScratchRootVariable, root.path().toUtf8());
    qputenv("QT_LOGGING_RULES", "*.info=false");
    QCoreApplication app(argc, argv);

    const auto capabilities = std::make_shared<const CapabilitySet>(CapabilitySet::production(ConfigRecord::defaults()));
    const auto service = std::make_shared<const FileSystemService>(
        capabilities, std::make_shared<FileAccessGrants>(), PlatformPaths::scopeVariables());
    ProjectStore store(std::make_shared<ServiceStoreFiles>(service), StoreFolders::platform());
    // Wraps lireFichierProjet as the reader the store uses to parse each file's text.
    const ProjectStore::Lecteur parse = [](std::string_view text) { return lireFichierProjet(text); };

    QDir().mkpath(PlatformPaths::appData());
    // The database file lives in the redirected app data folder and must be started before its
    // Database is used.
    LocalDatabase local(PlatformPaths::appData() + "/kestrane.db");
    local.ensureStarted();
    Database& db = local.database();

    const QString dir = store.getProjectsDir(db);
    QDir().mkpath(dir);
    // File generation is timed apart and printed as not belonging to the store.
    const double generated = millisecondsOf([&] {
        for (int n = 0; n < count; ++n) {
            QFile f(dir + QStringLiteral("/Projet %1.vlmo").arg(n));
            if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray::fromStdString(projectText(n))) < 0)
                std::abort();
        }
    });
    std::printf("%d projects, %d trashed, median of %d runs where repeated\n", count, trashed, runs);
    line("generate the files (not the store)", generated, count);

    int added = 0;
    // A short first index is reported rather than aborted, so the later figures still print.
    line("re-index from scratch", millisecondsOf([&] { added = store.reindexer(db, parse); }), count);
    if (added != count)
        std::printf("  !! %d of %d added\n", added, count);

    std::vector<double> unchanged, listing, recents;
    for (int r = 0; r < runs; ++r) {
        unchanged.push_back(millisecondsOf([&] {
            // With no file changed since the last index, a second pass must add nothing; any
            // addition aborts.
            if (store.reindexer(db, parse) != 0)
                std::abort();
        }));
        listing.push_back(millisecondsOf([&] {
            // Listing must return every project, or the run aborts.
            if (int(store.listerProjets(db).size()) != count)
                std::abort();
        }));
        recents.push_back(millisecondsOf([&] { store.listerRecents(db, 20); }));
    }
    const double unchangedMs = median(unchanged);
    const double listingMs = median(listing);
    line("re-index, nothing changed", unchangedMs, count);
    line("list with presence checks", listingMs, count);
    line("list the 20 recent files", median(recents), 20);

    // The first fifth of the listing is moved to the trash one project at a time.
    const std::vector<ProjectEntry> entries = store.listerProjets(db);
    line("move to the trash (one by one)", millisecondsOf([&] {
        for (int i = 0; i < trashed; ++i)
            store.mettreALaCorbeille(db, entries[size_t(i)].id);
    }), trashed);
    ProjectStore::ResultatVidage emptied;
    line("empty the trash", millisecondsOf([&] { emptied = store.viderCorbeille(db); }), trashed);
    // After emptying, the deleted count should equal the trashed count with none remaining;
    // otherwise the counts are printed.
    if (emptied.supprimes != trashed || emptied.restants != 0)
        std::printf("  !! %d deleted, %d remaining\n", emptied.supprimes, emptied.restants);

    std::printf("\ntargets: listing %d under 200 ms: %s (%.1f ms); unchanged re-index under 1 s: %s (%.1f ms)\n", count,
        listingMs < 200 ? "met" : "MISSED", listingMs, unchangedMs < 1000 ? "met" : "MISSED", unchangedMs);
    // The recent list returns twenty rows: its cost may not follow the library.
    const double recentsMs = median(recents);
    std::printf("         20 recent files under 5 ms whatever the library: %s (%.1f ms)\n", recentsMs < 5 ? "met" : "MISSED",
        recentsMs);
    // Returns 0 even when a target is missed, so misses appear only in the printed output.
    return 0;
}
