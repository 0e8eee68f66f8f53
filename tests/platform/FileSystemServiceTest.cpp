/*
 * Checks the file service against a scratch home folder: each test drives FileSystemService
 * through the fixture's capability set and shared grant store, then checks results with plain
 * QFile calls, so the service is not judged only by its own answers. Failures are caught with
 * errorOf and checked by ServiceError kind and message, which pins the exact refusal text
 * ("forbidden path: " followed by the path as given). Grants added through one FileAccessGrants
 * instance are read back by fresh instances, so they live in a store under application data. The
 * Linux-only tests lower a limit or mount a small memory file system to provoke real write
 * failures, and undo each change before asserting.
 */
#include "platform/FileSystemService.h"
#include "platform/PlatformPaths.h"
#include "support/ScratchRoot.h"
#include "PlatformTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#ifdef Q_OS_LINUX
#include <csignal>
#include <iostream>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

using namespace vellumo;
using namespace vellumo::test;

namespace {

// Reads a file directly, without the service's scope checks, so assertions see the disk as it is.
// A file that cannot be opened yields the marker "<missing>", so a failed comparison prints a
// readable value instead of an empty array.
QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Each test gets a service built from the production capability set with default configuration.
// The grant store is shared with the service, so a grant added through `grants` takes effect in
// `fs` without rebuilding it.
class FileSystemServiceTest : public ScratchRootTest
{
protected:
    std::shared_ptr<const CapabilitySet> set =
        std::make_shared<const CapabilitySet>(CapabilitySet::production(ConfigRecord::defaults()));
    std::shared_ptr<FileAccessGrants> grants = std::make_shared<FileAccessGrants>();
    FileSystemService fs{set, grants, PlatformPaths::scopeVariables()};
    QString docs = PlatformPaths::documents();
    QString appData = PlatformPaths::appData();
    // QTemporaryDir deletes the folder and its content when the fixture is destroyed.
    QTemporaryDir elsewhere; // outside every user folder, like another drive
};

} // namespace

TEST_F(FileSystemServiceTest, PathsOutsideTheScopeAreForbidden)
{
    // Documents is inside the production scope and `elsewhere` is not, so the same operations can
    // be compared on both sides.
    scratch.writeFile(docs + "/Vellumo/projects/a.vlmo", "A");
    scratch.writeFile(elsewhere.path() + "/b.vlmo", "B");
    // Climbs out of application data with more ".." steps than the path has, then re-enters at
    // `elsewhere`. The expected message repeats this string unchanged, so the refusal is reported
    // on the path as given, not on its resolved form.
    const QString traversal = appData + "/../../../../../../../../.." + elsewhere.path() + "/b.vlmo";
    struct Case
    {
        const char* name;
        std::function<void()> call;
        QString refusedPath; // empty: allowed
    };
    // The cases run in order and depend on it: "write in temp" creates t.txt, which "rename into
    // outside" then tries to move, and "remove under home" deletes a.vlmo after "read inside" has
    // read it.
    const std::vector<Case> cases = {
        {"read inside", [&] { EXPECT_EQ(fs.readFile(docs + "/Vellumo/projects/a.vlmo"), "A"); }, {}},
        {"read outside", [&] { fs.readFile(elsewhere.path() + "/b.vlmo"); }, elsewhere.path() + "/b.vlmo"},
        {"open outside", [&] { fs.openForReading(elsewhere.path() + "/b.vlmo"); }, elsewhere.path() + "/b.vlmo"},
        {"read by traversal", [&] { fs.readTextFile(traversal); }, traversal},
        {"relative path", [&] { fs.exists("Vellumo/projects/a.vlmo"); }, "Vellumo/projects/a.vlmo"},
        {"write in temp", [&] { fs.writeTextFile(PlatformPaths::temp() + "/t.txt", "t"); }, {}},
        {"write outside", [&] { fs.writeFile(elsewhere.path() + "/c", "c"); }, elsewhere.path() + "/c"},
        {"remove under home", [&] { fs.remove(docs + "/Vellumo/projects/a.vlmo"); }, {}},
        {"rename into outside",
            [&] { fs.rename(PlatformPaths::temp() + "/t.txt", elsewhere.path() + "/t.txt"); },
            elsewhere.path() + "/t.txt"},
        {"copy from outside", [&] { fs.copyFile(elsewhere.path() + "/b.vlmo", docs + "/b.vlmo"); },
            elsewhere.path() + "/b.vlmo"},
        {"list outside", [&] { fs.readDir(elsewhere.path()); }, elsewhere.path()},
        {"list names outside", [&] { fs.readDirNames(elsewhere.path()); }, elsewhere.path()},
    };
    // The temp folder may not exist in a fresh scratch root, and writes do not create missing
    // folders (see ReadsAndWrites), so without this the allowed write would fail with NotFound.
    QDir().mkpath(PlatformPaths::temp());
    for (const Case& c : cases) {
        const auto error = errorOf(c.call);
        if (c.refusedPath.isEmpty()) {
            EXPECT_FALSE(error.has_value()) << c.name << ": " << (error ? error->what() : "");
        } else {
            // ASSERT ends the test here, so error-> below is never used on an empty optional.
            ASSERT_TRUE(error.has_value()) << c.name;
            EXPECT_EQ(error->kind(), ServiceError::Kind::ForbiddenPath) << c.name;
            EXPECT_EQ(error->message(), "forbidden path: " + c.refusedPath) << c.name;
        }
    }
    EXPECT_EQ(contentOf(PlatformPaths::temp() + "/t.txt"), "t"); // the refused rename moved nothing
    // The refused write left no file behind: the refusal comes before anything is created.
    EXPECT_FALSE(QFile::exists(elsewhere.path() + "/c"));
}

