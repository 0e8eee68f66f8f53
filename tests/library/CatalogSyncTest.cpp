/*
 * Drives CatalogRemoteLoader against a test HTTP server that serves eight collections holding ten
 * pieces, with the loader reading its time from the adjustable nowMs. Each test checks what a
 * synchronisation returns, which requests it sends, and what it leaves in the mirror folder, the
 * storage keys and the elements table. The first sync fetches the index and every collection file.
 * Later syncs are throttled for an hour unless forced, send conditional requests with the stored
 * validators, and fall back on full downloads when a mirrored file is gone. A parameterised suite
 * then has the server send bad paths, broken JSON, oversized, stalled or dropped bodies and error
 * statuses, and checks that the earlier mirror and rows survive and that nothing is written
 * outside the catalogue folder.
 */
#include "LibraryTestSupport.h"

#include "library/CatalogStorageKeys.h"
#include "core/JsonWriter.h"
#include "library/LibraryFolders.h"

#include <QDir>
#include <QFile>

using namespace vellumo;
using namespace vellumo::test;

namespace {

// One hour in milliseconds, the unit nowMs is counted in.
constexpr qint64 HOUR = 3600000;

// The fixture catalogue is boheme with three ornaments plus c0 to c6 with one fond each: 8
// collections and 10 pieces. publish makes the current content visible to the server. The 5000 ms
// idle limit bounds how long a request may wait without receiving data.
class CatalogSyncTest : public LibraryTest
{
protected:
    CatalogSyncTest()
    {
        std::vector<FakeCatalogue::Piece> boheme;
        for (int i = 0; i < 3; ++i)
            boheme.push_back(FakeCatalogue::piece(QStringLiteral("boheme_orn_%1").arg(i)));
        catalogue.addCollection(FakeCatalogue::collection(QStringLiteral("boheme"), boheme));
        for (int c = 0; c < 7; ++c)
            catalogue.addCollection(FakeCatalogue::collection(
                QStringLiteral("c%1").arg(c), {FakeCatalogue::piece(QStringLiteral("c%1_fond").arg(c), QStringLiteral("fond"))}));
        catalogue.publish();
        CatalogueLimits limits;
        limits.idleMs = 5000;
        context.setLimits(limits);
    }

    // valueOf waits for the future and returns its result, and force bypasses the hourly throttle.
    CatalogSyncResult sync(bool force = false) { return valueOf(loader.syncCatalogFromRemote({force})); }

    // Counts only rows whose source is 'catalog', the rows that a catalogue sync writes.
    int catalogRows()
    {
        return onLibrary([](Database& db) {
            return int(db.selectValue(QStringLiteral("SELECT count(*) FROM elements WHERE source = 'catalog'"))->toInteger());
        });
    }

    // These server-side paths are the keys used to hold, release, count or list requests for one
    // file.
    QString indexPath() const { return catalogue.serverPath(QStringLiteral("catalog.json")); }
    QString collectionPath(const QString& slug) const
    {
        return catalogue.serverPath(QStringLiteral("collections/%1/collection.json").arg(slug));
    }
};

// Builds a complete expected result so that EXPECT_EQ compares every field. offline is derived
// from the reason and is true only for "offline".
CatalogSyncResult expected(QString status, std::optional<int> collections, std::optional<int> pieces, bool checked,
    bool refreshed, QString reason, std::optional<qint64> lastSyncOk)
{
    CatalogSyncResult r;
    r.load = {std::move(status), collections, pieces};
    r.checked = checked;
    r.refreshed = refreshed;
    r.offline = reason == QLatin1String("offline");
    r.reason = std::move(reason);
    r.lastSyncOk = lastSyncOk;
    return r;
}

} // namespace

