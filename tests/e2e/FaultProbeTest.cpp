// Kills the library's write paths at random moments (SIGKILL, no chance to
// tidy up) and starts the library again on the same root after each kill,
// as the program's next start would: re-index, list the library and the
// trash, open what is listed. The seed is printed; VELLUMO_FAULT_SEED replays
// a run, VELLUMO_FAULT_ROUNDS and VELLUMO_FAULT_MEGABYTES change its size.

#include "FaultVersions.h"

#include "config/CapabilitySet.h"
#include "config/ConfigRecord.h"
#include "database/LibraryThread.h"
#include "document/ProjectFileReader.h"
#include "platform/FileAccessGrants.h"
#include "platform/FileSystemService.h"
#include "platform/PlatformPaths.h"
#include "projects/ProjectService.h"
#include "projects/ServiceStoreFiles.h"
#include "projects/StoreFolders.h"
#include "support/ScratchRoot.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <type_traits>

using namespace vellumo;
using vellumo::test::ScratchRootTest;

namespace {

// Reads an integer size from the environment; an unset variable, or one that does not parse as an
// integer, gives the fallback, so VELLUMO_FAULT_ROUNDS=abc runs 200 rounds.
int setting(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

// Both tests print this seed before their first round, so setting VELLUMO_FAULT_SEED to the
// printed value replays the same kill times and the same child seeds.
unsigned seedOfRun()
{
    bool ok = false;
    const unsigned seed = qEnvironmentVariable("VELLUMO_FAULT_SEED").toUInt(&ok);
    return ok ? seed : std::random_device{}();
}

// Pumps the event loop for at most a minute while the library thread works. A timeout is only
// recorded as a failure, after which the call still waits on the future; a failure stored in the
// future is rethrown here.
template <class T>
T await(QFuture<T> future)
{
    EXPECT_TRUE(QTest::qWaitFor([&future] { return future.isFinished(); }, 60000));
    if constexpr (std::is_void_v<T>)
        future.waitForFinished();
    else
        return future.result();
}

// The library as the next start finds it.
struct Restarted
{
    // The order is the one a start follows: the database first, then a re-index so the rows match
    // the files the kill left behind, and only then the two listings.
    Restarted()
        : files(std::make_shared<FileSystemService>(
              std::make_shared<const CapabilitySet>(CapabilitySet::production(ConfigRecord::defaults())),
              std::make_shared<FileAccessGrants>(), PlatformPaths::scopeVariables()))
        , service(library, std::make_shared<ServiceStoreFiles>(files), StoreFolders::platform(), nullptr)
    {
        await(library.initDatabase());
        await(service.reindexer());
        projects = await(service.listerProjets());
        trash = await(service.listerCorbeille());
    }

    // Declaration order matters: files and library are built before service, which takes both.
    std::shared_ptr<FileSystemService> files;
    LibraryThread library;
    ProjectService service;
    std::vector<ProjectEntry> projects;
    std::vector<ProjectEntry> trash;
};

// One child run killed `afterMs` after it said it was ready; answers its
// lines, and in `firstStepMs` how long its first step after "ready" took
// (negative when it did not end one).
QStringList runAndKill(const QString& scratch, const QStringList& arguments, int afterMs, double* firstStepMs = nullptr)
{
    // A fresh child per round, pointed at the same scratch root, so each round starts from what
    // the previous kill left.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(PlatformPaths::kScratchRootVariable), scratch);
    child.setProcessEnvironment(env);
    // The child's errors go straight to the test's stderr; only its stdout is read for the step
    // lines.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(VELLUMO_FAULT_CHILD), arguments);
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    // Waits up to a minute for "ready", or until the child has exited.
    while (!out.contains("ready") && clock.elapsed() < 60000 && child.state() != QProcess::NotRunning) {
        child.waitForReadyRead(50);
        out += child.readAllStandardOutput();
    }
    EXPECT_TRUE(out.contains("ready")) << "the child did not start: " << out.toStdString();
    // End of the ready line; any later newline means one step has finished.
    const qsizetype readyEnds = out.indexOf('\n', out.indexOf("ready"));
    QElapsedTimer sinceReady;
    sinceReady.start();
    if (firstStepMs)
        *firstStepMs = -1;
    // The kill delay counts from "ready", not from the start, so the time spent building the
    // project or the initial moves is not included. Each wait is capped at the time left, but
    // lasts at least 1 ms.
    while (sinceReady.elapsed() < afterMs && child.state() != QProcess::NotRunning) {
        child.waitForReadyRead(int(std::max<qint64>(1, afterMs - sinceReady.elapsed())));
        out += child.readAllStandardOutput();
        // The first step's time is only as precise as the reads: it is taken at the first wake-up
        // that brings a line after "ready".
        if (firstStepMs && *firstStepMs < 0 && out.indexOf('\n', readyEnds + 1) > 0)
            *firstStepMs = double(sinceReady.elapsed());
    }
    // SIGKILL on Unix. The output read afterwards picks up lines the child wrote just before it
    // died, so they still count as acknowledged.
    child.kill();
    child.waitForFinished(10000);
    out += child.readAllStandardOutput();
    return QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Any listed entry not ending in .vlmo, such as a leftover write file indexed as a project.
bool listsATemporaryFile(const std::vector<ProjectEntry>& entries)
{
    return std::any_of(entries.begin(), entries.end(), [](const ProjectEntry& e) { return !e.file_path.endsWith(QStringLiteral(".vlmo")); });
}

class FaultProbe : public ScratchRootTest
{
};

TEST_F(FaultProbe, AKilledSaveLeavesAVersionThatWasWritten)
{
    const unsigned seed = seedOfRun();
    const int rounds = setting("VELLUMO_FAULT_ROUNDS", 200);
    const int megabytes = setting("VELLUMO_FAULT_MEGABYTES", 50);
    std::printf("kill during save: seed %u, %d rounds, %d MB\n", seed, rounds, megabytes);
    std::mt19937 rng(seed);
    int lastSaved = -1;
    int killedMidWrite = 0;
    // Kills spread over about one and a half saves, whatever a save costs
    // on this machine.
    double saveMs = 400;
    for (int round = 0; round < rounds; ++round) {
        // The kill falls uniformly in [0, 1.6 × saveMs), with at least 20 ms: with saveMs at 400
        // the kill lands between 0 and 639 ms.
        const int afterMs = int(rng() % unsigned(std::max(20.0, 1.6 * saveMs)));
        double stepMs = -1;
        const QStringList lines = runAndKill(scratch.path(),
            {QStringLiteral("save"), QString::number(megabytes), QString::number(std::max(lastSaved, 0))}, afterMs, &stepMs);
        // Smoothed estimate: a 500 ms step against 400 gives 430. When no step ended although the
        // wait exceeded 0.8 of the estimate, the estimate grows by 40 %.
        if (stepMs > 0)
            saveMs = 0.7 * saveMs + 0.3 * stepMs;
        else if (afterMs > 0.8 * saveMs)
            saveMs *= 1.4; // slower than thought: no save ended in time
        // The last "saved" line wins.
        for (const QString& line : lines)
            if (line.startsWith(QStringLiteral("saved ")))
                lastSaved = line.mid(6).toInt();

        Restarted start;
        // Wherever the kill fell, the restart must list exactly one project with its file present.
        ASSERT_EQ(start.projects.size(), 1u) << "round " << round << " seed " << seed;
        const ProjectEntry& entry = start.projects.front();
        ASSERT_FALSE(entry.file_missing) << "round " << round << " seed " << seed;
        EXPECT_FALSE(listsATemporaryFile(start.projects));
        const ProjectFile file = await(start.service.chargerProjet(entry.file_path));
        const int version = e2e::versionOf(file);
        // What the last acknowledged save wrote, or the one under way.
        ASSERT_TRUE(version == lastSaved || version == lastSaved + 1)
            << "round " << round << " seed " << seed << ": file holds " << version << ", last saved " << lastSaved;
        if (version == lastSaved + 1)
            ++killedMidWrite;
        // The next round continues from what is on disk.
        lastSaved = version;
        EXPECT_EQ(entry.id.toStdString(), e2e::LARGE_PROJECT_ID);
        EXPECT_EQ(entry.name, QStringLiteral("Mariage Julie et Thomas"));
        // Versions differ only by their first text, so the element count must never change.
        EXPECT_EQ(projectFileToTemplate(file).elements.size(), 350u);
    }
    std::printf("kill during save: %d versions written, %d kills after the file was replaced but before it was told, "
                "a save takes about %.0f ms here\n",
        lastSaved, killedMidWrite, saveMs);
}

TEST_F(FaultProbe, KilledTrashRestoreAndRenameLeaveEveryProjectOnceAndOpenable)
{
    const unsigned seed = seedOfRun();
    const int rounds = setting("VELLUMO_FAULT_ROUNDS", 200);
    std::printf("kill during trash, restore and rename: seed %u, %d rounds\n", seed, rounds);
    std::mt19937 rng(seed);
    std::map<std::string, int> steps;
    for (int round = 0; round < rounds; ++round) {
        // Kills fall 0 to 119 ms after "ready". The child's seed comes from the same generator, so
        // one test seed fixes both.
        const int afterMs = int(rng() % 120);
        const QStringList lines =
            runAndKill(scratch.path(), {QStringLiteral("moves"), QString::number(rng())}, afterMs);
        // Counts steps by their first word for the closing summary.
        for (const QString& line : lines)
            if (!line.startsWith(QStringLiteral("ready")))
                ++steps[line.section(QLatin1Char(' '), 0, 0).toStdString()];

        Restarted start;
        std::map<QString, int> seen;
        // Library and trash together, since a project may end up in either.
        for (const auto* list : {&start.projects, &start.trash}) {
            for (const ProjectEntry& e : *list) {
                ++seen[e.id];
                EXPECT_FALSE(e.file_missing) << "round " << round << " seed " << seed << ": " << e.file_path.toStdString();
                EXPECT_TRUE(e.file_path.endsWith(QStringLiteral(".vlmo"))) << e.file_path.toStdString();
                try {
                    const ProjectFile file = await(start.service.chargerProjet(e.file_path));
                    EXPECT_EQ(file.metadata.value("id", std::string()), e.id.toStdString());
                } catch (const std::exception& error) {
                    ADD_FAILURE() << "round " << round << " seed " << seed << ": does not open: " << error.what();
                }
            }
        }
        // Every one of the six projects appears, and each appears once: none lost, none listed in
        // both places.
        ASSERT_EQ(int(seen.size()), e2e::MOVING_PROJECTS) << "round " << round << " seed " << seed;
        for (const auto& [id, count] : seen)
            ASSERT_EQ(count, 1) << "round " << round << " seed " << seed << ": " << id.toStdString();
        // Stops at the first failing round, so later rounds do not add failures on top of it.
        if (HasFailure())
            return;
    }
    // How many trash, restore and rename steps the children reported across all rounds.
    for (const auto& [op, count] : steps)
        std::printf("  %s %d\n", op.c_str(), count);
}

} // namespace
