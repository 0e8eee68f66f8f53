#pragma once

// The program's only client of Orlane's live engine, which answers on a
// local HTTP API (by default http://127.0.0.1:17420, under "/api/v1"; the
// endpoint is configuration and the URL scope permits exactly it).
//
// Every call is one request started by a user action and awaited by its
// caller: nothing polls, nothing is retried and nothing times out here (a
// caller that cannot wait races its own limit). Futures finish on the HTTP
// client's thread and never block it; a stalled engine keeps only its caller
// waiting. The client keeps no state between calls.
//
// Failures: a request refused by the URL scope or left unanswered fails with
// the HTTP client's ServiceError (use isScopeRefusal to tell them apart); an
// answer the program cannot use fails with LiveEngineError and the French
// text of the operation. Ids go into paths percent-encoded, one segment
// each; an id that is empty, "." or ".." would address another resource and
// is answered without a request.
//
//   LiveEngineClient engine(http, config.endpoints.liveEngine);
//   whenSettled(engine.getEvents(), this, "événements",
//       [this](const std::vector<LiveEvent>& events) { … },
//       [this](const std::exception_ptr& error) { … });

#include "live/LiveRecords.h"
#include "live/MaskZone.h"
#include "platform/HttpClient.h"

#include <QByteArray>
#include <QFuture>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace vellumo {

// The optional arguments of an upload; absent and "" mean the same.
struct MaskUploadOptions
{
    std::optional<QString> captureMode;    // one of the six modes
    std::optional<QString> cutType;        // "none" sends nothing
    std::optional<QString> cutCaptureMode; // only sent with a cut type
    std::optional<QString> sourceProjectId;
    std::optional<QString> contentType;    // for telemetry; "layout" when absent
    std::optional<std::vector<MaskZone>> zones;
};

class LiveEngineClient
{
public:
    static constexpr const char* API_PREFIX = "/api/v1";

    // `endpoint` is the configured live-engine endpoint ("http://host:port").
    // The HTTP client must outlive the calls; once it is gone calls fail.
    LiveEngineClient(HttpClient& http, QString endpoint);

    // GET /events: the answer's `items`, else the answer itself; entries
    // without a text id are skipped. Fails "Impossible de se connecter à
    // Orlane" on a non-2xx status or an answer that is not a list.
    QFuture<std::vector<LiveEvent>> getEvents() const;
    // GET /events/code/<code>: the answer's non-empty `event`, else the
    // answer; nothing on 404 (and for an empty code). Fails "Erreur de
    // connexion" on another status or an answer that is no event.
    QFuture<std::optional<LiveEvent>> getEventByCode(const QString& code) const;
    // GET /events/<id>/masks: the answer's `masks`. Fails "Erreur lors de la
    // récupération des masques" on a non-2xx status or an unusable answer.
    QFuture<std::vector<LiveMask>> getMasks(const QString& eventId) const;
    // The masks of getMasks counted per mode; unknown modes are not counted.
    QFuture<MaskCounts> getMasksByMode(const QString& eventId) const;
    // POST /events/<id>/masks, multipart ("file", then "zones" when given),
    // with the query of uploadQuery. Records "publish.done" on success and
    // `error.handled` op "publish" (E_SCOPE, E_NET, E_HTTP) on failure. Fails
    // "capture_mode invalide : \"…\"" without a request for an unknown mode;
    // with the engine's `detail.error`, `detail.message` or "Erreur upload" on
    // a non-2xx status; with the parser's text for a body that is not JSON.
    QFuture<MaskUploadAnswer> uploadMask(const QString& eventId, const QByteArray& png, const QString& fileName,
        const MaskUploadOptions& options = {}) const;
    // GET /events/<id>/masks/<mask>: true on 2xx; false for anything else.
    QFuture<bool> maskExists(const QString& eventId, const QString& maskId) const;
    // DELETE /events/<id>/masks/<mask>; a 404 counts as done. Fails "Erreur
    // lors de la suppression du masque" on another status.
    QFuture<void> deleteMask(const QString& eventId, const QString& maskId) const;
    // GET /events/<id>/masks/<mask>/thumbnail: the PNG; nothing on 404.
    // Fails "masque illisible sur le moteur Live (HTTP <status>)" otherwise.
    QFuture<std::optional<QByteArray>> lirePngDuMasque(const QString& eventId, const QString& maskId) const;
    // GET /health/version: `app_version`, or nothing (with a warning).
    // Never fails.
    QFuture<std::optional<QString>> lireVersionMoteurLive() const;
    // GET /events: whether the engine answers 2xx. Never fails; a scope
    // refusal calls `onScopeRefusal` with the refusal's message.
    QFuture<bool> checkConnection(std::function<void(const QString&)> onScopeRefusal = {}) const;

    // The upload's query ("" or "?…"): capture_mode, cut_type unless
    // "none", cut_capture_mode only with cut_type, source_project_id; each
    // only when not empty, each value percent-encoded.
    static QByteArray uploadQuery(const MaskUploadOptions& options);

    const QString& endpoint() const { return m_endpoint; }

private:
    struct Request;
    QFuture<HttpResponse> send(const Request& request) const;

    QPointer<HttpClient> m_http;
    QString m_endpoint;
    QByteArray m_apiBase;
};

} // namespace vellumo