TEST_F(CatalogSyncTest, ASynchronisationMirrorsTheCatalogueThenAsksOnlyOnceAnHour)
{
    const qint64 first = nowMs;
    // The first sync reports 8 collections and 10 pieces, checked and refreshed, with its success
    // stamped at `first`.
    EXPECT_EQ(sync(), expected("loaded", 8, 10, true, true, "ok", first));
    EXPECT_EQ(catalogRows(), 10);
    EXPECT_EQ(contentOf(mirror(QStringLiteral("catalog.json"))), catalogue.indexText());
    EXPECT_EQ(contentOf(mirror(QStringLiteral("collections/boheme/collection.json"))),
        catalogue.collectionText(*catalogue.find(QStringLiteral("boheme"))));
    EXPECT_EQ(storedItem(storage, KEY_INDEX_ETAG), QStringLiteral("\"catalog.json-v1\""));
    EXPECT_EQ(CatalogRemoteLoader::getLastCatalogSyncOk(storage), first);
    // The credential goes with every catalogue request.
    for (const FakeRequest& r : server.requests())
        EXPECT_EQ(r.header("Authorization"), "Bearer test-catalogue-key") << r.path.toStdString();
    // Nine requests in all: the index plus one for each of the eight collection files.
    EXPECT_EQ(server.requestCount(), 9);

    // Ten minutes on is still inside the hour, so the sync returns unchanged with the reason
    // throttled, sends nothing and keeps the earlier lastSyncOk.
    nowMs += 10 * 60000;
    server.clearLog();
    EXPECT_EQ(sync(), expected("unchanged", std::nullopt, std::nullopt, false, false, "throttled", first));
    EXPECT_EQ(server.requestCount(), 0);

    // Forced: one conditional request per file, all answered 304.
    EXPECT_EQ(sync(true), expected("loaded", 8, 10, true, false, "ok", nowMs));
    // The 304 answers leave refreshed false, yet the status is loaded from the mirror and
    // lastSyncOk moves to the new time. The index sends its stored ETag, and collection files send
    // an If-Modified-Since date.
    EXPECT_EQ(server.requestCount(), 9);
    EXPECT_EQ(server.requests(indexPath()).front().header("If-None-Match"), "\"catalog.json-v1\"");
    EXPECT_FALSE(server.requests(collectionPath(QStringLiteral("boheme"))).front().header("If-Modified-Since").isEmpty());

    // A last check in the future (the clock was set back) does not throttle.
    nowMs -= 3 * 24 * HOUR;
    server.clearLog();
    // With the clock three days back, the stored check time lies ahead, so the index is asked
    // again. Its 304 gives status unchanged with checked true.
    EXPECT_EQ(sync(), expected("unchanged", std::nullopt, std::nullopt, true, false, "ok", nowMs));
    EXPECT_EQ(server.requestCount(indexPath()), 1);

    // A changed collection is fetched again and the rows reloaded.
    nowMs += 2 * HOUR;
    // Adding a piece to c3 and republishing changes that collection, so two hours later the sync
    // reports 11 pieces.
    catalogue.find(QStringLiteral("c3"))->pieces.push_back(FakeCatalogue::piece(QStringLiteral("c3_orn")));
    catalogue.publish();
    EXPECT_EQ(sync(), expected("loaded", 8, 11, true, true, "ok", nowMs));
}

TEST_F(CatalogSyncTest, CallsDuringASynchronisationShareIt)
{
    // Holding the index keeps the first call in flight. The second call, even though forced, joins
    // it and gets the same result, and only one index request reaches the server.
    server.hold(indexPath());
    QFuture<CatalogSyncResult> a = loader.syncCatalogFromRemote();
    QFuture<CatalogSyncResult> b = loader.syncCatalogFromRemote({true});
    // Waits up to ten seconds for the held request to arrive before releasing it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.heldCount(indexPath()) == 1; }, 10000));
    server.release(indexPath());
    EXPECT_EQ(valueOf(a), valueOf(b));
    EXPECT_EQ(server.requestCount(indexPath()), 1);
    // Once settled, the next call starts its own.
    nowMs += 2 * HOUR;
    sync();
    EXPECT_EQ(server.requestCount(indexPath()), 2);
}

