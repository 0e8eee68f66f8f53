/*
 * Routes every event through one atomically held recorder pointer. trackEvent loads it and, when
 * it is set, hands over the type and payload. The typed recorders only build fixed-key payloads
 * with fields() and pass them on, converting each QString to std::string first. The composition
 * recorder checks the pointer before counting, so nothing is counted when no one listens, and it
 * drops the event if counting throws.
 */
#include "telemetry/Telemetry.h"

#include "telemetry/ProjectComposition.h"

#include <atomic>

namespace vellumo {

namespace {

// Atomic so any thread can install or read the destination without a lock. The recorder is not
// owned here.
std::atomic<TelemetryRecorder*> g_recorder{nullptr};

std::string text(const QString& s)
{
    return s.toStdString();
}

Json textOrNull(const std::optional<QString>& s)
{
    // An absent value becomes JSON null, not an empty string, so "not from a template" stays
    // distinct from an empty name.
    return s ? Json(s->toStdString()) : Json(nullptr);
}

void addFields(Json::object_t&) {}

template <typename V, typename... Rest>
void addFields(Json::object_t& object, const char* key, V&& value, Rest&&... rest)
{
    object.emplace_back(key, Json(std::forward<V>(value)));
    addFields(object, std::forward<Rest>(rest)...);
}

// A payload from keys and values, the keys distinct: made in place, without
// the copies and checks of an initialiser list, since recording runs on the
// interface thread at every step of the user.
template <typename... KeysAndValues>
Json fields(KeysAndValues&&... keysAndValues)
{
    Json out = Json::object();
    auto& object = out.get_ref<Json::object_t&>();
    // One slot per pair: six arguments reserve three fields.
    object.reserve(sizeof...(KeysAndValues) / 2);
    addFields(object, std::forward<KeysAndValues>(keysAndValues)...);
    return out;
}

} // namespace

void installTelemetryRecorder(TelemetryRecorder* recorder)
{
    g_recorder.store(recorder);
}

void trackEvent(const QString& type, Json payload)
{
    // Loaded once, so the same pointer is both tested and used even if another thread reinstalls
    // meanwhile.
    if (TelemetryRecorder* recorder = g_recorder.load())
        recorder->record(type, std::move(payload));
}

void trackSessionStart(qint64 startupMs, const QString& updateCheck, std::optional<int> reindexRepaired)
{
    trackEvent(QStringLiteral("session.start"),
        fields("startup_ms", startupMs, "update_check", text(updateCheck), "reindex_repaired",
            reindexRepaired ? Json(*reindexRepaired) : Json(nullptr)));
}

void trackAppEnvironment(const AppEnvironment& e)
{
    trackEvent(QStringLiteral("app.environment"),
        fields("os", text(e.os), "os_version", text(e.osVersion), "arch", text(e.arch), "screen_w", e.screenWidth,
            "screen_h", e.screenHeight, "scale", e.scale, "ram_mb", e.ramMb ? Json(*e.ramMb) : Json(nullptr)));
}

void trackNav(const QString& page)
{
    trackEvent(QStringLiteral("nav"), fields("to", text(page)));
}

void trackProjectCreated(const QString& contentType, const QString& format, const std::optional<QString>& fromTemplate)
{
    trackEvent(QStringLiteral("project.created"),
        fields("content_type", text(contentType), "format", text(format), "from_template", textOrNull(fromTemplate)));
}

void trackProjectSaved(const QString& projectId, const QString& contentType)
{
    trackEvent(QStringLiteral("project.saved"), fields("project_id", text(projectId), "content_type", text(contentType)));
}

void trackProjectComposition(const Template& document)
{
    // Only worth counting when someone listens.
    if (!g_recorder.load())
        return;
    // Held in an optional so the event is sent only when projectComposition returned normally.
    std::optional<Json> payload;
    try {
        payload = projectComposition(document);
    } catch (...) {
        return;
    }
    trackEvent(QStringLiteral("project.composition"), std::move(*payload));
}

void trackExportAttempt(const QString& type)
{
    trackEvent(QStringLiteral("export.attempt"), fields("type", text(type)));
}

void trackExportDone(const QString& type, const QString& contentType)
{
    trackEvent(QStringLiteral("export.done"), fields("type", text(type), "content_type", text(contentType)));
}

void trackPublishDone(const QString& mode, const QString& contentType)
{
    trackEvent(QStringLiteral("publish.done"), fields("mode", text(mode), "content_type", text(contentType)));
}

void trackFondIaDone(const QString& moteur, const QString& contentType)
{
    trackEvent(QStringLiteral("fond_ia.done"), fields("moteur", text(moteur), "content_type", text(contentType)));
}

void trackCatalogueUse(const QString& catalogueId, const QString& kind)
{
    trackEvent(QStringLiteral("catalogue.use"), fields("catalogue_id", text(catalogueId), "kind", text(kind)));
}

void trackErrorHandled(const QString& op, const QString& code, const ErrorHandledOptions& options)
{
    Json payload = fields("op", text(op), "code", text(code));
    // export_type is present only when given; otherwise the payload holds just op and code.
    if (options.exportType)
        payload["export_type"] = text(*options.exportType);
    trackEvent(QStringLiteral("error.handled"), std::move(payload));
}

} // namespace vellumo
