#include "database/DatabaseSchema.h"

#include "database/Database.h"
#include "database/SettingKeys.h"
#include "database/SqlError.h"
#include "database/Transaction.h"

#include <limits>

namespace vellumo {

namespace {

const char* const CREATE_SETTINGS = R"(CREATE TABLE IF NOT EXISTS settings (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
))";

const char* const CREATE_PROJECTS = R"(CREATE TABLE IF NOT EXISTS projects (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    content_type TEXT NOT NULL DEFAULT 'project',
    source TEXT NOT NULL DEFAULT 'user',
    file_path TEXT NOT NULL,
    thumbnail_path TEXT,
    event_code TEXT,
    tags TEXT,
    category TEXT,
    canvas_width INTEGER,
    canvas_height INTEGER,
    element_count INTEGER,
    photo_zone_count INTEGER,
    created_at DATETIME NOT NULL,
    updated_at DATETIME NOT NULL,
    published_at DATETIME,
    is_published BOOLEAN DEFAULT 0
))";

const char* const CREATE_RECENT_FILES = R"(CREATE TABLE IF NOT EXISTS recent_files (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    project_id TEXT NOT NULL,
    opened_at DATETIME NOT NULL,
    FOREIGN KEY (project_id) REFERENCES projects(id)
))";

const char* const CREATE_ELEMENT_USER_STATE = R"(CREATE TABLE IF NOT EXISTS element_user_state (
    element_id TEXT PRIMARY KEY,
    is_favorite INTEGER NOT NULL DEFAULT 0,
    use_count INTEGER NOT NULL DEFAULT 0,
    last_used_at DATETIME
))";

const char* const CREATE_IDX_EUS_FAVORITE =
    "CREATE INDEX IF NOT EXISTS idx_eus_favorite ON element_user_state(is_favorite)";

// The element table as version 2 made it; later columns come from the
// following migrations.
const char* const CREATE_ELEMENTS_V2 = R"(CREATE TABLE elements (
    id TEXT PRIMARY KEY,
    source TEXT NOT NULL,
    kind TEXT NOT NULL,
    name TEXT NOT NULL,
    collection_id TEXT,
    collection_type TEXT,
    group_id TEXT,
    destination TEXT,
    tintable INTEGER,
    category TEXT,
    tags TEXT,
    free_tags TEXT,
    file_path TEXT NOT NULL,
    thumbnail_path TEXT,
    width INTEGER,
    height INTEGER,
    file_size INTEGER,
    media_type TEXT,
    is_downloaded INTEGER NOT NULL DEFAULT 0,
    downloaded_at DATETIME,
    last_used_at DATETIME,
    use_count INTEGER NOT NULL DEFAULT 0,
    created_at DATETIME NOT NULL
))";

// Columns of `elements` newer than the table some databases still have;
// added at every start so that a database whose version was written
// without them is repaired.
const char* const STARTUP_ELEMENT_COLUMNS[] = {
    "ALTER TABLE elements ADD COLUMN group_type TEXT",
    "ALTER TABLE elements ADD COLUMN material_tags TEXT",
    "ALTER TABLE elements ADD COLUMN occasion_tags TEXT",
    "ALTER TABLE elements ADD COLUMN fond TEXT",
    "ALTER TABLE elements ADD COLUMN tile TEXT",
};

const char* const STARTUP_PROJECT_COLUMNS[] = {
    "ALTER TABLE projects ADD COLUMN status TEXT DEFAULT 'draft'",
    "ALTER TABLE projects ADD COLUMN last_published_event_name TEXT",
    "ALTER TABLE projects ADD COLUMN last_published_event_id TEXT",
    "ALTER TABLE projects ADD COLUMN deleted_at DATETIME",
    "ALTER TABLE projects ADD COLUMN evenements_envoyes TEXT",
};

// Keeps, for each project, the row opened last (the smallest id among rows
// sharing that time), so that the unique index can be built.
const char* const DEDUPLICATE_RECENT_FILES =
    "DELETE FROM recent_files WHERE id NOT IN (SELECT MIN(id) FROM recent_files r WHERE r.opened_at = "
    "(SELECT MAX(r2.opened_at) FROM recent_files r2 WHERE r2.project_id = r.project_id) GROUP BY r.project_id)";

const char* const CREATE_IDX_RECENT_FILES_PROJECT_ID =
    "CREATE UNIQUE INDEX IF NOT EXISTS idx_recent_files_project_id ON recent_files(project_id)";

// The recent list is read latest first: with this index it walks only the
// rows it returns, however many projects the library has.
const char* const CREATE_IDX_RECENT_FILES_OPENED_AT =
    "CREATE INDEX IF NOT EXISTS idx_recent_files_opened_at ON recent_files(opened_at)";

// Statements whose failure is expected and harmless (a column that already
// exists, a table not created yet).
void tryExec(Database& db, const char* sql)
{
    try {
        db.exec(QString::fromUtf8(sql));
    } catch (const SqlError&) {
    }
}

void exec(Database& db, const char* sql)
{
    db.exec(QString::fromUtf8(sql));
}

bool isJsWhiteSpace(QChar c)
{
    return (c.isSpace() && c.unicode() != 0x85) || c.unicode() == 0xFEFF;
}

} // namespace

