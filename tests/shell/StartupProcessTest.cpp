// Whole launches of a probe program built on the shell: exit codes, the
// error stream, windows, and the hand-over between two processes; and, on a
// private X server, its window destroyed by another program.

#include "config/Version.h"
#include "support/CommaDecimalLocale.h"
#include "support/ScratchRoot.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/types.h>
#endif

#include <cstdlib>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

using vellumo::test::ScratchRootTest;

namespace {

constexpr int PROCESS_LIMIT_MS = 30000;

// One launch of the probe, whose standard output is read line by line.
class Probe
{
public:
    Probe(const QString& scratchRoot, const QStringList& arguments, const QMap<QString, QString>& variables = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELLUMO_SCRATCH_ROOT"), scratchRoot);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        for (auto it = variables.begin(); it != variables.end(); ++it)
            env.insert(it.key(), it.value());
        m_process.setProcessEnvironment(env);
        m_process.start(QStringLiteral(VELLUMO_SHELL_PROBE), arguments);
    }
    ~Probe()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(PROCESS_LIMIT_MS);
        }
    }

    QProcess& process() { return m_process; }

    // Waits for a line equal to `line`, reading what arrives meanwhile.
    bool waitForLine(const QString& line)
    {
        const QDeadlineTimer deadline(PROCESS_LIMIT_MS);
        for (;;) {
            readLines();
            if (m_lines.contains(line))
                return true;
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
                return false;
            m_process.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 200)));
        }
    }

    // Waits for the end; answers the exit code (-1 if it did not end normally).
    int finish()
    {
        if (!m_process.waitForFinished(PROCESS_LIMIT_MS))
            return -1;
        readLines();
        m_stderr += m_process.readAllStandardError();
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

    const QStringList& lines() const { return m_lines; }
    QStringList traces() const { return m_lines.filter(QRegularExpression(QStringLiteral("^trace "))); }
    QByteArray errors() const { return m_stderr; }

private:
    void readLines()
    {
        m_pending += m_process.readAllStandardOutput();
        qsizetype end;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            m_lines.append(QString::fromUtf8(m_pending.left(end)));
            m_pending.remove(0, end + 1);
        }
    }

    QProcess m_process;
    QByteArray m_pending;
    QStringList m_lines;
    QByteArray m_stderr;
};

const QString LINK = QStringLiteral("vellumo://open?path=%2Fhome%2Fana%2Fmariage.vlmo");

class StartupProcessTest : public ScratchRootTest
{
};

TEST_F(StartupProcessTest, ALaterLaunchHandsOverAndEndsWithoutAWindow)
{
    Probe running(scratch.path(), {});
    ASSERT_TRUE(running.waitForLine(QStringLiteral("ready"))) << running.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(running.lines().contains(QStringLiteral("startup-urls ")));

    Probe second(scratch.path(), {LINK});
    EXPECT_EQ(second.finish(), 0) << second.errors().toStdString();
    EXPECT_EQ(second.traces().join(QLatin1Char(',')).toStdString(), "trace setup single-instance")
        << "no other service and no window after the guard";

    EXPECT_TRUE(running.waitForLine(QStringLiteral("new-urls ") + LINK));
    EXPECT_TRUE(running.waitForLine(QStringLiteral("deep-link-received ") + LINK));
}

TEST_F(StartupProcessTest, AFirstLaunchSetsUpItsServicesInOrderAndKeepsItsLink)
{
    Probe running(scratch.path(), {LINK}, {{QStringLiteral("VELLUMO_PROBE_SCRIPT"), QStringLiteral("close-unheld")}});
    EXPECT_EQ(running.finish(), 0) << running.errors().toStdString();
    EXPECT_EQ(running.traces().join(QLatin1Char(',')).toStdString(),
              "trace setup single-instance,trace setup shell,trace setup file-system,trace setup dialog,"
              "trace setup http,trace setup deep-link,trace setup os,trace setup process,trace setup updater,"
              "trace window main");
    EXPECT_TRUE(running.lines().contains(QStringLiteral("startup-urls ") + LINK));
}

