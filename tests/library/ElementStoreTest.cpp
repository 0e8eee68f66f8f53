/*
 * Tests the element store and repository against a real database on the library thread. It covers
 * a record's round trip and lenient reading of malformed columns, filtering and accent-blind
 * search, the sort orders, user state kept across catalogue replacements, and batched
 * all-or-nothing replacement. Direct store calls go through withStore, which builds a fresh
 * ElementStore on the library thread with a clock read from nowMs. Repository calls return futures
 * that valueOf, waitDone or failureOf wait on. InsertTrace hooks SQLite's statement trace to count
 * the records carried by each catalogue insert.
 */
#include "LibraryTestSupport.h"

#include "database/Database.h"
#include "library/ElementFiltering.h"
#include "library/ElementRows.h"
#include "library/ElementStore.h"
#include "library/LibraryFolders.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

using namespace vellumo;
using namespace vellumo::test;

namespace {

// Builds a minimal "boheme" catalogue record whose name and file path come from the id; for
// example "p1" gets collections/boheme/p1.png. The sort order stays absent unless given, which
// lets the sort test place records that have no order.
LibraryElement catalogPiece(const QString& id, std::optional<qint64> sortOrder = std::nullopt)
{
    LibraryElement e;
    e.id = id;
    e.source = QStringLiteral("catalog");
    e.kind = QStringLiteral("ornament");
    e.name = id;
    e.collection_id = QStringLiteral("boheme");
    e.file_path = QStringLiteral("collections/boheme/") + id + QStringLiteral(".png");
    e.sort_order = sortOrder;
    e.created_at = QStringLiteral("2024-01-01T00:00:00.000Z");
    return e;
}

// Keeps the list's order, so comparing against an expected id list checks ordering as well as
// membership.
QStringList idsOf(const LibraryElements& elements)
{
    QStringList ids;
    for (const LibraryElement& e : elements)
        ids.append(e.id);
    return ids;
}

class ElementStoreTest : public LibraryTest
{
protected:
    // Runs `work(ElementStore&)` on the library thread.
    template <class F>
    auto withStore(F&& work)
    {
        // The store lives only inside one library-thread task. Its clock formats nowMs at each
        // call, so moving nowMs between calls changes the timestamps it writes.
        return onLibrary([this, fn = std::forward<F>(work)](Database& db) mutable {
            ElementStore store(db, files.get(), [this] { return isoFromMs(nowMs); });
            return fn(store);
        });
    }
};

// Counts the catalogue inserts a replacement runs, by records per statement.
struct InsertTrace
{
    // One entry per traced catalogue insert, in the order they ran.
    std::vector<int> recordsPerStatement;

    // Matches sqlite3_trace_v2's callback shape; under SQLITE_TRACE_STMT the third argument is the
    // prepared statement. sqlite3_sql gives its text with placeholders still in place, so each
    // record's value tuple shows up as one "(?".
    static int callback(unsigned, void* self, void* statement, void*)
    {
        const QString sql = QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(statement)));
        // Only catalogue upserts are counted; every other statement of the replacement is ignored.
        if (sql.startsWith(QLatin1String("INSERT OR REPLACE INTO elements")))
            static_cast<InsertTrace*>(self)->recordsPerStatement.push_back(int(sql.count(QStringLiteral("(?"))));
        return 0;
    }
};

} // namespace

