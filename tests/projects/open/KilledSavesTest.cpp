// Saves killed at random moments (SIGKILL) through the real library, and
// autosaves on disks that fail for real. Both drive save-probe, a separate
// process: only a whole process can be killed or starved of disk space.

#include "config/ConfigRecord.h"
#include "core/Json.h"
#include "database/Database.h"
#include "database/LocalDatabase.h"
#include "document/ProjectFileReader.h"
#include "platform/PlatformPaths.h"
#include "projects/ProjectStore.h"
#include "projects/StoreTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <gtest/gtest.h>

#ifdef Q_OS_UNIX
#include <csignal>
#endif

using namespace vellumo;
using namespace vellumo::test;

namespace {

// Each kill is one probe process started, stopped at a random moment and checked, so this count
// sets both the test's length and its chance of landing inside a write.
constexpr int KILLS = 200;

// A missing or unreadable file reads as an empty array, which then fails the comparison against
// the reference bytes.
QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The probe's answer on its standard output; its log goes to the test's.
QString run(const QStringList& args, int* exitCode = nullptr)
{
    QProcess p;
    // Forwarding stderr lets the probe's log show in the test output while only stdout is captured
    // as the answer.
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral(VELLUMO_SAVE_PROBE), args);
    // A minute bounds each probe run, and a timeout failure names the arguments the probe was
    // given.
    EXPECT_TRUE(p.waitForFinished(60000)) << args.join(' ').toStdString();
    if (exitCode)
        *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

ProjectFile parse(std::string_view text)
{
    return lireFichierProjet(text);
}

std::shared_ptr<const StoreFiles> files()
{
    // The file access is built from production capabilities over the default config, a fresh grant
    // set and the platform's scope variables.
    auto capabilities = std::make_shared<const CapabilitySet>(CapabilitySet::production(ConfigRecord::defaults()));
    return std::make_shared<ServiceStoreFiles>(std::make_shared<const FileSystemService>(
        capabilities, std::make_shared<FileAccessGrants>(), PlatformPaths::scopeVariables()));
}

} // namespace

class KilledSaves : public ScratchRootTest
{
};

