#pragma once

// A project library in a scratch root: the real file-system service behind
// the program's capability set, a fresh kestrane.db, and a file layer that
// can be told to fail where a test needs it.

#include "config/CapabilitySet.h"
#include "config/ServiceError.h"
#include "core/Json.h"
#include "database/LocalDatabase.h"
#include "document/ProjectFile.h"
#include "platform/DialogService.h"
#include "platform/FileAccessGrants.h"
#include "platform/FileSystemService.h"
#include "projects/ProjectStore.h"
#include "projects/ServiceStoreFiles.h"
#include "projects/StoreFiles.h"
#include "projects/StoreTelemetry.h"
#include "support/LogCapture.h"
#include "support/ScratchRoot.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vellumo::test {

enum class FileOp { Read, Write, Rename, RenameNoReplace, Remove, Copy, MakeFolder, List, Exists };

// Passes every call to the real files, after asking `fault`, which may throw.
class FaultyFiles : public StoreFiles
{
public:
    explicit FaultyFiles(std::shared_ptr<const StoreFiles> inner)
        : m_inner(std::move(inner))
    {
    }

    // Called with the operation and its path(s) before each call.
    std::function<void(FileOp, const QString& path, const QString& to)> fault;
    // Counts the calls of each operation.
    mutable std::vector<std::pair<FileOp, QString>> calls;

    QByteArray readFile(const QString& path) const override;
    std::unique_ptr<QIODevice> openForReading(const QString& path) const override;
    void writeFile(const QString& path, const QByteArray& bytes) const override;
    void writeFileInPieces(const QString& path, const Pieces& produce) const override;
    void rename(const QString& from, const QString& to) const override;
    void renameNoReplace(const QString& from, const QString& to) const override;
    void remove(const QString& path) const override;
    void copyFile(const QString& from, const QString& to) const override;
    void makeFolder(const QString& path) const override;
    QStringList listNames(const QString& folder) const override;
    bool exists(const QString& path) const override;

    int count(FileOp op) const;

private:
    void ask(FileOp op, const QString& path, const QString& to = {}) const;
    std::shared_ptr<const StoreFiles> m_inner;
};

// An I/O failure such as the system reports (a rename across drives, a file
// held by another program).
ServiceError ioFailure(const QString& what);

// Answers each dialog at once with the path(s) the test chose.
struct AnsweringDialogs : FileDialogBackend
{
    QStringList answer;
    OpenDialogOptions lastOpen;
    SaveDialogOptions lastSave;

    QFuture<QStringList> open(const OpenDialogOptions& options) override
    {
        lastOpen = options;
        return QtFuture::makeReadyFuture(answer);
    }
    QFuture<QString> save(const SaveDialogOptions& options) override
    {
        lastSave = options;
        return QtFuture::makeReadyFuture(answer.value(0));
    }
};

class RecordingTelemetry : public StoreTelemetry
{
public:
    void errorHandled(const QString& operation, const QString& code) override
    {
        reports.push_back(operation + QLatin1Char('/') + code);
    }
    QStringList reports;
};

// The text of a small valid project file.
std::string projectText(const std::string& id, const std::string& name, const Json& extraMetadata = Json::object(),
    const std::string& updatedAt = "2024-01-01T00:00:00.000Z");
ProjectFile projectFile(const std::string& id, const std::string& name, const Json& extraMetadata = Json::object(),
    const std::string& updatedAt = "2024-01-01T00:00:00.000Z");

QByteArray contentOf(const QString& path);

// Readable failures.
void PrintTo(const QString& s, std::ostream* os);
}
namespace vellumo {
void PrintTo(const PublishedEventSummary& s, std::ostream* os);
void PrintTo(const ExternalProjectReport& r, std::ostream* os);
void PrintTo(const EvenementEnvoye& e, std::ostream* os);
}
namespace vellumo::test {

bool fileExists(const QString& path);

class StoreTest : public ScratchRootTest
{
protected:
    StoreTest();

    Database& db() { return local->database(); }
    QString projectsDir() const;
    // Saves a project in the projects folder under `fileName` and answers
    // its path.
    QString saveProject(const std::string& id, const std::string& name, const QString& fileName,
        const Json& extraMetadata = Json::object(), const std::string& updatedAt = "2024-01-01T00:00:00.000Z");
    // The value of one column of a project's row (null when there is no row).
    SqlValue column(const QString& id, const QString& name);
    QStringList ids(const std::vector<ProjectEntry>& entries) const;

    static ProjectFile parse(std::string_view text);

    std::shared_ptr<const CapabilitySet> capabilities;
    std::shared_ptr<FileAccessGrants> grants;
    std::shared_ptr<const FileSystemService> service;
    std::shared_ptr<FaultyFiles> files;
    RecordingTelemetry telemetry;
    std::unique_ptr<LocalDatabase> local;
    ProjectStore store;
};

} // namespace vellumo::test
