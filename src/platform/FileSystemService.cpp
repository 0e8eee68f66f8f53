#include "platform/FileSystemService.h"

#include "config/ServiceError.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QWaitCondition>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace vellumo {

namespace {

const char* const COMMANDS[] = {"read_text_file", "read_file", "write_text_file", "write_file", "rename", "remove",
    "copy_file", "mkdir", "read_dir", "stat", "exists"};

std::filesystem::path fsPath(const QString& path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// The kind of a failed file call, from the system's error: the causes a user
// can do something about are told apart.
ServiceError::Kind kindOf(const std::error_code& error)
{
    if (!error)
        return ServiceError::Kind::Io;
    const std::error_condition condition = error.default_error_condition();
    if (condition == std::errc::no_space_on_device)
        return ServiceError::Kind::DiskFull;
#ifdef EDQUOT
    if (condition == std::error_condition(EDQUOT, std::generic_category()))
        return ServiceError::Kind::DiskFull;
#endif
    if (condition == std::errc::read_only_file_system)
        return ServiceError::Kind::ReadOnly;
    if (condition == std::errc::permission_denied || condition == std::errc::operation_not_permitted)
        return ServiceError::Kind::AccessDenied;
    return ServiceError::Kind::Io;
}

ServiceError ioError(const QString& what, const QString& path, const QString& reason, const std::error_code& error = {})
{
    return {kindOf(error), what + QStringLiteral(" ") + path + QStringLiteral(": ") + reason};
}

// The system's error a QFile call that just failed left behind. On POSIX,
// Qt's file engine fails right after the system call, errno intact; on
// Windows it reports through another channel, so nothing is known.
std::error_code qfileError()
{
#ifdef Q_OS_WIN
    return {};
#else
    return {errno, std::generic_category()};
#endif
}

ServiceError notFound(const QString& path)
{
    return {ServiceError::Kind::NotFound, QStringLiteral("no such file or directory: ") + path};
}

bool present(const QString& path)
{
    // A dangling symbolic link is present: it can be renamed or removed.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Why a write failed: the text for the log, the system's error for its kind.
struct WriteFailure
{
    QString reason;
    std::error_code error;
};

// The failure of a system call that just failed (errno).
WriteFailure lastSystemError()
{
    const std::error_code error(errno, std::generic_category());
    return {QString::fromStdString(error.message()), error};
}

// Brings what was written through the open file `f` to the disk.
std::optional<WriteFailure> syncHandle(QFile& f)
{
#ifdef Q_OS_WIN
    if (::_commit(f.handle()) != 0)
        return lastSystemError();
#else
    if (::fsync(f.handle()) != 0)
        return lastSystemError();
#endif
    return std::nullopt;
}

// Writes all of `bytes`, then syncs a replacing write to the disk. Answers
// the failure's cause, none on success. A disk that fills up part way
// makes one write short without an error; the write of the rest then names
// the cause (no space left, quota exceeded, file too large).
std::optional<WriteFailure> writeAndSync(QFile& f, const QByteArray& bytes, bool sync)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = f.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            if (n < 0 || f.error() != QFileDevice::NoError)
                return WriteFailure {f.errorString(), qfileError()};
            return WriteFailure {QStringLiteral("nothing written"), {}};
        }
        done += n;
    }
    if (!f.flush())
        return WriteFailure {f.errorString(), qfileError()};
    return sync ? syncHandle(f) : std::nullopt;
}

// Makes a rename in `folder` durable (POSIX only; Windows has no folder handle to sync).
void syncFolder(const QString& folder)
{
#ifndef Q_OS_WIN
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(folder);
#endif
}

void openToRead(QFile& f, const QString& path, QIODevice::OpenMode mode = QIODevice::ReadOnly)
{
    if (!f.open(mode)) {
        if (!present(path))
            throw notFound(path);
        throw ioError(QStringLiteral("cannot read"), path, f.errorString());
    }
}

QByteArray readWhole(const QString& path)
{
    QFile f(path);
    openToRead(f, path);
    return f.readAll();
}

std::optional<QDateTime> validTime(const QDateTime& t)
{
    return t.isValid() ? std::optional(t) : std::nullopt;
}

// The operations themselves, once the capability set allowed them.

void writeLocal(const QString& path, const QByteArray& bytes, WriteMode mode)
{
    QFile f(path);
    const QIODevice::OpenMode openMode =
        mode == WriteMode::Append ? QIODevice::WriteOnly | QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate;
    if (!f.open(openMode)) {
        const std::error_code error = qfileError();
        if (!QFileInfo(path).absoluteDir().exists())
            throw notFound(path);
        throw ioError(QStringLiteral("cannot write"), path, f.errorString(), error);
    }
    if (const auto failure = writeAndSync(f, bytes, mode == WriteMode::Replace))
        throw ioError(QStringLiteral("cannot write"), path, failure->reason, failure->error);
}

void renameLocal(const QString& from, const QString& to)
{
    if (!present(from))
        throw notFound(from);
    std::error_code ec;
    std::filesystem::rename(fsPath(from), fsPath(to), ec);
    if (ec)
        throw ioError(QStringLiteral("cannot rename ") + from + QStringLiteral(" to"), to, QString::fromStdString(ec.message()), ec);
    syncFolder(QFileInfo(to).absolutePath());
}

