/*
 * Tests LiveEngineClient, the asynchronous HTTP client for the Live engine's API, against a
 * FakeLiveEngine server. Each call returns a QFuture; outcome() waits for it and turns the result,
 * or the thrown ServiceError, LiveEngineError or other exception, into one comparable line. The
 * main table prepares the fake engine per case, points the client at it, at a port where nobody
 * listens or at an address outside the allowed scope, then checks the result, the telemetry
 * emitted, the single tagged warning and how many requests reached the engine. Further tests cover
 * dropped connections not being retried, the upload query and multipart body, percent-encoding of
 * ids, a stalled call beside others, and recognition of scope refusals.
 */
#include "LiveTestSupport.h"
#include "config/ServiceError.h"
#include "live/LiveEngineClient.h"
#include "live/LiveEngineFailure.h"
#include "platform/HttpClient.h"
#include "support/DroppingFront.h"
#include "support/FakeLiveEngine.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vellumo;
using namespace vellumo::test;

namespace {

// Telemetry of a successful publish names the mode and the content type.
const QString PUBLISH_DONE_GIF = QStringLiteral(R"(publish.done {"mode":"gif","content_type":"layout"})");
// Failed publishes carry a code: E_HTTP when the engine answered with a refusal, E_NET when no
// answer came, E_SCOPE when the capability set refused the URL.
const QString E_HTTP = QStringLiteral(R"(error.handled {"op":"publish","code":"E_HTTP"})");
const QString E_NET = QStringLiteral(R"(error.handled {"op":"publish","code":"E_NET"})");
const QString E_SCOPE = QStringLiteral(R"(error.handled {"op":"publish","code":"E_SCOPE"})");
// Tail of the warning for a scope refusal, which says the request never left; the raw message
// closes it.
const QString NEVER_LEFT = QStringLiteral(" : la requête N'EST JAMAIS PARTIE — l'URL visée est hors de la portée de "
                                          "http:allow-fetch (http://127.0.0.1:17421). Ce n'est PAS une panne du moteur "
                                          "Live, et le rallumer n'y changera rien. Message brut : url not allowed");
// Tail of the warning when the request left but got no answer; the raw message after it varies, so
// the table matches only this fragment.
const QString NO_ANSWER = QStringLiteral(" : le moteur Live n'a pas répondu (la requête est bien partie). Message brut : ");
// An endpoint outside the URL scope, which permits only the fake engine.
const QString OUTSIDE_SCOPE = QStringLiteral("http://127.0.0.1:17421");

// One describe overload per result type, picked by the future's type inside outcome(), so every
// call in the table reduces to a single line.
QString describe(const std::vector<LiveEvent>& events)
{
    QStringList ids;
    for (const LiveEvent& e : events)
        ids << e.id;
    return QStringLiteral("events:") + ids.join(QLatin1Char(','));
}
QString describe(const std::optional<LiveEvent>& event)
{
    return event ? QStringLiteral("event:") + event->id + QLatin1Char('/') + event->name : QStringLiteral("null");
}
QString describe(const std::vector<LiveMask>& masks)
{
    QStringList out;
    for (const LiveMask& m : masks)
        out << m.id + QLatin1Char('=') + m.mode;
    return QStringLiteral("masks:") + out.join(QLatin1Char(','));
}
// Counts for every mode in LIVE_CAPTURE_MODES order, zeros included, so a miscount in any mode
// shows.
QString describe(const MaskCounts& counts)
{
    QStringList out;
    for (CaptureMode mode : LIVE_CAPTURE_MODES)
        out << captureModeText(mode) + QLatin1Char('=') + QString::number(counts.count(mode));
    return out.join(QLatin1Char(' '));
}
QString describe(const MaskUploadAnswer& answer)
{
    return QStringLiteral("mask:") + answer.maskId.value_or(QStringLiteral("none"));
}
QString describe(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
QString describe(const std::optional<QByteArray>& png)
{
    // Bytes shown as Latin-1 text; the fixture's masks hold the bytes "PNG", hence "png:PNG".
    return png ? QStringLiteral("png:") + QString::fromLatin1(*png) : QStringLiteral("null");
}
QString describe(const std::optional<QString>& version)
{
    return version ? QStringLiteral("version:") + *version : QStringLiteral("null");
}

// Only the three kinds the table expects are named; any other kind reads as "other".
QString kindName(ServiceError::Kind kind)
{
    switch (kind) {
    case ServiceError::Kind::UrlNotAllowed:
        return QStringLiteral("UrlNotAllowed");
    case ServiceError::Kind::Network:
        return QStringLiteral("Network");
    case ServiceError::Kind::Aborted:
        return QStringLiteral("Aborted");
    default:
        return QStringLiteral("other");
    }
}

// What a call came to: its described result, "done", "error:<text>" for
// the engine's refusals, "service:<kind>" for a fetch that failed.
template <typename T>
QString outcome(QFuture<T> future)
{
    // A false from waitFor is reported as "never finished" instead of going on to read a result.
    if (!waitFor(future))
        return QStringLiteral("never finished");
    try {
        // A void future has no result, so waitForFinished is called for the exception it rethrows;
        // result() rethrows the same way for other types, which is why both sit inside the try.
        if constexpr (std::is_void_v<T>) {
            future.waitForFinished();
            return QStringLiteral("done");
        } else {
            return describe(future.result());
        }
    } catch (const ServiceError& e) {
        return QStringLiteral("service:") + kindName(e.kind());
    } catch (const LiveEngineError& e) {
        return QStringLiteral("error:") + e.message();
    } catch (const std::exception& e) {
        return QStringLiteral("other:") + QString::fromUtf8(e.what());
    }
}

// Every case starts from this: ev1 with code 123456 and two masks, ev2 archived and bundled; the
// fake engine numbers masks per event, so the next upload to ev1 becomes mask-3.
void addFixture(FakeLiveEngine& engine)
{
    engine.addEvent({{"id", "ev1"}, {"name", "Gala"}, {"event_code", "123456"}, {"status", "active"}});
    engine.addEvent({{"id", "ev2"}, {"name", "Salon"}, {"status", "archived"}, {"is_bundled", true}});
    engine.addMask("ev1", "gif");  // mask-1
    engine.addMask("ev1", "");     // mask-2, without a mode
}

MaskUploadOptions withMode(const char* mode)
{
    MaskUploadOptions o;
    o.captureMode = QString::fromUtf8(mode);
    return o;
}

// Where the client is pointed: the fake engine, an endpoint nobody listens on, or an address the
// engine's capability set does not cover.
enum class Peer { Engine, Closed, OutsideScope };

// One row of the main table; the defaults mean no telemetry, no warning, the fake engine as peer
// and exactly one request reaching it.
struct Case
{
    const char* name;
    std::function<void(FakeLiveEngine&)> setup;
    std::function<QString(LiveEngineClient&)> call;
    QString expected;
    QStringList telemetry = {};
    QString warning = {}; // a fragment of the one "[Vellumo]" warning; "" for none
    Peer peer = Peer::Engine;
    int requests = 1;     // reaching the fake engine
};

// Makes the fake engine answer one API path with a fixed status and body, so each kind of bad
// answer can be staged.
std::function<void(FakeLiveEngine&)> status(const char* apiPath, int code, const char* body = "")
{
    return [=](FakeLiveEngine& e) { e.server().setStatus(FakeLiveEngine::path(QString::fromUtf8(apiPath)), code, body); };
}

// Makes the fake engine close the connection on one API path without answering.
std::function<void(FakeLiveEngine&)> drop(const char* apiPath)
{
    return [=](FakeLiveEngine& e) { e.server().setDropConnection(FakeLiveEngine::path(QString::fromUtf8(apiPath))); };
}

} // namespace

TEST(LiveEngineClient, EveryOperationAgainstEveryKindOfAnswer)
{
    const auto getEvents = [](LiveEngineClient& c) { return outcome(c.getEvents()); };
    // Each builder captures its arguments and returns a ready call, so a row holds both the
    // operation and its inputs.
    const auto byCode = [](const char* code) {
        return [=](LiveEngineClient& c) { return outcome(c.getEventByCode(QString::fromUtf8(code))); };
    };
    const auto getMasks = [](const char* event) {
        return [=](LiveEngineClient& c) { return outcome(c.getMasks(QString::fromUtf8(event))); };
    };
    const auto upload = [](MaskUploadOptions options, const char* event = "ev1") {
        return [=](LiveEngineClient& c) {
            return outcome(c.uploadMask(QString::fromUtf8(event), "PNG", QStringLiteral("masque.png"), options));
        };
    };
    const auto exists = [](const char* event, const char* mask) {
        return [=](LiveEngineClient& c) { return outcome(c.maskExists(QString::fromUtf8(event), QString::fromUtf8(mask))); };
    };
    const auto remove = [](const char* event, const char* mask) {
        return [=](LiveEngineClient& c) { return outcome(c.deleteMask(QString::fromUtf8(event), QString::fromUtf8(mask))); };
    };
    const auto png = [](const char* event, const char* mask) {
        return [=](LiveEngineClient& c) {
            return outcome(c.lirePngDuMasque(QString::fromUtf8(event), QString::fromUtf8(mask)));
        };
    };
    const auto version = [](LiveEngineClient& c) { return outcome(c.lireVersionMoteurLive()); };
    // Records the message handed to the refusal callback and appends "+callback" only when it
    // starts with "url not allowed", so the table shows that only a scope refusal triggers it.
    const auto check = [](LiveEngineClient& c) {
        QString refusal;
        const QString result = outcome(c.checkConnection([&](const QString& message) { refusal = message; }));
        return result + (refusal.startsWith(QLatin1String("url not allowed")) ? " +callback" : "");
    };
    // A video content type with no capture mode, whose telemetry reports the mode as unknown.
    MaskUploadOptions videoWithoutMode;
    videoWithoutMode.contentType = QStringLiteral("video");

    // Rules the rows pin down: events come as a list or an object with an items list, skipping
    // entries without a non-empty text id, and any other shape is a connection error; a code
    // lookup gives null on 404 and for an empty code without a request, and falls back to the
    // whole answer when its event field is empty; a mask without mode is photo_ia; an empty or dot
    // id is refused before any request; an upload's mode must be one of six; a missing mask, a
    // failed existence check and a failed version read give false or null instead of errors, and
    // deleting an unknown mask counts as done.
    const Case cases[] = {
        // getEvents
        {"events: a list", {}, getEvents, "events:ev1,ev2"},
        {"events: an object with items", [](FakeLiveEngine& e) { e.setEventsForm(FakeLiveEngine::EventsForm::Items); },
         getEvents, "events:ev1,ev2"},
        {"events: entries without a text id skipped",
         status("/events", 200, R"([{"id":"ev1"},{"name":"x"},{"id":7},{"id":""},"ev9",null])"), getEvents,
         "events:ev1"},
        {"events: items that are not a list", status("/events", 200, R"({"items":{"id":"ev1"}})"), getEvents,
         "error:Impossible de se connecter à Orlane"},
        {"events: an object without items", status("/events", 200, R"({"id":"ev1"})"), getEvents,
         "error:Impossible de se connecter à Orlane"},
        {"events: HTTP 500", status("/events", 500), getEvents, "error:Impossible de se connecter à Orlane"},
        {"events: not JSON", status("/events", 200, "<html>"), getEvents, "error:Impossible de se connecter à Orlane"},
        {"events: connection dropped", drop("/events"), getEvents, "service:Network"},
        {"events: nobody listening", {}, getEvents, "service:Network", {}, {}, Peer::Closed, 0},
        {"events: outside the scope", {}, getEvents, "service:UrlNotAllowed", {}, {}, Peer::OutsideScope, 0},
        // getEventByCode
        {"code: wrapped in event", {}, byCode("123456"), "event:ev1/Gala"},
        {"code: the bare event", [](FakeLiveEngine& e) { e.setByCodeForm(FakeLiveEngine::ByCodeForm::Bare); },
         byCode("123456"), "event:ev1/Gala"},
        {"code: an empty event field gives the answer itself",
         status("/events/code/123456", 200, R"({"event":{},"id":"ev7","name":"Nuit"})"), byCode("123456"),
         "event:ev7/Nuit"},
        {"code: unknown (404)", {}, byCode("999999"), "null"},
        {"code: HTTP 500", status("/events/code/123456", 500), byCode("123456"), "error:Erreur de connexion"},
        {"code: an answer that is no event", status("/events/code/123456", 200, R"({"ok":true})"), byCode("123456"),
         "error:Erreur de connexion"},
        {"code: not JSON", status("/events/code/123456", 200, "nope"), byCode("123456"), "error:Erreur de connexion"},
        {"code: empty, no request", {}, byCode(""), "null", {}, {}, Peer::Engine, 0},
        // getMasks
        {"masks: a mask without mode is photo_ia", {}, getMasks("ev1"), "masks:mask-1=gif,mask-2=photo_ia"},
        {"masks: entries without a text id skipped",
         [](FakeLiveEngine& e) {
             // Of these three raw masks only r1 has a text id, so only it is listed, its null mode
             // read as photo_ia.
             e.addRawMask("ev1", {{"mode", "gif"}});
             e.addRawMask("ev1", {{"id", 3}});
             e.addRawMask("ev1", {{"id", "r1"}, {"mode", nullptr}});
         },
         getMasks("ev1"), "masks:mask-1=gif,mask-2=photo_ia,r1=photo_ia"},
        {"masks: HTTP 500", status("/events/ev1/masks", 500), getMasks("ev1"),
         "error:Erreur lors de la récupération des masques"},
        {"masks: masks that are not a list", status("/events/ev1/masks", 200, R"({"masks":"none"})"), getMasks("ev1"),
         "error:Erreur lors de la récupération des masques"},
        {"masks: unknown event (404)", {}, getMasks("ev404"), "error:Erreur lors de la récupération des masques"},
        {"masks: empty event id, no request", {}, getMasks(""), "error:Erreur lors de la récupération des masques", {},
         {}, Peer::Engine, 0},
        // getMasksByMode
        {"by mode: absent, gif and an unknown mode",
         [](FakeLiveEngine& e) {
             // Here a without mode counts as photo_ia, b as gif, and c's unknown mode x counts
             // nowhere, so the six counts total two.
             e.addRawMask("ev2", {{"id", "a"}});
             e.addRawMask("ev2", {{"id", "b"}, {"mode", "gif"}});
             e.addRawMask("ev2", {{"id", "c"}, {"mode", "x"}});
         },
         [](LiveEngineClient& c) { return outcome(c.getMasksByMode("ev2")); },
         "photo_no_ai=0 photo_ia=1 gif=1 boomerang=0 video=0 video_hd=0"},
        {"by mode: failures of getMasks", status("/events/ev1/masks", 503),
         [](LiveEngineClient& c) { return outcome(c.getMasksByMode("ev1")); },
         "error:Erreur lors de la récupération des masques"},
        // uploadMask
        {"upload: with a mode", {}, upload(withMode("gif")), "mask:mask-3", {PUBLISH_DONE_GIF}},
        {"upload: without a mode, for a video", {}, upload(videoWithoutMode), "mask:mask-3",
         {R"(publish.done {"mode":"unknown","content_type":"video"})"}},
        {"upload: a mode outside the six, no request", {}, upload(withMode("panorama")),
         R"(error:capture_mode invalide : "panorama")", {}, {}, Peer::Engine, 0},
        {"upload: refused with detail.error", status("/events/ev1/masks", 500, R"({"detail":{"error":"[ORL-12] quota"}})"),
         upload(withMode("gif")), "error:[ORL-12] quota", {E_HTTP}},
        {"upload: refused with detail.message",
         status("/events/ev1/masks", 422, R"({"detail":{"error":"","message":"PNG illisible"}})"),
         upload(withMode("gif")), "error:PNG illisible", {E_HTTP}},
        {"upload: refused without detail", status("/events/ev1/masks", 500, "{}"), upload(withMode("gif")),
         "error:Erreur upload", {E_HTTP}},
        {"upload: refused, detail is a text", status("/events/ev1/masks", 404, R"({"detail":"Not Found"})"),
         upload(withMode("gif")), "error:Erreur upload", {E_HTTP}},
        {"upload: unknown event, an empty body", {}, upload(withMode("gif"), "ev404"),
         "error:Unexpected end of JSON input in JSON at position 0 (line 1 column 1)"},
        {"upload: a body that is not JSON, no telemetry", status("/events/ev1/masks", 502, "Bad Gateway"),
         upload(withMode("gif")), "error:Unexpected token B in JSON at position 0 (line 1 column 1)"},
        {"upload: an answer without mask id", status("/events/ev1/masks", 200, R"({"mask":{"id":""}})"),
         upload(withMode("gif")), "mask:none", {PUBLISH_DONE_GIF}},
        {"upload: connection dropped", drop("/events/ev1/masks"), upload(withMode("gif")), "service:Network", {E_NET},
         "publication du masque" + NO_ANSWER},
        {"upload: nobody listening", {}, upload(withMode("gif")), "service:Network", {E_NET},
         "publication du masque" + NO_ANSWER, Peer::Closed, 0},
        {"upload: outside the scope", {}, upload(withMode("gif")), "service:UrlNotAllowed", {E_SCOPE},
         "publication du masque" + NEVER_LEFT, Peer::OutsideScope, 0},
        {"upload: empty event id, no request", {}, upload(withMode("gif"), ""), "error:Erreur upload", {}, {},
         Peer::Engine, 0},
        // maskExists
        {"exists: a mask", {}, exists("ev1", "mask-1"), "true"},
        {"exists: unknown (404)", {}, exists("ev1", "mask-9"), "false"},
        {"exists: HTTP 500", status("/events/ev1/masks/mask-1", 500), exists("ev1", "mask-1"), "false"},
        {"exists: nobody listening", {}, exists("ev1", "mask-1"), "false", {}, {}, Peer::Closed, 0},
        {"exists: empty mask id, no request", {}, exists("ev1", ""), "false", {}, {}, Peer::Engine, 0},
        {"exists: a dot-dot mask id, no request", {}, exists("ev1", ".."), "false", {}, {}, Peer::Engine, 0},
        // deleteMask
        {"delete: a mask", {}, remove("ev1", "mask-1"), "done"},
        {"delete: unknown (404) counts as done", {}, remove("ev1", "mask-9"), "done"},
        {"delete: HTTP 500", status("/events/ev1/masks/mask-1", 500), remove("ev1", "mask-1"),
         "error:Erreur lors de la suppression du masque"},
        {"delete: empty mask id, no request", {}, remove("ev1", ""), "error:Erreur lors de la suppression du masque",
         {}, {}, Peer::Engine, 0},
        {"delete: a dot mask id, no request", {}, remove(".", "mask-1"),
         "error:Erreur lors de la suppression du masque", {}, {}, Peer::Engine, 0},
        {"delete: nobody listening", {}, remove("ev1", "mask-1"), "service:Network", {}, {}, Peer::Closed, 0},
        // lirePngDuMasque
        {"png: a mask", {}, png("ev1", "mask-1"), "png:PNG"},
        {"png: unknown (404)", {}, png("ev1", "mask-9"), "null"},
        {"png: HTTP 500", status("/events/ev1/masks/mask-1/thumbnail", 500), png("ev1", "mask-1"),
         "error:masque illisible sur le moteur Live (HTTP 500)"},
        {"png: nobody listening", {}, png("ev1", "mask-1"), "service:Network", {},
         "lecture du masque à éditer" + NO_ANSWER, Peer::Closed, 0},
        {"png: outside the scope", {}, png("ev1", "mask-1"), "service:UrlNotAllowed", {},
         "lecture du masque à éditer" + NEVER_LEFT, Peer::OutsideScope, 0},
        // lireVersionMoteurLive
        {"version: known", {}, version, "version:0.9.38"},
        {"version: 404", [](FakeLiveEngine& e) { e.setVersionAnswer(FakeLiveEngine::VersionAnswer::NotFound); },
         version, "null", {}, "[Vellumo] version du moteur Live illisible (HTTP 404) : zones déclarées non jointes, la borne analysera les pixels."},
        {"version: without app_version",
         [](FakeLiveEngine& e) { e.setVersionAnswer(FakeLiveEngine::VersionAnswer::WithoutField); }, version, "null", {},
         "[Vellumo] /health/version sans `app_version` : zones déclarées non jointes, la borne analysera les pixels."},
        {"version: not JSON", [](FakeLiveEngine& e) { e.setVersionAnswer(FakeLiveEngine::VersionAnswer::NotJson); },
         version, "null", {}, "[Vellumo] /health/version illisible : Unexpected token v in JSON"},
        {"version: nobody listening", {}, version, "null", {}, "lecture de la version du moteur Live" + NO_ANSWER,
         Peer::Closed, 0},
        // checkConnection
        {"check: answered", {}, check, "true"},
        {"check: HTTP 500, no telemetry", status("/events", 500), check, "false"},
        {"check: nobody listening", {}, check, "false", {E_NET}, "vérification du moteur Live" + NO_ANSWER, Peer::Closed,
         0},
        {"check: outside the scope calls back", {}, check, "false +callback", {E_SCOPE},
         "vérification du moteur Live" + NEVER_LEFT, Peer::OutsideScope, 0},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLiveEngine engine;
        addFixture(engine);
        if (c.setup)
            c.setup(engine);
        // A closed endpoint gets a capability set that allows it, so the failure is a network one;
        // the outside-scope endpoint keeps the engine's capabilities, which do not cover it, so
        // the fetch is refused before sending.
        const QString endpoint = c.peer == Peer::Closed ? FakeLiveEngine::closedEndpoint()
            : c.peer == Peer::OutsideScope              ? OUTSIDE_SCOPE
                                                        : engine.endpoint();
        HttpClient http(c.peer == Peer::Closed ? FakeLiveEngine::capabilitiesFor(endpoint) : engine.capabilities());
        LiveEngineClient client(http, endpoint);
        // Telemetry and log spies are made just before the call, so they hold only what this case
        // produced.
        TelemetrySpy telemetry;
        LogCapture log;

        EXPECT_EQ(c.call(client), c.expected);
        EXPECT_EQ(telemetry.events(), c.telemetry);
        // Only warnings tagged "[Vellumo]" count; other warnings in the capture are ignored.
        QStringList warnings = log.warnings().filter(QStringLiteral("[Vellumo]"));
        if (c.warning.isEmpty()) {
            EXPECT_EQ(warnings, QStringList());
        } else {
            ASSERT_EQ(warnings.size(), 1) << warnings.join('\n').toStdString();
            EXPECT_TRUE(warnings[0].contains(c.warning)) << warnings[0].toStdString();
        }
        // Zero for cases refused before sending or sent somewhere other than the fake engine.
        EXPECT_EQ(engine.server().requestCount(), c.requests);
    }
}

// An engine that reads a request whole and drops the connection without an
// answer (a keep-alive connection it closed) sees each call exactly once:
// nothing is retried, and the call ends as "no answer".
TEST(LiveEngineClient, AnEngineDroppingTheConnectionGetsEachCallOnce)
{
    struct Row
    {
        const char* name;
        const char* apiPath;
        std::function<QString(LiveEngineClient&)> call;
        QString expected;
    };
    // A dropped connection gives the same outcome as no answer in the main table: service:Network
    // for most calls, false for the existence check and the connection check, null for the
    // version; the upload sends a 300000-byte body.
    const Row rows[] = {
        {"events", "/events", [](LiveEngineClient& c) { return outcome(c.getEvents()); }, "service:Network"},
        {"by code", "/events/code/123456", [](LiveEngineClient& c) { return outcome(c.getEventByCode("123456")); },
         "service:Network"},
        {"masks", "/events/ev1/masks", [](LiveEngineClient& c) { return outcome(c.getMasks("ev1")); }, "service:Network"},
        {"masks by mode", "/events/ev1/masks", [](LiveEngineClient& c) { return outcome(c.getMasksByMode("ev1")); },
         "service:Network"},
        {"upload", "/events/ev1/masks",
         [](LiveEngineClient& c) {
             return outcome(c.uploadMask("ev1", QByteArray(300000, 'p'), QStringLiteral("masque.png"), withMode("gif")));
         },
         "service:Network"},
        {"exists", "/events/ev1/masks/mask-1", [](LiveEngineClient& c) { return outcome(c.maskExists("ev1", "mask-1")); },
         "false"},
        {"delete", "/events/ev1/masks/mask-1", [](LiveEngineClient& c) { return outcome(c.deleteMask("ev1", "mask-1")); },
         "service:Network"},
        {"png", "/events/ev1/masks/mask-1/thumbnail",
         [](LiveEngineClient& c) { return outcome(c.lirePngDuMasque("ev1", "mask-1")); }, "service:Network"},
        {"version", "/health/version", [](LiveEngineClient& c) { return outcome(c.lireVersionMoteurLive()); }, "null"},
        {"check", "/events", [](LiveEngineClient& c) { return outcome(c.checkConnection()); }, "false"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeLiveEngine engine;
        addFixture(engine);
        // The front listens on its own port ahead of the engine and drops requests on the chosen
        // path; the engine's count staying zero shows the dropped request never reached it.
        DroppingFront front(engine.server().port());
        const QString path = FakeLiveEngine::path(QString::fromUtf8(row.apiPath));
        front.drop(path);
        // The capabilities cover the front's URL, so the request is really sent and not refused by
        // scope.
        HttpClient http(FakeLiveEngine::capabilitiesFor(front.baseUrl()));
        LiveEngineClient client(http, front.baseUrl());
        TelemetrySpy telemetry;
        LogCapture log;

        EXPECT_EQ(row.call(client), row.expected);
        // A retry would raise the dropped count to two; the pause gives one time to arrive before
        // counting.
        QTest::qWait(100); // room for a copy that must not come
        EXPECT_EQ(front.droppedCount(path), 1);
        EXPECT_EQ(engine.server().requestCount(), 0);
    }
}

TEST(LiveEngineClient, UploadQueryKeepsItsOrderAndEncodesEveryValue)
{
    struct Row
    {
        const char* name;
        MaskUploadOptions options;
        const char* query;
    };
    const auto options = [](std::optional<QString> mode, std::optional<QString> cut, std::optional<QString> cutMode,
                             std::optional<QString> source) {
        MaskUploadOptions o;
        o.captureMode = mode;
        o.cutType = cut;
        o.cutCaptureMode = cutMode;
        o.sourceProjectId = source;
        return o;
    };
    // Keys go in a fixed order and empty texts count as absent; cut type none sends neither cut
    // key, and a cut capture mode is sent only with a real cut type; values are UTF-8 and fully
    // percent-encoded, a blank as %20 rather than plus.
    const Row rows[] = {
        {"nothing: no question mark", {}, ""},
        {"empty texts count as absent", options("", "", "", ""), ""},
        {"every key, in order", options("gif", "cut_2inch", "dissociated", "p1"),
         "?capture_mode=gif&cut_type=cut_2inch&cut_capture_mode=dissociated&source_project_id=p1"},
        {"cut type none sends neither cut key", options("photo_ia", "none", "duplicate", {}), "?capture_mode=photo_ia"},
        {"a cut type without its capture mode", options({}, "cut_2inch", {}, {}), "?cut_type=cut_2inch"},
        {"a cut capture mode alone is not sent", options({}, {}, "duplicate", {}), ""},
        {"separators in a project id", options({}, {}, {}, "a&b=c"), "?source_project_id=a%26b%3Dc"},
        {"plus, hash, percent, blank and non-ASCII", options({}, {}, {}, QStringLiteral("x+y#z%1 é")),
         "?source_project_id=x%2By%23z%251%20%C3%A9"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(LiveEngineClient::uploadQuery(r.options), QByteArray(r.query));
    }

    // The engine reads each value back whole.
    FakeLiveEngine engine;
    engine.addEvent({{"id", "ev1"}});
    HttpClient http(engine.capabilities());
    LiveEngineClient client(http, engine.endpoint());
    // Separators, a plus, a hash, an existing escape and a non-ASCII letter in one value, so any
    // loose encoding would change what the engine reads.
    const QString hostile = QStringLiteral("a&b=c+d#e%20é");
    ASSERT_EQ(outcome(client.uploadMask("ev1", "PNG", "m.png", options("gif", {}, {}, hostile))), "mask:mask-1");
    const auto uploads = engine.uploads();
    ASSERT_EQ(uploads.size(), 1);
    // Fully decoding the query the engine received gives back the exact text, showing each
    // character was encoded once.
    EXPECT_EQ(uploads[0].query.queryItemValue("source_project_id", QUrl::FullyDecoded), hostile);
    EXPECT_EQ(uploads[0].query.queryItemValue("capture_mode"), "gif");
}

TEST(LiveEngineClient, UploadBodyIsAFormWithTheFileAndTheZones)
{
    FakeLiveEngine engine;
    engine.addEvent({{"id", "ev1"}});
    HttpClient http(engine.capabilities());
    LiveEngineClient client(http, engine.endpoint());
    // Bytes that look like multipart syntax must arrive untouched.
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n\r\n--x\r\n", 17) + QByteArray(3000, '\0');

    ASSERT_EQ(outcome(client.uploadMask("ev1", png, QStringLiteral("Gala \"été\".png"), withMode("gif"))), "mask:mask-1");
    MaskUploadOptions withZones = withMode("boomerang");
    MaskZone zone;
    zone.bounds = {10, 20, 110, 220};
    zone.width = 100;
    zone.height = 200;
    zone.aspectRatio = 0.5;
    // The 10.25 point checks that fractional coordinates are written as they are and not rounded.
    zone.contour = {{10, 20}, {110, 20}, {110, 220}, {10.25, 220}};
    zone.cadre = {{60, 120}, 100, 200, -12.5};
    zone.empilement = 1;
    withZones.zones = std::vector<MaskZone>{zone};
    ASSERT_EQ(outcome(client.uploadMask("ev1", "P", QStringLiteral("b.png"), withZones)), "mask:mask-2");
    withZones.zones = std::vector<MaskZone>{};
    ASSERT_EQ(outcome(client.uploadMask("ev1", "P", QStringLiteral("c.png"), withZones)), "mask:mask-3");

    const auto uploads = engine.uploads();
    ASSERT_EQ(uploads.size(), 3);
    ASSERT_TRUE(uploads[0].multipartValid);
    ASSERT_EQ(uploads[0].parts.size(), 1);
    EXPECT_EQ(uploads[0].parts[0].name, "file");
    // Quotes in the file name are written as %22, so the part header stays well formed.
    EXPECT_EQ(uploads[0].parts[0].fileName, QStringLiteral("Gala %22été%22.png"));
    EXPECT_EQ(uploads[0].parts[0].contentType, "image/png");
    EXPECT_EQ(uploads[0].parts[0].content, png);

    // With zones the form has two parts; the upload without zones above has only the file part.
    ASSERT_EQ(uploads[1].parts.size(), 2);
    EXPECT_EQ(uploads[1].parts[1].name, "zones");
    EXPECT_FALSE(uploads[1].parts[1].fileName.has_value());
    // The zones part is JSON with keys in this order, and the cadre written as centre, width,
    // height and angle under its own keys.
    EXPECT_EQ(uploads[1].parts[1].content,
        R"([{"bounds":[10,20,110,220],"width":100,"height":200,"aspect_ratio":0.5,)"
        R"("contour":[[10,20],[110,20],[110,220],[10.25,220]],)"
        R"("cadre":{"centre":[60,120],"largeur":100,"hauteur":200,"angle":-12.5},"empilement":1}])");
    // A given but empty list is still sent.
    ASSERT_EQ(uploads[2].parts.size(), 2);
    EXPECT_EQ(uploads[2].parts[1].content, "[]");
    // The second mask keeps its boomerang mode, so the mode in the query still applies when zones
    // are sent.
    EXPECT_EQ(engine.masks("ev1").at(1).mode, "boomerang");
}

// Ids containing a slash, question mark, hash, blank, non-ASCII letter and percent are each
// encoded as one path segment; % becomes %25, so "%1" is not read as an escape.
TEST(LiveEngineClient, EveryIdIsOnePercentEncodedPathSegment)
{
    FakeLiveEngine engine;
    const QString event = QStringLiteral("a/b?c#d é");
    const QString mask = QStringLiteral("m%1&x");
    engine.addEvent({{"id", event.toStdString()}, {"event_code", "12/34"}});
    HttpClient http(engine.capabilities());
    LiveEngineClient client(http, engine.endpoint());
    const QString e = QStringLiteral("/api/v1/events/a%2Fb%3Fc%23d%20%C3%A9");
    const QString m = QStringLiteral("/masks/m%251%26x");

    struct Row
    {
        const char* name;
        std::function<QString()> call;
        QString target;
    };
    const Row rows[] = {
        {"getEventByCode", [&] { return outcome(client.getEventByCode("12/34")); }, "/api/v1/events/code/12%2F34"},
        {"getMasks", [&] { return outcome(client.getMasks(event)); }, e + "/masks"},
        {"uploadMask", [&] { return outcome(client.uploadMask(event, "P", "p.png")); }, e + "/masks"},
        {"maskExists", [&] { return outcome(client.maskExists(event, mask)); }, e + m},
        {"deleteMask", [&] { return outcome(client.deleteMask(event, mask)); }, e + m},
        {"lirePngDuMasque", [&] { return outcome(client.lirePngDuMasque(event, mask)); }, e + m + "/thumbnail"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The server log is cleared per row, so each row sees only its own request.
        engine.server().clearLog();
        r.call();
        const auto requests = engine.server().requests();
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests[0].target, r.target);
    }
}

TEST(LiveEngineClient, AStalledEngineKeepsOnlyItsCallerWaiting)
{
    FakeLiveEngine engine;
    engine.addEvent({{"id", "ev1"}});
    HttpClient http(engine.capabilities());
    LiveEngineClient client(http, engine.endpoint());
    const QString events = FakeLiveEngine::path("/events");
    // Held requests stay unanswered until release, which lets the test keep one call pending.
    engine.server().hold(events);

    QFuture<std::vector<LiveEvent>> stalled = client.getEvents();
    // Waiting until the server holds the request ensures the version call below is sent while the
    // events call is still pending.
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.server().heldCount(events) == 1; }, 10000));
    // The interface thread goes on and other calls are answered meanwhile.
    EXPECT_EQ(outcome(client.lireVersionMoteurLive()), "version:0.9.38");
    EXPECT_FALSE(stalled.isFinished());

