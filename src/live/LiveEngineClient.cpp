/*
 * Calls the live engine's HTTP API for events, masks, the engine version and a connection check.
 * Each public call builds a Request with path segments already encoded. send() turns it into one
 * send-once HttpRequest under the API base, and afterFetch attaches one handler for the response
 * and a separate one for a failed fetch. Response handlers map statuses and JSON bodies to
 * results, or to a LiveEngineError with a fixed message. Failure handlers pass the error on,
 * classify and track it, or answer a neutral value; ids that cannot form one path segment are
 * caught before anything is sent.
 */
#include "live/LiveEngineClient.h"

#include "config/ServiceError.h"
#include "document/JsonParser.h"
#include "telemetry/Telemetry.h"
#include "live/LiveEngineFailure.h"
#include "live/Multipart.h"
#include "core/Futures.h"

#include <QDebug>
#include <QUrl>

namespace vellumo {

namespace {

// The texts carried by LiveEngineError when a call fails, shown instead of the HTTP status or the
// parser's detail.
const QString EVENTS_FAILED = QStringLiteral("Impossible de se connecter à Orlane");
const QString EVENT_BY_CODE_FAILED = QStringLiteral("Erreur de connexion");
const QString MASKS_FAILED = QStringLiteral("Erreur lors de la récupération des masques");
const QString DELETE_FAILED = QStringLiteral("Erreur lors de la suppression du masque");
const QString UPLOAD_FAILED = QStringLiteral("Erreur upload");

// Telemetry operation under which upload and connection errors are tracked.
const char* const PUBLISH_OP = "publish";

// One path segment. Ids that would change which resource the path names
// once a server or QUrl resolves dot segments are refused outright.
std::optional<QByteArray> segment(const QString& id)
{
    // QUrl::toPercentEncoding escapes "/" and "%" too, so any other id stays a single segment:
    // "a/b" becomes "a%2Fb" and "%2e" becomes "%252e".
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String(".."))
        return std::nullopt;
    return QUrl::toPercentEncoding(id);
}

Json parseBody(const HttpResponse& response)
{
    try {
        // The body bytes are passed as a view over the response. A JSON syntax error becomes a
        // LiveEngineError carrying the parser's message.
        return parseJson(std::string_view(response.body.constData(), size_t(response.body.size())));
    } catch (const JsonParseError& e) {
        throw LiveEngineError(QString::fromUtf8(e.what()));
    }
}

// The body as JSON, or `failure` when it is not JSON.
Json parseBodyOr(const HttpResponse& response, const QString& failure)
{
    try {
        return parseBody(response);
    } catch (const LiveEngineError&) {
        // Replaces the parser's message with the call's fixed one.
        throw LiveEngineError(failure);
    }
}

bool isEmptyValue(const Json& value)
{
    // null, "", {}, [], false and any zero number all count as empty.
    return value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty()) ||
        (value.is_object() && value.empty()) || (value.is_array() && value.empty()) ||
        (value.is_boolean() && !value.get<bool>()) || (value.is_number() && value.get<double>() == 0);
}

// The entries of `list` that are records of T; the others are skipped.
template <typename T>
std::vector<T> readEntries(const Json& list)
{
    std::vector<T> out;
    // Entries that T::fromJson rejects are skipped, so a partly malformed list still yields its
    // readable records, and an empty list yields an empty vector.
    for (const Json& entry : list)
        if (auto record = T::fromJson(entry))
            out.push_back(std::move(*record));
    return out;
}

std::vector<LiveMask> readMasks(const HttpResponse& response)
{
    // A status that is not ok, a non-JSON body and a body without a "masks" array all fail with
    // MASKS_FAILED.
    if (!response.ok())
        throw LiveEngineError(MASKS_FAILED);
    const Json body = parseBodyOr(response, MASKS_FAILED);
    const Json* list = jsonFind(body, "masks");
    if (!jsonIsArray(list))
        throw LiveEngineError(MASKS_FAILED);
    return readEntries<LiveMask>(*list);
}

