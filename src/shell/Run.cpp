#include "shell/Run.h"

#include "platform/DeepLinkService.h"
#include "platform/PlatformPaths.h"
#include "shell/NativeShell.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QThread>

#include <atomic>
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

    const QStringList launchArguments = QCoreApplication::arguments();

    // Set up in this order: the single-instance guard acts first, so a
    // handed-over launch ends before any other service or window exists.
    const std::vector<ServiceRegistration> services = {
        {"single-instance",
         [&]() -> std::optional<int> {
             auto* guard = new SingleInstanceGuard(context.config.identifier, PlatformPaths::appData(),
                                                   options.singleInstance, &shell);
             const auto outcome = guard->setUp(HandoverMessage{QDir::currentPath(), launchArguments});
             if (outcome == SingleInstanceGuard::Outcome::HandedOver)
                 return EXIT_OK;
             QObject::connect(guard, &SingleInstanceGuard::secondInstance, &shell,
                              &NativeShell::sur_seconde_instance);
             return std::nullopt;
         }},
        {"shell", {}},
        {"file-system", {}},
        {"persisted-scope", {}},
        {"dialog", {}},
        {"sql", {}},
        {"http", {}},
        {"deep-link",
         [&]() -> std::optional<int> {
             auto* deepLinks = new DeepLinkService(context.capabilities, context.config.deepLinkSchemes, &shell);
             deepLinks->setLaunchArguments(launchArguments);
             shell.setDeepLinkService(deepLinks);
             return std::nullopt;
         }},
        {"os", {}},
        {"process", {}},
        {"updater", {}},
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

    window->show();
    window->activateWindow();
    return application.exec();
}

} // namespace vellumo
