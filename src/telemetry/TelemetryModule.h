#pragma once

// The telemetry module: the process-wide instance behind trackEvent. Until
// one is installed, and while the user has not agreed (setting
// "telemetry_enabled" = "true"), every event is dropped.
//
//   TelemetryModule module(settings);          // the page root owns it
//   installTelemetryModule(&module);
//   demarrerTelemetrie(module, services);      // hooks, sink, initialisation
//
// Everything here runs on the interface thread except trackEvent (and the
// recorders over it), which any thread may call: it stamps the time and
// hands the event to the sinks, which only queue it.

#include "telemetry/SessionHeartbeat.h"
#include "telemetry/StartupFacts.h"
#include "telemetry/Telemetry.h"
#include "telemetry/TelemetryEvent.h"
#include "telemetry/TelemetrySink.h"
#include "telemetry/Waiters.h"

#include <QFuture>
#include <QMutex>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vellumo {

class Settings;

struct TelemetryInitOptions
{
    std::vector<std::shared_ptr<TelemetrySink>> sinks;
};

class TelemetryModule : public QObject, public TelemetryRecorder
{
    Q_OBJECT
public:
    // Milliseconds since the epoch, for the events' time stamps.
    using Clock = std::function<qint64()>;
    using Hook = std::function<void()>;

    explicit TelemetryModule(Settings& settings, QObject* parent = nullptr);
    ~TelemetryModule() override;

    void setClock(Clock clock) { m_clock = std::move(clock); }

    // Once per run: adds the sinks, reads the version, the installation id
    // and "telemetry_enabled", makes the session id and, when the setting is
    // "true", enables and runs the enable hooks. Later calls get the same
    // outcome. After a failure it stays disabled and may be called again.
    QFuture<void> initialiser(TelemetryInitOptions options);
    // After initialisation (waiting for one under way), when the state
    // changes. Enabling: enabled, then the enable hooks. Disabling: records
    // "telemetry.disabled", waits for the sinks, disables, then runs the
    // disable hooks. Then stores the setting.
    QFuture<void> setEnabled(bool enabled);
    void onEnabled(Hook hook);
    void onDisabled(Hook hook);

    bool isEnabled() const { return m_enabled.load(std::memory_order_acquire); }
    bool isInitialised() const { return m_initialised; }
    std::optional<TelemetryIdentity> identity() const;
    // Ends once every sink stored what was written before.
    QFuture<void> flush();
    // The setting "installation_id", made and stored the first time it is
    // needed (once, however many ask before it is stored).
    QFuture<QString> installationId();

    StartupFacts& facts() { return m_facts; }
    // The session terminerSession() ends (set by the start).
    void setSession(SessionHeartbeat* session) { m_session = session; }
    SessionHeartbeat* session() const { return m_session; }

    void record(const QString& type, Json payload) override;

private:
    void enable();
    void runHooks(const std::vector<Hook>& hooks);
    QFuture<void> storeEnabled(bool enabled);
    void finishInit(const std::exception_ptr& error);

    Settings& m_settings;
    Clock m_clock;
    StartupFacts m_facts;
    QPointer<SessionHeartbeat> m_session;

    // Read by record() on any thread.
    mutable QMutex m_mutex;
    std::atomic<bool> m_enabled{false};
    std::shared_ptr<const TelemetryIdentity> m_identity;
    std::vector<std::shared_ptr<TelemetrySink>> m_sinks;

    bool m_initialised = false;
    bool m_initRunning = false;
    Waiters<void> m_initWaiters;
    std::vector<Hook> m_enableHooks;
    std::vector<Hook> m_disableHooks;
    std::optional<QString> m_installationId;
    bool m_idRunning = false;
    Waiters<QString> m_idWaiters;
};

// The process-wide module (nullptr: none; every function below is then a
// no-op and its future is ready).
void installTelemetryModule(TelemetryModule* module);
TelemetryModule* telemetryModule();

QFuture<void> initialiserTelemetrie(TelemetryInitOptions options);
QFuture<void> setTelemetryEnabled(bool enabled);
void onTelemetryEnabled(TelemetryModule::Hook hook);
void onTelemetryDisabled(TelemetryModule::Hook hook);
bool isTelemetryEnabled();
std::optional<TelemetryIdentity> telemetryIdentity();
QFuture<void> flushTelemetry();
// Ends the session: one "session.end" per session, then waits for the lines
// to be stored. The window's close handler waits for it at most 1,000 ms.
QFuture<void> terminerSession();
// Start-up facts for "session.start" (the first value of each is kept).
void setUpdateCheckResult(const QString& motif);
void setReindexRepaired(int count);
QFuture<FaitsDemarrage> attendreFaitsDemarrage(int limitMs = StartupFacts::STARTUP_FACTS_TIMEOUT_MS);

} // namespace vellumo