void removeLocal(const QString& path, bool recursive)
{
    const QFileInfo info(path);
    if (!present(path))
        throw notFound(path);
    bool ok = false;
    if (info.isDir() && !info.isSymLink())
        ok = recursive ? QDir(path).removeRecursively() : QDir().rmdir(path);
    else
        ok = QFile::remove(path);
    if (!ok)
        throw ioError(QStringLiteral("cannot remove"), path,
            info.isDir() && !recursive ? QStringLiteral("the folder is not empty") : QStringLiteral("the system refused"));
}

// Brings a file just written by another call (a copy) to the disk.
std::optional<WriteFailure> syncFile(const QString& path)
{
    QFile f(path);
    // Read and write, without truncation: _commit on Windows needs a handle
    // open for writing.
    if (!f.open(QIODevice::ReadWrite))
        return WriteFailure {f.errorString(), qfileError()};
    return syncHandle(f);
}

} // namespace

// The targets whose replacement runs now. A second replacement of one waits
// for the first: both would otherwise write the same temporary at once, and
// a rename could publish the other's half-written bytes.
struct FileSystemService::Replacing
{
    QMutex mutex;
    QWaitCondition freed;
    QSet<QString> targets;
};

FileSystemService::FileSystemService(std::shared_ptr<const CapabilitySet> capabilities,
    std::shared_ptr<FileAccessGrants> grants, const ScopeVariables& variables, PathStyle style, QString window)
    : m_gate(std::move(capabilities), QStringLiteral("fs"), std::move(window))
    , m_grants(std::move(grants))
    , m_style(style)
    , m_replacing(std::make_shared<Replacing>())
{
    for (const char* command : COMMANDS) {
        const QString name = QString::fromLatin1(command);
        if (const auto scope = m_gate.find(name))
            m_scopes.emplace(name, scope->pathScope(variables, style));
    }
}

void FileSystemService::check(const QString& command, std::initializer_list<const QString*> paths) const
{
    const auto it = m_scopes.find(command);
    if (it == m_scopes.end())
        throw ServiceError::commandNotAllowed(m_gate.key(command));
    for (const QString* path : paths) {
        const auto normalised = normaliseAbsolutePath(*path, m_style);
        const bool allowed = normalised
            && (it->second.allowsNormalised(*normalised) || (m_grants && m_grants->allowsNormalised(*normalised)));
        if (!allowed)
            throw ServiceError::forbiddenPath(*path);
    }
}

QString FileSystemService::readTextFile(const QString& path) const
{
    check(QStringLiteral("read_text_file"), {&path});
    return QString::fromUtf8(readWhole(path));
}

QByteArray FileSystemService::readFile(const QString& path) const
{
    check(QStringLiteral("read_file"), {&path});
    return readWhole(path);
}

std::unique_ptr<QIODevice> FileSystemService::openForReading(const QString& path) const
{
    check(QStringLiteral("read_file"), {&path});
    // Unbuffered: the reader reads in chunks of its own.
    auto f = std::make_unique<QFile>(path);
    openToRead(*f, path, QIODevice::ReadOnly | QIODevice::Unbuffered);
    return f;
}

void FileSystemService::writeTextFile(const QString& path, const QString& text, WriteMode mode) const
{
    write(QStringLiteral("write_text_file"), path, text.toUtf8(), mode);
}

void FileSystemService::writeFile(const QString& path, const QByteArray& bytes, WriteMode mode) const
{
    write(QStringLiteral("write_file"), path, bytes, mode);
}

void FileSystemService::write(const QString& command, const QString& path, const QByteArray& bytes, WriteMode mode) const
{
    check(command, {&path});
    writeLocal(path, bytes, mode);
}

Replaced FileSystemService::replaceFile(const QString& path, const QByteArray& bytes, const ReplaceOptions& options) const
{
    struct TargetLock
    {
        Replacing& replacing;
        QString target;
        TargetLock(Replacing& r, QString t)
            : replacing(r)
            , target(std::move(t))
        {
            QMutexLocker lock(&replacing.mutex);
            while (replacing.targets.contains(target))
                replacing.freed.wait(&replacing.mutex);
            replacing.targets.insert(target);
        }
        ~TargetLock()
        {
            QMutexLocker lock(&replacing.mutex);
            replacing.targets.remove(target);
            replacing.freed.wakeAll();
        }
    };
    // The same file under two spellings is one target.
    const TargetLock lock(*m_replacing, normaliseAbsolutePath(path, m_style).value_or(path));
    return replaceThroughTemporary(*this, path, bytes, options);
}

