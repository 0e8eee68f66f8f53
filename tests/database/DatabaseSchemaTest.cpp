/*
 * Checks that runStartupSequence brings a fresh database, and databases left by each earlier
 * schema version, to the current shape: five tables, their column shapes, the named indexes and a
 * stored schema version of 10. The expected shapes live in the constant tables below and are
 * compared with what columnsOf, indexesOf and tablesOf read back. buildFixture rebuilds an older
 * layout one version's changes at a time before the sequence runs. Further cases cover how the
 * stored version text is read, what gets rebuilt, which rows survive, duplicate recent files, a
 * second run and a failing step.
 */
#include "DatabaseTestSupport.h"
#include "database/Database.h"
#include "database/DatabaseSchema.h"
#include "database/SettingKeys.h"
#include "database/SqlError.h"

#include <algorithm>
#include <map>
#include <tuple>

#include <gtest/gtest.h>

using namespace vellumo;
using namespace vellumo::test;

namespace {

// A default-constructed, null QString, which is also what columnsOf yields when SQLite reports no
// default, so the two compare equal.
const QString NONE; // no default

// Fields are name, declared type, NOT NULL, default expression as SQLite stores it, and position
// in the primary key (1 for the key column, 0 for the rest).
const std::vector<ColumnShape> SETTINGS_COLUMNS = {
    { "key", "TEXT", false, NONE, 1 },
    { "value", "TEXT", true, NONE, 0 },
};

// Listed in the order a fresh database declares them; the fresh test compares this order exactly.
// Text defaults keep their quotes, as in "'project'", because SQLite reports the expression, not
// the value.
const std::vector<ColumnShape> PROJECTS_COLUMNS = {
    { "id", "TEXT", false, NONE, 1 },
    { "name", "TEXT", true, NONE, 0 },
    { "content_type", "TEXT", true, "'project'", 0 },
    { "source", "TEXT", true, "'user'", 0 },
    { "file_path", "TEXT", true, NONE, 0 },
    { "thumbnail_path", "TEXT", false, NONE, 0 },
    { "event_code", "TEXT", false, NONE, 0 },
    { "tags", "TEXT", false, NONE, 0 },
    { "category", "TEXT", false, NONE, 0 },
    { "canvas_width", "INTEGER", false, NONE, 0 },
    { "canvas_height", "INTEGER", false, NONE, 0 },
    { "element_count", "INTEGER", false, NONE, 0 },
    { "photo_zone_count", "INTEGER", false, NONE, 0 },
    { "created_at", "DATETIME", true, NONE, 0 },
    { "updated_at", "DATETIME", true, NONE, 0 },
    { "published_at", "DATETIME", false, NONE, 0 },
    { "is_published", "BOOLEAN", false, "0", 0 },
    { "status", "TEXT", false, "'draft'", 0 },
    { "last_published_event_name", "TEXT", false, NONE, 0 },
    { "last_published_event_id", "TEXT", false, NONE, 0 },
    { "deleted_at", "DATETIME", false, NONE, 0 },
    { "evenements_envoyes", "TEXT", false, NONE, 0 },
};

// id is an INTEGER PRIMARY KEY declared without NOT NULL, so the table info reports notnull as
// false for it.
const std::vector<ColumnShape> RECENT_FILES_COLUMNS = {
    { "id", "INTEGER", false, NONE, 1 },
    { "project_id", "TEXT", true, NONE, 0 },
    { "opened_at", "DATETIME", true, NONE, 0 },
};

// Per-element usage and favorite state, filled by the upgrade from elements' own use_count and
// last_used_at (see the version 4 test).
const std::vector<ColumnShape> ELEMENT_USER_STATE_COLUMNS = {
    { "element_id", "TEXT", false, NONE, 1 },
    { "is_favorite", "INTEGER", true, "0", 0 },
    { "use_count", "INTEGER", true, "0", 0 },
    { "last_used_at", "DATETIME", false, NONE, 0 },
};

// Columns through created_at come from version 2, orientation to sort_order from version 3,
// content_hash from version 4, and group_type to tile one per version from 6 to 10, matching
// buildFixture.
const std::vector<ColumnShape> ELEMENTS_COLUMNS = {
    { "id", "TEXT", false, NONE, 1 },
    { "source", "TEXT", true, NONE, 0 },
    { "kind", "TEXT", true, NONE, 0 },
    { "name", "TEXT", true, NONE, 0 },
    { "collection_id", "TEXT", false, NONE, 0 },
    { "collection_type", "TEXT", false, NONE, 0 },
    { "group_id", "TEXT", false, NONE, 0 },
    { "destination", "TEXT", false, NONE, 0 },
    { "tintable", "INTEGER", false, NONE, 0 },
    { "category", "TEXT", false, NONE, 0 },
    { "tags", "TEXT", false, NONE, 0 },
    { "free_tags", "TEXT", false, NONE, 0 },
    { "file_path", "TEXT", true, NONE, 0 },
    { "thumbnail_path", "TEXT", false, NONE, 0 },
    { "width", "INTEGER", false, NONE, 0 },
    { "height", "INTEGER", false, NONE, 0 },
    { "file_size", "INTEGER", false, NONE, 0 },
    { "media_type", "TEXT", false, NONE, 0 },
    { "is_downloaded", "INTEGER", true, "0", 0 },
    { "downloaded_at", "DATETIME", false, NONE, 0 },
    { "last_used_at", "DATETIME", false, NONE, 0 },
    { "use_count", "INTEGER", true, "0", 0 },
    { "created_at", "DATETIME", true, NONE, 0 },
    { "orientation", "TEXT", false, NONE, 0 },
    { "color_tags", "TEXT", false, NONE, 0 },
    { "family", "TEXT", false, NONE, 0 },
    { "sort_order", "INTEGER", false, NONE, 0 },
    { "content_hash", "TEXT", false, NONE, 0 },
    { "group_type", "TEXT", false, NONE, 0 },
    { "material_tags", "TEXT", false, NONE, 0 },
    { "occasion_tags", "TEXT", false, NONE, 0 },
    { "fond", "TEXT", false, NONE, 0 },
    { "tile", "TEXT", false, NONE, 0 },
};

// Keyed by index name; only the recent_files project_id index is unique. Automatic indexes for
// primary keys are left out because indexesOf skips them.
const std::map<QString, IndexShape> INDEXES = {
    { "idx_elements_source", { "elements", { "source" }, false } },
    { "idx_elements_kind", { "elements", { "kind" }, false } },
    { "idx_elements_collection_id", { "elements", { "collection_id" }, false } },
    { "idx_elements_group_id", { "elements", { "group_id" }, false } },
    { "idx_elements_content_hash", { "elements", { "content_hash" }, false } },
    { "idx_eus_favorite", { "element_user_state", { "is_favorite" }, false } },
    { "idx_recent_files_project_id", { "recent_files", { "project_id" }, true } },
    { "idx_recent_files_opened_at", { "recent_files", { "opened_at" }, false } },
};

// Points at the column lists above; std::map iterates the tables alphabetically, so failure output
// follows that order.
const std::map<QString, const std::vector<ColumnShape>*> TABLES = {
    { "settings", &SETTINGS_COLUMNS },
    { "projects", &PROJECTS_COLUMNS },
    { "recent_files", &RECENT_FILES_COLUMNS },
    { "element_user_state", &ELEMENT_USER_STATE_COLUMNS },
    { "elements", &ELEMENTS_COLUMNS },
};

// Yields nullopt when no settings row has the key; otherwise it yields the value's toOptionalText
// result.
std::optional<QString> setting(Database& db, const char* key)
{
    const auto v = db.selectValue(QStringLiteral("SELECT value FROM settings WHERE key = ?"), { key });
    return v ? v->toOptionalText() : std::nullopt;
}

// Dereferences without checking, which holds for count(*) queries: an aggregate without GROUP BY
// always returns one row.
qint64 count(Database& db, const QString& sql)
{
    return db.selectValue(sql)->toInteger();
}

// Ignores column order, since ALTER TABLE appends columns at the end and an upgraded table can
// list them differently from a fresh one.
std::vector<ColumnShape> sortedByName(std::vector<ColumnShape> columns)
{
    std::sort(columns.begin(), columns.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return columns;
}

// Every table holds the current columns (upgraded databases may hold them
// in another order), every named index exists, and the version is 10.
void expectCurrentSchema(Database& db, const char* label)
{
    // tablesOf sorts by name, so the expected list is alphabetical, not creation order.
    EXPECT_EQ(tablesOf(db), (QStringList { "element_user_state", "elements", "projects", "recent_files", "settings" }))
        << label;
    for (const auto& [table, columns] : TABLES)
        EXPECT_EQ(sortedByName(columnsOf(db, table)), sortedByName(*columns)) << label << " " << table.toStdString();
    EXPECT_EQ(indexesOf(db), INDEXES) << label;
    // The version is kept as text in settings, so the comparison is against the string "10".
    EXPECT_EQ(setting(db, "schema_version"), QStringLiteral("10")) << label;
}

// Databases as earlier versions of the program left them.
const char* const SETTINGS_V1 = "CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);";

// Besides the version 1 tables it inserts one project without status or content_type, one recent
// file and language "de"; the upgrade tests check that all three survive. The settings insert
// needs SETTINGS_V1 to have run first.
const char* const PROJECTS_V1 = R"(
CREATE TABLE projects (id TEXT PRIMARY KEY, name TEXT NOT NULL, content_type TEXT NOT NULL DEFAULT 'project',
  source TEXT NOT NULL DEFAULT 'user', file_path TEXT NOT NULL, thumbnail_path TEXT, event_code TEXT, tags TEXT,
  category TEXT, canvas_width INTEGER, canvas_height INTEGER, element_count INTEGER, photo_zone_count INTEGER,
  created_at DATETIME NOT NULL, updated_at DATETIME NOT NULL, published_at DATETIME, is_published BOOLEAN DEFAULT 0);
CREATE TABLE recent_files (id INTEGER PRIMARY KEY AUTOINCREMENT, project_id TEXT NOT NULL,
  opened_at DATETIME NOT NULL, FOREIGN KEY (project_id) REFERENCES projects(id));
INSERT INTO projects (id, name, file_path, created_at, updated_at)
  VALUES ('p1', 'Mariage', 'C:/p/Mariage.vlmo', '2024-01-01', '2024-01-02');
INSERT INTO recent_files (project_id, opened_at) VALUES ('p1', '2024-01-03');
INSERT INTO settings VALUES ('language', 'de');
)";

// The version 2 project columns. Adding status with a default makes SQLite report 'draft' for the
// existing row, which the upgrade test reads back.
const char* const PROJECTS_LATER_COLUMNS = R"(
ALTER TABLE projects ADD COLUMN status TEXT DEFAULT 'draft';
ALTER TABLE projects ADD COLUMN last_published_event_name TEXT;
ALTER TABLE projects ADD COLUMN last_published_event_id TEXT;
ALTER TABLE projects ADD COLUMN deleted_at DATETIME;
)";