qint64 readSchemaVersion(const std::optional<QString>& stored)
{
    if (!stored)
        return 1;
    const QString& s = *stored;
    qsizetype i = 0;
    while (i < s.size() && isJsWhiteSpace(s.at(i)))
        ++i;
    bool negative = false;
    if (i < s.size() && (s.at(i) == u'+' || s.at(i) == u'-')) {
        negative = s.at(i) == u'-';
        ++i;
    }
    const qsizetype firstDigit = i;
    qint64 value = 0;
    constexpr qint64 limit = std::numeric_limits<qint64>::max() / 10 - 1;
    while (i < s.size() && s.at(i) >= u'0' && s.at(i) <= u'9') {
        if (value < limit)
            value = value * 10 + (s.at(i).unicode() - u'0');
        ++i;
    }
    if (i == firstDigit || value == 0)
        return 1;
    return negative ? -value : value;
}

void runMigrations(Database& db)
{
    const std::optional<SqlValue> stored =
        db.selectValue(QStringLiteral("SELECT value FROM settings WHERE key = 'schema_version'"));
    const qint64 version = readSchemaVersion(stored ? stored->toOptionalText() : std::nullopt);

    if (version < 2) {
        exec(db, "DROP TABLE IF EXISTS elements");
        exec(db, CREATE_ELEMENTS_V2);
        exec(db, "CREATE INDEX IF NOT EXISTS idx_elements_source ON elements(source)");
        exec(db, "CREATE INDEX IF NOT EXISTS idx_elements_kind ON elements(kind)");
        exec(db, "CREATE INDEX IF NOT EXISTS idx_elements_collection_id ON elements(collection_id)");
        exec(db, "CREATE INDEX IF NOT EXISTS idx_elements_group_id ON elements(group_id)");
    }
    if (version < 3) {
        tryExec(db, "ALTER TABLE elements ADD COLUMN orientation TEXT");
        tryExec(db, "ALTER TABLE elements ADD COLUMN color_tags TEXT");
        tryExec(db, "ALTER TABLE elements ADD COLUMN family TEXT");
        tryExec(db, "ALTER TABLE elements ADD COLUMN sort_order INTEGER");
    }
    if (version < 4) {
        tryExec(db, "ALTER TABLE elements ADD COLUMN content_hash TEXT");
        exec(db, "CREATE INDEX IF NOT EXISTS idx_elements_content_hash ON elements(content_hash)");
    }
    if (version < 5) {
        // Usage moves out of the catalogue cache so that it survives a
        // rebuild of `elements`; rows already there are the newer truth.
        exec(db, CREATE_ELEMENT_USER_STATE);
        exec(db, CREATE_IDX_EUS_FAVORITE);
        exec(db,
            "INSERT OR IGNORE INTO element_user_state (element_id, use_count, last_used_at) "
            "SELECT id, use_count, last_used_at FROM elements WHERE use_count > 0 OR last_used_at IS NOT NULL");
    }
    if (version < 6)
        tryExec(db, "ALTER TABLE elements ADD COLUMN group_type TEXT");
    if (version < 7)
        tryExec(db, "ALTER TABLE elements ADD COLUMN material_tags TEXT");
    if (version < 8)
        tryExec(db, "ALTER TABLE elements ADD COLUMN occasion_tags TEXT");
    if (version < 9)
        tryExec(db, "ALTER TABLE elements ADD COLUMN fond TEXT");
    if (version < 10)
        tryExec(db, "ALTER TABLE elements ADD COLUMN tile TEXT");
    if (version < SCHEMA_VERSION) {
        db.exec(QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)"),
            { SETTING_SCHEMA_VERSION, QString::number(SCHEMA_VERSION) });
    }
}

namespace {

void startupSteps(Database& db)
{
    exec(db, CREATE_SETTINGS);
    exec(db, CREATE_PROJECTS);
    exec(db, CREATE_RECENT_FILES);
    exec(db, CREATE_ELEMENT_USER_STATE);
    exec(db, CREATE_IDX_EUS_FAVORITE);

    for (const char* sql : STARTUP_ELEMENT_COLUMNS)
        tryExec(db, sql);
    for (const char* sql : STARTUP_PROJECT_COLUMNS)
        tryExec(db, sql);

    tryExec(db, DEDUPLICATE_RECENT_FILES);
    tryExec(db, CREATE_IDX_RECENT_FILES_PROJECT_ID);
    tryExec(db, CREATE_IDX_RECENT_FILES_OPENED_AT);

    Statement seed = db.prepare(QStringLiteral("INSERT OR IGNORE INTO settings (key, value) VALUES (?, ?)"));
    for (const DefaultSetting& setting : DEFAULT_SETTINGS) {
        seed.reset();
        seed.bindAll({ setting.key, setting.seed() });
        seed.run();
    }
    db.exec(QStringLiteral("UPDATE settings SET value = ? WHERE key = ? AND value = ?"),
        { configuredCatalogBaseUrl(), SETTING_CATALOG_BASE_URL, LEGACY_CATALOG_BASE_URL_SEED });

    runMigrations(db);
}

} // namespace

void runStartupSequence(Database& db)
{
    // One transaction, so a new installation's thirty-odd statements cost
    // one sync to disk instead of one each. What ran before a failing
    // statement is committed all the same, as it would be had each
    // statement been run on its own.
    Transaction tx(db);
    try {
        startupSteps(db);
    } catch (...) {
        try {
            tx.commit();
        } catch (const SqlError&) {
            // SQLite may already have rolled back after a disk error.
        }
        throw;
    }
    tx.commit();
}

} // namespace vellumo
