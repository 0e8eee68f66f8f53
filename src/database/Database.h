#pragma once

#include "database/SqlRow.h"
#include "database/SqlValue.h"
#include "database/Statement.h"

#include <QString>

#include <memory>
#include <optional>

struct sqlite3;

namespace vellumo {

// One SQLite connection (RAII). Every call throws SqlError on failure.
// A connection belongs to one thread at a time: the library thread owns
// the program's only connection to kestrane.db.
//   db.exec("INSERT INTO settings (key, value) VALUES (?, ?)", {key, value});
//   for (const SqlRow& row : db.select("SELECT id, name FROM projects"))
//       use(row.text(u"id"), row.text(u"name"));
class Database
{
public:
    // Opens the file, creating it (not its folder) when missing, and checks
    // that it is readable as a database, so a damaged or foreign file fails
    // here and not at the first statement.
    static std::unique_ptr<Database> open(const QString& path);
    static std::unique_ptr<Database> openInMemory();

    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    QString path() const { return m_path; }

    Statement prepare(const QString& sql);

    // Runs one statement with its parameters and answers the number of rows
    // it changed. Text holding more than one statement is refused.
    int exec(const QString& sql, const SqlParams& params = {});
    // Runs a script of several statements without parameters (schema text).
    void execScript(const QString& sql);

    SqlRows select(const QString& sql, const SqlParams& params = {});
    std::optional<SqlRow> selectOne(const QString& sql, const SqlParams& params = {});
    // The first column of the first row; nullopt when there is no row.
    std::optional<SqlValue> selectValue(const QString& sql, const SqlParams& params = {});

    qint64 lastInsertId() const;
    // Rows changed by the last INSERT, UPDATE or DELETE.
    int changes() const;
    bool inTransaction() const;

    sqlite3* handle() const { return m_db; }

private:
    Database(sqlite3* db, QString path);
    static std::unique_ptr<Database> openWith(const QString& target, const QString& path, int flags);

    sqlite3* m_db;
    QString m_path;
};

} // namespace vellumo