// The version 2 element table with four indexes and the single row "kept" that later upgrades must
// not lose.
const char* const ELEMENTS_V2 = R"(
CREATE TABLE elements (id TEXT PRIMARY KEY, source TEXT NOT NULL, kind TEXT NOT NULL, name TEXT NOT NULL,
  collection_id TEXT, collection_type TEXT, group_id TEXT, destination TEXT, tintable INTEGER, category TEXT,
  tags TEXT, free_tags TEXT, file_path TEXT NOT NULL, thumbnail_path TEXT, width INTEGER, height INTEGER,
  file_size INTEGER, media_type TEXT, is_downloaded INTEGER NOT NULL DEFAULT 0, downloaded_at DATETIME,
  last_used_at DATETIME, use_count INTEGER NOT NULL DEFAULT 0, created_at DATETIME NOT NULL);
CREATE INDEX idx_elements_source ON elements(source);
CREATE INDEX idx_elements_kind ON elements(kind);
CREATE INDEX idx_elements_collection_id ON elements(collection_id);
CREATE INDEX idx_elements_group_id ON elements(group_id);
INSERT INTO elements (id, source, kind, name, file_path, created_at)
  VALUES ('kept', 'user', 'image', 'Cadre', 'a.png', '2024-01-01');
)";

// Builds the shape of `version` (1 to 10) with one project, one recent
// file, language "de" and, from version 2, one element.
void buildFixture(Database& db, int version, bool withEvenementsEnvoyes = true)
{
    // Settings comes first because PROJECTS_V1 inserts into it.
    db.execScript(SETTINGS_V1);
    db.execScript(PROJECTS_V1);
    if (version >= 2) {
        db.execScript(PROJECTS_LATER_COLUMNS);
        // Passing false gives a database stamped version 10 that still lacks this column.
        if (version >= 10 && withEvenementsEnvoyes)
            db.execScript("ALTER TABLE projects ADD COLUMN evenements_envoyes TEXT;");
        // From version 2 the element table has the current base columns; only version 1 gets the
        // unrelated layout in the else branch.
        db.execScript(ELEMENTS_V2);
    } else {
        // What version 1 kept as elements: dropped and rebuilt.
        db.execScript("CREATE TABLE elements (id TEXT PRIMARY KEY, path TEXT); INSERT INTO elements VALUES ('old', 'x');");
    }
    // Each later block adds what that version introduced, so a fixture for version N holds all
    // changes up to N.
    if (version >= 3)
        db.execScript("ALTER TABLE elements ADD COLUMN orientation TEXT; ALTER TABLE elements ADD COLUMN color_tags TEXT;"
                      "ALTER TABLE elements ADD COLUMN family TEXT; ALTER TABLE elements ADD COLUMN sort_order INTEGER;");
    if (version >= 4)
        db.execScript("ALTER TABLE elements ADD COLUMN content_hash TEXT;"
                      "CREATE INDEX idx_elements_content_hash ON elements(content_hash);");
    // Version 5 adds the user state table and makes project_id unique in recent_files, which the
    // fixture's single recent row allows.
    if (version >= 5) {
        db.execScript("CREATE TABLE element_user_state (element_id TEXT PRIMARY KEY, is_favorite INTEGER NOT NULL "
                      "DEFAULT 0, use_count INTEGER NOT NULL DEFAULT 0, last_used_at DATETIME);"
                      "CREATE INDEX idx_eus_favorite ON element_user_state(is_favorite);"
                      "CREATE UNIQUE INDEX idx_recent_files_project_id ON recent_files(project_id);");
    }
    // One column per version from 6 on: version 6 adds group_type, version 9 adds group_type
    // through fond, and version 10 adds tile as well.
    const char* later[] = { "group_type", "material_tags", "occasion_tags", "fond", "tile" };
    for (int v = 6; v <= version; ++v)
        db.exec(QStringLiteral("ALTER TABLE elements ADD COLUMN %1 TEXT").arg(QLatin1String(later[v - 6])));
    // Stamps the version as text, the way the program stores it.
    db.exec(QStringLiteral("INSERT INTO settings VALUES ('schema_version', ?)"), { QString::number(version) });
}

} // namespace