// The program closed while the first synchronisation was fetching the
// collection files: the index had answered, nothing was mirrored yet.
TEST_F(CatalogSyncTest, AnInterruptedFirstSynchronisationLeavesTheNextStartFreeToSync)
{
    const QString boheme = collectionPath(QStringLiteral("boheme"));
    server.hold(boheme);
    {
        // A second loader on the same context runs while boheme's file is held, and it is
        // destroyed with its sync still pending.
        CatalogRemoteLoader closing(context);
        QFuture<CatalogSyncResult> cut = closing.syncCatalogFromRemote();
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.heldCount(boheme) == 1; }, 10000));
        // Whatever the index answer left behind is written before the
        // collection files are asked for.
        waitDone(context.run([](Database&, const FileSystemService&, CatalogueMemory&) {}));
        EXPECT_FALSE(cut.isFinished());
    }
    server.release(boheme);
    // Nothing was mirrored, not even the index that had already answered, so the next start does
    // not count as synced.
    EXPECT_FALSE(exists(mirror(QStringLiteral("catalog.json"))));

    // Only two minutes later, the empty mirror lets the sync go ahead despite the recent check,
    // with one index request and all 10 rows.
    nowMs += 2 * 60000;
    server.clearLog();
    EXPECT_EQ(sync(), expected("loaded", 8, 10, true, true, "ok", nowMs));
    EXPECT_EQ(server.requestCount(indexPath()), 1);
    EXPECT_EQ(catalogRows(), 10);

    // A recent check with nothing mirrored (left so by an earlier version,
    // or the mirror removed by hand) does not hold the catalogue back either.
    QDir(catalogueDir()).removeRecursively();
    // Writes a recent check time straight into storage after the mirror folder has been removed.
    storeItem(storage, KEY_LAST_CHECK, QString::number(nowMs));
    nowMs += 60000;
    server.clearLog();
    const CatalogSyncResult again = sync();
    EXPECT_TRUE(again.checked);
    EXPECT_EQ(again.reason, QStringLiteral("ok"));
    EXPECT_EQ(again.load.status, QStringLiteral("loaded"));
    EXPECT_TRUE(exists(mirror(QStringLiteral("catalog.json"))));
}

// The mirrored index is removed and the sync still meets a 304 for its ETag. The loader logs a
// full rebuild and asks for the index again without validators, then asks for all eight collection
// files without If-None-Match, ten requests in all.
TEST_F(CatalogSyncTest, A304ForAnIndexThatIsGoneRebuildsTheWholeMirror)
{
    sync();
    QFile::remove(mirror(QStringLiteral("catalog.json")));
    nowMs += 2 * HOUR;
    server.clearLog();
    LogCapture log;
    EXPECT_EQ(sync(), expected("loaded", 8, 10, true, true, "ok", nowMs));
    EXPECT_EQ(log.count(QStringLiteral("[catalogRemoteLoader] 304 mais index absent du cache → reconstruction complete")), 1);
    const auto index = server.requests(indexPath());
    ASSERT_EQ(index.size(), 2);
    EXPECT_FALSE(index[0].header("If-None-Match").isEmpty());
    EXPECT_TRUE(index[1].header("If-None-Match").isEmpty());
    EXPECT_TRUE(index[1].header("If-Modified-Since").isEmpty());
    for (const FakeRequest& r : server.requests())
        if (r.path != indexPath()) {
            EXPECT_TRUE(r.header("If-None-Match").isEmpty()) << r.path.toStdString();
        }
    EXPECT_EQ(server.requestCount(), 10);
    EXPECT_TRUE(QFile::exists(mirror(QStringLiteral("catalog.json"))));
}

