#include "platform/FileReplacement.h"
#include "platform/FileSystemService.h"
#include "platform/PlatformPaths.h"
#include "support/FileSizeLimit.h"
#include "support/ScratchRoot.h"
#include "PlatformTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vellumo;
using namespace vellumo::test;

namespace {

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The temporaries left in a folder.
QStringList temporariesIn(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden);
}

// Makes a file look last written `seconds` ago.
void age(const QString& path, int seconds)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite)) << path.toStdString();
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-seconds), QFileDevice::FileModificationTime));
}

class FileReplacementTest : public ScratchRootTest
{
protected:
    std::shared_ptr<const CapabilitySet> set =
        std::make_shared<const CapabilitySet>(CapabilitySet::production(ConfigRecord::defaults()));
    std::shared_ptr<FileAccessGrants> grants = std::make_shared<FileAccessGrants>();
    FileSystemService fs {set, grants, PlatformPaths::scopeVariables()};
    QString folder = PlatformPaths::pictures();
    QTemporaryDir elsewhere; // outside every user folder, like a USB stick

    void SetUp() override { QDir().mkpath(folder); }
};

// The file service with a failure where a test puts it.
struct FaultyFiles
{
    enum class Fault { None, HalfWritten, TemporaryRefused, RenameFails, RenameAndRemovalFail };

    const FileSystemService& fs;
    Fault fault = Fault::None;

    static bool temporary(const QString& path) { return path.endsWith(QLatin1String(".tmp")); }

    void writeFile(const QString& path, const QByteArray& bytes) const
    {
        if (fault == Fault::HalfWritten && temporary(path)) {
            // The disk filled up half way through.
            fs.writeFile(path, bytes.left(bytes.size() / 2));
            throw ServiceError(ServiceError::Kind::DiskFull, "cannot write " + path + ": No space left on device");
        }
        if (fault == Fault::TemporaryRefused && temporary(path))
            throw ServiceError::forbiddenPath(path);
        fs.writeFile(path, bytes);
    }
    void rename(const QString& from, const QString& to) const
    {
        if (fault == Fault::RenameFails || fault == Fault::RenameAndRemovalFail)
            throw ServiceError(ServiceError::Kind::Io, "cannot rename " + from + " to " + to + ": held by another program");
        fs.rename(from, to);
    }
    void remove(const QString& path) const
    {
        if (fault == Fault::RenameAndRemovalFail)
            throw ServiceError(ServiceError::Kind::Io, "cannot remove " + path + ": held by another program");
        fs.remove(path);
    }
    bool exists(const QString& path) const { return fs.exists(path); }
};

} // namespace

