/*
 * Builds the event-file sink, the session heartbeat and the uploader, all owned by this object,
 * then registers their start and stop steps as hooks on the module before initialising it with
 * that sink. Each hook holds only a QPointer to this object, so a hook the module runs after this
 * object is gone does nothing. The constructor hands the heartbeat to the module as its session;
 * the destructor takes it back only if the module still points at it.
 */
#include "telemetry/TelemetryStart.h"

#include "core/Timeouts.h"
#include "telemetry/FichierTelemetrie.h"
#include "telemetry/SessionHeartbeat.h"
#include "telemetry/TelemetryModule.h"

#include <QPointer>

namespace vellumo {

TelemetryStart::TelemetryStart(TelemetryModule& module, TelemetryStartServices services, QObject* parent)
    : QObject(parent)
    , m_module(module)
    , m_services(std::move(services))
{
    m_sink = std::make_shared<FichierTelemetrie>(m_services.upload.files, m_services.upload.appData);
    // The heartbeat flushes through the process-wide flushTelemetry(), not through m_module
    // directly.
    m_heartbeat = new SessionHeartbeat(m_services.activity, [] { return flushTelemetry(); }, this);
    if (m_services.monotonic)
        m_heartbeat->setClock(m_services.monotonic);
    m_uploader = new TelemetryUploader(telemetryUploadIo(m_services.upload), this);
    m_module.setSession(m_heartbeat);
}

TelemetryStart::~TelemetryStart()
{
    // Cleared only when the module's session is still this heartbeat, so a session set afterwards
    // by someone else is left in place.
    if (m_module.session() == m_heartbeat)
        m_module.setSession(nullptr);
}

QFuture<void> TelemetryStart::demarrer()
{
    // The hooks live in the module, which may outlive this object.
    QPointer<TelemetryStart> self(this);
    // Turns a member step into a hook that calls it only while this object still exists.
    auto guarded = [self](void (TelemetryStart::*step)()) {
        return [self, step] {
            if (self)
                (self.data()->*step)();
        };
    };
    // No crash report is ever made: the hook has no destination.
    m_module.onEnabled([] {});
    m_module.onDisabled([] {});
    m_module.onEnabled(guarded(&TelemetryStart::startHeartbeat));
    m_module.onDisabled(guarded(&TelemetryStart::stopHeartbeat));
    m_module.onEnabled(guarded(&TelemetryStart::startUpload));
    m_module.onDisabled(guarded(&TelemetryStart::stopUpload));
    m_module.onEnabled(guarded(&TelemetryStart::startSession));
    // The module gets a sink list holding only the event file.
    return m_module.initialiser({{m_sink}});
}

void TelemetryStart::startHeartbeat()
{
    m_heartbeat->demarrer();
}

void TelemetryStart::stopHeartbeat()
{
    m_heartbeat->arreter();
}

void TelemetryStart::startUpload()
{
    m_uploader->demarrer();
}

void TelemetryStart::stopUpload()
{
    m_uploader->arreter();
}

void TelemetryStart::startSession()
{
    // Enable hooks run again each time the user re-enables, so this flag keeps "session.start" to
    // one per run.
    if (m_sessionStarted)
        return;
    m_sessionStarted = true;
    // Without a monotonic clock, now equals mountMs and the start-up time is 0; with mountMs 1200
    // and now 3450 it is 2250, and the max() turns a negative difference into 0.
    const qint64 now = m_services.monotonic ? m_services.monotonic() : m_services.mountMs;
    const qint64 startupMs = std::max<qint64>(0, now - m_services.mountMs);
    // "session.start" waits up to factsLimitMs for the facts; if that wait fails, no
    // "session.start" is recorded.
    whenSettled(m_module.facts().attendre(m_services.factsLimitMs), this,
        [startupMs](const FaitsDemarrage& facts) {
            trackSessionStart(startupMs, facts.updateCheck, facts.reindexRepaired);
        },
        [](std::exception_ptr) {});
    // Recorded at once, before "session.start" (which waits for the facts); with no environment
    // function a default AppEnvironment is sent.
    trackAppEnvironment(m_services.environment ? m_services.environment() : AppEnvironment{});
}

} // namespace vellumo

#include "moc_TelemetryStart.cpp"