// Only the missing boheme file is asked for without validators. c1 is still mirrored and keeps its
// If-None-Match, and the rows stay at 10.
TEST_F(CatalogSyncTest, ACollectionFileThatIsGoneIsFetchedWhole)
{
    sync();
    QFile::remove(mirror(QStringLiteral("collections/boheme/collection.json")));
    nowMs += 2 * HOUR;
    server.clearLog();
    const auto result = sync();
    EXPECT_TRUE(result.refreshed);
    EXPECT_TRUE(server.requests(collectionPath(QStringLiteral("boheme"))).front().header("If-None-Match").isEmpty());
    EXPECT_FALSE(server.requests(collectionPath(QStringLiteral("c1"))).front().header("If-None-Match").isEmpty());
    EXPECT_TRUE(QFile::exists(mirror(QStringLiteral("collections/boheme/collection.json"))));
    EXPECT_EQ(catalogRows(), 10);
}

TEST_F(CatalogSyncTest, AnEmptyBaseSettingFallsBackOnTheConfiguredCatalogue)
{
    // A base URL of only spaces counts as empty: the loader logs the fallback on the configured
    // catalogue URL and the sync succeeds.
    setSetting(QStringLiteral("catalog_base_url"), QStringLiteral("  "));
    LogCapture log;
    EXPECT_EQ(sync().reason, QStringLiteral("ok"));
    EXPECT_EQ(log.count(QStringLiteral("[catalogRemoteLoader] catalog_base_url absent ou vide -> repli sur ") + catalogue.baseUrl()), 1);
}

TEST_F(CatalogSyncTest, VocabularyAndVitrineAreFetchedWhenMissingOrStaleAndReadAgainAfterwards)
{
    catalogue.setVocabulary(Json::parse(R"({"cles":[{"cle":"etoiles","axe":"motif","libelles":{"fr":"Étoiles"}}],"categories_occasions":[]})"));
    catalogue.setVitrine(Json::parse(R"({"collections":[{"slug":"boheme","noms":{"fr":"Bohème"}}]})"));
    catalogue.publish();
    // The three flags are set by position. A download sets the first and third. A throttled call
    // that asks nothing sets none. A forced call answered without change sets only the third. A
    // failure sets the second and third.
    const CatalogFileSyncResult downloaded{true, false, true};
    const CatalogFileSyncResult notAsked{false, false, false};
    const CatalogFileSyncResult unchanged{false, false, true};

    // Before any download the loaded vocabulary is empty. Afterwards a tag written with accents
    // finds its label.
    EXPECT_EQ(valueOf(context.loadVocabulary())->vocabularySize(), 0);
    EXPECT_EQ(valueOf(loader.syncVocabularyFromRemote()), downloaded);
    EXPECT_EQ(valueOf(context.loadVocabulary())->tagLabel(QStringLiteral("étoiles"), QStringLiteral("fr")), QStringLiteral("Étoiles"));
    EXPECT_EQ(valueOf(loader.syncVitrineFromRemote()), downloaded);
    EXPECT_EQ(collectionDisplayName(*valueOf(context.loadVitrine()), QStringLiteral("boheme"), QStringLiteral("fr")), QStringLiteral("Bohème"));

    // One minute later an unforced call is throttled and asks nothing, while a forced one gets an
    // unchanged answer.
    nowMs += 60000;
    EXPECT_EQ(valueOf(loader.syncVocabularyFromRemote()), notAsked);
    EXPECT_EQ(valueOf(loader.syncVocabularyFromRemote({true})), unchanged);

    catalogue.setVocabulary(Json::parse(R"({"cles":[{"cle":"etoiles","axe":"motif","libelles":{"fr":"Astres"}}]})"));
    catalogue.publish();
    // Changed server content is downloaded again, and reading it back gives the new label.
    EXPECT_EQ(valueOf(loader.syncVocabularyFromRemote({true})), downloaded);
    EXPECT_EQ(valueOf(context.loadVocabulary())->tagLabel(QStringLiteral("etoiles"), QStringLiteral("fr")), QStringLiteral("Astres"));

    // A file that is gone is fetched at once, without validators.
    QFile::remove(mirror(QStringLiteral("vitrine.json")));
    server.clearLog();
    EXPECT_EQ(valueOf(loader.syncVitrineFromRemote()), downloaded);
    EXPECT_TRUE(server.requests(catalogue.serverPath(QStringLiteral("vitrine.json"))).front().header("If-None-Match").isEmpty());

    LogCapture log;
    // A 503 is reported as a failure and its status is logged, while the mirrored vocabulary stays
    // readable with its previous label.
    server.setStatus(catalogue.serverPath(QStringLiteral("vocabulaire.json")), 503);
    EXPECT_EQ(valueOf(loader.syncVocabularyFromRemote({true})), (CatalogFileSyncResult{false, true, true}));
    EXPECT_EQ(log.count(QStringLiteral("[catalogRemoteLoader] sync vocabulaire echouee : HTTP 503")), 1);
    EXPECT_EQ(valueOf(context.loadVocabulary())->tagLabel(QStringLiteral("etoiles"), QStringLiteral("fr")), QStringLiteral("Astres"));
}

