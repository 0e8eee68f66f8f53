/*
 * Builds the app's telemetry from one module, the main window's activity and a TelemetryStart fed
 * with upload and environment services. start installs the module process-wide, starts it and
 * mounts the consent prompt on the window; the destructor uninstalls the module.
 */
#include "telemetry/FrameTelemetry.h"

#include "telemetry/TelemetryConsent.h"
#include "telemetry/AppEnvironmentFacts.h"
#include "platform/PlatformPaths.h"

namespace vellumo {

FrameTelemetry::FrameTelemetry(QWidget* window, Settings& settings, Services services, QObject* parent)
    : QObject(parent)
    , m_window(window)
    , m_settings(settings)
    , m_module(settings)
    , m_activity(window)
{
    TelemetryStartServices s;
    s.upload = {services.files, PlatformPaths::appData(), services.http, services.endpoint, &settings};
    s.activity = &m_activity;
    // The environment is gathered only when TelemetryStart calls this, using the OS facts copied
    // into the lambda.
    s.environment = [os = services.os] { return gatherAppEnvironment(os); };
    s.monotonic = services.monotonic;
    s.mountMs = services.mountMs;
    s.factsLimitMs = services.factsLimitMs;
    m_start = std::make_unique<TelemetryStart>(m_module, std::move(s));
}

FrameTelemetry::~FrameTelemetry()
{
    // The start-up object goes first, while the module it was built on still exists. The module is
    // uninstalled only if it is still the installed one.
    m_start.reset();
    if (telemetryModule() == &m_module)
        installTelemetryModule(nullptr);
}

QFuture<void> FrameTelemetry::start()
{
    installTelemetryModule(&m_module);
    QFuture<void> started = m_start->demarrer();
    // m_window is a QPointer, so a window already destroyed skips the consent prompt.
    if (m_window)
        TelemetryConsent::mount(m_window, m_settings);
    return started;
}

} // namespace vellumo

#include "moc_FrameTelemetry.cpp"
