// A copy of the program with an empty page, driven by environment variables,
// that tells on its standard output what start-up did. Its own arguments are
// the launch's arguments, as for the program.
//
//   VELLUMO_PROBE_CONTEXT=fail      the context builder throws
//   VELLUMO_PROBE_NO_THREAD=1       the context thread cannot be created
//   VELLUMO_PROBE_WATCHDOG_MS=n     close watchdog delay
//   VELLUMO_PROBE_SCRIPT=…          what the page does once shown:
//       close-hold-hang   holds a close request, then hangs the interface
//       close-hold-quit   holds a close request, acknowledges, quits
//       close-unheld      closes the window with no close listener
//       window-unheld     no close listener; tells its window's number
//       window-asks       a close listener that holds the request and asks
//                         the user, tells in which window (once it is
//                         shown), then quits
//       relaunch          launched with the argument "relaunch-me": asks for
//                         a restart; launched without: writes its process id
//                         to <scratch root>/relaunched.pid
//
// Lines written: "trace <step>", "ready", "startup-urls <urls>",
// "new-urls <urls>", "deep-link-received <url>", "close-held",
// "window <number>", "asked in window <number>",
// "page number <0.5 as printf writes it> version <application version>".

#include "platform/DeepLinkService.h"
#include "shell/NativeShell.h"
#include "shell/Run.h"

#include "platform/PlatformPaths.h"

#include <QCoreApplication>
#include <QFile>
#include <QMainWindow>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <cstdio>
#include <stdexcept>
#include <thread>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

using namespace vellumo;

namespace {

void say(const QString& line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

[[noreturn]] void hang()
{
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}

void mountProbePage(NativeShell& shell)
{
    const QString script = qEnvironmentVariable("VELLUMO_PROBE_SCRIPT");
    QMainWindow* window = shell.mainWindow();

    char half[16];
    std::snprintf(half, sizeof half, "%.1f", 0.5);
    say(QStringLiteral("page number ") + QString::fromLatin1(half) + QStringLiteral(" version ") +
        QCoreApplication::applicationVersion());

    QObject::connect(&shell, &NativeShell::deepLinkReceived, window,
                     [](const QString& url) { say(QStringLiteral("deep-link-received ") + url); });
    if (DeepLinkService* deepLinks = shell.deepLinks()) {
        QObject::connect(deepLinks, &DeepLinkService::newUrls, window,
                         [](const QStringList& urls) { say(QStringLiteral("new-urls ") + urls.join(QLatin1Char(' '))); });
        say(QStringLiteral("startup-urls ") + deepLinks->currentUrls().value_or(QStringList()).join(QLatin1Char(' ')));
    }

    if (script == QLatin1String("close-hold-hang")) {
        shell.setCloseHandler(window, [] {
            say(QStringLiteral("close-held"));
            hang();
        });
    } else if (script == QLatin1String("close-hold-quit")) {
        shell.setCloseHandler(window, [&shell] {
            say(QStringLiteral("close-held"));
            shell.traiter_commande(QStringLiteral("fermeture_retenue"));
            shell.traiter_commande(QStringLiteral("quitter_vellumo"));
        });
    }

    if (script == QLatin1String("window-asks")) {
        shell.setCloseHandler(window, [&shell, window] {
            say(QStringLiteral("close-held"));
            shell.traiter_commande(QStringLiteral("fermeture_retenue"));
            // The question would show in the window: once there is one.
            auto* poll = new QTimer(window);
            QObject::connect(poll, &QTimer::timeout, window, [&shell, window, poll] {
                if (!window->isVisible() || !window->windowHandle() || !window->windowHandle()->isExposed())
                    return;
                poll->stop();
                say(QStringLiteral("asked in window ") + QString::number(window->winId()));
                shell.traiter_commande(QStringLiteral("quitter_vellumo"));
            });
            poll->start(20);
        });
    }

    QTimer::singleShot(0, window, [window, script, &shell] {
        if (script.startsWith(QLatin1String("window-")))
            say(QStringLiteral("window ") + QString::number(window->winId()));
        say(QStringLiteral("ready"));
        if (script.startsWith(QLatin1String("close-")))
            window->close();
        if (script == QLatin1String("relaunch")) {
            if (QCoreApplication::arguments().contains(QLatin1String("relaunch-me"))) {
                shell.services().relaunch->restart();
            } else {
                QFile marker(PlatformPaths::scratchRoot() + QStringLiteral("/relaunched.pid"));
                if (marker.open(QIODevice::WriteOnly))
                    marker.write(QByteArray::number(QCoreApplication::applicationPid()));
            }
        }
    });
}

} // namespace

int main(int argc, char* argv[])
{
#ifdef Q_OS_UNIX
    // A relaunched probe inherits an output pipe whose reader may be gone.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    RunOptions options;
    options.mountPage = mountProbePage;
    options.trace = [](const QString& step) { say(QStringLiteral("trace ") + step); };
    options.singleInstance.connectTimeoutMs = 2000;
    options.singleInstance.ackTimeoutMs = 5000;

    if (qEnvironmentVariable("VELLUMO_PROBE_CONTEXT") == QLatin1String("fail")) {
        options.buildContext = [](const EmbeddedResources&, std::optional<ApplicationContext>&) {
            throw std::runtime_error("probe context failure");
        };
    }
    bool watchdogOk = false;
    const int watchdogMs = qEnvironmentVariableIntValue("VELLUMO_PROBE_WATCHDOG_MS", &watchdogOk);
    if (watchdogOk)
        options.closeWatchdogDelay = std::chrono::milliseconds(watchdogMs);
#ifdef Q_OS_UNIX
    if (qEnvironmentVariableIsSet("VELLUMO_PROBE_NO_THREAD")) {
        // An address-space limit well below the stack asked for: the thread
        // cannot be created, as on a machine out of memory.
        const rlim_t limit = rlim_t(2) << 30;
        const rlimit rl{limit, limit};
        setrlimit(RLIMIT_AS, &rl);
        options.contextStackSize = 3u << 30;
    }
#endif
    return run(argc, argv, options);
}
