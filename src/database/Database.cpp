/*
 * Wraps one raw SQLite connection and turns its results and failures into values and SqlError
 * exceptions. open and openInMemory both go through openWith, which opens the handle, turns on
 * extended result codes, sets the busy wait and then reads the schema once so that a bad file
 * fails at once. Each query helper builds a short-lived Statement, binds the parameters and steps
 * it. Statements prepared by callers hold the handle, so the connection is closed with close_v2.
 */
#include "database/Database.h"

#include "database/SqlError.h"

#include <sqlite3.h>

namespace vellumo {

namespace {

// A second process (or an antivirus scan) may hold the file for a moment.
constexpr int BUSY_TIMEOUT_MS = 5000;

} // namespace

Database::Database(sqlite3* db, QString path)
    : m_db(db)
    , m_path(std::move(path))
{
}

Database::~Database()
{
    // Statements are owned by their Statement objects; close_v2 waits for
    // any still alive instead of failing.
    sqlite3_close_v2(m_db);
}

std::unique_ptr<Database> Database::open(const QString& path)
{
    return openWith(path, path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

std::unique_ptr<Database> Database::openInMemory()
{
    return openWith(QStringLiteral(":memory:"), QString(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

std::unique_ptr<Database> Database::openWith(const QString& target, const QString& path, int flags)
{
    sqlite3* raw = nullptr;
    // On failure SQLite may still return a handle that carries the message, so the message and
    // code are read from it before it is closed.
    const int rc = sqlite3_open_v2(target.toUtf8().constData(), &raw, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = raw ? QString::fromUtf8(sqlite3_errmsg(raw)) : QString::fromUtf8(sqlite3_errstr(rc));
        const int code = raw ? sqlite3_extended_errcode(raw) : rc;
        sqlite3_close_v2(raw);
        // The message names the file path, or the open target when no path was given (":memory:"
        // for openInMemory).
        throw SqlError(code, QStringLiteral("%1: %2").arg(message, path.isEmpty() ? target : path));
    }
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, BUSY_TIMEOUT_MS);
    // If the schema read below throws, this unique_ptr deletes the Database, and its destructor
    // closes the handle.
    std::unique_ptr<Database> db(new Database(raw, path));
    // SQLite opens lazily: read the schema now so that a file that is not a
    // database (or cannot be read) fails the load itself.
    db->selectValue(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    return db;
}

Statement Database::prepare(const QString& sql)
{
    return Statement(*this, sql);
}

int Database::exec(const QString& sql, const SqlParams& params)
{
    Statement st(*this, sql);
    st.bindAll(params);
    return st.run();
}

void Database::execScript(const QString& sql)
{
    char* error = nullptr;
    // sqlite3_exec runs the statements one after another and stops at the first failure.
    // Statements that ran before it stay applied.
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : sqlite3_errstr(rc));
        // The error text is allocated by SQLite and must be freed with sqlite3_free. It is copied
        // into message first.
        sqlite3_free(error);
        throw SqlError(sqlite3_extended_errcode(m_db), message, sql);
    }
}

SqlRows Database::select(const QString& sql, const SqlParams& params)
{
    Statement st(*this, sql);
    st.bindAll(params);
    SqlRows rows;
    // The whole result is collected in memory before it is returned.
    while (st.step())
        rows.push_back(st.row());
    return rows;
}

std::optional<SqlRow> Database::selectOne(const QString& sql, const SqlParams& params)
{
    Statement st(*this, sql);
    st.bindAll(params);
    if (!st.step())
        return std::nullopt;
    return st.row();
}

std::optional<SqlValue> Database::selectValue(const QString& sql, const SqlParams& params)
{
    Statement st(*this, sql);
    st.bindAll(params);
    // A statement that returns no columns, such as an UPDATE, also gives nullopt, so value(0) is
    // never read out of range.
    if (!st.step() || st.columnCount() == 0)
        return std::nullopt;
    return st.value(0);
}

qint64 Database::lastInsertId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

int Database::changes() const
{
    return sqlite3_changes(m_db);
}

bool Database::inTransaction() const
{
    // Autocommit is off only while a BEGIN is open on this connection.
    return sqlite3_get_autocommit(m_db) == 0;
}

} // namespace vellumo