TEST_F(FileSystemServiceTest, DialogGrantsOpenFilesAndFoldersAcrossRestarts)
{
    const QString picked = elsewhere.path() + "/event.vlmo";
    const QString folder = elsewhere.path() + "/projects";
    scratch.writeFile(picked, "P");
    QDir().mkpath(folder);
    // Grants go through the fixture's shared store, which also saves them where the fresh instance
    // below reads them.
    grants->grantFile(picked);
    grants->grantFolder(folder);

    // A new instance restores the grants from the application-data folder.
    auto restored = std::make_shared<FileAccessGrants>();
    // Only the file grant is listed here; the folder grant is kept apart, in folders().
    EXPECT_EQ(restored->files(), QStringList{picked});
    // This service sees only the grants restored from the store, not the fixture's instance.
    const FileSystemService next(set, restored, PlatformPaths::scopeVariables());
    EXPECT_EQ(next.readTextFile(picked), "P");
    next.writeTextFile(picked, "P2");
    EXPECT_EQ(contentOf(picked), "P2");

    // The picked file and its ".tmp" sibling, so that a rewrite goes
    // through a temporary file and a rename; nothing else beside them.
    next.writeTextFile(picked + ".tmp", "P3");
    next.rename(picked + ".tmp", picked);
    EXPECT_EQ(contentOf(picked), "P3");
    EXPECT_FALSE(QFile::exists(picked + ".tmp"));
    // Each refused name is one step away from the allowed sibling: a second ".tmp", a longer
    // suffix, or a file sharing the stem. Only picked + ".tmp" itself is opened by the grant.
    for (const QString& refused : {picked + ".tmp.tmp", picked + ".tmpx", elsewhere.path() + "/event.tmp"}) {
        const auto error = errorOf([&] { next.writeTextFile(refused, "x"); });
        ASSERT_TRUE(error.has_value()) << refused.toStdString();
        EXPECT_EQ(error->message(), "forbidden path: " + refused);
    }

    // A picked folder opens its content at any depth, and nothing beside it.
    next.mkdir(folder + "/deep");
    next.writeFile(folder + "/deep/x.vlmo", "x");
    EXPECT_EQ(next.readFile(folder + "/deep/x.vlmo"), "x");
    // "projects2" begins with the granted folder's text but is another folder, and ".." leaves the
    // folder. Refusing both means a grant is not matched as a bare string prefix.
    for (const QString& refused : {elsewhere.path() + "/projects2/x", folder + "/../other.vlmo"}) {
        const auto error = errorOf([&] { next.writeFile(refused, "x"); });
        ASSERT_TRUE(error.has_value()) << refused.toStdString();
        EXPECT_EQ(error->kind(), ServiceError::Kind::ForbiddenPath);
    }
}