    // After release the stalled call completes with its normal result, so holding did not fail it.
    engine.server().release(events);
    EXPECT_EQ(outcome(stalled), "events:ev1");
}

TEST(LiveEngineClient, DeletedMaskIsGoneFromTheEngine)
{
    FakeLiveEngine engine;
    engine.addEvent({{"id", "ev1"}});
    // addMask returns the new mask's id, so the test needs no knowledge of how ids are numbered.
    const QString id = engine.addMask("ev1", "video");
    HttpClient http(engine.capabilities());
    LiveEngineClient client(http, engine.endpoint());

    EXPECT_EQ(outcome(client.maskExists("ev1", id)), "true");
    EXPECT_EQ(outcome(client.deleteMask("ev1", id)), "done");
    EXPECT_EQ(outcome(client.maskExists("ev1", id)), "false");
    // The fake engine's own list confirms the mask was removed, not just reported missing.
    EXPECT_TRUE(engine.masks("ev1").isEmpty());
}

// A scope refusal is recognised from a ServiceError of kind UrlNotAllowed, from any std::exception
// whose text holds "url not allowed", or from an exception_ptr wrapping one; another kind, a null
// pointer or a thrown non-exception value gives false.
TEST(ScopeRefusal, RecognisedByKindOrByText)
{
    EXPECT_TRUE(isScopeRefusal(ServiceError::urlNotAllowed("http://x/")));
    EXPECT_TRUE(isScopeRefusal(ServiceError(ServiceError::Kind::UrlNotAllowed, "refused")));
    EXPECT_TRUE(isScopeRefusal(std::runtime_error("fetch: url not allowed on the configured scope: http://x/")));
    EXPECT_TRUE(isScopeRefusal(std::make_exception_ptr(ServiceError::urlNotAllowed("http://x/"))));
    EXPECT_FALSE(isScopeRefusal(ServiceError(ServiceError::Kind::Network, "connection refused")));
    EXPECT_FALSE(isScopeRefusal(std::exception_ptr()));
    EXPECT_FALSE(isScopeRefusal(std::make_exception_ptr(42)));
}
