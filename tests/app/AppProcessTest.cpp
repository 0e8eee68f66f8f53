// Whole launches of the program's start (its page root over the shell) in a
// scratch root, offscreen: what window `main` shows, how a close ends, and
// that store work queued before the close is on disk when the process ends.

#include "document/ProjectFileReader.h"
#include "support/ScratchRoot.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

using vellumo::test::ScratchRootTest;

namespace {

// Upper bound on one launch. A probe still running after it is killed, and its outcome keeps
// exitCode at -1, so the exit assertions fail instead of the suite hanging.
constexpr int PROCESS_LIMIT_MS = 60000;

// What one launch left behind: the exit code, standard output cut into lines, and the whole of
// standard error for failure messages.
struct Outcome
{
    // Stays -1 unless the process finished within the limit and exited normally, so a crash or a
    // kill fails any expectation of 0.
    int exitCode = -1;
    QStringList lines;
    QString errors;
};

// Runs the probe once and blocks until it ends. The probe reads its scratch root, platform and
// script only from the environment, so everything a run needs goes through the environment here.
Outcome launch(const QString& scratchRoot, const QString& script)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELLUMO_SCRATCH_ROOT"), scratchRoot);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("VELLUMO_PROBE_SCRIPT"), script);
    // Nothing of the start may reach the network.
    env.insert(QStringLiteral("VELLUMO_GOOGLE_FONTS_CSS_URL"), QStringLiteral("http://127.0.0.1:9/"));
    // Font and update addresses point at the loopback interface, so a start that tries them stays
    // on this machine.
    env.insert(QStringLiteral("VELLUMO_GOOGLE_FONTS_FILES_URL"), QStringLiteral("http://127.0.0.1:9/"));
    env.insert(QStringLiteral("VELLUMO_UPDATE_URL"), QStringLiteral("http://127.0.0.1:9"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(VELLUMO_APP_PROBE));
    Outcome outcome;
    // On timeout the child is killed and reaped before its pipes are read, so the outcome still
    // holds whatever it wrote up to then.
    if (!process.waitForFinished(PROCESS_LIMIT_MS)) {
        process.kill();
        process.waitForFinished();
    } else if (process.exitStatus() == QProcess::NormalExit) {
        outcome.exitCode = process.exitCode();
    }
    // Empty parts are dropped, so the newline ending each probe line leaves no blank entry and
    // contains() matches whole lines.
    outcome.lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    outcome.errors = QString::fromUtf8(process.readAllStandardError());
    return outcome;
}

class AppProcessTest : public ScratchRootTest
{
};

TEST_F(AppProcessTest, WindowMainShowsTheFrameAndACleanCloseEndsWithZero)
{
    const Outcome outcome = launch(scratch.path(), QStringLiteral("close"));
    EXPECT_EQ(outcome.exitCode, 0) << outcome.errors.toStdString();
    EXPECT_TRUE(outcome.lines.contains(QStringLiteral("trace window main"))) << outcome.lines.join('|').toStdString();
    // The probe prints the screen's class name with its namespace, as the meta-object gives it.
    EXPECT_TRUE(outcome.lines.contains(QStringLiteral("started vellumo::HomePage")))
        << outcome.lines.join('|').toStdString();
    // The open project names the window, in the language of the settings.
    EXPECT_TRUE(outcome.lines.contains(QStringLiteral("title Nouveau projet — Vellumo v0.24.14")))
        << outcome.lines.join('|').toStdString();
    // The page root starts after the window exists, its start effect last.
    const QStringList root = outcome.lines.filter(QRegularExpression(QStringLiteral("^root ")));
    // Guards front() and back() below against an empty list.
    ASSERT_FALSE(root.isEmpty());
    EXPECT_EQ(root.front(), QStringLiteral("root translations"));
    EXPECT_EQ(root.back(), QStringLiteral("root startEffect"));
    // The first page-root line must come after the shell reports the window, so the root starts
    // only once the window exists.
    EXPECT_GT(outcome.lines.indexOf(QStringLiteral("root translations")),
        outcome.lines.indexOf(QStringLiteral("trace window main")));
    // The close must end without the shell's forced close, whose message would appear on standard
    // error.
    EXPECT_FALSE(outcome.errors.contains(QStringLiteral("fermeture forcée"))) << outcome.errors.toStdString();
}

TEST_F(AppProcessTest, ASaveQueuedJustBeforeTheCloseIsWholeOnDiskAfterTheExit)
{
    // The probe queues the save and requests the close in the same turn, so exit code 0 with a
    // complete file shows the close waited for the store work.
    const Outcome outcome = launch(scratch.path(), QStringLiteral("save-then-close"));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.errors.toStdString();
    ASSERT_TRUE(outcome.lines.contains(QStringLiteral("saving"))) << outcome.lines.join('|').toStdString();

    const QDir projects(scratch.path() + QStringLiteral("/Documents/Vellumo/projects"));
    const QStringList files = projects.entryList({QStringLiteral("*.vlmo")}, QDir::Files);
    ASSERT_EQ(files.size(), 1) << projects.path().toStdString();
    QFile file(projects.filePath(files.front()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // Parsing the whole file and finding all four images shows the write had finished, not just
    // begun.
    const vellumo::ProjectFile project = vellumo::lireFichierProjet(std::string_view(text.constData(), size_t(text.size())));
    EXPECT_EQ(vellumo::projectFileToTemplate(project).elements.size(), 4u);
    // No temporary remains beside the project, so the write's temporary was moved into place
    // before the exit.
    EXPECT_TRUE(projects.entryList({QStringLiteral("*.tmp")}, QDir::Files).isEmpty());
}

} // namespace