// A fresh database must be created in exactly the declared column order, and seeded with the
// default settings in a fixed order with the version last.
TEST(DatabaseSchema, AFreshDatabaseMatchesTheSchema)
{
    auto db = Database::openInMemory();
    runStartupSequence(*db);

    // Unlike expectCurrentSchema, this compares unsorted column lists, so order matters here.
    for (const auto& [table, columns] : TABLES)
        EXPECT_EQ(columnsOf(*db, table), *columns) << table.toStdString();
    EXPECT_EQ(indexesOf(*db), INDEXES);
    expectCurrentSchema(*db, "fresh");

    std::vector<std::pair<QString, QString>> rows;
    // Ordering by rowid gives insertion order, so the expected list also checks the order in which
    // defaults are seeded.
    for (const SqlRow& row : db->select(QStringLiteral("SELECT key, value FROM settings ORDER BY rowid")))
        rows.emplace_back(row.text(u"key"), row.text(u"value"));
    // The catalog URL entry is whatever configuredCatalogBaseUrl returns, so this list does not
    // depend on the build's configuration.
    const std::vector<std::pair<QString, QString>> expected = {
        { "projects_directory", "Documents\\Vellumo\\projects" },
        { "language", "fr" },
        { "theme", "dark" },
        { "auto_save", "true" },
        { "auto_save_interval", "300" },
        { "recent_files_max", "20" },
        { "use_orlane", "true" },
        { "catalog_base_url", configuredCatalogBaseUrl() },
        { "schema_version", "10" },
    };
    EXPECT_EQ(rows, expected);
    // Whatever URL is configured, it must use https and end in the shown path segment.
    EXPECT_TRUE(setting(*db, "catalog_base_url")->startsWith("https://"));
    EXPECT_TRUE(setting(*db, "catalog_base_url")->endsWith("/prod/"));
}