TEST_F(KilledSaves, LeaveAWholeFileAndASoundDatabase)
{
#ifndef Q_OS_UNIX
    GTEST_SKIP() << "needs SIGKILL";
#else
    int code = -1;
    // The refs run must leave the two reference files, big and small, in the scratch root, print
    // nothing and exit with 0.
    ASSERT_EQ(run({"refs"}, &code).toStdString(), "");
    ASSERT_EQ(code, 0);
    const QString projects = PlatformPaths::documents() + "/Vellumo/projects";
    const QString probe = projects + "/probe.vlmo";
    const QByteArray big = read(scratch.path() + "/ref-big.vlmo");
    const QByteArray small = read(scratch.path() + "/ref-small.vlmo");
    // The big reference must exceed 4 MiB, that is 4,194,304 bytes, so its write spans enough time
    // for a kill to fall into it.
    ASSERT_GT(big.size(), 4 * 1024 * 1024);
    ASSERT_FALSE(small.isEmpty());

    // The seed is printed and repeated in every failure message so a failing sequence of delays
    // can be reproduced.
    const quint32 seed = QRandomGenerator::global()->generate();
    std::printf("[ seed ] %u\n", seed);
    QRandomGenerator random(seed);
    int insideWrite = 0;
    for (int kill = 0; kill < KILLS; ++kill) {
        QProcess p;
        p.setStandardErrorFile(QProcess::nullDevice());
        p.start(QStringLiteral(VELLUMO_SAVE_PROBE), {"saves"});
        ASSERT_TRUE(p.waitForStarted(10000));
        // Waiting for the probe's first output makes the random delay count from that output
        // rather than from process start.
        ASSERT_TRUE(p.waitForReadyRead(30000)) << "kill " << kill;
        // bounded(150000) yields 0 to 149,999 microseconds, so each kill lands up to 0.15 s after
        // that output.
        QThread::usleep(random.bounded(150000));
        ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
        ASSERT_TRUE(p.waitForFinished(10000));

        const QStringList names = QDir(projects).entryList(QDir::Files);
        // A leftover name ending in .tmp means the kill interrupted a write; these are counted to
        // show the test reached that case.
        if (names.contains("probe.vlmo.tmp") || std::any_of(names.cbegin(), names.cend(), [](const QString& n) {
                return n.endsWith(".tmp");
            }))
            ++insideWrite;

        const QByteArray now = read(probe);
        // The probe file must equal one of the two references byte for byte; a torn or empty file
        // fails here with the seed, kill index and size.
        ASSERT_TRUE(now == big || now == small) << "seed " << seed << ", kill " << kill << ": " << now.size() << " bytes";

        // Every new project is absent or whole.
        for (const QString& name : names) {
            // Only .vlmo files other than the probe are parsed, so .tmp leftovers are never read
            // as projects.
            if (!name.endsWith(".vlmo") || name == "probe.vlmo")
                continue;
            const QByteArray bytes = read(projects + '/' + name);
            EXPECT_NO_THROW(parse(std::string_view(bytes.constData(), size_t(bytes.size()))))
                << "seed " << seed << ", kill " << kill << ": " << name.toStdString();
        }

        // The database is sound and points at the file; a leftover ".tmp"
        // is never listed nor indexed, and re-indexing adds every whole new
        // project.
        LocalDatabase local(PlatformPaths::appData() + "/kestrane.db");
        local.ensureStarted();
        Database& db = local.database();
        // integrity_check returns the single value ok when the database file is intact.
        ASSERT_EQ(db.selectValue("PRAGMA integrity_check")->toText(), "ok") << "seed " << seed << ", kill " << kill;
        ASSERT_EQ(db.selectValue("SELECT file_path FROM projects WHERE id = 'probe'")->toText(), probe);
        ProjectStore store(files(), StoreFolders::platform());
        // Re-indexing from disk before listing means every .vlmo on disk, the probe included, must
        // then be listed, which the count below checks.
        store.reindexer(db, &parse);
        const auto listed = store.listerProjets(db);
        int vlmo = 0;
        for (const QString& name : names)
            vlmo += name.endsWith(".vlmo") ? 1 : 0;
        EXPECT_EQ(int(listed.size()), vlmo) << "seed " << seed << ", kill " << kill;
        for (const auto& entry : listed)
            EXPECT_FALSE(entry.file_path.endsWith(".tmp")) << entry.file_path.toStdString();
    }
    // At least one kill must have interrupted a write, otherwise the loop proved nothing about
    // partial writes.
    EXPECT_GT(insideWrite, 0) << "no kill fell inside a write (seed " << seed << ")";
    std::printf("[ kills ] %d, %d inside a write\n", KILLS, insideWrite);

    // The next save replaces a leftover temporary file.
    ASSERT_EQ(run({"once"}, &code).toStdString(), "");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(read(probe), small);
    EXPECT_FALSE(QFile::exists(probe + ".tmp"));
#endif
}

class AutosaveOnARealDisk : public ScratchRootTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(AutosaveOnARealDisk, FailsSafelyAndRecovers)
{
    int code = -1;
    // The probe runs the disk scenario named by the parameter and prints SKIP with a reason when
    // it cannot set that disk up; any other answer than PASS fails.
    const QString out = run({"disk", GetParam()}, &code);
    if (out.startsWith("SKIP"))
        GTEST_SKIP() << out.toStdString();
    EXPECT_EQ(out.toStdString(), "PASS");
    EXPECT_EQ(code, 0);
}

// Each value is passed to the probe as the scenario argument of the disk run.
INSTANTIATE_TEST_SUITE_P(OpenProject, AutosaveOnARealDisk, ::testing::Values("fsize", "tmpfs", "readonly"));
