// Starts Vellumo as the program's own main does (run() with the real page
// root and services), in a scratch root, with every peer on a fake; once the
// start effect has ended, runs the selected journeys inside the program's
// event loop, then ends the program. The exit code is the journeys' verdict,
// and a program that did not end with 0 fails the run.

#include "E2e.h"

#include "config/ApplicationContext.h"
#include "config/ConfigRecord.h"
#include "shell/NativeShell.h"
#include "shell/Run.h"
#include "support/ScratchRoot.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>

using namespace vellumo;
using namespace vellumo::e2e;

namespace {

int journeysResult = 1;
bool journeysRan = false;

// VELLUMO_E2E_UNREACHABLE names the peers ("catalogue", "images") that a
// group meets unreachable: the program looks for them where nothing listens.
void pointAtPeers(const Peers& peers)
{
    const QStringList unreachable = qEnvironmentVariable("VELLUMO_E2E_UNREACHABLE").split(QLatin1Char(','));
    const auto at = [&unreachable](const char* peer, const QString& url) {
        return (unreachable.contains(QLatin1String(peer)) ? test::FakeLiveEngine::closedEndpoint() : url).toUtf8();
    };
    qputenv(ConfigRecord::LIVE_ENGINE_URL_VARIABLE, peers.engine.endpoint().toUtf8());
    qputenv(ConfigRecord::CATALOGUE_URL_VARIABLE, at("catalogue", peers.catalogue.baseUrl()));
    qputenv(ConfigRecord::UPDATE_URL_VARIABLE, peers.updates.baseUrl().toUtf8());
    qputenv(ConfigRecord::CLOUD_API_URL_VARIABLE, at("images", peers.images.baseUrl()));
    qputenv(ConfigRecord::TELEMETRY_URL_VARIABLE, peers.telemetry.baseUrl().toUtf8());
    qputenv(ConfigRecord::GOOGLE_FONTS_CSS_URL_VARIABLE, (peers.fonts.baseUrl() + QStringLiteral("/css2")).toUtf8());
    qputenv(ConfigRecord::GOOGLE_FONTS_FILES_URL_VARIABLE, (peers.fonts.baseUrl() + QStringLiteral("/s/")).toUtf8());
}

void mountForJourneys(NativeShell& shell)
{
    World& w = world();
    w.shell = &shell;
    w.window = shell.mainWindow();
    w.root = mountAppRootWith(shell, [&shell, &w](AppRoot::Environment& environment) {
        // The native dialogs are the only thing replaced: they answer what
        // the journey queued.
        if (const ApplicationContext* context = shell.context())
            environment.services.dialogs = std::make_shared<DialogService>(
                context->capabilities, environment.services.fileAccessGrants, w.dialogs);
    });
    QObject::connect(w.root, &AppRoot::startEffectFinished, w.root, [] {
        QTimer::singleShot(0, [] {
            journeysRan = true;
            // Keys go to the focused widget of the active window, offscreen too.
            if (world().window) {
                world().window->activateWindow();
                QApplication::setActiveWindow(world().window);
            }
            journeysResult = RUN_ALL_TESTS();
            // Whatever a journey left open, the program ends here without
            // asking: the verdict is already written.
            if (world().shell && world().window)
                world().shell->quitter_vellumo();
        });
    });
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) {
        static QTemporaryDir runtimeDir;
        QFile::setPermissions(runtimeDir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtimeDir.path().toUtf8());
    }
    ::testing::InitGoogleTest(&argc, argv);

    test::ScratchRoot scratch;
    Peers peers;
    pointAtPeers(peers);
    world().scratch = scratch.path();
    world().peers = &peers;
    std::fprintf(stdout, "scratch root %s\n", scratch.path().toUtf8().constData());

    RunOptions options;
    options.mountPage = mountForJourneys;
    const int exitCode = run(argc, argv, std::move(options));
    world().peers = nullptr;
    if (!journeysRan) {
        std::fprintf(stderr, "the program ended (code %d) before the journeys could run\n", exitCode);
        return 1;
    }
    if (exitCode != EXIT_OK) {
        std::fprintf(stderr, "the program ended with code %d\n", exitCode);
        return 1;
    }
    return journeysResult;
}