TEST_F(StartupProcessTest, ThePageRunsWithPointDecimalsAndTheConfiguredVersionInACommaLocale)
{
    const vellumo::test::CommaDecimalLocale comma;
    if (!comma.active())
        GTEST_SKIP() << "no locale with a decimal comma on this machine";
    Probe running(scratch.path(), {},
                  {{QStringLiteral("VELLUMO_PROBE_SCRIPT"), QStringLiteral("close-unheld")},
                   {QStringLiteral("LC_ALL"), QString()},
                   {QStringLiteral("LC_NUMERIC"), QString::fromStdString(comma.name())}});
    EXPECT_EQ(running.finish(), 0) << running.errors().toStdString();
    EXPECT_TRUE(running.lines().contains(QStringLiteral("page number 0.5 version ") + QString::fromLatin1(vellumo::VELLUMO_VERSION)))
        << running.lines().join(QLatin1Char('\n')).toStdString();
}

TEST_F(StartupProcessTest, StartUpFailuresEndWith101AndNoWindow)
{
    struct Case
    {
        const char* name;
        QString variable;
        QString value;
        QByteArray error;
    };
    const Case cases[] = {
        {"the context builder fails", QStringLiteral("VELLUMO_PROBE_CONTEXT"), QStringLiteral("fail"),
         "generated context failed during its creation: probe context failure"},
        {"the program's own builder refuses a malformed endpoint", QStringLiteral("VELLUMO_LIVE_ENGINE_URL"),
         QStringLiteral("not a URL"), "generated context failed during its creation: "},
#ifdef Q_OS_UNIX
        {"the context thread cannot be created", QStringLiteral("VELLUMO_PROBE_NO_THREAD"), QStringLiteral("1"),
         "unable to create thread with 8MiB stack"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Probe probe(scratch.path(), {LINK}, {{c.variable, c.value}});
        EXPECT_EQ(probe.finish(), 101);
        EXPECT_TRUE(probe.errors().contains(c.error)) << probe.errors().toStdString();
        EXPECT_TRUE(probe.traces().isEmpty()) << "no service and no window: "
                                              << probe.traces().join(QLatin1Char(',')).toStdString();
    }
}

TEST_F(StartupProcessTest, ASilentPageIsEndedByTheWatchdogEvenWithItsThreadHung)
{
    Probe probe(scratch.path(), {},
                {{QStringLiteral("VELLUMO_PROBE_SCRIPT"), QStringLiteral("close-hold-hang")},
                 {QStringLiteral("VELLUMO_PROBE_WATCHDOG_MS"), QStringLiteral("3000")}});
    // The limit leaves the page time to say it holds the close even on a
    // loaded machine: a shorter one could end it before it speaks.
    EXPECT_EQ(probe.finish(), 0);
    EXPECT_TRUE(probe.lines().contains(QStringLiteral("close-held")));
    EXPECT_EQ(probe.errors(), QByteArray("[Vellumo] fermeture sans réponse de la page en 3s : fermeture forcée\n"));
}

TEST_F(StartupProcessTest, QuittingWhileTheCloseIsHeldEndsAtOnceWithZero)
{
    // A watchdog long enough that only quitter_vellumo can end the probe in time.
    Probe probe(scratch.path(), {},
                {{QStringLiteral("VELLUMO_PROBE_SCRIPT"), QStringLiteral("close-hold-quit")},
                 {QStringLiteral("VELLUMO_PROBE_WATCHDOG_MS"), QString::number(10 * PROCESS_LIMIT_MS)}});
    EXPECT_EQ(probe.finish(), 0);
    EXPECT_TRUE(probe.lines().contains(QStringLiteral("close-held")));
    EXPECT_FALSE(probe.errors().contains("fermeture forcée"));
}

TEST_F(StartupProcessTest, AfterTheRunningInstanceIsKilledTheNextLaunchTakesOver)
{
    {
        Probe killed(scratch.path(), {});
        ASSERT_TRUE(killed.waitForLine(QStringLiteral("ready")));
        killed.process().kill(); // SIGKILL: the lock and the socket stay behind
        ASSERT_TRUE(killed.process().waitForFinished(PROCESS_LIMIT_MS));
    }

    Probe next(scratch.path(), {LINK});
    ASSERT_TRUE(next.waitForLine(QStringLiteral("ready"))) << next.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(next.lines().contains(QStringLiteral("startup-urls ") + LINK));

    Probe third(scratch.path(), {QStringLiteral("vellumo://publish")});
    EXPECT_EQ(third.finish(), 0);
    EXPECT_TRUE(next.waitForLine(QStringLiteral("deep-link-received vellumo://publish")));
}

// An X server of the test's own (Xvfb on a free display), for what only a
// real window system does.
class XServer
{
public:
    XServer()
    {
        // Xvfb picks a free display and writes its number on descriptor 1.
        m_process.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                                    QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                                    QStringLiteral("1024x768x24")});
        const QDeadlineTimer deadline(PROCESS_LIMIT_MS);
        while (!m_process.canReadLine() && !deadline.hasExpired() && m_process.state() != QProcess::NotRunning)
            m_process.waitForReadyRead(200);
        if (m_process.canReadLine())
            m_display = QStringLiteral(":") + QString::fromLatin1(m_process.readLine().trimmed());
    }
    ~XServer()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    // ":<n>", empty when the server did not start.
    const QString& display() const { return m_display; }

    // What a session manager or `xdotool windowclose` does to a window.
    // Answers once the server has done it.
    bool destroyWindow(quint32 window) const
    {
        xcb_connection_t* connection = xcb_connect(m_display.toLatin1().constData(), nullptr);
        bool done = false;
        if (!xcb_connection_has_error(connection)) {
            xcb_generic_error_t* error = xcb_request_check(connection, xcb_destroy_window_checked(connection, window));
            done = error == nullptr;
            std::free(error);
        }
        xcb_disconnect(connection);
        return done;
    }

