/*
 * Turns app events into JSON payloads and hands them to one process-wide recorder held in an
 * atomic pointer. Each track function only builds its payload and sends it through trackEvent,
 * which drops the event while no recorder is installed.
 */
#include "frame/telemetry/Telemetry.h"

#include "frame/telemetry/ProjectComposition.h"

#include <atomic>

namespace vellumo {

namespace {

// Atomic so installing and reading from different threads always see a whole pointer; the code
// here never deletes the recorder.
std::atomic<TelemetryRecorder*> g_recorder{nullptr};

std::string text(const QString& s)
{
    return s.toStdString();
}

Json textOrNull(const std::optional<QString>& s)
{
    // An absent value becomes JSON null, so the key is still present in the payload.
    return s ? Json(s->toStdString()) : Json(nullptr);
}

} // namespace

void installTelemetryRecorder(TelemetryRecorder* recorder)
{
    g_recorder.store(recorder);
}

void trackEvent(const QString& type, Json payload)
{
    // Loaded once into a local, so the same pointer is tested and used even if another thread
    // installs a new recorder in between; installing nullptr turns tracking off.
    if (TelemetryRecorder* recorder = g_recorder.load())
        recorder->record(type, std::move(payload));
}

void trackSessionStart(qint64 startupMs, const QString& updateCheck, std::optional<int> reindexRepaired)
{
    // An absent reindexRepaired is sent as null, while 0 stays 0.
    trackEvent(QStringLiteral("session.start"),
        Json{{"startup_ms", startupMs}, {"update_check", text(updateCheck)},
            {"reindex_repaired", reindexRepaired ? Json(*reindexRepaired) : Json(nullptr)}});
}

void trackAppEnvironment(const AppEnvironment& e)
{
    trackEvent(QStringLiteral("app.environment"),
        Json{{"os", text(e.os)}, {"os_version", text(e.osVersion)}, {"arch", text(e.arch)}, {"screen_w", e.screenWidth},
            {"screen_h", e.screenHeight}, {"scale", e.scale}, {"ram_mb", e.ramMb ? Json(*e.ramMb) : Json(nullptr)}});
}

void trackNav(const QString& page)
{
    trackEvent(QStringLiteral("nav"), Json{{"to", text(page)}});
}

void trackProjectCreated(const QString& contentType, const QString& format, const std::optional<QString>& fromTemplate)
{
    trackEvent(QStringLiteral("project.created"),
        Json{{"content_type", text(contentType)}, {"format", text(format)}, {"from_template", textOrNull(fromTemplate)}});
}

void trackProjectSaved(const QString& projectId, const QString& contentType)
{
    trackEvent(QStringLiteral("project.saved"), Json{{"project_id", text(projectId)}, {"content_type", text(contentType)}});
}

void trackProjectComposition(const Template& document)
{
    // Only worth counting when someone listens.
    if (!g_recorder.load())
        return;
    // An exception while building the composition drops this event and does not reach the caller.
    std::optional<Json> payload;
    try {
        payload = projectComposition(document);
    } catch (...) {
        return;
    }
    // If the recorder was removed since the check above, trackEvent drops the event.
    trackEvent(QStringLiteral("project.composition"), std::move(*payload));
}

void trackExportAttempt(const QString& type)
{
    trackEvent(QStringLiteral("export.attempt"), Json{{"type", text(type)}});
}

void trackExportDone(const QString& type, const QString& contentType)
{
    trackEvent(QStringLiteral("export.done"), Json{{"type", text(type)}, {"content_type", text(contentType)}});
}

void trackPublishDone(const QString& mode, const QString& contentType)
{
    trackEvent(QStringLiteral("publish.done"), Json{{"mode", text(mode)}, {"content_type", text(contentType)}});
}

void trackFondIaDone(const QString& moteur, const QString& contentType)
{
    trackEvent(QStringLiteral("fond_ia.done"), Json{{"moteur", text(moteur)}, {"content_type", text(contentType)}});
}

void trackCatalogueUse(const QString& catalogueId, const QString& kind)
{
    trackEvent(QStringLiteral("catalogue.use"), Json{{"catalogue_id", text(catalogueId)}, {"kind", text(kind)}});
}

void trackErrorHandled(const QString& op, const QString& code, const ErrorHandledOptions& options)
{
    Json payload{{"op", text(op)}, {"code", text(code)}};
    // export_type is left out when absent, unlike the nullable fields elsewhere, which are sent as
    // null.
    if (options.exportType)
        payload["export_type"] = text(*options.exportType);
    trackEvent(QStringLiteral("error.handled"), std::move(payload));
}

} // namespace vellumo