TEST_F(ElementStoreTest, ARecordComesBackAsItWasWrittenAndDamagedColumnsReadAsAbsent)
{
    LibraryElement full = catalogPiece(QStringLiteral("boheme_fond_1"), 7);
    full.kind = QStringLiteral("background");
    full.collection_type = QStringLiteral("signee");
    full.group_id = QStringLiteral("g1");
    full.group_type = QStringLiteral("formats");
    full.destination = QStringLiteral("print");
    full.tintable = false;
    full.tile = QStringLiteral("sombre");
    full.tags = {QStringLiteral("étoile"), QStringLiteral("lune \"pleine\"")};
    full.color_tags = {QStringLiteral("or")};
    full.material_tags = {QStringLiteral("lin")};
    full.occasion_tags = {QStringLiteral("mariage"), QStringLiteral("noel")};
    full.thumbnail_path = QStringLiteral("collections/boheme/boheme_fond_1_thumb.png");
    full.width = 1800;
    full.height = 1200;
    full.file_size = 4242;
    full.media_type = QStringLiteral("image/png");
    full.is_downloaded = true;
    full.orientation = QStringLiteral("landscape");
    full.family = QStringLiteral("boheme");
    full.fond = Json::parse(R"({"type":"rayures","from":"#fff","to":"#000","nb":8,"angle":90})");
    full.is_favorite = true; // never written through a record

    const auto back = withStore([&](ElementStore& store) {
        store.upsertElement(full);
        return store.getElement(full.id);
    });
    ASSERT_TRUE(back);
    // The favourite flag is read from user state and never from the record, so the expected copy
    // has it cleared.
    LibraryElement expected = full;
    expected.is_favorite = false;
    EXPECT_EQ(*back, expected);

    // Rows another version (or a damaged file) left behind.
    onLibrary([](Database& db) {
        // Raw SQL that bypasses the store. It writes a tile value the reader does not accept, tags
        // that are not JSON, a NULL tintable, an empty fond and is_downloaded 2. Each must read
        // back as absent, empty or false rather than make the read fail.
        db.exec(QStringLiteral("INSERT INTO elements (id, source, kind, name, file_path, created_at, tile, tags, "
                               "tintable, fond, is_downloaded) VALUES ('odd', 'catalog', 'ornament', 'Odd', 'x', "
                               "'2024', 'bleue', 'not json', NULL, '', 2)"));
    });
    const auto odd = withStore([](ElementStore& store) { return store.getElement(QStringLiteral("odd")); });
    ASSERT_TRUE(odd);
    EXPECT_FALSE(odd->tile);
    EXPECT_TRUE(odd->tags.isEmpty());
    EXPECT_FALSE(odd->tintable);
    EXPECT_FALSE(odd->fond);
    EXPECT_FALSE(odd->is_downloaded);
    // An unknown id gives an empty optional, not an error.
    EXPECT_FALSE(withStore([](ElementStore& store) { return store.getElement(QStringLiteral("absent")); }));
}

TEST_F(ElementStoreTest, FiltersKeepWhatTheyNameAndSearchIgnoresAccents)
{
    LibraryElement a = catalogPiece(QStringLiteral("a"), 0);
    a.name = QStringLiteral("Étoile dorée");
    a.tags = {QStringLiteral("ciel"), QStringLiteral("nuit")};
    a.tintable = true;
    LibraryElement b = catalogPiece(QStringLiteral("b"), 1);
    b.name = QStringLiteral("Lune");
    b.tags = {QStringLiteral("étoile"), QStringLiteral("nuit")};
    b.tintable = false;
    LibraryElement c = catalogPiece(QStringLiteral("c"), 2);
    c.collection_id = QStringLiteral("autre");
    c.name = QStringLiteral("Cadre");
    c.free_tags = {QStringLiteral("Mariage Été")};
    // A user element with no collection, so collection filters must drop it.
    LibraryElement u;
    u.id = QStringLiteral("u");
    u.source = QStringLiteral("user");
    u.kind = QStringLiteral("logo");
    u.name = QStringLiteral("Logo client");
    u.file_path = getMesElementsDir() + QStringLiteral("/u.png");
    withStore([&](ElementStore& store) {
        for (const LibraryElement& e : {a, b, c, u})
            store.upsertElement(e);
        // Favourite is set after the upsert, through user state, and the filter must still see it.
        store.setFavorite(QStringLiteral("c"), true);
    });

    // Lets each row of the table below build its filters in a single expression.
    const auto filter = [](auto fill) {
        ElementFilters f;
        fill(f);
        return f;
    };
    const struct
    {
        const char* label;
        ElementFilters filters;
        QStringList ids;
    } cases[] = {
        {"none", {}, {"a", "b", "c", "u"}},
        {"source", filter([](ElementFilters& f) { f.source = QStringLiteral("user"); }), {"u"}},
        {"collection", filter([](ElementFilters& f) { f.collection_id = QStringLiteral("boheme"); }), {"a", "b"}},
        {"collection and invited", filter([](ElementFilters& f) {
             // includeIds widens the result: "a" comes back although its collection is "boheme",
             // alongside "autre"'s "c".
             f.collection_id = QStringLiteral("autre");
             f.includeIds = {QStringLiteral("a")};
         }),
            {"a", "c"}},
        {"tintable", filter([](ElementFilters& f) { f.tintable = false; }), {"b"}},
        {"favourite", filter([](ElementFilters& f) { f.favorite = true; }), {"c"}},
        {"every tag", filter([](ElementFilters& f) { f.tags = {QStringLiteral("nuit"), QStringLiteral("ciel")}; }), {"a"}},
        {"empty tag list", filter([](ElementFilters& f) { f.tags = {}; }), {"a", "b", "c", "u"}},
        {"search name or tag", filter([](ElementFilters& f) { f.search = QStringLiteral("  ETOILE "); }), {"a", "b"}},
        {"search free tag", filter([](ElementFilters& f) { f.search = QStringLiteral("ete"); }), {"c"}},
        {"blank search", filter([](ElementFilters& f) { f.search = QStringLiteral("   "); }), {"a", "b", "c", "u"}},
    };
    // The expected id lists also fix the order results come back in.
    for (const auto& test : cases) {
        // Goes through the repository rather than withStore, so listing runs as a future and
        // valueOf waits for it.
        const auto listed = valueOf(elements.listElements(test.filters));
        EXPECT_EQ(idsOf(listed), test.ids) << test.label;
    }
}

TEST_F(ElementStoreTest, SortsPutTheirKeysFirstAndBreakTiesById)
{
    LibraryElements list;
    const struct
    {
        const char* id;
        const char* name;
        std::optional<qint64> order;
        std::optional<QString> lastUsed;
    } rows[] = {
        {"d", "etoile", std::nullopt, std::nullopt},
        {"c", "Étoile", 3, QStringLiteral("2024-03-01T00:00:00.000Z")},
        {"b", "Zèbre", 1, std::nullopt},
        {"a", "Ange", 3, QStringLiteral("2024-05-01T00:00:00.000Z")},
    };
    for (const auto& r : rows) {
        LibraryElement e = catalogPiece(QString::fromLatin1(r.id), r.order);
        e.name = QString::fromUtf8(r.name);
        e.last_used_at = r.lastUsed;
        list.push_back(e);
    }
    // Recent: a (used in May) before c (used in March), then the never-used b and d in id order.
    EXPECT_EQ(idsOf(sortElements(list, QStringLiteral("recent"))), QStringList({"a", "c", "b", "d"}));
    // Names compare folded, so "Étoile" and "etoile" are equal and the id puts c before d; "Ange"
    // comes first and "Zèbre" last.
    EXPECT_EQ(idsOf(sortElements(list, QStringLiteral("name"))), QStringList({"a", "c", "d", "b"}));
    // Catalogue order: b (1), then a and c tied at 3 and split by id, then d, which has no order,
    // last.
    EXPECT_EQ(idsOf(sortElements(list, QStringLiteral("catalog"))), QStringList({"b", "a", "c", "d"}));
    // An unknown sort key falls back to catalogue order.
    EXPECT_EQ(idsOf(sortElements(list, QStringLiteral("anything"))), QStringList({"b", "a", "c", "d"}));
    // Folding lowercases, strips accents and drops the '^', but keeps the space before it, so the
    // result ends in a space.
    EXPECT_EQ(foldForSearch(QStringLiteral("Crème BRÛLÉE ^")), QStringLiteral("creme brulee "));
}

TEST_F(ElementStoreTest, TheUsersFavouritesAndUsesOutliveEveryCatalogueReplacement)
{
    withStore([](ElementStore& store) {
        store.replaceCatalogElements({catalogPiece(QStringLiteral("p1")), catalogPiece(QStringLiteral("p2"))});
    });
    // Moves the clock so that use timestamps differ from the time of the first replacement.
    nowMs += 1000;
    waitDone(elements.setFavorite(QStringLiteral("p1"), true));
    waitDone(elements.markUsed(QStringLiteral("p2")));
    waitDone(elements.markUsed(QStringLiteral("p2")));
    waitDone(elements.markUsed(QStringLiteral("never-stored"))); // still gets its state row

    withStore([](ElementStore& store) {
        // The same ids in the opposite order; user state is keyed by element id, so record order
        // must not matter.
        store.replaceCatalogElements({catalogPiece(QStringLiteral("p2")), catalogPiece(QStringLiteral("p1"))});
    });
    const auto p1 = valueOf(elements.getElement(QStringLiteral("p1")));
    const auto p2 = valueOf(elements.getElement(QStringLiteral("p2")));
    ASSERT_TRUE(p1 && p2);
    EXPECT_TRUE(p1->is_favorite);
    EXPECT_EQ(p2->use_count, 2);
    // The clock has not moved since the two uses, so the last one's time is nowMs.
    EXPECT_EQ(p2->last_used_at, isoFromMs(nowMs));
    // Queries the state table directly, because an id that has no element cannot be read back
    // through getElement.
    EXPECT_EQ(onLibrary([](Database& db) {
        return db.selectValue(QStringLiteral("SELECT use_count FROM element_user_state WHERE element_id = 'never-stored'"))
            ->toInteger();
    }),
        1);
}

TEST_F(ElementStoreTest, AReplacementIsWrittenInBatchesOfThirtyAndWhollyOrNotAtAll)
{
    LibraryElements first;
    // 61 records, so batches of thirty give 30, 30 and 1.
    for (int i = 0; i < 61; ++i)
        first.push_back(catalogPiece(QStringLiteral("piece-%1").arg(i), i));
    InsertTrace trace;
    onLibrary([&](Database& db) {
        sqlite3_trace_v2(db.handle(), SQLITE_TRACE_STMT, &InsertTrace::callback, &trace);
        // The store is built directly on this connection so that the trace hooked on its handle
        // sees its statements; the file service is null and the clock is constant.
        ElementStore(db, nullptr, [] { return QStringLiteral("2024"); }).replaceCatalogElements(first);
        // Unhooks the trace so that later statements on this connection no longer call into the
        // local trace object.
        sqlite3_trace_v2(db.handle(), 0, nullptr, nullptr);
    });
    EXPECT_EQ(trace.recordsPerStatement, std::vector<int>({30, 30, 1}));
    EXPECT_EQ(valueOf(elements.listElements()).size(), 61u);

    // A failure half-way leaves the previous catalogue whole, so the next
    // load does not take a truncated one for "unchanged".
    LibraryElements second;
    for (int i = 0; i < 61; ++i)
        second.push_back(catalogPiece(QStringLiteral("new-%1").arg(i), i));
    onLibrary([](Database& db) {
        // The temporary trigger aborts on "new-45", the 46th record. It sits in the second batch,
        // after the first batch's thirty inserts have run, so only a rollback of the whole
        // replacement keeps the old rows.
        db.exec(QStringLiteral("CREATE TEMP TRIGGER refuse_45 BEFORE INSERT ON elements WHEN NEW.id = 'new-45' "
                               "BEGIN SELECT RAISE(ABORT, 'disk gone'); END"));
    });
    // The failure's message carries the trigger's text.
    EXPECT_NE(failureOf(elements.replaceCatalogElements(second)).find("disk gone"), std::string::npos);
    const auto kept = valueOf(elements.listElements());
    ASSERT_EQ(kept.size(), 61u);
    // The first row is still from the old catalogue, not a mix of the two.
    EXPECT_EQ(kept.front().id, QStringLiteral("piece-0"));
}