TEST_F(FileSystemServiceTest, UnreadableGrantsFileStartsEmpty)
{
    // Puts text that does not parse as JSON where the grant store is kept, before any instance
    // reads it.
    scratch.writeFile(FileAccessGrants::defaultStorePath(), "{not json");
    FileAccessGrants damaged;
    // A damaged store loads as empty instead of failing.
    EXPECT_TRUE(damaged.files().isEmpty() && damaged.folders().isEmpty());
    damaged.grantFile(elsewhere.path() + "/a");
    // Granting writes the store again, replacing the damaged content, so a fresh instance reads
    // back exactly the one grant.
    EXPECT_EQ(FileAccessGrants().files(), QStringList{elsewhere.path() + "/a"});
    damaged.grantFile("relative/b"); // not a path a dialog returns: ignored
    // The relative path was not stored: a fresh instance still lists one file.
    EXPECT_EQ(FileAccessGrants().files().size(), 1);
}

TEST_F(FileSystemServiceTest, ReadsAndWrites)
{
    const QString dir = docs + "/Vellumo";
    // True asks for a recursive create, since the parent folder may not exist yet under documents.
    fs.mkdir(dir, true);
    // The non-ASCII character shows text is stored as UTF-8: "é" becomes the two bytes C3 A9,
    // which the piecewise read below relies on.
    fs.writeTextFile(dir + "/a.json", QStringLiteral("{\"é\":1}"));
    EXPECT_EQ(fs.readTextFile(dir + "/a.json"), QStringLiteral("{\"é\":1}"));
    EXPECT_EQ(fs.readFile(dir + "/a.json"), QStringLiteral("{\"é\":1}").toUtf8());
    // Append mode adds to the end of the file and creates it on first use; two appends give
    // "1\n2\n".
    fs.writeTextFile(dir + "/log.jsonl", "1\n", WriteMode::Append);
    fs.writeTextFile(dir + "/log.jsonl", "2\n", WriteMode::Append);
    EXPECT_EQ(fs.readFile(dir + "/log.jsonl"), "1\n2\n");
    fs.writeFile(dir + "/log.jsonl", "short");
    EXPECT_EQ(fs.readFile(dir + "/log.jsonl"), "short"); // a replacing write truncates

    const auto missing = errorOf([&] { fs.readFile(dir + "/missing"); });
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing->kind(), ServiceError::Kind::NotFound);
    // Opening a missing file fails with the same kind and message as reading it, so callers can
    // handle both the same way.
    const auto missingOpen = errorOf([&] { fs.openForReading(dir + "/missing"); });
    ASSERT_TRUE(missingOpen.has_value());
    EXPECT_EQ(missingOpen->kind(), ServiceError::Kind::NotFound);
    EXPECT_EQ(missingOpen->message(), missing->message());

    // Read a piece at a time.
    const std::unique_ptr<QIODevice> opened = fs.openForReading(dir + "/a.json");
    // Three bytes split "é" between its UTF-8 bytes: "{", the quote and C3 come first, and the
    // rest starts at A9. The device hands out raw bytes without decoding.
    EXPECT_EQ(opened->read(3), "{\"\xC3");
    EXPECT_EQ(opened->readAll(), "\xA9\":1}");
    // Writes do not create missing parent folders; the missing folder is reported as NotFound.
    const auto noFolder = errorOf([&] { fs.writeFile(dir + "/no/such/folder.json", "x"); });
    ASSERT_TRUE(noFolder.has_value());
    EXPECT_EQ(noFolder->kind(), ServiceError::Kind::NotFound);
}

