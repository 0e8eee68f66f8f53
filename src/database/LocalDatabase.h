#pragma once

#include "database/Database.h"

#include <QString>

#include <exception>
#include <memory>
#include <optional>

namespace vellumo {

// The program's state of kestrane.db: the connection (absent until a load
// succeeded), whether the start-up sequence has run, and how its last run
// ended. Synchronous and single-threaded: the library thread owns the only
// instance; tests drive it directly.
class LocalDatabase
{
public:
    // kestrane.db in the application-data folder.
    static QString defaultPath();

    explicit LocalDatabase(QString path = defaultPath());

    // Runs the start-up sequence unless a run has already ended (whether it
    // succeeded or failed). Never throws: the outcome is kept.
    void ensureStarted();
    // Runs the start-up sequence now: loads the database when no connection
    // is held, then creates, repairs, seeds and migrates. A failure is
    // logged once for this run and thrown; the connection stays held when
    // the load itself succeeded.
    void runStartup();
    // Rethrows the failure of the last start-up run, if it failed.
    void rethrowStartupFailure() const;

    bool startupEnded() const { return m_startupEnded; }
    bool startupFailed() const { return m_startupError != nullptr; }
    bool isLoaded() const { return m_db != nullptr; }

    // The connection; when the database could not be loaded, throws the
    // load failure (or an SqlError when no load was tried).
    Database& database();

    // Settings through the connection. Without one, every key reads as
    // absent and a write is dropped (writeSetting answers false). A failing
    // statement throws.
    std::optional<QString> readSetting(const QString& key);
    bool writeSetting(const QString& key, const QString& value);

    QString path() const { return m_path; }

private:
    QString m_path;
    std::unique_ptr<Database> m_db;
    bool m_startupEnded = false;
    std::exception_ptr m_startupError;
};

// A read of the settings table on a connection the caller already holds
// (store code running on the library thread).
std::optional<QString> readSetting(Database& db, const QString& key);

} // namespace vellumo