// Runs `handler(response)` once the fetch answered; a fetch failure reaches
// `onFailure(error)` first, which rethrows it or answers in its place.
template <typename T, typename Handler, typename OnFailure>
QFuture<T> afterFetch(QFuture<HttpResponse> fetch, Handler handler, OnFailure onFailure)
{
    // Only the fetch's own failure, rethrown by done.result(), reaches onFailure. The handler runs
    // outside the try, so a LiveEngineError it throws for a bad status goes past onFailure
    // unchanged.
    return mapFuture(fetch, [handler = std::move(handler), onFailure = std::move(onFailure)](QFuture<HttpResponse> done) -> T {
        std::optional<HttpResponse> response;
        try {
            response = done.result();
        } catch (...) {
            return onFailure(std::current_exception());
        }
        // response is optional only because it is assigned inside the try; it is always set here.
        return handler(*response);
    });
}

template <typename T>
auto passThrough()
{
    // For calls that need nothing done on a failed fetch: the original error is rethrown as it is.
    return [](std::exception_ptr error) -> T { std::rethrow_exception(error); };
}

QString nonEmpty(const std::optional<QString>& value)
{
    // An absent option and an empty one are treated alike.
    return value ? *value : QString();
}

} // namespace

struct LiveEngineClient::Request
{
    QByteArray method = "GET";
    // Must already be percent-encoded, since it is appended byte for byte to the API base.
    QByteArray path; // encoded, after the API prefix
    QByteArray body;
    HttpHeaders headers;
};

LiveEngineClient::LiveEngineClient(HttpClient& http, QString endpoint)
    : m_http(&http)
    , m_endpoint(std::move(endpoint))
{
    QByteArray base = QUrl(m_endpoint).toEncoded();
    while (base.endsWith('/'))
        base.chop(1);
    m_apiBase = base + API_PREFIX;
}

QFuture<HttpResponse> LiveEngineClient::send(const Request& request) const
{
    // Without an HTTP client the call fails at once with an Aborted ServiceError, and nothing is
    // sent.
    if (!m_http)
        return failedFuture<HttpResponse>(
            ServiceError(ServiceError::Kind::Aborted, QStringLiteral("HTTP client closed")));
    HttpRequest r;
    r.method = request.method;
    // The path bytes are taken as they are, already encoded by segment() and uploadQuery().
    r.url = QUrl::fromEncoded(m_apiBase + request.path, QUrl::StrictMode);
    r.body = request.body;
    r.headers = request.headers;
    // Every call is one action of the user; none may reach the engine twice.
    r.sendOnce = true;
    return m_http->fetch(std::move(r)).result();
}

QFuture<std::vector<LiveEvent>> LiveEngineClient::getEvents() const
{
    using Result = std::vector<LiveEvent>;
    return afterFetch<Result>(
        send({"GET", "/events", {}, {}}),
        [](const HttpResponse& response) {
            if (!response.ok())
                throw LiveEngineError(EVENTS_FAILED);
            const Json body = parseBodyOr(response, EVENTS_FAILED);
            const Json* items = jsonFind(body, "items");
            // The list is either the body itself or its "items" member. An "items" that is not an
            // array fails instead of falling back to the body.
            const Json* list = items ? items : &body;
            if (!jsonIsArray(list))
                throw LiveEngineError(EVENTS_FAILED);
            return readEntries<LiveEvent>(*list);
        },
        passThrough<Result>());
}

