#pragma once

// Usage telemetry: the one function every part of the program records its
// events through, and the typed recorders over it. Nothing is recorded until
// the telemetry module is installed and the user agreed; until then every
// call is a cheap no-op. Callable from any thread.

#include "core/Json.h"

#include <QString>

#include <optional>

namespace vellumo {

struct Template;

// Records one event of `type` with `payload` (an object; empty when none).
void trackEvent(const QString& type, Json payload = Json::object());

// The recorders, one event type each.
// "session.start": `updateCheck` one of "ok", "none", "error", "unknown".
void trackSessionStart(qint64 startupMs, const QString& updateCheck, std::optional<int> reindexRepaired);

// What "app.environment" tells of the machine.
struct AppEnvironment
{
    QString os = QStringLiteral("unknown");
    QString osVersion = QStringLiteral("unknown");
    QString arch = QStringLiteral("unknown");
    int screenWidth = 0;  // 0 when unknown
    int screenHeight = 0;
    double scale = 1;     // device pixel ratio, 1 when unknown
    std::optional<int> ramMb;
};
void trackAppEnvironment(const AppEnvironment& environment);
void trackNav(const QString& page);
void trackProjectCreated(const QString& contentType, const QString& format,
                         const std::optional<QString>& fromTemplate);
void trackProjectSaved(const QString& projectId, const QString& contentType);
// Counts elements, fonts, features and catalogue pieces of `document`
// (projectComposition); a failure while counting drops the event.
void trackProjectComposition(const Template& document);
void trackExportAttempt(const QString& type);
void trackExportDone(const QString& type, const QString& contentType);
void trackPublishDone(const QString& mode, const QString& contentType);
void trackFondIaDone(const QString& moteur, const QString& contentType);
void trackCatalogueUse(const QString& catalogueId, const QString& kind);

struct ErrorHandledOptions
{
    std::optional<QString> exportType;
};
// A handled failure: `op` one of "save", "load", "export", "publish",
// "update", "fond_ia", "reindex"; `code` begins with "E_"; never a message.
void trackErrorHandled(const QString& op, const QString& code, const ErrorHandledOptions& options = {});

// Where events go once telemetry is installed: the module registers itself
// here. Tests install a spy to see what the program records.
class TelemetryRecorder
{
public:
    virtual ~TelemetryRecorder() = default;
    virtual void record(const QString& type, Json payload) = 0;
};

// Installs `recorder` as the process-wide destination (nullptr: none, every
// event dropped). The caller keeps it alive while installed.
void installTelemetryRecorder(TelemetryRecorder* recorder);

} // namespace vellumo
