/*
 * Support code for the project store tests. FaultyFiles wraps a real StoreFiles: each call is
 * logged, then handed to an optional fault hook, then forwarded. projectText and projectFile build
 * a small valid project document. The PrintTo overloads let gtest print values readably. StoreTest
 * wires the production capability set, the real file system service behind FaultyFiles, a fresh
 * kestrane.db in app data, and a ProjectStore that reports to a recording telemetry. Its members
 * are built in header declaration order, so `files` exists before `store`, and `telemetry` exists
 * before its address is passed to `store`.
 */
#include "StoreTestSupport.h"

#include "core/JsonWriter.h"
#include "database/Database.h"
#include "document/ProjectFileReader.h"
#include "platform/PlatformPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>

namespace vellumo::test {

void FaultyFiles::ask(FileOp op, const QString& path, const QString& to) const
{
    // `calls` is logged before the hook runs, so a call the hook makes throw is still counted. The
    // member is mutable so the const overrides can log.
    calls.emplace_back(op, path);
    if (fault)
        fault(op, path, to);
}

int FaultyFiles::count(FileOp op) const
{
    // Linear scan over every logged call; for example two writes and one read give count(Write) ==
    // 2 and count(Read) == 1.
    return int(std::count_if(calls.begin(), calls.end(), [op](const auto& c) { return c.first == op; }));
}

QByteArray FaultyFiles::readFile(const QString& path) const
{
    // Each forwarder asks first, so a throwing fault stops the call before the real file is read
    // or changed.
    ask(FileOp::Read, path);
    return m_inner->readFile(path);
}

std::unique_ptr<QIODevice> FaultyFiles::openForReading(const QString& path) const
{
    ask(FileOp::Read, path);
    return m_inner->openForReading(path);
}

void FaultyFiles::writeFile(const QString& path, const QByteArray& bytes) const
{
    ask(FileOp::Write, path);
    m_inner->writeFile(path, bytes);
}

void FaultyFiles::writeFileInPieces(const QString& path, const Pieces& produce) const
{
    ask(FileOp::Write, path);
    m_inner->writeFileInPieces(path, produce);
}

void FaultyFiles::rename(const QString& from, const QString& to) const
{
    // The destination goes to the hook as `to`, so a fault can target a particular move.
    ask(FileOp::Rename, from, to);
    m_inner->rename(from, to);
}

void FaultyFiles::renameNoReplace(const QString& from, const QString& to) const
{
    ask(FileOp::RenameNoReplace, from, to);
    m_inner->renameNoReplace(from, to);
}

void FaultyFiles::remove(const QString& path) const
{
    ask(FileOp::Remove, path);
    m_inner->remove(path);
}

void FaultyFiles::copyFile(const QString& from, const QString& to) const
{
    ask(FileOp::Copy, from, to);
    m_inner->copyFile(from, to);
}

void FaultyFiles::makeFolder(const QString& path) const
{
    ask(FileOp::MakeFolder, path);
    m_inner->makeFolder(path);
}

QStringList FaultyFiles::listNames(const QString& folder) const
{
    ask(FileOp::List, folder);
    return m_inner->listNames(folder);
}

bool FaultyFiles::exists(const QString& path) const
{
    ask(FileOp::Exists, path);
    return m_inner->exists(path);
}

ServiceError ioFailure(const QString& what)
{
    // Built with the Io kind so the code under test sees the same error kind as a real file-system
    // failure.
    return {ServiceError::Kind::Io, what};
}

// The fixed fields come first. Keys in extraMetadata are applied after them, so they can replace a
// default such as "name" or add new ones.
std::string projectText(const std::string& id, const std::string& name, const Json& extraMetadata, const std::string& updatedAt)
{
    Json metadata = Json::object();
    jsonSet(metadata, "id", id);
    jsonSet(metadata, "name", name);
    jsonSet(metadata, "created_at", "2024-01-01T00:00:00.000Z");
    jsonSet(metadata, "updated_at", updatedAt);
    jsonSet(metadata, "author", "");
    jsonSet(metadata, "event_code", nullptr);
    jsonSet(metadata, "tags", Json::array());
    for (const auto& [key, value] : extraMetadata.items())
        jsonSet(metadata, key, value);
    Json file = Json::object();
    jsonSet(file, "format_version", "1.0");
    jsonSet(file, "metadata", metadata);
    // The canvas is 1200x1800, with one photo zone, one text element and an empty image list.
    jsonSet(file, "canvas", Json{{"width", 1200}, {"height", 1800}});
    jsonSet(file, "elements",
        Json::array({Json{{"id", "z1"}, {"type", "photo_zone"}}, Json{{"id", "t1"}, {"type", "text"}}}));
    jsonSet(file, "assets", Json{{"images", Json::array()}});
    return toJsonText(file);
}

ProjectFile projectFile(const std::string& id, const std::string& name, const Json& extraMetadata, const std::string& updatedAt)
{
    // Parsed with lireFichierProjet, the same reader StoreTest::parse uses.
    return lireFichierProjet(projectText(id, name, extraMetadata, updatedAt));
}

QByteArray contentOf(const QString& path)
{
    QFile f(path);
    // A missing or unreadable file answers "<missing>" rather than empty bytes, so it cannot pass
    // for an empty file in a comparison.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Quotes mark where the string starts and ends, so empty strings and stray spaces show up in
// failure messages.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

} // namespace vellumo::test

namespace vellumo {

// gtest finds PrintTo by argument-dependent lookup, so these overloads must live in the namespace
// of the types they print.
void PrintTo(const PublishedEventSummary& s, std::ostream* os)
{
    *os << "{" << s.eventId.toStdString() << ", " << s.eventName.toStdString() << ", " << s.count << "}";
}

void PrintTo(const ExternalProjectReport& r, std::ostream* os)
{
    *os << "{" << r.id.toStdString() << ", [" << r.ids.join(',').toStdString() << "], " << r.name.toStdString() << ", "
        << r.filePath.toStdString() << ", " << r.exists << ", " << toString(r.kind).toStdString() << "}";
}

void PrintTo(const EvenementEnvoye& e, std::ostream* os)
{
    *os << "{" << e.id << ", " << e.nom << "}";
}

} // namespace vellumo

namespace vellumo::test {

bool fileExists(const QString& path)
{
    return QFileInfo::exists(path);
}

StoreTest::StoreTest()
    : capabilities(std::make_shared<const CapabilitySet>(CapabilitySet::production(ConfigRecord::defaults())))
    , grants(std::make_shared<FileAccessGrants>())
    , service(std::make_shared<const FileSystemService>(capabilities, grants, PlatformPaths::scopeVariables()))
    , files(std::make_shared<FaultyFiles>(std::make_shared<ServiceStoreFiles>(service)))
    , local(std::make_unique<LocalDatabase>(PlatformPaths::appData() + QStringLiteral("/kestrane.db")))
    , store(files, StoreFolders::platform(), &telemetry)
{
    // The app-data folder must exist before the database file is opened inside it.
    QDir().mkpath(PlatformPaths::appData());
    // Started here so every test can call db() straight away.
    local->ensureStarted();
    // The tests look at outcomes, not at durability: spare them a disk
    // flush per statement.
    local->database().exec(QStringLiteral("PRAGMA synchronous = OFF"));
}

QString StoreTest::projectsDir() const
{
    return PlatformPaths::documents() + QStringLiteral("/Vellumo/projects");
}

QString StoreTest::saveProject(const std::string& id, const std::string& name, const QString& fileName,
    const Json& extraMetadata, const std::string& updatedAt)
{
    // Creates the projects folder before the store writes the file into it.
    QDir().mkpath(projectsDir());
    const QString path = projectsDir() + QLatin1Char('/') + fileName;
    store.enregistrerProjet(db(), projectFile(id, name, extraMetadata, updatedAt), path);
    return path;
}

SqlValue StoreTest::column(const QString& id, const QString& name)
{
    // A column name cannot be a bound parameter, so `name` is spliced into the statement while the
    // id is bound. With no matching row, value_or gives a null SqlValue.
    const auto value = db().selectValue(QStringLiteral("SELECT ") + name + QStringLiteral(" FROM projects WHERE id = ?"), {id});
    return value.value_or(SqlValue());
}

QStringList StoreTest::ids(const std::vector<ProjectEntry>& entries) const
{
    // Keeps the entries' order, so tests can compare sequences.
    QStringList out;
    for (const ProjectEntry& e : entries)
        out.append(e.id);
    return out;
}

ProjectFile StoreTest::parse(std::string_view text)
{
    return lireFichierProjet(text);
}

} // namespace vellumo::test
