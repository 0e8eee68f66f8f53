#pragma once

#include "telemetry/Telemetry.h"
#include "telemetry/TelemetryUpload.h"

#include <QFuture>
#include <QObject>

#include <functional>
#include <memory>

namespace vellumo {

class FichierTelemetrie;
class SessionActivity;
class SessionHeartbeat;
class TelemetryModule;
class TelemetryUploader;

// What the start of telemetry works with.
struct TelemetryStartServices
{
    // The event files and the upload.
    TelemetryUploadServices upload;
    // The window the session measures.
    SessionActivity* activity = nullptr;
    // Gathered when the session starts ("app.environment").
    std::function<AppEnvironment()> environment;
    // Monotonic milliseconds; `mountMs` is the shell's mount on that clock.
    std::function<qint64()> monotonic;
    qint64 mountMs = 0;
    // How long "session.start" waits for the start-up facts.
    int factsLimitMs = 8000;
};

// The start of telemetry, run once when the page root mounts: registers on
// `module`, in this order, the crash-report hook (inert: there is nowhere to
// send reports), the heartbeat, the upload and the once-per-run
// "session.start" (with "app.environment" at once), then initialises the
// module with the event file as its sink. When the user agrees later in the
// run, the same hooks run then.
class TelemetryStart : public QObject
{
    Q_OBJECT
public:
    TelemetryStart(TelemetryModule& module, TelemetryStartServices services, QObject* parent = nullptr);
    ~TelemetryStart() override;

    QFuture<void> demarrer();

    SessionHeartbeat* heartbeat() const { return m_heartbeat; }
    TelemetryUploader* uploader() const { return m_uploader; }
    std::shared_ptr<FichierTelemetrie> sink() const { return m_sink; }

private:
    void startHeartbeat();
    void stopHeartbeat();
    void startUpload();
    void stopUpload();
    void startSession();

    TelemetryModule& m_module;
    TelemetryStartServices m_services;
    std::shared_ptr<FichierTelemetrie> m_sink;
    SessionHeartbeat* m_heartbeat = nullptr;
    TelemetryUploader* m_uploader = nullptr;
    bool m_sessionStarted = false;
};

} // namespace vellumo
