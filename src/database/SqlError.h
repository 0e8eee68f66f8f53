#pragma once

#include <QString>

#include <stdexcept>

namespace vellumo {

// A failure reported by SQLite: its result code, its message and the
// statement that failed. what() is "<message>" (UTF-8).
class SqlError : public std::runtime_error
{
public:
    SqlError(int code, const QString& message, const QString& sql = {});

    // The extended result code (SQLITE_CONSTRAINT_UNIQUE, …); primaryCode()
    // keeps its low byte (SQLITE_CONSTRAINT).
    int code() const { return m_code; }
    int primaryCode() const { return m_code & 0xff; }
    QString message() const { return m_message; }
    QString sql() const { return m_sql; }

private:
    int m_code;
    QString m_message;
    QString m_sql;
};

} // namespace vellumo
