#pragma once

// Helpers shared by the database tests: waiting for a future while the
// event loop runs (continuations bound to a QObject need it), capturing the
// log, and reading a database's shape.

#include "database/Database.h"
#include "support/LogCapture.h"

#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QStringList>

#include <map>
#include <mutex>
#include <vector>

namespace vellumo::test {

template <class T>
QFuture<T> settle(QFuture<T> future)
{
    if (!future.isFinished()) {
        QEventLoop loop;
        QFutureWatcher<T> watcher;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(future);
        if (!future.isFinished())
            loop.exec();
    }
    return future;
}

// Runs `f` and answers the exception type's message, or "" when nothing was
// thrown.
template <class E, class F>
std::string thrownMessage(F&& f)
{
    try {
        f();
    } catch (const E& e) {
        return e.what()[0] ? e.what() : "(empty message)";
    }
    return {};
}

struct ColumnShape
{
    QString name;
    QString type;
    bool notNull;
    QString defaultValue; // as SQLite keeps the expression; null when none
    int primaryKey;
    friend bool operator==(const ColumnShape&, const ColumnShape&) = default;
};

struct IndexShape
{
    QString table;
    QStringList columns;
    bool unique;
    friend bool operator==(const IndexShape&, const IndexShape&) = default;
};

std::vector<ColumnShape> columnsOf(Database& db, const QString& table);
// Named indexes only (not SQLite's automatic ones), by name.
std::map<QString, IndexShape> indexesOf(Database& db);
QStringList tablesOf(Database& db);

std::ostream& operator<<(std::ostream& os, const ColumnShape& c);
std::ostream& operator<<(std::ostream& os, const IndexShape& i);

} // namespace vellumo::test
