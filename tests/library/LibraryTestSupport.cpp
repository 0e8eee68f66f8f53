/*
 * Builds the LibraryTest fixture. Its capability set points the catalogue URL at the fake server's
 * /prod/ path, the repository and the catalogue context read the fixture's nowMs as their clock,
 * and the library thread owns the database. Small helpers read and write settings on that thread
 * and inspect files under the scratch root.
 */
#include "LibraryTestSupport.h"

#include "database/LocalDatabase.h"
#include "library/LibraryFolders.h"
#include "platform/PlatformPaths.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace vellumo::test {

namespace {

std::shared_ptr<const CapabilitySet> capabilitiesFor(const FakeHttpServer& server)
{
    QProcessEnvironment env;
    env.insert(ConfigRecord::CATALOGUE_URL_VARIABLE, server.url(QStringLiteral("/prod/")).toString());
    return std::make_shared<const CapabilitySet>(CapabilitySet::production(ConfigRecord::fromEnvironment(env)));
}

CatalogueEndpoint endpointFor(const FakeHttpServer& server)
{
    CatalogueEndpoint e;
    e.defaultBaseUrl = server.url(QStringLiteral("/prod/")).toString();
    e.credential = "test-catalogue-key";
    return e;
}

} // namespace

// Members initialise in their header declaration order, which this list follows. Each one uses
// only members declared above it: files needs capabilities, and context needs library, http, files
// and storage.
LibraryTest::LibraryTest()
    : capabilities(capabilitiesFor(server))
    , files(std::make_shared<const FileSystemService>(
          capabilities, std::make_shared<FileAccessGrants>(), PlatformPaths::scopeVariables()))
    , http(capabilities)
    , context(library, http, files, storage, endpointFor(server), [this] { return nowMs; })
    , elements(library, files, [this] { return nowMs; })
    , loader(context)
    , downloads(context, elements)
    , queue(downloads)
{
    // Points the catalogue base URL setting at the fake catalogue.
    setSetting(QStringLiteral("catalog_base_url"), catalogue.baseUrl());
}

LibraryTest::~LibraryTest()
{
    // Stops the library thread, waiting at most ten seconds, before the services built on it are
    // destroyed.
    library.shutdown(std::chrono::seconds(10));
}

void LibraryTest::setSetting(const QString& key, const QString& value)
{
    onLibrary([key, value](Database& db) {
        // INSERT OR REPLACE overwrites a key that is already present.
        db.exec(QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)"), {key, value});
    });
}

std::optional<QString> LibraryTest::setting(const QString& key)
{
    return onLibrary([key](Database& db) { return readSetting(db, key); });
}

QString LibraryTest::catalogueDir() const
{
    return getCatalogueDir();
}

QString LibraryTest::mirror(const QString& relative) const
{
    return getCatalogueDir() + QLatin1Char('/') + relative;
}

bool LibraryTest::exists(const QString& path)
{
    return QFileInfo::exists(path);
}

QByteArray LibraryTest::contentOf(const QString& path)
{
    QFile f(path);
    // A missing or unreadable file reads as empty bytes, the same as an empty file.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QStringList LibraryTest::filesUnderRoot() const
{
    QStringList out;
    // Walks subfolders and includes hidden files; sorting the output makes comparisons independent
    // of directory order.
    QDirIterator it(scratch.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out.append(QDir(scratch.path()).relativeFilePath(it.next()));
    out.sort();
    return out;
}

} // namespace vellumo::test
