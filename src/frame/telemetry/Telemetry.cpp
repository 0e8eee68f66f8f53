#include "frame/telemetry/Telemetry.h"

#include <atomic>

namespace vellumo {

namespace {

std::atomic<TelemetryRecorder*> g_recorder{nullptr};

} // namespace

void installTelemetryRecorder(TelemetryRecorder* recorder)
{
    g_recorder.store(recorder);
}

void trackEvent(const QString& type, Json payload)
{
    if (TelemetryRecorder* recorder = g_recorder.load())
        recorder->record(type, std::move(payload));
}

void trackNav(const QString& page)
{
    trackEvent(QStringLiteral("nav"), Json{{"to", page.toStdString()}});
}

void trackProjectCreated(const QString& contentType, const QString& format, const std::optional<QString>& fromTemplate)
{
    Json payload = Json::object();
    payload["content_type"] = contentType.toStdString();
    payload["format"] = format.toStdString();
    payload["from_template"] = fromTemplate ? Json(fromTemplate->toStdString()) : Json(nullptr);
    trackEvent(QStringLiteral("project.created"), std::move(payload));
}

void trackProjectSaved(const QString& projectId, const QString& contentType)
{
    Json payload = Json::object();
    payload["project_id"] = projectId.toStdString();
    payload["content_type"] = contentType.toStdString();
    trackEvent(QStringLiteral("project.saved"), std::move(payload));
}

void trackProjectComposition(const Template& /*document*/)
{
    // Counted by the telemetry module once it is built.
}

void trackExportAttempt(const QString& type)
{
    trackEvent(QStringLiteral("export.attempt"), Json{{"type", type.toStdString()}});
}

void trackExportDone(const QString& type, const QString& contentType)
{
    Json payload = Json::object();
    payload["type"] = type.toStdString();
    payload["content_type"] = contentType.toStdString();
    trackEvent(QStringLiteral("export.done"), std::move(payload));
}

void trackPublishDone(const QString& mode, const QString& contentType)
{
    Json payload = Json::object();
    payload["mode"] = mode.toStdString();
    payload["content_type"] = contentType.toStdString();
    trackEvent(QStringLiteral("publish.done"), std::move(payload));
}

void trackFondIaDone(const QString& moteur, const QString& contentType)
{
    Json payload = Json::object();
    payload["moteur"] = moteur.toStdString();
    payload["content_type"] = contentType.toStdString();
    trackEvent(QStringLiteral("fond_ia.done"), std::move(payload));
}

void trackCatalogueUse(const QString& catalogueId, const QString& kind)
{
    Json payload = Json::object();
    payload["catalogue_id"] = catalogueId.toStdString();
    payload["kind"] = kind.toStdString();
    trackEvent(QStringLiteral("catalogue.use"), std::move(payload));
}

void trackErrorHandled(const QString& op, const QString& code, const ErrorHandledOptions& options)
{
    Json payload = Json::object();
    payload["op"] = op.toStdString();
    payload["code"] = code.toStdString();
    if (options.exportType)
        payload["export_type"] = options.exportType->toStdString();
    trackEvent(QStringLiteral("error.handled"), std::move(payload));
}

} // namespace vellumo