#ifdef Q_OS_LINUX
// A write that stops part way names what stopped it, as a refused open does
// ("Permission denied"): a disk that fills up, a file over the size limit.
TEST_F(FileSystemServiceTest, AWriteCutShortNamesItsCause)
{
    const QString dir = docs + "/Vellumo/projects";
    fs.mkdir(dir, true);
    // 200 KiB is larger than both the 64 KiB size limit and the 64 KiB memory disk, so each write
    // below is cut short.
    const QByteArray project(200 * 1024, 'x');

    // A file-size limit of 64 KiB: the system writes what fits, then says
    // the file is too large.
    {
        struct rlimit saved {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        // Going past RLIMIT_FSIZE sends SIGXFSZ, which ends the process by default. Ignoring it
        // makes the write return an EFBIG error instead. The old handler is restored right after
        // the call.
        const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        // Only the soft limit is lowered, so it can be raised back to `saved` afterwards without
        // privileges.
        small.rlim_cur = 64 * 1024;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        const auto error = errorOf([&] { fs.writeFile(dir + "/limited.vlmo.tmp", project); });
        ::setrlimit(RLIMIT_FSIZE, &saved);
        ::signal(SIGXFSZ, oldHandler);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind(), ServiceError::Kind::Io);
        // The message ends with the system's text for EFBIG, whatever the service puts before it.
        EXPECT_TRUE(error->message().endsWith(QStringLiteral(": File too large"))) << error->message().toStdString();
    }

    // A full disk: a 64 KiB memory file system, where the machine lets the
    // test mount one (it takes the administrator).
    const QString small = dir + "/small-disk";
    fs.mkdir(small);
    // Mounting needs administrator rights; when it fails, the case is skipped with a note instead
    // of failing.
    if (::mount("tmpfs", QFile::encodeName(small).constData(), "tmpfs", 0, "size=64k") == 0) {
        const auto error = errorOf([&] { fs.writeFile(small + "/full.vlmo.tmp", project); });
        // The disk is full now: a small write fails when it is flushed.
        const auto late = errorOf([&] { fs.writeTextFile(small + "/late.vlmo.tmp", QStringLiteral("{}")); });
        ::umount(QFile::encodeName(small).constData());
        // The disk is unmounted before any ASSERT, because a failing ASSERT returns at once and
        // would leave the mount in place. Both the large write and the later small one must come
        // out DiskFull with the ENOSPC text.
        for (const auto& e : {error, late}) {
            ASSERT_TRUE(e.has_value());
            EXPECT_TRUE(e->message().endsWith(QStringLiteral(": No space left on device"))) << e->message().toStdString();
            EXPECT_EQ(e->kind(), ServiceError::Kind::DiskFull) << e->message().toStdString();
        }
    } else {
        std::cout << "[          ] no memory file system could be mounted: the full-disk case did not run\n";
    }
}
#endif