// Each version gets its own in-memory database, so no run sees another's changes.
TEST(DatabaseSchema, OlderDatabasesEndAtTheCurrentSchemaWithTheirRows)
{
    for (int version : { 1, 3, 4, 9 }) {
        const std::string label = "version " + std::to_string(version);
        auto db = Database::openInMemory();
        buildFixture(*db, version);
        runStartupSequence(*db);

        expectCurrentSchema(*db, label.c_str());
        // selectOne is used because the fixture holds exactly one project; status reads "draft"
        // even for version 1, where the upgrade adds the column with that default.
        const auto project = db->selectOne(QStringLiteral("SELECT name, status, content_type FROM projects"));
        ASSERT_TRUE(project) << label;
        EXPECT_EQ(project->text(u"name"), QStringLiteral("Mariage")) << label;
        EXPECT_EQ(project->text(u"status"), QStringLiteral("draft")) << label;
        EXPECT_EQ(project->text(u"content_type"), QStringLiteral("project")) << label;
        EXPECT_EQ(count(*db, "SELECT count(*) FROM recent_files"), 1) << label;
        // The user's stored language stays "de" while missing defaults such as theme are added
        // beside it.
        EXPECT_EQ(setting(*db, "language"), QStringLiteral("de")) << label;
        EXPECT_EQ(setting(*db, "theme"), QStringLiteral("dark")) << label;
        // Version 1's element table is rebuilt empty; later ones keep rows.
        EXPECT_EQ(db->selectValue(QStringLiteral("SELECT group_concat(id) FROM elements"))->toOptionalText(),
            version == 1 ? std::nullopt : std::optional<QString>(QStringLiteral("kept")))
            << label;
    }
}

