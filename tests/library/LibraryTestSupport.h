#pragma once

// The library's services in a scratch root, as the page wires them: the
// program's capability set with the catalogue endpoint on a fake server, the
// real file-system service, a fresh kestrane.db on its library thread, the
// scratch root's local storage, and a clock the test sets.

#include "config/CapabilitySet.h"
#include "core/Json.h"
#include "database/LibraryThread.h"
#include "library/CatalogRemoteLoader.h"
#include "library/CatalogueContext.h"
#include "library/ElementsRepository.h"
#include "library/PieceDownloads.h"
#include "library/PieceQueue.h"
#include "platform/FileAccessGrants.h"
#include "platform/FileSystemService.h"
#include "platform/HttpClient.h"
#include "platform/LocalStorage.h"
#include "support/FakeCatalogue.h"
#include "support/FakeHttpServer.h"
#include "support/LogCapture.h"
#include "support/ScratchRoot.h"

#include <QFuture>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

// Readable failures.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace vellumo::test {

// Waits for `future` while the event loop runs.
template <class T>
bool finishes(const QFuture<T>& future, int ms = 20000)
{
    return QTest::qWaitFor([&] { return future.isFinished(); }, ms);
}

// A future still pending once the wait is over fails the test instead of
// blocking it: waitForFinished() or result() on it would wait for an event
// loop that no longer runs.
template <class T>
T valueOf(QFuture<T> future, int ms = 20000)
{
    if (!finishes(future, ms))
        throw std::runtime_error("the future did not finish in time");
    return future.result();
}

inline void waitDone(QFuture<void> future, int ms = 20000)
{
    if (!finishes(future, ms)) {
        ADD_FAILURE() << "the future did not finish in time";
        return;
    }
    future.waitForFinished();
}

// The message of the failure of a finished future; "" when it succeeded.
template <class T>
std::string failureOf(QFuture<T> future, int ms = 20000)
{
    if (!finishes(future, ms))
        return "(not finished in time)";
    try {
        future.waitForFinished();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// Members are public so that tables of cases can reach them.
class LibraryTest : public ScratchRootTest
{
public:
    LibraryTest();
    ~LibraryTest() override;

    // Runs `work(Database&)` on the library thread and waits.
    template <class F>
    auto onLibrary(F&& work)
    {
        auto future = library.runStore(std::forward<F>(work));
        using R = std::invoke_result_t<std::decay_t<F>&, Database&>;
        EXPECT_TRUE(finishes(future));
        if constexpr (std::is_void_v<R>)
            future.waitForFinished();
        else
            return future.result();
    }

    void setSetting(const QString& key, const QString& value);
    std::optional<QString> setting(const QString& key);

    QString catalogueDir() const;
    QString mirror(const QString& relative) const;
    static bool exists(const QString& path);
    static QByteArray contentOf(const QString& path);
    // Every file under the scratch root, relative to it.
    QStringList filesUnderRoot() const;

    qint64 nowMs = 1'700'000'000'000;
    FakeHttpServer server;
    FakeCatalogue catalogue{server};
    std::shared_ptr<const CapabilitySet> capabilities;
    std::shared_ptr<const FileSystemService> files;
    LibraryThread library;
    HttpClient http;
    LocalStorage storage{LocalStorage::defaultPath()};
    CatalogueContext context;
    ElementsRepository elements;
    CatalogRemoteLoader loader;
    PieceDownloads downloads;
    PieceQueue queue;
};

} // namespace vellumo::test
