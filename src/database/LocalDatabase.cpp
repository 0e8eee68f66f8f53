/*
 * Keeps the state of one database file: its path, the connection once a load has succeeded, and
 * the outcome of the last start-up run. runStartup opens the file when needed and applies the
 * schema sequence. ensureStarted runs it at most once, and database() hands out the connection or
 * rethrows the recorded failure. The setting helpers use the connection when one is held.
 */
#include "database/LocalDatabase.h"

#include "database/DatabaseSchema.h"
#include "database/SqlError.h"
#include "platform/PlatformPaths.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>

namespace vellumo {

QString LocalDatabase::defaultPath()
{
    return PlatformPaths::appData() + QStringLiteral("/kestrane.db");
}

LocalDatabase::LocalDatabase(QString path)
    : m_path(std::move(path))
{
}

void LocalDatabase::ensureStarted()
{
    // After a failed run this does not try again. Only runStartup, called directly, retries.
    if (m_startupEnded)
        return;
    try {
        runStartup();
    } catch (...) {
        // Kept in m_startupError and already reported.
    }
}

void LocalDatabase::runStartup()
{
    try {
        if (!m_db) {
            // Database::open creates the file but not its folder.
            QDir().mkpath(QFileInfo(m_path).absolutePath());
            // If the open succeeds but the sequence below fails, m_db stays set, so a retry skips
            // the open.
            m_db = Database::open(m_path);
        }
        runStartupSequence(*m_db);
        // Clears the error left by an earlier failed run.
        m_startupError = nullptr;
        m_startupEnded = true;
    } catch (const std::exception& e) {
        m_startupError = std::current_exception();
        m_startupEnded = true;
        qCritical().noquote() << QStringLiteral(
            "[Vellumo] Base des réglages inaccessible : réglages lus par défaut, rien n’est enregistré.")
                              << QString::fromUtf8(e.what());
        throw;
    }
}

void LocalDatabase::rethrowStartupFailure() const
{
    if (m_startupError)
        std::rethrow_exception(m_startupError);
}

Database& LocalDatabase::database()
{
    // Returns the connection even when the schema sequence failed after the load.
    if (m_db)
        return *m_db;
    if (m_startupError)
        std::rethrow_exception(m_startupError);
    // Reached when no load has been tried yet.
    throw SqlError(SQLITE_CANTOPEN, QStringLiteral("database not loaded: %1").arg(m_path));
}

std::optional<QString> LocalDatabase::readSetting(const QString& key)
{
    if (!m_db)
        return std::nullopt;
    return vellumo::readSetting(*m_db, key);
}

bool LocalDatabase::writeSetting(const QString& key, const QString& value)
{
    if (!m_db)
        return false;
    // A statement that fails here throws instead of returning false. False means only that no
    // connection is held.
    m_db->exec(QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)"), { key, value });
    return true;
}

std::optional<QString> readSetting(Database& db, const QString& key)
{
    const std::optional<SqlValue> value =
        db.selectValue(QStringLiteral("SELECT value FROM settings WHERE key = ?"), { key });
    // A missing row gives nullopt.
    if (!value)
        return std::nullopt;
    return value->toOptionalText();
}

} // namespace vellumo