// Version 4 had no element_user_state, so the test creates it by hand with a row for "known" to
// check that the move never overwrites existing state.
TEST(DatabaseSchema, Version4UsageMovesToTheUserStateWithoutOverwriting)
{
    auto db = Database::openInMemory();
    buildFixture(*db, 4);
    db->execScript(R"(
        INSERT INTO elements (id, source, kind, name, file_path, created_at, use_count, last_used_at) VALUES
          ('used', 'catalog', 'image', 'a', 'a', 't', 3, '2024-05-01'),
          ('touched', 'catalog', 'image', 'b', 'b', 't', 0, '2024-05-02'),
          ('unused', 'catalog', 'image', 'c', 'c', 't', 0, NULL),
          ('known', 'catalog', 'image', 'd', 'd', 't', 5, '2024-05-03');
        CREATE TABLE element_user_state (element_id TEXT PRIMARY KEY, is_favorite INTEGER NOT NULL DEFAULT 0,
          use_count INTEGER NOT NULL DEFAULT 0, last_used_at DATETIME);
        INSERT INTO element_user_state VALUES ('known', 1, 9, '2024-06-01');
    )");
    // The move copies only elements with a nonzero use_count or a last_used_at: "used" and
    // "touched" arrive, while "unused" and the fixture's "kept" (count 0, no date) do not.
    runStartupSequence(*db);

    // Keyed by element id; the tuple holds favorite flag, use count and last use.
    std::map<QString, std::tuple<qint64, qint64, std::optional<QString>>> state;
    for (const SqlRow& row : db->select(QStringLiteral("SELECT * FROM element_user_state")))
        state[row.text(u"element_id")] = { row.integer(u"is_favorite"), row.integer(u"use_count"),
            row.optionalText(u"last_used_at") };
    // "known" keeps its own favorite flag, count 9 and timestamp instead of the element's count 5.
    const std::map<QString, std::tuple<qint64, qint64, std::optional<QString>>> expected = {
        { "used", { 0, 3, QStringLiteral("2024-05-01") } },
        { "touched", { 0, 0, QStringLiteral("2024-05-02") } },
        { "known", { 1, 9, QStringLiteral("2024-06-01") } },
    };
    EXPECT_EQ(state, expected);
    expectCurrentSchema(*db, "version 4");
}