void FileSystemService::writeFileInPieces(const QString& path, const Pieces& produce) const
{
    check(QStringLiteral("write_file"), {&path});
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        const std::error_code error = qfileError();
        if (!QFileInfo(path).absoluteDir().exists())
            throw notFound(path);
        throw ioError(QStringLiteral("cannot write"), path, f.errorString(), error);
    }
    produce([&](std::string_view piece) {
        if (const auto failure = writeAndSync(f, QByteArray::fromRawData(piece.data(), qsizetype(piece.size())), false))
            throw ioError(QStringLiteral("cannot write"), path, failure->reason, failure->error);
    });
    if (const auto failure = writeAndSync(f, QByteArray(), true))
        throw ioError(QStringLiteral("cannot write"), path, failure->reason, failure->error);
}

void FileSystemService::rename(const QString& from, const QString& to) const
{
    check(QStringLiteral("rename"), {&from, &to});
    renameLocal(from, to);
}

void FileSystemService::renameNoReplace(const QString& from, const QString& to) const
{
    check(QStringLiteral("rename"), {&from, &to});
    const QFileInfo source(from);
    if (!present(from))
        throw notFound(from);
    if (present(to))
        throw ioError(QStringLiteral("cannot rename ") + from + QStringLiteral(" to"), to, QStringLiteral("the target exists"));
    // Both refuse an existing target without a window between test and move
    // where the platform allows it.
    const bool moved = source.isDir() && !source.isSymLink() ? QDir().rename(from, to) : QFile::rename(from, to);
    if (!moved)
        throw ioError(QStringLiteral("cannot rename ") + from + QStringLiteral(" to"), to,
            present(to) ? QStringLiteral("the target exists") : QStringLiteral("the system refused"));
    syncFolder(QFileInfo(to).absolutePath());
}

void FileSystemService::remove(const QString& path, bool recursive) const
{
    check(QStringLiteral("remove"), {&path});
    removeLocal(path, recursive);
}

void FileSystemService::copyFile(const QString& from, const QString& to) const
{
    check(QStringLiteral("copy_file"), {&from, &to});
    if (!QFileInfo(from).isFile())
        throw notFound(from);
    std::error_code ec;
    std::filesystem::copy_file(fsPath(from), fsPath(to), std::filesystem::copy_options::overwrite_existing, ec);
    if (ec)
        throw ioError(QStringLiteral("cannot copy ") + from + QStringLiteral(" to"), to, QString::fromStdString(ec.message()), ec);
    // A copy is often renamed over a file next, or its source removed: it
    // must be whole on the disk first.
    if (const auto failure = syncFile(to))
        throw ioError(QStringLiteral("cannot copy ") + from + QStringLiteral(" to"), to, failure->reason, failure->error);
}

void FileSystemService::mkdir(const QString& path, bool recursive) const
{
    check(QStringLiteral("mkdir"), {&path});
    if (recursive) {
        if (!QDir().mkpath(path))
            throw ioError(QStringLiteral("cannot create"), path, QStringLiteral("the system refused"));
        return;
    }
    if (present(path))
        throw ioError(QStringLiteral("cannot create"), path, QStringLiteral("it exists"));
    if (!QFileInfo(path).absoluteDir().exists())
        throw notFound(QFileInfo(path).absolutePath());
    if (!QDir().mkdir(path))
        throw ioError(QStringLiteral("cannot create"), path, QStringLiteral("the system refused"));
}

void FileSystemService::checkListable(const QString& path) const
{
    check(QStringLiteral("read_dir"), {&path});
    const QFileInfo info(path);
    if (!info.exists())
        throw notFound(path);
    if (!info.isDir())
        throw ioError(QStringLiteral("cannot list"), path, QStringLiteral("not a folder"));
}

std::vector<DirEntry> FileSystemService::readDir(const QString& path) const
{
    checkListable(path);
    const QDir dir(path);
    std::vector<DirEntry> out;
    const QFileInfoList entries = dir.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    out.reserve(size_t(entries.size()));
    for (const QFileInfo& e : entries)
        out.push_back({e.fileName(), e.isFile(), e.isDir(), e.isSymLink()});
    return out;
}

QStringList FileSystemService::readDirNames(const QString& path) const
{
    checkListable(path);
    QStringList names;
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        names.append(it.fileName());
    }
    return names;
}

FileStat FileSystemService::stat(const QString& path) const
{
    check(QStringLiteral("stat"), {&path});
    const QFileInfo info(path);
    if (!info.exists())
        throw notFound(path);
    FileStat s;
    s.isFile = info.isFile();
    s.isDirectory = info.isDir();
    s.isSymlink = info.isSymLink();
    s.size = info.size();
    s.readOnly = !info.isWritable();
    s.modified = validTime(info.lastModified());
    s.accessed = validTime(info.lastRead());
    s.created = validTime(info.birthTime());
    return s;
}

bool FileSystemService::exists(const QString& path) const
{
    check(QStringLiteral("exists"), {&path});
    return QFileInfo::exists(path);
}

void LocalFiles::writeFile(const QString& path, const QByteArray& bytes) const
{
    writeLocal(path, bytes, WriteMode::Replace);
}

void LocalFiles::rename(const QString& from, const QString& to) const
{
    renameLocal(from, to);
}

void LocalFiles::remove(const QString& path) const
{
    removeLocal(path, false);
}

bool LocalFiles::exists(const QString& path) const
{
    return QFileInfo::exists(path);
}

} // namespace vellumo
