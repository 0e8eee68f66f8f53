#pragma once

// Orlane's live engine for tests, on a FakeHttpServer (127.0.0.1, a free
// port). It keeps events and masks in memory and answers the engine's API
// under "/api/v1" the way the program relies on:
//
//   GET    /events                          the events (a list, or {"items": [...]})
//   GET    /events/code/<code>              {"event": {...}} (or the bare event); 404 unknown
//   GET    /events/<id>/masks               {"masks": [{"id", "mode"}, ...]}; 404 unknown event
//   POST   /events/<id>/masks               multipart "file" (+ "zones"), query capture_mode,
//                                           cut_type, cut_capture_mode, source_project_id
//                                           → {"mask": {"id", "mode"}}; 422 without "file"
//   GET    /events/<id>/masks/<mask>        {"id", "mode"}; 404 unknown
//   DELETE /events/<id>/masks/<mask>        200; 404 unknown
//   GET    /events/<id>/masks/<mask>/thumbnail   the PNG (image/png); 404 unknown
//   GET    /health/version                  {"app_version": "0.9.38"} or a variant
//
// Failures of one route go through server(): setStatus (any status and
// body, non-JSON included), setDelay, hold / release, setDropConnection,
// keyed by path(...). Every request is logged by the server with its raw
// target, so percent escapes stay visible ("/api/v1/events/a%2Fb/masks").
// Routes are matched on the decoded path, so an event id "a/b" is reached
// through "a%2Fb". A path no event or mask gives (an unknown event) answers
// 404 with an empty body.
//
//   FakeLiveEngine engine;
//   engine.addEvent({{"id", "ev1"}, {"name", "Gala"}, {"event_code", "123456"}});
//   HttpClient http(engine.capabilities());
//   LiveEngineClient client(http, engine.endpoint());
//   engine.server().setStatus(FakeLiveEngine::path("/events"), 500);

#include "config/CapabilitySet.h"
#include "core/Json.h"
#include "support/FakeHttpServer.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrlQuery>

#include <memory>
#include <mutex>
#include <optional>

namespace vellumo::test {

class FakeLiveEngine
{
public:
    static constexpr const char* API_PREFIX = "/api/v1";
    static constexpr const char* DEFAULT_VERSION = "0.9.38";

    // One field of a multipart body.
    struct Part
    {
        QByteArray name;
        std::optional<QString> fileName; // present for a file field
        QByteArray contentType;          // empty when the field names none
        QByteArray content;
    };

    // One mask the engine holds.
    struct Mask
    {
        QString id;
        QString mode;
        QString fileName;
        QByteArray fileType;
        QByteArray png;
        std::optional<QByteArray> zones; // the "zones" field as sent
    };

    // One upload request as received, accepted or not.
    struct Upload
    {
        QString eventId;
        QString rawQuery;  // as sent, without "?"
        QUrlQuery query;
        QList<Part> parts; // empty when the body was not multipart
        bool multipartValid = false;
    };

    enum class EventsForm { List, Items };
    enum class ByCodeForm { Wrapped, Bare };
    enum class VersionAnswer { Known, WithoutField, NotJson, NotFound };

    FakeLiveEngine();
    ~FakeLiveEngine();
    FakeLiveEngine(const FakeLiveEngine&) = delete;
    FakeLiveEngine& operator=(const FakeLiveEngine&) = delete;

    FakeHttpServer& server() { return m_server; }
    const FakeHttpServer& server() const { return m_server; }
    // What the program is configured with: "http://127.0.0.1:<port>".
    QString endpoint() const { return m_server.baseUrl(); }
    // The server path of an API path: "/api/v1" + apiPath.
    static QString path(const QString& apiPath);

    // The program's capability set with the live engine at `endpoint`.
    std::shared_ptr<const CapabilitySet> capabilities() const { return capabilitiesFor(endpoint()); }
    static std::shared_ptr<const CapabilitySet> capabilitiesFor(const QString& endpoint);
    // An endpoint on 127.0.0.1 where nothing listens.
    static QString closedEndpoint();

    // Adds (or replaces) an event; it needs a text "id".
    void addEvent(const Json& event);
    void setEventsForm(EventsForm form);
    void setByCodeForm(ByCodeForm form);

    // Adds a mask to an event (known or not) and answers its id. A mode ""
    // stores a mask without "mode".
    QString addMask(const QString& eventId, const QString& mode, const QByteArray& png = QByteArray("PNG"));
    // Adds a mask as the raw JSON the masks list shows (any shape).
    void addRawMask(const QString& eventId, const Json& entry);
    QList<Mask> masks(const QString& eventId) const;
    QList<Upload> uploads() const;

    void setVersion(const QString& version);
    void setVersionAnswer(VersionAnswer answer);

    // The fields of a multipart/form-data body; nothing when it is not one.
    static std::optional<QList<Part>> parseMultipart(const QByteArray& contentType, const QByteArray& body);

private:
    struct State;
    void routeEvent(const QString& eventId, const std::optional<QString>& code);
    void routeMask(const QString& eventId, const QString& maskId);

    std::shared_ptr<State> m_state;
    // Declared last: stopped first, before the state its handlers use.
    FakeHttpServer m_server;
};

} // namespace vellumo::test