// The stored version is already 10, so the missing column must be added without any version-driven
// rebuild, which the surviving "kept" element shows.
TEST(DatabaseSchema, AVersion10DatabaseMissingAColumnGainsIt)
{
    auto db = Database::openInMemory();
    buildFixture(*db, 10, /*withEvenementsEnvoyes=*/false);
    runStartupSequence(*db);
    expectCurrentSchema(*db, "version 10");
    EXPECT_EQ(count(*db, "SELECT count(*) FROM elements WHERE id = 'kept'"), 1);
}

// Each case stores a version text, or none, over a version 10 layout and checks whether the
// element table is emptied and what version is stored afterwards.
TEST(DatabaseSchema, TheStoredVersionDecidesWhatIsRebuilt)
{
    struct Case
    {
        std::optional<QString> stored;
        bool elementsKept;
        QString after;
    };
    // Absent, "abc" and "0" read as 1 and "-3" reads as -3 (see the next test); each of these
    // empties elements and stamps "10". "10abc" reads as 10, so its text is kept as it is. "11" is
    // newer and is neither rebuilt nor lowered.
    const Case cases[] = {
        { std::nullopt, false, "10" },
        { "abc", false, "10" },
        { "0", false, "10" },
        { "-3", false, "10" },
        { "9", true, "10" },
        { "10", true, "10" },
        { "10abc", true, "10abc" },
        { "11", true, "11" },
    };
    for (const Case& c : cases) {
        const std::string label = c.stored ? c.stored->toStdString() : "absent";
        auto db = Database::openInMemory();
        buildFixture(*db, 10);
        // buildFixture always stamps a version, so it is removed before the case's own text, if
        // any, is stored.
        db->exec(QStringLiteral("DELETE FROM settings WHERE key = 'schema_version'"));
        if (c.stored)
            db->exec(QStringLiteral("INSERT INTO settings VALUES ('schema_version', ?)"), { *c.stored });
        runStartupSequence(*db);
        EXPECT_EQ(count(*db, "SELECT count(*) FROM elements"), c.elementsKept ? 1 : 0) << label;
        EXPECT_EQ(setting(*db, "schema_version"), c.after) << label;
        // Whatever the stored version, the element table ends with the current columns.
        EXPECT_EQ(sortedByName(columnsOf(*db, "elements")), sortedByName(ELEMENTS_COLUMNS)) << label;
    }
}

TEST(DatabaseSchema, ReadingTheVersionNumber)
{
    // Leading whitespace, including a non-breaking space, and a plus or minus sign are accepted;
    // parsing stops at the first non-digit, so "4.9" gives 4, "1e3" gives 1 and "0x10" gives 0.
    // Absent, empty or zero results read as 1, while other negative numbers stay as they are.
    const std::pair<std::optional<QString>, qint64> cases[] = {
        { std::nullopt, 1 },
        { "", 1 },
        { "abc", 1 },
        { "0", 1 },
        { "-0", 1 },
        { "0x10", 1 },
        { "10", 10 },
        { "10abc", 10 },
        { " \t7", 7 },
        { QStringLiteral("\u00a08"), 8 },
        { "+3", 3 },
        { "-4", -4 },
        { "1e3", 1 },
        { "4.9", 4 },
    };
    for (const auto& [stored, expected] : cases)
        EXPECT_EQ(readSchemaVersion(stored), expected) << (stored ? stored->toStdString() : "absent");
    // A number too large for qint64 must still come out above 10, so it is treated as newer than
    // the current schema.
    EXPECT_GT(readSchemaVersion(QStringLiteral("99999999999999999999999999")), 10);
}