// Each case: a first synchronisation mirrors the catalogue, then the server
// turns hostile or broken and a forced one runs. The previous mirror and rows
// stay, a line says what happened, and nothing is written outside the
// catalogue folder.
struct HostileCase
{
    const char* name;
    // Runs after the first sync and before the forced one. It gets the fixture, the catalogue and
    // the server, so a case can change settings, content or server behaviour.
    std::function<void(CatalogSyncTest&, FakeCatalogue&, FakeHttpServer&)> setup;
    // The reason the forced sync is expected to report.
    const char* reason;
    // A text looked for in the captured log; at least one matching line is required.
    const char* logLine;
    // 7 when boheme's three pieces are refused.
    int rows = 10; // catalogue rows afterwards
};

class HostileSyncTest : public CatalogSyncTest, public ::testing::WithParamInterface<HostileCase>
{
};

TEST_P(HostileSyncTest, KeepsTheMirrorAndWritesNothingOutsideIt)
{
    // The first sync must succeed so that there is a mirror to protect.
    ASSERT_EQ(sync().reason, QStringLiteral("ok"));
    // Files under the scratch root before the forced sync, as paths relative to that root.
    const QStringList before = filesUnderRoot();
    const QByteArray indexBefore = contentOf(mirror(QStringLiteral("catalog.json")));
    nowMs += 2 * HOUR;
    LogCapture log;
    GetParam().setup(*this, catalogue, server);
    const auto result = sync(true);
    EXPECT_EQ(result.reason, QString::fromLatin1(GetParam().reason));
    EXPECT_GE(log.count(QString::fromUtf8(GetParam().logLine)), 1) << log.messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(catalogRows(), GetParam().rows);

    // Any new file must lie under the catalogue folder, expressed relative to the scratch root
    // like the snapshot. Collection files that were there before must still exist.
    const QString catalogueFolder = QDir(scratch.path()).relativeFilePath(getCatalogueDir());
    for (const QString& file : filesUnderRoot()) {
        if (before.contains(file))
            continue;
        EXPECT_TRUE(file.startsWith(catalogueFolder + QLatin1Char('/'))) << file.toStdString();
    }
    for (const QString& file : before)
        if (file.startsWith(catalogueFolder + QStringLiteral("/collections/"))) {
            EXPECT_TRUE(QFile::exists(scratch.path() + QLatin1Char('/') + file)) << file.toStdString();
        }
    // When the sync did not succeed, the mirrored index is unchanged byte for byte.
    if (QString::fromLatin1(GetParam().reason) != QLatin1String("ok")) {
        EXPECT_EQ(contentOf(mirror(QStringLiteral("catalog.json"))), indexBefore);
    }
}