private:
    QProcess m_process;
    QString m_display;
};

// The window number the probe told, from "<prefix><number>".
quint32 windowIn(const QStringList& lines, const QString& prefix)
{
    for (const QString& line : lines)
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).toUInt();
    return 0;
}

TEST_F(StartupProcessTest, AWindowDestroyedByAnotherProgramEndsAsAClose)
{
    XServer x;
    ASSERT_FALSE(x.display().isEmpty()) << "Xvfb did not start";
    struct Case
    {
        const char* script;
        bool asks; // the page holds the close to ask about unsaved changes
    };
    for (const Case c : {Case{"window-unheld", false}, Case{"window-asks", true}}) {
        SCOPED_TRACE(c.script);
        Probe probe(scratch.path(), {},
                    {{QStringLiteral("VELLUMO_PROBE_SCRIPT"), QString::fromLatin1(c.script)},
                     {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")},
                     {QStringLiteral("DISPLAY"), x.display()},
                     {QStringLiteral("VELLUMO_PROBE_WATCHDOG_MS"), QString::number(10 * PROCESS_LIMIT_MS)}});
        ASSERT_TRUE(probe.waitForLine(QStringLiteral("ready"))) << probe.lines().join(QLatin1Char('\n')).toStdString();
        const quint32 window = windowIn(probe.lines(), QStringLiteral("window "));
        ASSERT_NE(window, 0u);
        ASSERT_TRUE(x.destroyWindow(window));
        // Ends by itself, long before its watchdog could.
        EXPECT_EQ(probe.finish(), 0) << probe.errors().toStdString();
        EXPECT_TRUE(probe.errors().contains("fenêtre principale détruite")) << probe.errors().toStdString();
        if (c.asks) {
            // Asked in a window of its own, not in the one that was destroyed.
            const quint32 asked = windowIn(probe.lines(), QStringLiteral("asked in window "));
            EXPECT_NE(asked, 0u) << probe.lines().join(QLatin1Char('\n')).toStdString();
            EXPECT_NE(asked, window);
        }
    }
}

#ifdef Q_OS_UNIX
TEST_F(StartupProcessTest, ARelaunchedProgramIsNotHandedBackToTheEndingOne)
{
    Probe ending(scratch.path(), {QStringLiteral("relaunch-me")},
                 {{QStringLiteral("VELLUMO_PROBE_SCRIPT"), QStringLiteral("relaunch")}});
    EXPECT_EQ(ending.finish(), 0);

    // The new process runs on its own; it tells its id once it is the
    // running instance (a handed-over launch would end before).
    pid_t pid = 0;
    const auto readMarker = [&] {
        QFile marker(scratch.path() + QStringLiteral("/relaunched.pid"));
        pid = marker.open(QIODevice::ReadOnly) ? pid_t(marker.readAll().toLongLong()) : 0;
        return pid > 0;
    };
    ASSERT_TRUE(QTest::qWaitFor(readMarker, PROCESS_LIMIT_MS));
    EXPECT_EQ(::kill(pid, 0), 0);

    // It holds the guard: a later launch hands over to it.
    Probe later(scratch.path(), {QStringLiteral("vellumo://open")});
    EXPECT_EQ(later.finish(), 0);
    EXPECT_EQ(later.traces().join(QLatin1Char(',')).toStdString(), "trace setup single-instance");
    ::kill(pid, SIGKILL);
}
#endif

} // namespace