// Version 4 predates the unique index, so duplicates can exist there. For each project the latest
// opened_at wins: p1's rows 2 and 3 tie and the lower id, 2, is kept; p2 keeps 4 over the earlier
// 5; p3 keeps its only row 6.
TEST(DatabaseSchema, DuplicateRecentFilesKeepTheLatest)
{
    auto db = Database::openInMemory();
    buildFixture(*db, 4);
    db->execScript(R"(
        DELETE FROM recent_files;
        INSERT INTO recent_files (id, project_id, opened_at) VALUES
          (1, 'p1', '2024-01-01'), (2, 'p1', '2024-03-01'), (3, 'p1', '2024-03-01'),
          (4, 'p2', '2024-02-01'), (5, 'p2', '2024-01-15'), (6, 'p3', '2024-01-01');
    )");
    runStartupSequence(*db);
    EXPECT_EQ(db->selectValue(QStringLiteral("SELECT group_concat(id) FROM (SELECT id FROM recent_files ORDER BY id)"))
                  ->toText(),
        QStringLiteral("2,4,6"));
    // After the upgrade the unique index exists, so a second row for p1 fails.
    EXPECT_THROW(db->exec(QStringLiteral("INSERT INTO recent_files (project_id, opened_at) VALUES ('p1', 'x')")),
        SqlError);
}

// After a first run the test changes data, then expects a second run to leave the schema text and
// every row untouched: no reseeding over the user's language, no rebuilt tables, no lost rows.
TEST(DatabaseSchema, RunningAgainChangesNothing)
{
    auto db = Database::openInMemory();
    runStartupSequence(*db);
    db->execScript(R"(
        UPDATE settings SET value = 'en' WHERE key = 'language';
        INSERT INTO projects (id, name, file_path, created_at, updated_at, status)
          VALUES ('p', 'n', 'f', 'c', 'u', 'published');
        INSERT INTO elements (id, source, kind, name, file_path, created_at) VALUES ('e', 's', 'k', 'n', 'f', 'c');
        INSERT INTO recent_files (project_id, opened_at) VALUES ('p', 't');
    )");
    // Turns the schema text and each row of the user-facing tables into one string per row, values
    // joined by '|'. Ordering is fixed for sqlite_master and settings; the other tables hold one
    // row each.
    auto snapshot = [&] {
        QStringList lines;
        for (const char* sql : { "SELECT type, name, sql FROM sqlite_master ORDER BY name",
                 "SELECT * FROM settings ORDER BY rowid", "SELECT * FROM projects", "SELECT * FROM elements",
                 "SELECT * FROM recent_files" })
            for (const SqlRow& row : db->select(sql)) {
                QStringList values;
                // Every value is read as text so rows of any table fit one line format.
                for (int i = 0; i < row.size(); ++i)
                    values.append(row.at(i).toText());
                lines.append(values.join('|'));
            }
        return lines;
    };
    const QStringList before = snapshot();
    runStartupSequence(*db);
    EXPECT_EQ(snapshot(), before);
}

TEST(DatabaseSchema, AFailingStepEndsTheRunAndKeepsWhatWasDone)
{
    // An `elements` that is a view cannot be dropped by the version 1 rebuild.
    auto db = Database::openInMemory();
    // The settings table is needed for the version row and for seeding the defaults.
    db->execScript(SETTINGS_V1);
    // Version 1 sends the run into the element rebuild, which cannot drop a view.
    db->execScript("CREATE VIEW elements AS SELECT 1 AS id; INSERT INTO settings VALUES ('schema_version', '1');");
    EXPECT_THROW(runStartupSequence(*db), SqlError);
    // Defaults were seeded before the failing step, and those writes stay.
    EXPECT_EQ(setting(*db, "auto_save"), QStringLiteral("true"));
    // The version is written only after the steps succeed, so it still reads 1 and the next start
    // retries the upgrade.
    EXPECT_EQ(setting(*db, "schema_version"), QStringLiteral("1"));
}
