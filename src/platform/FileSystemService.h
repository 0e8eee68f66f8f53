#pragma once

#include "config/CapabilitySet.h"
#include "config/PathScope.h"
#include "platform/CommandGate.h"
#include "platform/FileAccessGrants.h"
#include "platform/FileReplacement.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class QIODevice;

namespace vellumo {

struct DirEntry
{
    QString name;
    bool isFile = false;
    bool isDirectory = false;
    bool isSymlink = false;
};

struct FileStat
{
    bool isFile = false;
    bool isDirectory = false;
    bool isSymlink = false;
    qint64 size = 0;
    bool readOnly = false;
    std::optional<QDateTime> modified;
    std::optional<QDateTime> accessed;
    std::optional<QDateTime> created;
};

enum class WriteMode { Replace, Append };

// Local files, limited by the capability set: each operation is refused with
// "Command … not allowed by ACL" when its command is not granted, and with
// "forbidden path: …" when a path lies outside the command's scope and the
// files and folders granted through native dialogs. Paths are judged after
// lexical normalisation. Other failures throw ServiceError (NotFound, Io);
// a write, rename or copy the system refused for a full disk, a read-only
// one or a denied access says so by its kind (DiskFull, ReadOnly,
// AccessDenied).
//
// The calls block: run them off the interface thread. Thread-safe.
class FileSystemService
{
public:
    FileSystemService(std::shared_ptr<const CapabilitySet> capabilities, std::shared_ptr<FileAccessGrants> grants,
        const ScopeVariables& variables, PathStyle style = nativePathStyle(),
        QString window = QString::fromLatin1(CapabilitySet::MAIN_WINDOW));

    QString readTextFile(const QString& path) const; // UTF-8
    QByteArray readFile(const QString& path) const;
    // The file open for reading, with readFile's checks and errors, for a
    // reader that goes through it a piece at a time instead of holding it.
    std::unique_ptr<QIODevice> openForReading(const QString& path) const;
    // A replacing write reaches the disk (fsync) before it returns, so a
    // following rename publishes complete content. It truncates the file
    // first: a file whose loss matters is written through replaceFile.
    void writeTextFile(const QString& path, const QString& text, WriteMode mode = WriteMode::Replace) const;
    void writeFile(const QString& path, const QByteArray& bytes, WriteMode mode = WriteMode::Replace) const;
    // Replaces the file through a temporary beside it (see
    // FileReplacement.h): on any failure the file is left as it was and the
    // failure thrown. Two replacements of one file run one after the other.
    Replaced replaceFile(const QString& path, const QByteArray& bytes, const ReplaceOptions& options = {}) const;
    // A replacing write of content made piece by piece, never held whole:
    // `produce` is called once with a sink that writes each piece it is
    // handed, in order. Checked and synced as writeFile() is.
    using Pieces = std::function<void(const std::function<void(std::string_view)>& sink)>;
    void writeFileInPieces(const QString& path, const Pieces& produce) const;
    // Replaces an existing `to` in one step.
    void rename(const QString& from, const QString& to) const;
    // Fails, leaving both in place, when `to` exists.
    void renameNoReplace(const QString& from, const QString& to) const;
    void remove(const QString& path, bool recursive = false) const;
    // Replaces an existing `to`, truncating it first; the copy reaches the
    // disk before it returns.
    void copyFile(const QString& from, const QString& to) const;
    void mkdir(const QString& path, bool recursive = false) const;
    // Sorted by name.
    std::vector<DirEntry> readDir(const QString& path) const;
    // The names alone, in no particular order, with the same checks and
    // errors as readDir: the kinds are not asked of the disk, so a folder of
    // thousands of files is read without a look at each.
    QStringList readDirNames(const QString& path) const;
    FileStat stat(const QString& path) const;
    bool exists(const QString& path) const;

private:
    // Asks the gate for `command`, then checks each path against its scope.
    void check(const QString& command, std::initializer_list<const QString*> paths) const;
    // check() for read_dir, then fails unless `path` is an existing folder.
    void checkListable(const QString& path) const;
    void write(const QString& command, const QString& path, const QByteArray& bytes, WriteMode mode) const;

    struct Replacing;

    CommandGate m_gate;
    std::shared_ptr<FileAccessGrants> m_grants;
    PathStyle m_style;
    std::map<QString, PathScope> m_scopes; // by granted command
    std::shared_ptr<Replacing> m_replacing; // the targets being replaced
};

// The local files as FileSystemService reaches them, with the same failures,
// but without asking the capability set: for the files the platform keeps
// for itself (the grants' own store, which the scope depends on) and the
// caches kept apart from the file service. They are replaced through
// replaceThroughTemporary like any other.
class LocalFiles
{
public:
    // Replaces the file; on the disk before it returns.
    void writeFile(const QString& path, const QByteArray& bytes) const;
    void rename(const QString& from, const QString& to) const;
    void remove(const QString& path) const;
    bool exists(const QString& path) const;
};

} // namespace vellumo