QFuture<std::optional<LiveEvent>> LiveEngineClient::getEventByCode(const QString& code) const
{
    using Result = std::optional<LiveEvent>;
    const auto encoded = segment(code);
    // An unusable code answers "no event" without any request, the same answer as a 404.
    if (!encoded)
        return readyFuture<Result>(std::nullopt);
    return afterFetch<Result>(
        send({"GET", "/events/code/" + *encoded, {}, {}}),
        [](const HttpResponse& response) -> Result {
            if (response.status == 404)
                return std::nullopt;
            if (!response.ok())
                throw LiveEngineError(EVENT_BY_CODE_FAILED);
            const Json body = parseBodyOr(response, EVENT_BY_CODE_FAILED);
            const Json* event = jsonFind(body, "event");
            // An "event" member that is present and not empty is read as the event; otherwise the
            // whole body is, so both {"event": {...}} and a bare event object are read.
            auto found = LiveEvent::fromJson(event && !isEmptyValue(*event) ? *event : body);
            // An ok body that is not an event fails as a connection error rather than answering
            // "no event".
            if (!found)
                throw LiveEngineError(EVENT_BY_CODE_FAILED);
            return found;
        },
        passThrough<Result>());
}

QFuture<std::vector<LiveMask>> LiveEngineClient::getMasks(const QString& eventId) const
{
    using Result = std::vector<LiveMask>;
    const auto event = segment(eventId);
    // Unlike getEventByCode, an unusable event id fails here, with the masks message.
    if (!event)
        return failedFuture<Result>(LiveEngineError(MASKS_FAILED));
    return afterFetch<Result>(send({"GET", "/events/" + *event + "/masks", {}, {}}), readMasks, passThrough<Result>());
}

QFuture<MaskCounts> LiveEngineClient::getMasksByMode(const QString& eventId) const
{
    // Masks without a capture mode are left out of the counts.
    return mapFuture(getMasks(eventId), [](const std::vector<LiveMask>& masks) {
        MaskCounts counts;
        for (const LiveMask& mask : masks)
            if (const auto mode = mask.captureMode())
                counts.add(*mode);
        return counts;
    });
}

QByteArray LiveEngineClient::uploadQuery(const MaskUploadOptions& options)
{
    QList<QPair<QByteArray, QString>> keys;
    const QString captureMode = nonEmpty(options.captureMode);
    const QString cutType = nonEmpty(options.cutType);
    const QString cutCaptureMode = nonEmpty(options.cutCaptureMode);
    const QString sourceProjectId = nonEmpty(options.sourceProjectId);
    if (!captureMode.isEmpty())
        keys.append({"capture_mode", captureMode});
    // "none" means no cut, so cut_type is left out, and with it cut_capture_mode, which is only
    // ever sent alongside a cut type.
    if (!cutType.isEmpty() && cutType != QLatin1String("none")) {
        keys.append({"cut_type", cutType});
        if (!cutCaptureMode.isEmpty())
            keys.append({"cut_capture_mode", cutCaptureMode});
    }
    if (!sourceProjectId.isEmpty())
        keys.append({"source_project_id", sourceProjectId});

    // Keys are written raw and values percent-encoded, in a fixed order; with nothing to send the
    // result is empty and the path is unchanged. Example: captureMode "x", cutType "none",
    // cutCaptureMode "y" and sourceProjectId "p 1" give "?capture_mode=x&source_project_id=p%201".
    QByteArray query;
    for (const auto& [key, value] : keys)
        query += (query.isEmpty() ? "?" : "&") + key + '=' + QUrl::toPercentEncoding(value);
    return query;
}

