// A run that ends its session twice and quits at once, without destructors:
// what it recorded must already be in the event file.

#include "config/CapabilitySet.h"
#include "config/ConfigRecord.h"
#include "database/LibraryThread.h"
#include "database/SettingKeys.h"
#include "database/Settings.h"
#include "telemetry/SessionHeartbeat.h"
#include "telemetry/TelemetryModule.h"
#include "telemetry/TelemetryStart.h"
#include "platform/FileAccessGrants.h"
#include "platform/FileSystemService.h"
#include "platform/PlatformPaths.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdlib>

using namespace vellumo;

namespace {

// Reports active on every query, so no window is needed.
class AlwaysActive : public SessionActivity
{
public:
    bool isActive() const override { return true; }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QDir().mkpath(PlatformPaths::appData());
    // Allocated and never deleted, because the run ends through std::_Exit, which skips
    // destructors; anything recorded must already be on disk.
    auto* library = new LibraryThread();
    auto* settings = new Settings(*library, nullptr);
    auto* module = new TelemetryModule(*settings);
    installTelemetryModule(module);
    auto capabilities = std::make_shared<const CapabilitySet>(CapabilitySet::production(ConfigRecord::defaults()));
    auto files = std::make_shared<const FileSystemService>(capabilities, std::make_shared<FileAccessGrants>(),
        PlatformPaths::scopeVariables());
    auto* activity = new AlwaysActive;
    TelemetryStartServices services;
    // An empty upload address; only the local event file matters here.
    services.upload = {files, PlatformPaths::appData(), nullptr, QString(), settings};
    services.activity = activity;
    services.factsLimitMs = 3600000; // no session.start: the end is the last line
    auto* start = new TelemetryStart(*module, services);

    // Consent is stored first, then the start runs, then the session is ended twice. Exit code 0
    // means the first end finished, 2 a failed start and 3 a failed consent write.
    settings->setSetting(QString::fromLatin1(SETTING_TELEMETRY_ENABLED), QStringLiteral("true"))
        .then(&app, [start, &app] {
            start->demarrer()
                .then(&app, [] {
                    QFuture<void> ended = terminerSession();
                    terminerSession();
                    // Exits as soon as the first end finishes, with no cleanup, so the event file
                    // must already hold what was recorded.
                    ended.then(qApp, [] { std::_Exit(0); });
                })
                .onFailed(&app, [] { std::_Exit(2); });
        })
        .onFailed(&app, [] { std::_Exit(3); });
    return app.exec();
}
