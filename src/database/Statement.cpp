/*
 * Wraps one SQLite prepared statement. The constructor compiles the SQL and refuses an empty text
 * or a second statement. bind and bindAll fill the placeholders, step walks the results, and the
 * column getters read the current row as Qt types or SqlValue. Every failure is thrown as a
 * SqlError carrying the extended code, SQLite's message and the SQL. The object owns its
 * sqlite3_stmt and finalizes it on destruction or move-assignment. It keeps the raw connection
 * handle taken from the Database, so that connection must outlive it.
 */
#include "database/Statement.h"

#include "database/Database.h"
#include "database/SqlError.h"

#include <sqlite3.h>

#include <utility>

namespace vellumo {

namespace {

// Answers whether the text after the first statement holds no further SQL. For example, "; --
// done" gives true and "; SELECT 2" gives false. An unterminated comment counts as blank up to the
// end.
bool onlyBlankOrComments(const char* tail)
{
    // sqlite3_complete() tells statements from comments; a tail that is only
    // blank, semicolons or comments holds no further statement.
    for (const char* p = tail; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == ';' || c == ' ' || c == '\t' || c == '\n' || c == '\r')
            continue;
        // Reading p[1] is safe here because p[0] is not the terminator.
        if (p[0] == '-' && p[1] == '-') {
            while (*p && *p != '\n')
                ++p;
            if (!*p)
                return true;
            continue;
        }
        if (p[0] == '/' && p[1] == '*') {
            p += 2;
            while (*p && !(p[0] == '*' && p[1] == '/'))
                ++p;
            if (!*p)
                return true;
            // Skips the '*'; the loop's ++p then steps over the '/'.
            ++p;
            continue;
        }
        return false;
    }
    return true;
}

} // namespace

Statement::Statement(Database& db, const QString& sql)
    : m_db(db.handle())
    , m_sql(sql)
{
    const QByteArray utf8 = sql.toUtf8();
    const char* tail = nullptr;
    // tail is set to the first byte after the compiled statement inside utf8, which stays alive
    // until the constructor returns.
    const int rc = sqlite3_prepare_v2(m_db, utf8.constData(), static_cast<int>(utf8.size()), &m_stmt, &tail);
    if (rc != SQLITE_OK) {
        // A constructor that throws runs no destructor, so the statement is finalized here by
        // hand. This does nothing if m_stmt is already null.
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        fail(rc);
    }
    // SQLite prepares blank or comment-only text, such as "-- nothing", to a null statement
    // without reporting an error.
    if (!m_stmt)
        throw SqlError(SQLITE_MISUSE, QStringLiteral("empty statement"), sql);
    if (tail && !onlyBlankOrComments(tail)) {
        // The destructor will not run after this throw, so the statement is released here.
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        throw SqlError(SQLITE_MISUSE, QStringLiteral("more than one statement in one call"), sql);
    }
}

Statement::~Statement()
{
    sqlite3_finalize(m_stmt);
}

// The moved-from object is left with null handles, so its destructor's finalize does nothing.
Statement::Statement(Statement&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr))
    , m_stmt(std::exchange(other.m_stmt, nullptr))
    , m_sql(std::move(other.m_sql))
    , m_columns(std::move(other.m_columns))
{
}

Statement& Statement::operator=(Statement&& other) noexcept
{
    if (this != &other) {
        // Releases this object's own statement before taking over the other's, so it is not
        // leaked.
        sqlite3_finalize(m_stmt);
        m_db = std::exchange(other.m_db, nullptr);
        m_stmt = std::exchange(other.m_stmt, nullptr);
        m_sql = std::move(other.m_sql);
        m_columns = std::move(other.m_columns);
    }
    return *this;
}

void Statement::fail(int rc) const
{
    // A moved-from object has no connection, so only SQLite's generic text for the code is
    // available.
    const char* message = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
    const int code = m_db ? sqlite3_extended_errcode(m_db) : rc;
    throw SqlError(code, QString::fromUtf8(message), m_sql);
}