QFuture<MaskUploadAnswer> LiveEngineClient::uploadMask(
    const QString& eventId, const QByteArray& png, const QString& fileName, const MaskUploadOptions& options) const
{
    const QString captureMode = nonEmpty(options.captureMode);
    // An unknown capture mode is refused before any request, with the mode quoted in the message.
    if (!captureMode.isEmpty() && !fromString<CaptureMode>(captureMode.toStdString()))
        return failedFuture<MaskUploadAnswer>(
            LiveEngineError(QStringLiteral("capture_mode invalide : \"") + captureMode + QLatin1Char('"')));
    const auto event = segment(eventId);
    if (!event)
        return failedFuture<MaskUploadAnswer>(LiveEngineError(UPLOAD_FAILED));

    std::vector<MultipartField> fields;
    // The PNG goes as a file part with its file name and the image/png type; the zones go as an
    // ordinary text field, only when given.
    fields.push_back({"file", png, true, fileName, "image/png"});
    if (options.zones)
        fields.push_back({"zones", maskZonesText(*options.zones), false, {}, {}});
    const MultipartBody multipart = buildMultipart(fields);

    Request request{"POST", "/events/" + *event + "/masks" + uploadQuery(options), multipart.body, {}};
    // The header must name the same boundary as the body, so both come from the one buildMultipart
    // result.
    request.headers.append({"Content-Type", multipart.contentType});

    // Telemetry labels: "unknown" without a capture mode, "layout" without a content type.
    const QString mode = captureMode.isEmpty() ? QStringLiteral("unknown") : captureMode;
    const QString contentType = nonEmpty(options.contentType).isEmpty() ? QStringLiteral("layout") : *options.contentType;
    // The lambdas capture copies rather than this, so they hold no reference to the client while
    // the fetch runs.
    const QString endpoint = m_endpoint;
    return afterFetch<MaskUploadAnswer>(
        send(request),
        [mode, contentType](const HttpResponse& response) {
            Json body = parseBody(response);
            if (!response.ok()) {
                trackErrorHandled(PUBLISH_OP, QStringLiteral("E_HTTP"));
                const Json* detail = jsonFind(body, "detail");
                // The server's message is taken from detail.error, then from detail.message.
                // Without either, the fixed UPLOAD_FAILED text is thrown; the E_HTTP tracking has
                // already happened by then.
                auto message = detail ? jsonNonEmptyText(*detail, "error") : std::nullopt;
                if (!message && detail)
                    message = jsonNonEmptyText(*detail, "message");
                throw LiveEngineError(message.value_or(UPLOAD_FAILED));
            }
            trackPublishDone(mode, contentType);
            return MaskUploadAnswer::fromJson(std::move(body));
        },
        [endpoint](std::exception_ptr error) -> MaskUploadAnswer {
            // A failed fetch is classified. An out-of-scope refusal is tracked as E_SCOPE and
            // anything else as E_NET, then the original error is rethrown.
            const auto kind = classerEchecMoteurLive(QStringLiteral("publication du masque"), error, endpoint);
            trackErrorHandled(PUBLISH_OP,
                kind == EchecMoteurLive::HorsPortee ? QStringLiteral("E_SCOPE") : QStringLiteral("E_NET"));
            std::rethrow_exception(error);
        });
}

QFuture<bool> LiveEngineClient::maskExists(const QString& eventId, const QString& maskId) const
{
    const auto event = segment(eventId);
    const auto mask = segment(maskId);
    // Unusable ids, a status that is not ok and a failed fetch all answer false; none of them
    // fail.
    if (!event || !mask)
        return readyFuture(false);
    return afterFetch<bool>(
        send({"GET", "/events/" + *event + "/masks/" + *mask, {}, {}}),
        [](const HttpResponse& response) { return response.ok(); },
        [](std::exception_ptr) { return false; });
}

QFuture<void> LiveEngineClient::deleteMask(const QString& eventId, const QString& maskId) const
{
    const auto event = segment(eventId);
    const auto mask = segment(maskId);
    if (!event || !mask)
        return failedFuture<void>(LiveEngineError(DELETE_FAILED));
    return afterFetch<void>(
        send({"DELETE", "/events/" + *event + "/masks/" + *mask, {}, {}}),
        [](const HttpResponse& response) {
            // A 404 counts as done, since the mask is already absent.
            if (!response.ok() && response.status != 404)
                throw LiveEngineError(DELETE_FAILED);
        },
        passThrough<void>());
}