// Whatever step fails, the file keeps its bytes (or stays absent), no
// temporary is left where it could be removed, and the failure reaches the
// caller.
TEST_F(FileReplacementTest, AReplacementThatFailsLeavesTheFileAsItWas)
{
    using Fault = FaultyFiles::Fault;
    const QByteArray next(200 * 1024, 'n');
    struct Case
    {
        const char* name;
        std::optional<QByteArray> earlier; // none: no file yet
        Fault fault;
        bool temporaryLeft;
    };
    const Case cases[] = {
        {"half written over an earlier file", QByteArray("earlier"), Fault::HalfWritten, false},
        {"half written, no earlier file", std::nullopt, Fault::HalfWritten, false},
        {"rename refused", QByteArray("earlier"), Fault::RenameFails, false},
        {"rename and clean-up refused", QByteArray("earlier"), Fault::RenameAndRemovalFail, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = folder + "/export.png";
        QFile::remove(target);
        if (c.earlier)
            scratch.writeFile(target, *c.earlier);
        QStringList left;
        ReplaceOptions options;
        options.notRemoved = [&](const QString& temporary, const std::exception&) { left << temporary; };
        const auto error = errorOf([&] { replaceThroughTemporary(FaultyFiles {fs, c.fault}, target, next, options); });
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(bytesOf(target), c.earlier.value_or("<missing>"));
        if (c.temporaryLeft) {
            EXPECT_EQ(left, QStringList {target + ".tmp"});
            QFile::remove(target + ".tmp");
        } else {
            EXPECT_TRUE(left.isEmpty());
        }
        EXPECT_EQ(temporariesIn(folder), QStringList());
    }
}

#ifdef Q_OS_LINUX
// The same through the file service, on failures of the system itself: a
// write the disk stops part way (a size cap standing for a full disk), a
// rename onto a folder.
TEST_F(FileReplacementTest, TheFileServiceKeepsTheFileWhenTheSystemStopsTheWrite)
{
    const QString target = folder + "/affiche.png";
    const QByteArray next(200 * 1024, 'n');
    for (const bool earlier : {true, false}) {
        SCOPED_TRACE(earlier ? "over an earlier export" : "first export");
        QFile::remove(target);
        if (earlier)
            scratch.writeFile(target, "earlier export");
        std::optional<ServiceError> error;
        {
            FileSizeLimit cap(64 * 1024);
            ASSERT_TRUE(cap.active());
            error = errorOf([&] { fs.replaceFile(target, next); });
        }
        ASSERT_TRUE(error.has_value());
        EXPECT_TRUE(error->message().endsWith(": File too large")) << error->message().toStdString();
        EXPECT_EQ(bytesOf(target), earlier ? QByteArray("earlier export") : QByteArray("<missing>"));
        EXPECT_EQ(temporariesIn(folder), QStringList());
    }

    // The target is a folder: the rename fails once the temporary is whole.
    const QString taken = folder + "/dossier.png";
    scratch.writeFile(taken + "/inside", "kept");
    EXPECT_TRUE(errorOf([&] { fs.replaceFile(taken, next); }).has_value());
    EXPECT_EQ(bytesOf(taken + "/inside"), "kept");
    EXPECT_EQ(temporariesIn(folder), QStringList());

    // And with room again, the file is replaced whole.
    EXPECT_EQ(fs.replaceFile(target, next), Replaced::ThroughTemporary);
    EXPECT_EQ(bytesOf(target), next);
    EXPECT_EQ(temporariesIn(folder), QStringList());
}
#endif

// A file picked in a save dialog outside the user's folders (a USB stick) is
// written through its temporary like any other; where the scope refuses the
// temporary all the same, the file is written in place, and the caller told.
TEST_F(FileReplacementTest, APickedFileGoesThroughItsTemporaryOrIsWrittenInPlace)
{
    const QString picked = elsewhere.path() + "/soiree.png";
    scratch.writeFile(picked, "earlier");
    grants->grantFile(picked);
    EXPECT_EQ(fs.replaceFile(picked, "new"), Replaced::ThroughTemporary);
    EXPECT_EQ(bytesOf(picked), "new");
    EXPECT_EQ(temporariesIn(elsewhere.path()), QStringList());
    // Nothing else beside it.
    EXPECT_TRUE(errorOf([&] { fs.writeFile(elsewhere.path() + "/autre.png.tmp", "x"); }).has_value());

    QStringList told;
    ReplaceOptions options;
    options.writingDirectly = [&](const std::exception& refusal) { told << QString::fromUtf8(refusal.what()); };
    const Replaced how = replaceThroughTemporary(FaultyFiles {fs, FaultyFiles::Fault::TemporaryRefused}, picked,
        QByteArray("in place"), options);
    EXPECT_EQ(how, Replaced::Directly);
    EXPECT_EQ(bytesOf(picked), "in place");
    EXPECT_EQ(told, QStringList {"forbidden path: " + picked + ".tmp"});

    // Outside every scope, the file itself is refused and nothing written.
    const QString refused = elsewhere.path() + "/refuse.png";
    const auto error = errorOf([&] { fs.replaceFile(refused, "x"); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->message(), "forbidden path: " + refused);
    EXPECT_FALSE(QFile::exists(refused));
}

TEST_F(FileReplacementTest, ATemporaryIsNamedAfterItsTarget)
{
    EXPECT_EQ(temporaryPathFor("/d/a.png", TemporaryName::Sibling), "/d/a.png.tmp");
    const QString one = temporaryPathFor("/d/a.png", TemporaryName::Unique);
    const QString two = temporaryPathFor("/d/a.png", TemporaryName::Unique);
    EXPECT_TRUE(QRegularExpression(R"(^/d/a\.png\.[0-9a-f]{8}\.tmp$)").match(one).hasMatch()) << one.toStdString();
    EXPECT_NE(one, two);

    const struct
    {
        const char* name;
        const char* target; // empty: not a temporary of the program
    } names[] = {
        {"a.png.tmp", "a.png"},
        {"a.png.0f3c9a21.tmp", "a.png"},
        {"manifest.json.ABCDEF01.tmp", "manifest.json"},
        {"Gala 12_06.vlmo.tmp", "Gala 12_06.vlmo"},
        {"photo.12345678.tmp", "photo.12345678"},
        {"notes.tmp", ""},
        {".tmp", ""},
        {"a.png.tmp.bak", ""},
        {"a.png", ""},
        {"a.png.TMP", ""},
    };
    for (const auto& n : names) {
        const std::optional<QString> target = temporaryTarget(QString::fromUtf8(n.name));
        EXPECT_EQ(target.value_or(QString()), QString::fromUtf8(n.target)) << n.name;
    }
}

// The start sweeps what an earlier run left: the program's temporaries last
// written before it started, nothing else.
TEST_F(FileReplacementTest, TheSweepRemovesOnlyTheTemporariesEarlierRunsLeft)
{
    const QString root = PlatformPaths::appData() + "/Vellumo";
    const struct
    {
        const char* path;
        int ageSeconds;
        bool sweptFlat;      // swept from `root` alone
        bool sweptRecursive; // swept from `root` and below
    } files[] = {
        {"pieces-utilisees.json.tmp", 3600, true, true},
        {"manifest.json.0f3c9a21.tmp", 3600, true, true},
        {"pieces-utilisees.json", 3600, false, false},
        {"notes.tmp", 3600, false, false},
        {"written-now.png.tmp", 0, false, false},
        {"catalogue/pieces/fleur.png.a1b2c3d4.tmp", 3600, false, true},
        {"catalogue/pieces/fleur.png", 3600, false, false},
    };
    for (const bool recursive : {false, true}) {
        SCOPED_TRACE(recursive ? "recursive" : "flat");
        QDir(root).removeRecursively();
        for (const auto& f : files) {
            scratch.writeFile(root + "/" + f.path, "x");
            age(root + "/" + f.path, f.ageSeconds);
        }
        // A folder and a link of a temporary's name are no temporaries.
        QDir().mkpath(root + "/dossier.png.tmp");
        ASSERT_TRUE(QFile::link(root + "/pieces-utilisees.json", root + "/lien.json.tmp"));

        const QDateTime started = QDateTime::currentDateTimeUtc().addSecs(-60);
        int expected = 0;
        for (const auto& f : files)
            expected += (recursive ? f.sweptRecursive : f.sweptFlat) ? 1 : 0;
        EXPECT_EQ(sweepTemporaries(fs, {root, recursive, {}}, started), expected);
        for (const auto& f : files) {
            const bool swept = recursive ? f.sweptRecursive : f.sweptFlat;
            EXPECT_EQ(QFile::exists(root + "/" + f.path), !swept) << f.path;
        }
        EXPECT_TRUE(QFileInfo(root + "/dossier.png.tmp").isDir());
        EXPECT_TRUE(QFileInfo(root + "/lien.json.tmp").isSymLink());
    }

    // A folder the user chose keeps other programs' files: only the
    // temporaries of the targets named are swept.
    const QString projects = PlatformPaths::documents() + "/Mes projets";
    for (const char* name : {"Gala.vlmo.tmp", "Gala.VLMO.1234abcd.tmp", "rapport.docx.tmp"}) {
        scratch.writeFile(projects + "/" + name, "x");
        age(projects + "/" + name, 3600);
    }
    EXPECT_EQ(sweepTemporaries(fs, {projects, false, {".vlmo", ".vlmdoc"}}, QDateTime::currentDateTimeUtc()), 2);
    EXPECT_EQ(temporariesIn(projects), QStringList {"rapport.docx.tmp"});

    // A folder that is not there is passed over.
    EXPECT_EQ(sweepTemporaries(fs, {root + "/absent", true, {}}, QDateTime::currentDateTimeUtc()), 0);
}