Statement& Statement::bind(int index, const SqlValue& value)
{
    int rc = SQLITE_OK;
    switch (value.type()) {
    case SqlValue::Type::Null:
        rc = sqlite3_bind_null(m_stmt, index);
        break;
    case SqlValue::Type::Integer:
        rc = sqlite3_bind_int64(m_stmt, index, value.toInteger());
        break;
    case SqlValue::Type::Real:
        rc = sqlite3_bind_double(m_stmt, index, value.toReal());
        break;
    case SqlValue::Type::Text: {
        const QByteArray utf8 = value.toText().toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes. This is needed because utf8 is destroyed
        // at the end of this case.
        rc = sqlite3_bind_text64(m_stmt, index, utf8.constData(), static_cast<sqlite3_uint64>(utf8.size()),
            SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
    }
    case SqlValue::Type::Blob: {
        const QByteArray blob = value.toBlob();
        rc = sqlite3_bind_blob64(m_stmt, index, blob.constData(), static_cast<sqlite3_uint64>(blob.size()),
            SQLITE_TRANSIENT);
        break;
    }
    }
    if (rc != SQLITE_OK)
        fail(rc);
    return *this;
}

Statement& Statement::bindAll(const SqlParams& params)
{
    // For example, "WHERE a = ? AND b = ?" accepts two params, and three throw SQLITE_RANGE before
    // anything is bound.
    if (static_cast<int>(params.size()) != parameterCount()) {
        throw SqlError(SQLITE_RANGE,
            QStringLiteral("%1 parameters given for %2 placeholders").arg(params.size()).arg(parameterCount()), m_sql);
    }
    for (size_t i = 0; i < params.size(); ++i)
        bind(static_cast<int>(i) + 1, params[i]);
    return *this;
}

bool Statement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The code and message are read first, while they still describe this failed step.
    const SqlError error(sqlite3_extended_errcode(m_db), QString::fromUtf8(sqlite3_errmsg(m_db)), m_sql);
    // Leave the statement reusable after a failure.
    sqlite3_reset(m_stmt);
    throw error;
}

int Statement::run()
{
    while (step()) { }
    // sqlite3_changes reports the last INSERT, UPDATE or DELETE on the connection, so after a
    // SELECT it still answers the previous statement's count.
    return sqlite3_changes(m_db);
}

void Statement::reset()
{
    // Bound values survive a reset, so a rerun reuses them unless clearBindings is called.
    sqlite3_reset(m_stmt);
}

void Statement::clearBindings()
{
    sqlite3_clear_bindings(m_stmt);
}

int Statement::parameterCount() const
{
    return sqlite3_bind_parameter_count(m_stmt);
}

int Statement::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

QString Statement::columnName(int column) const
{
    return QString::fromUtf8(sqlite3_column_name(m_stmt, column));
}

SqlValue::Type Statement::columnType(int column) const
{
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        return SqlValue::Type::Integer;
    case SQLITE_FLOAT:
        return SqlValue::Type::Real;
    case SQLITE_TEXT:
        return SqlValue::Type::Text;
    case SQLITE_BLOB:
        return SqlValue::Type::Blob;
    default:
        // SQLITE_NULL and any unknown type code both map to Null.
        return SqlValue::Type::Null;
    }
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

qint64 Statement::integer(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

std::optional<qint64> Statement::optionalInteger(int column) const
{
    if (isNull(column))
        return std::nullopt;
    return integer(column);
}

double Statement::real(int column) const
{
    return sqlite3_column_double(m_stmt, column);
}

QString Statement::text(int column) const
{
    // sqlite3_column_text is called before sqlite3_column_bytes, so the byte count refers to the
    // UTF-8 text just fetched.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    const int bytes = sqlite3_column_bytes(m_stmt, column);
    // A NULL column yields no pointer and therefore a null QString.
    return data ? QString::fromUtf8(data, bytes) : QString();
}

std::optional<QString> Statement::optionalText(int column) const
{
    if (isNull(column))
        return std::nullopt;
    return text(column);
}

SqlValue Statement::value(int column) const
{
    switch (columnType(column)) {
    case SqlValue::Type::Null:
        return SqlValue();
    case SqlValue::Type::Integer:
        return SqlValue(integer(column));
    case SqlValue::Type::Real:
        return SqlValue(real(column));
    case SqlValue::Type::Text:
        return SqlValue(text(column));
    case SqlValue::Type::Blob: {
        // An empty blob may come back as a null pointer with 0 bytes, which still yields an empty
        // QByteArray.
        const void* data = sqlite3_column_blob(m_stmt, column);
        const int bytes = sqlite3_column_bytes(m_stmt, column);
        return SqlValue(QByteArray(static_cast<const char*>(data), bytes));
    }
    }
    return SqlValue();
}

SqlRow Statement::row() const
{
    const int n = columnCount();
    // Names are read on the first call only and cached in the mutable member. Every later row
    // shares that same list.
    if (!m_columns) {
        QStringList names;
        names.reserve(n);
        for (int i = 0; i < n; ++i)
            names.append(columnName(i));
        m_columns = std::make_shared<const QStringList>(std::move(names));
    }
    std::vector<SqlValue> values;
    values.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        values.push_back(value(i));
    return SqlRow(m_columns, std::move(values));
}

} // namespace vellumo
