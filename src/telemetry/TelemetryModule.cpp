/*
 * Implements the telemetry module, the installed recorder that turns each call into a timestamped
 * event for its sinks while enabled. initialiser adds sinks, reads or creates the installation id,
 * and builds this run's identity with a fresh session id. It then reads the stored consent and
 * enables telemetry when that is "true". setEnabled switches at runtime and is deferred while
 * initialisation runs. Switching off records a last event, flushes, then runs the disable hooks
 * and stores the choice. The free functions forward to the installed module and answer ready
 * defaults when none is installed.
 */
#include "telemetry/TelemetryModule.h"

#include "core/Ids.h"
#include "core/Timeouts.h"
#include "database/SettingKeys.h"
#include "database/Settings.h"
#include "telemetry/SessionHeartbeat.h"

#include <QDateTime>
#include <QMutexLocker>

#include <algorithm>

namespace vellumo {

namespace {

std::atomic<TelemetryModule*> g_module{nullptr};

// Swallowed: a hook never stops telemetry nor the other hooks.
void runQuietly(const TelemetryModule::Hook& hook)
{
    try {
        if (hook)
            hook();
    } catch (...) {
    }
}

} // namespace

TelemetryModule::TelemetryModule(Settings& settings, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
}

TelemetryModule::~TelemetryModule()
{
    TelemetryModule* self = this;
    // Clears the global only if it still points here, so destroying a module that was replaced
    // does not uninstall its successor.
    if (g_module.compare_exchange_strong(self, nullptr))
        installTelemetryRecorder(nullptr);
}

std::optional<TelemetryIdentity> TelemetryModule::identity() const
{
    QMutexLocker lock(&m_mutex);
    if (!m_identity)
        return std::nullopt;
    // Returns a copy made under the lock, since the identity is set on the interface thread while
    // record may run on any thread.
    return *m_identity;
}

void TelemetryModule::record(const QString& type, Json payload)
{
    // Checked before any lock, so calls while disabled cost one atomic read.
    if (!isEnabled())
        return;
    TelemetryEvent event;
    event.timestampMs = m_clock();
    event.type = type;
    event.payload = payload.is_object() ? std::move(payload) : Json::object();
    QMutexLocker lock(&m_mutex);
    // The identity pointer is read under the lock, and every event of the run shares the same
    // identity object.
    event.identity = m_identity;
    for (size_t i = 0; i < m_sinks.size(); ++i) {
        // A sink that throws is skipped, so the remaining sinks still receive the event.
        try {
            // The last sink takes the event itself, the others a copy.
            if (i + 1 == m_sinks.size())
                m_sinks[i]->write(std::move(event));
            else
                m_sinks[i]->write(event);
        } catch (...) {
        }
    }
}

QFuture<void> TelemetryModule::flush()
{
    // The list is copied under the lock and flushed outside it, so a sink's flush never runs while
    // m_mutex is held.
    std::vector<std::shared_ptr<TelemetrySink>> sinks;
    {
        QMutexLocker lock(&m_mutex);
        sinks = m_sinks;
    }
    QList<QFuture<void>> flushes;
    for (const auto& sink : sinks) {
        try {
            flushes << sink->flush();
        } catch (...) {
        }
    }
    if (flushes.isEmpty())
        return Waiters<void>::ready();
    // Every sink's failure counts as done: the flush itself never fails.
    auto waiters = std::make_shared<Waiters<void>>();
    QFuture<void> out = waiters->add();
    // One counter shared by every callback. With three sinks, the third settled flush, success or
    // failure, finishes out.
    auto left = std::make_shared<int>(int(flushes.size()));
    for (QFuture<void>& f : flushes)
        whenSettled(f, this, [waiters, left] { if (--*left == 0) waiters->finish(); },
            [waiters, left](std::exception_ptr) { if (--*left == 0) waiters->finish(); });
    return out;
}

QFuture<QString> TelemetryModule::installationId()
{
    // The id is cached after the first success. Callers arriving meanwhile join m_idWaiters, and
    // m_idRunning keeps a second settings request from starting.
    if (m_installationId)
        return Waiters<QString>::ready(*m_installationId);
    QFuture<QString> out = m_idWaiters.add();
    if (m_idRunning)
        return out;
    m_idRunning = true;
    auto fail = [this](std::exception_ptr error) {
        m_idRunning = false;
        m_idWaiters.fail(error);
    };
    auto done = [this](const QString& id) {
        m_idRunning = false;
        m_installationId = id;
        m_idWaiters.finish(id);
    };
    whenSettled(m_settings.getSetting(QString::fromLatin1(SETTING_INSTALLATION_ID)), this,
        [this, done, fail](const std::optional<QString>& stored) {
            // An empty stored id counts as missing. A new UUID is stored first and handed out only
            // after the write succeeds.
            if (stored && !stored->isEmpty()) {
                done(*stored);
                return;
            }
            const QString id = QString::fromStdString(newUuid());
            whenSettled(m_settings.setSetting(QString::fromLatin1(SETTING_INSTALLATION_ID), id), this,
                [done, id] { done(id); }, fail);
        },
        fail);
    return out;
}

QFuture<void> TelemetryModule::initialiser(TelemetryInitOptions options)
{
    // Once initialised, later calls return at once; calls made while initialisation runs join the
    // same waiters.
    if (m_initialised)
        return Waiters<void>::ready();
    QFuture<void> out = m_initWaiters.add();
    if (m_initRunning)
        return out;
    m_initRunning = true;
    {
        // A call after a failure brings the same sinks again: keep each once.
        QMutexLocker lock(&m_mutex);
        // Null sinks are skipped. Sinks stay added even if this initialisation later fails.
        for (auto& sink : options.sinks)
            if (sink && std::find(m_sinks.begin(), m_sinks.end(), sink) == m_sinks.end())
                m_sinks.push_back(std::move(sink));
    }
    const QString version = Settings::getAppVersion();
    auto fail = [this](std::exception_ptr error) { finishInit(error); };
    whenSettled(installationId(), this,
        [this, version, fail](const QString& installationId) {
            auto identity = std::make_shared<TelemetryIdentity>();
            identity->version = version;
            identity->installationId = installationId;
            identity->sessionId = QString::fromStdString(newUuid());
            whenSettled(m_settings.getSetting(QString::fromLatin1(SETTING_TELEMETRY_ENABLED)), this,
                [this, identity](const std::optional<QString>& enabled) {
                    {
                        QMutexLocker lock(&m_mutex);
                        m_identity = identity;
                    }
                    m_initialised = true;
                    // Only the exact text "true" enables; "false", any other text or no value
                    // leaves telemetry off.
                    if (enabled && *enabled == QLatin1String("true"))
                        enable();
                    finishInit(nullptr);
                },
                fail);
        },
        fail);
    return out;
}

void TelemetryModule::finishInit(const std::exception_ptr& error)
{
    m_initRunning = false;
    if (error)
        m_initWaiters.fail(error);
    else
        m_initWaiters.finish();
}

void TelemetryModule::enable()
{
    m_enabled.store(true, std::memory_order_release);
    runHooks(m_enableHooks);
}

void TelemetryModule::runHooks(const std::vector<Hook>& hooks)
{
    // A hook may register another: run the list as it was.
    const std::vector<Hook> copy = hooks;
    for (const Hook& hook : copy)
        runQuietly(hook);
}

void TelemetryModule::onEnabled(Hook hook)
{
    m_enableHooks.push_back(std::move(hook));
}

void TelemetryModule::onDisabled(Hook hook)
{
    m_disableHooks.push_back(std::move(hook));
}

QFuture<void> TelemetryModule::storeEnabled(bool enabled)
{
    auto waiters = std::make_shared<Waiters<void>>();
    QFuture<void> out = waiters->add();
    const QString value = enabled ? QStringLiteral("true") : QStringLiteral("false");
    whenSettled(m_settings.setSetting(QString::fromLatin1(SETTING_TELEMETRY_ENABLED), value), this,
        [waiters] { waiters->finish(); }, [waiters](std::exception_ptr error) { waiters->fail(error); });
    return out;
}

QFuture<void> TelemetryModule::setEnabled(bool enabled)
{
    // The request waits for initialisation, then calls setEnabled again so it compares against the
    // state that start-up produced. If initialisation fails, this request fails too.
    if (m_initRunning) {
        // The answer arrived while the module starts: apply it once started.
        auto waiters = std::make_shared<Waiters<void>>();
        QFuture<void> out = waiters->add();
        whenSettled(m_initWaiters.add(), this,
            [this, enabled, waiters] {
                whenSettled(setEnabled(enabled), this, [waiters] { waiters->finish(); },
                    [waiters](std::exception_ptr e) { waiters->fail(e); });
            },
            [waiters](std::exception_ptr e) { waiters->fail(e); });
        return out;
    }
    // Before a successful initialisation, or when nothing would change, this resolves at once and
    // stores nothing.
    if (!m_initialised || enabled == isEnabled())
        return Waiters<void>::ready();
    if (enabled) {
        // Enabled first so the hooks run immediately; storing the setting follows and decides the
        // returned future.
        enable();
        return storeEnabled(true);
    }
    // Recorded while still enabled, so "telemetry.disabled" reaches the sinks and the following
    // flush pushes it out before m_enabled drops.
    record(QStringLiteral("telemetry.disabled"), Json::object());
    auto waiters = std::make_shared<Waiters<void>>();
    QFuture<void> out = waiters->add();
    auto finishOff = [this, waiters] {
        m_enabled.store(false, std::memory_order_release);
        runHooks(m_disableHooks);
        whenSettled(storeEnabled(false), this, [waiters] { waiters->finish(); },
            [waiters](std::exception_ptr e) { waiters->fail(e); });
    };
    // A failed flush still switches telemetry off and stores "false".
    whenSettled(flush(), this, finishOff, [finishOff](std::exception_ptr) { finishOff(); });
    return out;
}

// The process-wide functions.

void installTelemetryModule(TelemetryModule* module)
{
    g_module.store(module);
    installTelemetryRecorder(module);
}

TelemetryModule* telemetryModule()
{
    return g_module.load();
}

QFuture<void> initialiserTelemetrie(TelemetryInitOptions options)
{
    TelemetryModule* m = telemetryModule();
    return m ? m->initialiser(std::move(options)) : Waiters<void>::ready();
}

QFuture<void> setTelemetryEnabled(bool enabled)
{
    TelemetryModule* m = telemetryModule();
    return m ? m->setEnabled(enabled) : Waiters<void>::ready();
}

void onTelemetryEnabled(TelemetryModule::Hook hook)
{
    if (TelemetryModule* m = telemetryModule())
        m->onEnabled(std::move(hook));
}

void onTelemetryDisabled(TelemetryModule::Hook hook)
{
    if (TelemetryModule* m = telemetryModule())
        m->onDisabled(std::move(hook));
}

bool isTelemetryEnabled()
{
    TelemetryModule* m = telemetryModule();
    return m && m->isEnabled();
}

std::optional<TelemetryIdentity> telemetryIdentity()
{
    TelemetryModule* m = telemetryModule();
    return m ? m->identity() : std::nullopt;
}

QFuture<void> flushTelemetry()
{
    TelemetryModule* m = telemetryModule();
    return m ? m->flush() : Waiters<void>::ready();
}

QFuture<void> terminerSession()
{
    TelemetryModule* m = telemetryModule();
    SessionHeartbeat* session = m ? m->session() : nullptr;
    // With no module or no heartbeat, this resolves at once and nothing is recorded.
    return session ? session->terminerSession() : Waiters<void>::ready();
}

void setUpdateCheckResult(const QString& motif)
{
    if (TelemetryModule* m = telemetryModule())
        m->facts().setUpdateCheckResult(motif);
}

void setReindexRepaired(int count)
{
    if (TelemetryModule* m = telemetryModule())
        m->facts().setReindexRepaired(count);
}

QFuture<FaitsDemarrage> attendreFaitsDemarrage(int limitMs)
{
    TelemetryModule* m = telemetryModule();
    // With no module, this answers at once with default facts: updateCheck "unknown" and
    // reindexRepaired null.
    return m ? m->facts().attendre(limitMs) : Waiters<FaitsDemarrage>::ready(FaitsDemarrage{});
}

} // namespace vellumo

#include "moc_TelemetryModule.cpp"