#ifdef Q_OS_LINUX
// What the user can act on is told by the failure's kind: a device that is
// full, a read-only disk, a folder the system will not let the program
// write in.
TEST_F(FileSystemServiceTest, AFailedWriteSaysWhetherTheDiskIsFullReadOnlyOrRefused)
{
    // /dev/full is outside every user folder, so it needs a grant. Linux fails every write to it
    // with ENOSPC, which gives a DiskFull case without mounting anything.
    grants->grantFile(QStringLiteral("/dev/full"));
    const auto full = errorOf([&] { fs.writeTextFile(QStringLiteral("/dev/full"), QStringLiteral("{}")); });
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->kind(), ServiceError::Kind::DiskFull) << full->message().toStdString();

    const QString dir = docs + "/Vellumo/projects";
    fs.mkdir(dir, true);
    // A memory disk holding a project, then mounted read-only, where the
    // machine lets the test mount one (it takes the administrator).
    const QString mounted = dir + "/read-only";
    fs.mkdir(mounted);
    const QByteArray where = QFile::encodeName(mounted);
    if (::mount("tmpfs", where.constData(), "tmpfs", 0, "size=64k") == 0) {
        fs.writeTextFile(mounted + "/p.vlmo", QStringLiteral("{}"));
        // The remount comes after p.vlmo is written, so there is a file to rename. Its result is
        // asserted only after umount, for the same reason as the writes above.
        const bool readOnly = ::mount(nullptr, where.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
        const auto write = errorOf([&] { fs.writeTextFile(mounted + "/p.vlmo.tmp", QStringLiteral("{}")); });
        // A rename on the read-only disk must also come out ReadOnly, not only a write.
        const auto rename = errorOf([&] { fs.rename(mounted + "/p.vlmo", mounted + "/q.vlmo"); });
        ::umount(where.constData());
        ASSERT_TRUE(readOnly);
        for (const auto& e : {write, rename}) {
            ASSERT_TRUE(e.has_value());
            EXPECT_EQ(e->kind(), ServiceError::Kind::ReadOnly) << e->message().toStdString();
        }
    } else {
        std::cout << "[          ] no read-only file system could be mounted: that case did not run\n";
    }

    // The administrator writes anywhere: a locked folder refuses only others.
    const QString locked = dir + "/locked";
    fs.mkdir(locked);
    // The owner can list and enter the folder but not write in it.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    // The administrator is not bound by permission bits, so the denied case only holds for other
    // users.
    if (::geteuid() != 0) {
        const auto denied = errorOf([&] { fs.writeTextFile(locked + "/p.vlmo.tmp", QStringLiteral("{}")); });
        ASSERT_TRUE(denied.has_value());
        EXPECT_EQ(denied->kind(), ServiceError::Kind::AccessDenied) << denied->message().toStdString();
    } else {
        std::cout << "[          ] run as the administrator: the refused-folder case did not run\n";
    }
    // Gives write permission back so the folder no longer refuses writes once the test ends.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // Any other failure stays a plain one.
    const auto other = errorOf([&] { fs.writeTextFile(dir, QStringLiteral("{}")); });
    ASSERT_TRUE(other.has_value());
    EXPECT_EQ(other->kind(), ServiceError::Kind::Io) << other->message().toStdString();
}
#endif

TEST_F(FileSystemServiceTest, RenamesReplaceOrNever)
{
    const QString dir = docs + "/Vellumo/projects";
    fs.mkdir(dir, true);
    // The atomic rewrite of a project: write the sibling, rename it over the file.
    fs.writeFile(dir + "/p.vlmo", "old");
    fs.writeFile(dir + "/p.vlmo.tmp", "new");
    // A plain rename replaces an existing target; this is how a rewrite replaces the file in one
    // step.
    fs.rename(dir + "/p.vlmo.tmp", dir + "/p.vlmo");
    EXPECT_EQ(contentOf(dir + "/p.vlmo"), "new");
    EXPECT_FALSE(QFile::exists(dir + "/p.vlmo.tmp"));

    fs.writeFile(dir + "/q.vlmo", "q");
    // renameNoReplace refuses an existing target with kind Io, not ForbiddenPath, and the checks
    // below show both files are left unchanged.
    const auto taken = errorOf([&] { fs.renameNoReplace(dir + "/q.vlmo", dir + "/p.vlmo"); });
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->kind(), ServiceError::Kind::Io);
    EXPECT_EQ(contentOf(dir + "/p.vlmo"), "new");
    EXPECT_EQ(contentOf(dir + "/q.vlmo"), "q");
    fs.renameNoReplace(dir + "/q.vlmo", dir + "/r.vlmo");
    EXPECT_EQ(contentOf(dir + "/r.vlmo"), "q");

    // Folders move too (the trash), and never over another one.
    fs.mkdir(dir + "/f1");
    fs.mkdir(dir + "/f2");
    // Refusal applies to folders too: f1 cannot move onto the existing f2, while the free name f3
    // works.
    EXPECT_TRUE(errorOf([&] { fs.renameNoReplace(dir + "/f1", dir + "/f2"); }).has_value());
    fs.renameNoReplace(dir + "/f1", dir + "/f3");
    EXPECT_TRUE(QFileInfo(dir + "/f3").isDir());

    // A missing source is reported as NotFound.
    const auto gone = errorOf([&] { fs.rename(dir + "/nothing", dir + "/x"); });
    ASSERT_TRUE(gone.has_value());
    EXPECT_EQ(gone->kind(), ServiceError::Kind::NotFound);
}

TEST_F(FileSystemServiceTest, FoldersCopiesAndFacts)
{
    const QString dir = docs + "/Vellumo/fonts";
    EXPECT_FALSE(fs.exists(dir));
    // A plain mkdir fails with NotFound when the parent folder is missing.
    EXPECT_EQ(errorOf([&] { fs.mkdir(dir + "/a/b"); }).value().kind(), ServiceError::Kind::NotFound);
    fs.mkdir(dir, true);
    fs.mkdir(dir, true); // a recursive create accepts an existing folder
    // Without the recursive flag, creating an existing folder is an error.
    EXPECT_TRUE(errorOf([&] { fs.mkdir(dir); }).has_value());

    fs.writeFile(dir + "/b.ttf", "bb");
    fs.writeFile(dir + "/a.ttf", "a");
    fs.mkdir(dir + "/sub");
    // copyFile overwrites an existing target, so a.ttf now holds b.ttf's two bytes.
    fs.copyFile(dir + "/b.ttf", dir + "/a.ttf"); // replaces
    EXPECT_EQ(contentOf(dir + "/a.ttf"), "bb");

    // Three entries, not four: the copy replaced a.ttf instead of adding one. The test expects
    // readDir's entries in name order: a.ttf, b.ttf, sub.
    const auto entries = fs.readDir(dir);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "a.ttf");
    EXPECT_TRUE(entries[0].isFile);
    EXPECT_EQ(entries[2].name, "sub");
    EXPECT_TRUE(entries[2].isDirectory);
    // The names alone: the same entries, in any order; the same refusals.
    QStringList names = fs.readDirNames(dir);
    names.sort();
    EXPECT_EQ(names, QStringList({"a.ttf", "b.ttf", "sub"}));
    EXPECT_EQ(errorOf([&] { fs.readDirNames(dir + "/none"); }).value().kind(), ServiceError::Kind::NotFound);
    // Listing a file instead of a folder is an error; its kind is not checked.
    EXPECT_TRUE(errorOf([&] { fs.readDirNames(dir + "/a.ttf"); }).has_value());

    const FileStat st = fs.stat(dir + "/b.ttf");
    EXPECT_TRUE(st.isFile);
    // The size is the byte count of "bb".
    EXPECT_EQ(st.size, 2);
    EXPECT_TRUE(st.modified.has_value());
    EXPECT_EQ(errorOf([&] { fs.stat(dir + "/none"); }).value().kind(), ServiceError::Kind::NotFound);

    // A plain remove refuses a folder that is not empty and removes nothing from it.
    EXPECT_TRUE(errorOf([&] { fs.remove(dir); }).has_value()); // not empty
    EXPECT_TRUE(QFileInfo::exists(dir + "/a.ttf"));
    fs.remove(dir + "/a.ttf");
    EXPECT_FALSE(fs.exists(dir + "/a.ttf"));
    // The recursive remove deletes the folder with its remaining file and subfolder.
    fs.remove(dir, true);
    EXPECT_FALSE(fs.exists(dir));
}