// Reads the mask's thumbnail. A 404 answers no bytes, other bad statuses fail with the HTTP status
// in the message, and unusable ids fail before any request.
QFuture<std::optional<QByteArray>> LiveEngineClient::lirePngDuMasque(const QString& eventId, const QString& maskId) const
{
    using Result = std::optional<QByteArray>;
    const auto event = segment(eventId);
    const auto mask = segment(maskId);
    if (!event || !mask)
        return failedFuture<Result>(LiveEngineError(QStringLiteral("masque illisible sur le moteur Live (identifiant vide)")));
    const QString endpoint = m_endpoint;
    return afterFetch<Result>(
        send({"GET", "/events/" + *event + "/masks/" + *mask + "/thumbnail", {}, {}}),
        [](const HttpResponse& response) -> Result {
            if (response.status == 404)
                return std::nullopt;
            if (!response.ok())
                throw LiveEngineError(QStringLiteral("masque illisible sur le moteur Live (HTTP %1)").arg(response.status));
            return response.body;
        },
        [endpoint](std::exception_ptr error) -> Result {
            // The kind returned by the classification is not used here; the error is rethrown
            // unchanged.
            classerEchecMoteurLive(QStringLiteral("lecture du masque à éditer"), error, endpoint);
            std::rethrow_exception(error);
        });
}

QFuture<std::optional<QString>> LiveEngineClient::lireVersionMoteurLive() const
{
    using Result = std::optional<QString>;
    const QString endpoint = m_endpoint;
    return afterFetch<Result>(
        send({"GET", "/health/version", {}, {}}),
        [](const HttpResponse& response) -> Result {
            // A bad status, an unreadable body, a missing app_version and a failed fetch each
            // answer no version with a warning instead of failing.
            if (!response.ok()) {
                qWarning().noquote() << QStringLiteral("[Vellumo] version du moteur Live illisible (HTTP %1) : zones "
                                                       "déclarées non jointes, la borne analysera les pixels.")
                                            .arg(response.status);
                return std::nullopt;
            }
            Json body;
            try {
                body = parseBody(response);
            } catch (const LiveEngineError& e) {
                qWarning().noquote() << QStringLiteral("[Vellumo] /health/version illisible : ") + e.message();
                return std::nullopt;
            }
            if (const auto version = jsonString(body, "app_version"))
                return QString::fromStdString(*version);
            qWarning().noquote() << QStringLiteral("[Vellumo] /health/version sans `app_version` : zones déclarées "
                                                   "non jointes, la borne analysera les pixels.");
            return std::nullopt;
        },
        [endpoint](std::exception_ptr error) -> Result {
            classerEchecMoteurLive(QStringLiteral("lecture de la version du moteur Live"), error, endpoint);
            return std::nullopt;
        });
}

QFuture<bool> LiveEngineClient::checkConnection(std::function<void(const QString&)> onScopeRefusal) const
{
    const QString endpoint = m_endpoint;
    // Probes with GET /events and answers response.ok(). A failed fetch answers false after being
    // classified and tracked.
    return afterFetch<bool>(
        send({"GET", "/events", {}, {}}),
        [](const HttpResponse& response) { return response.ok(); },
        [endpoint, onScopeRefusal = std::move(onScopeRefusal)](std::exception_ptr error) {
            const auto kind = classerEchecMoteurLive(QStringLiteral("vérification du moteur Live"), error, endpoint);
            if (kind == EchecMoteurLive::HorsPortee) {
                trackErrorHandled(PUBLISH_OP, QStringLiteral("E_SCOPE"));
                // onScopeRefusal is optional. A std::exception it throws is logged as a warning
                // and does not change the answer of false.
                if (onScopeRefusal) {
                    try {
                        onScopeRefusal(failureMessage(error));
                    } catch (const std::exception& e) {
                        qWarning().noquote() << QStringLiteral("[Vellumo] vérification du moteur Live : ") +
                                QString::fromUtf8(e.what());
                    }
                }
            } else {
                trackErrorHandled(PUBLISH_OP, QStringLiteral("E_NET"));
            }
            return false;
        });
}

} // namespace vellumo