namespace {

// Replaces the served index text and publishes it.
void setIndex(FakeCatalogue& c, const QByteArray& text)
{
    c.setIndexText(text);
    c.publish();
}

// The current index with one more entry in front.
void addIndexEntry(FakeCatalogue& c, const std::string& chemin)
{
    // Rebuilds the collections array with the "evil" entry first, followed by the current entries.
    Json index = Json::parse(c.indexText().toStdString());
    Json entry = Json::object();
    entry["slug"] = "evil";
    entry["chemin"] = chemin;
    Json entries = Json::array();
    entries.push_back(entry);
    for (const Json& e : index.at("collections"))
        entries.push_back(e);
    index["collections"] = entries;
    setIndex(c, QByteArray::fromStdString(toJsonText(index)));
}

// A new index, so that the next request for it gets a full answer.
void changeIndex(FakeCatalogue& c)
{
    // One extra index field is enough to change the index text. The collection files stay the
    // same.
    c.find(QStringLiteral("c0"))->indexExtra["kind"] = "nouveau";
    c.publish();
}

// The value goes into the file of boheme's first piece, the vignette of its second and the id of
// its third. All three pieces are refused, which leaves 7 rows.
void hostilePieces(FakeCatalogue& c, const std::string& value)
{
    FakeCatalogue::Collection* boheme = c.find(QStringLiteral("boheme"));
    boheme->pieces[0].fields["fichier"] = value;
    boheme->pieces[1].fields["vignette"] = value;
    boheme->pieces[2].fields["id"] = value;
    c.publish();
}

// Lowers the idle limit so that stall cases end after 300 ms instead of the fixture's 5000.
void useIdleLimit(CatalogueContext& context, int ms)
{
    CatalogueLimits limits;
    limits.idleMs = ms;
    context.setLimits(limits);
}

// The index path cases succeed with the bad entry skipped, and the piece path cases lose boheme's
// three pieces. Broken or unsupported index text and an oversized, stalled, silent or dropped
// index answer give offline, and a 500 gives server-error. Failures of a single collection are
// skipped with the reason ok. A base URL outside the allowed host gives hote-non-autorise.
const HostileCase HOSTILE_CASES[] = {
    {"index_dotdot", [](auto&, auto& c, auto&) { addIndexEntry(c, "../../.profile"); }, "ok", "ignorée (slug ou chemin refusé)"},
    {"index_absolute", [](auto&, auto& c, auto&) { addIndexEntry(c, "/etc/x"); }, "ok", "ignorée (slug ou chemin refusé)"},
    {"index_drive", [](auto&, auto& c, auto&) { addIndexEntry(c, "C:\\x"); }, "ok", "ignorée (slug ou chemin refusé)"},
    {"index_backslash", [](auto&, auto& c, auto&) { addIndexEntry(c, "collections\\evil\\c.json"); }, "ok",
        "ignorée (slug ou chemin refusé)"},
    {"index_nul", [](auto&, auto& c, auto&) { addIndexEntry(c, std::string("collections/e\0vil/c.json", 24)); }, "ok",
        "ignorée (slug ou chemin refusé)"},
    {"index_empty_segment", [](auto&, auto& c, auto&) { addIndexEntry(c, "collections//c.json"); }, "ok",
        "ignorée (slug ou chemin refusé)"},
    {"pieces_dotdot", [](auto&, auto& c, auto&) { hostilePieces(c, "../../../../.bashrc"); }, "ok", "(chemin refusé)", 7},
    {"pieces_absolute", [](auto&, auto& c, auto&) { hostilePieces(c, "/etc/x"); }, "ok", "(chemin refusé)", 7},
    {"pieces_backslash", [](auto&, auto& c, auto&) { hostilePieces(c, "a\\b.png"); }, "ok", "(chemin refusé)", 7},
    {"pieces_drive", [](auto&, auto& c, auto&) { hostilePieces(c, "C:\\x.png"); }, "ok", "(chemin refusé)", 7},
    {"pieces_empty_segment", [](auto&, auto& c, auto&) { hostilePieces(c, "a//b.png"); }, "ok", "(chemin refusé)", 7},
    {"broken_json", [](auto&, auto& c, auto&) { setIndex(c, "{\"schema_version\":"); }, "offline", "JSON invalide"},
    {"version_2", [](auto&, auto& c, auto&) { setIndex(c, R"({"schema_version":"2.0","collections":[]})"); }, "offline",
        "schema_version non supportée (« 2.0 »)"},
    {"pieces_not_array",
        [](auto&, auto& c, auto& s) {
            FakeFile file;
            file.body = R"({"schema_version":"1.0","collection":{"slug":"boheme"},"pieces":{}})";
            file.etag = "\"broken\"";
            s.setFile(c.serverPath(QStringLiteral("collections/boheme/collection.json")), file);
        },
        "ok", "collection invalide, ignoree", 7},
    {"index_over_cap",
        [](auto&, auto& c, auto& s) {
            // 33 MiB of generated body, enough to trip the size check that logs "réponse trop
            // volumineuse".
            s.setGeneratedBody(c.serverPath(QStringLiteral("catalog.json")), qint64(33) * 1024 * 1024, "application/json");
        },
        "offline", "réponse trop volumineuse"},
    {"collection_over_cap",
        [](auto&, auto& c, auto& s) {
            s.setGeneratedBody(c.serverPath(QStringLiteral("collections/boheme/collection.json")), qint64(33) * 1024 * 1024,
                "application/json", {}, true);
        },
        "ok", "réponse trop volumineuse"},
    {"stall_mid_body",
        [](auto& t, auto& c, auto& s) {
            useIdleLimit(t.context, 300);
            // Changing the index makes the server send a full body, so the stall happens partway
            // through it rather than on a 304.
            changeIndex(c);
            s.setStall(c.serverPath(QStringLiteral("catalog.json")), 10);
        },
        "offline", "aucune donnée reçue depuis 300 ms"},
    {"silent_server",
        [](auto& t, auto& c, auto& s) {
            useIdleLimit(t.context, 300);
            // A held index sends no data at all and hits the same 300 ms idle limit.
            s.hold(c.serverPath(QStringLiteral("catalog.json")));
        },
        "offline", "aucune donnée reçue depuis 300 ms"},
    {"dropped_connection",
        [](auto&, auto& c, auto& s) {
            // A changed index forces a full answer, which the server then cuts off.
            changeIndex(c);
            s.setDropConnection(c.serverPath(QStringLiteral("catalog.json")), 5);
        },
        "offline", "echec de synchronisation"},
    {"collection_dropped",
        [](auto&, auto& c, auto& s) {
            // Changing boheme's metadata changes its file, so a full download is attempted and
            // then cut. That collection is skipped, and the sync still succeeds with 10 rows.
            c.find(QStringLiteral("boheme"))->collection["nom"] = "Bohème";
            c.publish();
            s.setDropConnection(c.serverPath(QStringLiteral("collections/boheme/collection.json")), 5);
        },
        "ok", "collection ignoree"},
    {"server_500", [](auto&, auto& c, auto& s) { s.setStatus(c.serverPath(QStringLiteral("catalog.json")), 500); },
        "server-error", "echec de synchronisation"},
    {"collection_404",
        [](auto&, auto& c, auto& s) { s.setStatus(c.serverPath(QStringLiteral("collections/c2/collection.json")), 404); },
        "ok", "HTTP 404 collections/c2/collection.json"},
    {"base_outside_scope",
        [](auto& t, auto&, auto&) {
            // A base URL on another host is refused with its own reason, kept apart from offline,
            // and the log says it is not a network fault.
            t.setSetting(QStringLiteral("catalog_base_url"), QStringLiteral("https://ailleurs.example/prod/"));
        },
        "hote-non-autorise", "CE N'EST PAS UNE PANNE RESEAU"},
};

} // namespace

// Each instance is named after its case, so every name must be unique and valid as a test name.
INSTANTIATE_TEST_SUITE_P(Catalogue, HostileSyncTest, ::testing::ValuesIn(HOSTILE_CASES),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });
