#include "shell/Run.h"

#include "platform/PlatformPaths.h"
#include "shell/MainWindowDialogs.h"
#include "shell/NativeShell.h"
#include "shell/ProgramLocale.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QThread>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

namespace vellumo {

namespace {

void writeError(const QString& line)
{
    std::fputs((line + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

// A platform service in start-up order. `setUp` is empty for a service this
// program does not offer yet; it may answer an exit code that ends start-up.
struct ServiceRegistration
{
    const char* name;
    std::function<std::optional<int>()> setUp;
};

struct ContextOutcome
{
    bool threadStarted = false;
    std::optional<ApplicationContext> context;
    QString error;
};

ContextOutcome buildContextOnThread(const RunOptions& options)
{
    const ContextBuilder builder = options.buildContext ? options.buildContext : ContextBuilder(creation_contexte);
    const EmbeddedResources resources;

    ContextOutcome outcome;
    std::atomic<bool> entered{false};
    std::unique_ptr<QThread> thread(QThread::create([&] {
        entered = true;
        // The failure stays on this thread; the main thread reports it.
        try {
            builder(resources, outcome.context);
        } catch (const std::exception& e) {
            outcome.context.reset();
            outcome.error = QString::fromUtf8(e.what());
        } catch (...) {
            outcome.context.reset();
            outcome.error = QStringLiteral("unknown error");
        }
        if (!outcome.context && outcome.error.isEmpty())
            outcome.error = QStringLiteral("no context produced");
    }));
    thread->setObjectName(QStringLiteral("creation_contexte"));
    thread->setStackSize(options.contextStackSize);
    thread->start();
    thread->wait();
    outcome.threadStarted = entered;
    return outcome;
}

} // namespace

int run(int argc, char** argv, RunOptions options)
{
    const auto trace = [&options](const QString& step) {
        if (options.trace)
            options.trace(step);
    };

    QApplication application(argc, argv);
    // QApplication adopts the user's locale for the C library as well; in a
    // French or German session printf and strtod would then write and read
    // "0,5", which no file, CSS or SVG text of ours may contain.
    std::setlocale(LC_NUMERIC, "C");

    // The close protocol, the window-event handler and the own commands
    // exist before any window does.
    NativeShell::Options shellOptions;
    shellOptions.closeWatchdogDelay = options.closeWatchdogDelay;
    NativeShell shell(shellOptions, nullptr);
    shell.installWindowEventHandler();

    ContextOutcome built = buildContextOnThread(options);
    if (!built.threadStarted) {
        writeError(QStringLiteral("unable to create thread with 8MiB stack"));
        return EXIT_STARTUP_FAILED;
    }
    if (!built.context) {
        writeError(QStringLiteral("generated context failed during its creation: ") + built.error);
        return EXIT_STARTUP_FAILED;
    }
    const ApplicationContext& context = *built.context;
    QCoreApplication::setApplicationVersion(context.config.version);

    const QStringList launchArguments = QCoreApplication::arguments();
    shell.setContext(&context);
    PlatformServices& platform = shell.services();
    const auto capabilities = context.capabilities;
    SingleInstanceGuard* guard = nullptr;

    // Set up in this order: the single-instance guard acts first, so a
    // handed-over launch ends before any other service or window exists.
    const std::vector<ServiceRegistration> services = {
        {"single-instance",
         [&]() -> std::optional<int> {
             guard = new SingleInstanceGuard(context.config.identifier, PlatformPaths::appData(),
                                             options.singleInstance, &shell);
             const auto outcome = guard->setUp(HandoverMessage{QDir::currentPath(), launchArguments});
             if (outcome == SingleInstanceGuard::Outcome::HandedOver)
                 return EXIT_OK;
             QObject::connect(guard, &SingleInstanceGuard::secondInstance, &shell,
                              &NativeShell::sur_seconde_instance);
             return std::nullopt;
         }},
        {"shell",
         [&]() -> std::optional<int> {
             platform.shell = std::make_shared<ShellService>(capabilities, std::make_shared<SystemDesktopLauncher>());
             return std::nullopt;
         }},
        {"file-system",
         [&]() -> std::optional<int> {
             // The grants of earlier runs are restored as the store opens,
             // before the file system can be asked anything.
             platform.fileAccessGrants = std::make_shared<FileAccessGrants>();
             platform.fileSystem = std::make_shared<FileSystemService>(capabilities, platform.fileAccessGrants,
                                                                       PlatformPaths::scopeVariables());
             return std::nullopt;
         }},
        {"persisted-scope", {}}, // restored with the file system above
        {"dialog",
         [&]() -> std::optional<int> {
             platform.dialogs = std::make_shared<DialogService>(capabilities, platform.fileAccessGrants,
                                                                std::make_shared<MainWindowDialogs>(shell));
             return std::nullopt;
         }},
        {"sql", {}}, // the database layer opens kestrane.db itself, on first use
        {"http",
         [&]() -> std::optional<int> {
             platform.http = new HttpClient(capabilities, &shell);
             return std::nullopt;
         }},
        {"deep-link",
         [&]() -> std::optional<int> {
             platform.deepLinks = new DeepLinkService(capabilities, context.config.deepLinkSchemes, &shell);
             platform.deepLinks->setLaunchArguments(launchArguments);
             return std::nullopt;
         }},
        {"os",
         [&]() -> std::optional<int> {
             platform.os = std::make_shared<OsInfoService>(capabilities);
             platform.osFacts = OsInfoService::facts();
             return std::nullopt;
         }},
        {"process",
         [&]() -> std::optional<int> {
             platform.relaunch = std::make_shared<ProcessRelaunch>(capabilities);
             return std::nullopt;
         }},
        {"updater",
         [&]() -> std::optional<int> {
             // The page's update provider asks it; this build runs no installer.
             UpdaterService::Options updaterOptions;
             updaterOptions.currentVersion = context.config.version;
             if (platform.http)
                 platform.updater = new UpdaterService(capabilities, *platform.http, context.config.updater,
                                                       std::move(updaterOptions), &shell);
             return std::nullopt;
         }},
    };

    std::unique_ptr<QMainWindow> window;
    try {
        for (const ServiceRegistration& service : services) {
            if (!service.setUp)
                continue;
            trace(QStringLiteral("setup ") + QLatin1String(service.name));
            if (const auto exitCode = service.setUp())
                return *exitCode;
        }
        platform.assetFiles = std::make_shared<AssetFiles>(context.config, PlatformPaths::scopeVariables());

        window = std::make_unique<QMainWindow>();
        window->setObjectName(context.config.window.label);
        window->setWindowTitle(context.config.window.title);
        window->resize(context.config.window.width, context.config.window.height);
        shell.setMainWindow(window.get());
        trace(QStringLiteral("window ") + window->objectName());
        if (options.mountPage)
            options.mountPage(shell);
    } catch (const std::exception& e) {
        writeError(QStringLiteral("error while running vellumo application: ") + QString::fromUtf8(e.what()));
        return EXIT_STARTUP_FAILED;
    }

    // Qt's own texts and formats (the file dialogs, the standard buttons)
    // follow the language the page chose, and every later choice.
    const ProgramLocale locale;

    window->show();
    window->activateWindow();
    const int exitCode = application.exec();

    // A relaunched program must not find this instance's guard, or it would
    // hand itself over to a process that is ending.
    delete guard;
    if (platform.relaunch)
        platform.relaunch->launchIfRequested();
    return exitCode;
}

} // namespace vellumo
