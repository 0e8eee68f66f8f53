#pragma once

#include "telemetry/MainWindowActivity.h"
#include "telemetry/TelemetryModule.h"
#include "telemetry/TelemetryStart.h"
#include "platform/OsInfoService.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

namespace vellumo {

class FileSystemService;
class HttpClient;
class Settings;

// Usage telemetry as the page root sets it up, in one object it owns:
//
//   FrameTelemetry telemetry(window, settings, {files, http, endpoint, osFacts, mountMs});
//   telemetry.start();                              // module, hooks, consent
//   templateModel.setCatalogueUseTracker(catalogueUseTracker());
//
// start() installs the process-wide module, starts it (the session, upload
// and "session.start" begin when the user has agreed) and asks for consent
// when the answer is unknown. Destroying it uninstalls the module. The
// project service reports its store's handled failures through
// trackErrorHandled by itself; nothing to install for them.
class FrameTelemetry : public QObject
{
    Q_OBJECT
public:
    struct Services
    {
        std::shared_ptr<const FileSystemService> files;
        QPointer<HttpClient> http;
        // The telemetry server's base URL (the configuration record's).
        QString endpoint;
        std::optional<OsFacts> os;
        // When the shell mounted, on `monotonic`'s clock (milliseconds).
        qint64 mountMs = 0;
        std::function<qint64()> monotonic;
        // How long "session.start" waits for the start-up facts at most.
        int factsLimitMs = StartupFacts::STARTUP_FACTS_TIMEOUT_MS;
    };

    FrameTelemetry(QWidget* window, Settings& settings, Services services, QObject* parent = nullptr);
    ~FrameTelemetry() override;

    QFuture<void> start();

    TelemetryModule& module() { return m_module; }
    TelemetryStart& telemetryStart() { return *m_start; }

private:
    QPointer<QWidget> m_window;
    Settings& m_settings;
    TelemetryModule m_module;
    MainWindowActivity m_activity;
    std::unique_ptr<TelemetryStart> m_start;
};

} // namespace vellumo
