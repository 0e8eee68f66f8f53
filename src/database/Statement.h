#pragma once

#include "database/SqlRow.h"
#include "database/SqlValue.h"

#include <QString>

#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace vellumo {

class Database;

// One prepared statement. Parameters are bound, never spliced into the
// text. Typical use:
//   Statement st = db.prepare("SELECT id, name FROM projects WHERE status = ?");
//   st.bind(1, status);
//   while (st.step())
//       use(st.text(0), st.optionalText(1));
// The statement can be run again after reset(). Column getters are valid
// only while step() last answered true.
class Statement
{
public:
    Statement(Database& db, const QString& sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // `index` starts at 1, as in the SQL text's "?" order.
    Statement& bind(int index, const SqlValue& value);
    // Binds params[0] to ?1, params[1] to ?2, …; the count must match.
    Statement& bindAll(const SqlParams& params);

    // Advances to the next row: true while a row is available, false once
    // the statement is done. Throws SqlError on failure.
    bool step();
    // Runs the statement to its end and answers how many rows it changed.
    int run();
    // Makes the statement runnable again; clearBindings also sets every
    // parameter back to NULL.
    void reset();
    void clearBindings();

    int parameterCount() const;
    int columnCount() const;
    QString columnName(int column) const;

    SqlValue::Type columnType(int column) const;
    bool isNull(int column) const;
    qint64 integer(int column) const;
    std::optional<qint64> optionalInteger(int column) const;
    double real(int column) const;
    QString text(int column) const;
    std::optional<QString> optionalText(int column) const;
    SqlValue value(int column) const;
    SqlRow row() const;

    QString sql() const { return m_sql; }

private:
    [[noreturn]] void fail(int rc) const;

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    QString m_sql;
    mutable std::shared_ptr<const QStringList> m_columns;
};

} // namespace vellumo
