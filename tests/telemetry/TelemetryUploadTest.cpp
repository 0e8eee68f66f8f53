/*
 * Checks the telemetry upload run and the grouping behind it. Events in the previous and current
 * files are grouped by installation id and by the date part of their timestamp. Each group is
 * posted as one JSON body to a fake ingest server. A per-group cursor kept in settings records how
 * many of the group's events the server has accepted. The fixture builds an HttpClient whose
 * capability set allows the fake server, points the upload io at it and forces isEnabled to true.
 * Further tests cover malformed cursors, unreachable servers and an uploader whose request is
 * still pending when it is destroyed.
 */
#include "TelemetryTestSupport.h"

#include "core/JsonWriter.h"
#include "database/SettingKeys.h"
#include "document/JsonParser.h"
#include "telemetry/TelemetryUpload.h"
#include "platform/HttpClient.h"
#include "support/DroppingFront.h"
#include "support/FakeHttpServer.h"
#include "support/LogCapture.h"

using namespace vellumo;
using namespace vellumo::test;

namespace {

// The ingest path comes from a build definition, so the fake server answers on the same path the
// uploader posts to.
const QString INGEST = QString::fromLatin1(TELEMETRY_INGEST_PATH);

// A null installation or timestamp leaves that field out entirely, which the grouping tests use to
// build events with missing fields. Each event is one JSON text ending in a newline.
QByteArray line(const char* installation, const char* timestamp, int n)
{
    Json e = Json::object();
    e["schema"] = 1;
    if (timestamp)
        e["timestamp"] = timestamp;
    if (installation)
        e["installation_id"] = installation;
    e["type"] = "nav";
    e["payload"] = Json{{"n", n}};
    return QByteArray::fromStdString(toJsonText(e, 0)) + '\n';
}

// For example, lines("inst-a", "2025-06-01", 5, 3) gives three events at 10:00Z on that day with n
// = 5, 6 and 7.
QByteArray lines(const char* installation, const char* day, int from, int count)
{
    QByteArray out;
    for (int i = from; i < from + count; ++i)
        out += line(installation, (std::string(day) + "T10:00:00.000Z").c_str(), i);
    return out;
}

class TelemetryUploadTest : public TelemetryTest
{
protected:
    void SetUp() override
    {
        TelemetryTest::SetUp();
        ConfigRecord config = ConfigRecord::defaults();
        // The capability set only admits the configured telemetry endpoint. Pointing it at the
        // fake server is what lets requests through, as the "refused address" case shows.
        config.endpoints.telemetry = server.baseUrl();
        http = std::make_unique<HttpClient>(std::make_shared<const CapabilitySet>(CapabilitySet::production(config)));
        io = telemetryUploadIo({files, appData(), http.get(), server.baseUrl() + "/", settings.get()});
        io.isEnabled = [] { return true; };
        server.setHandler(INGEST, [this](const FakeRequest& r) {
            const Json body = Json::parse(r.body.toStdString());
            FakeResponse answer;
            // Each body's "date" decides the answer: 500 for a day listed in failingDays, 200
            // otherwise.
            answer.status = failingDays.contains(QString::fromStdString(body.at("date").get<std::string>())) ? 500 : 200;
            return answer;
        });
    }

    void TearDown() override
    {
        // The io holds a raw pointer to http, so the client is destroyed before the base class
        // closes the settings.
        http.reset();
        TelemetryTest::TearDown();
    }

    TelemetryUploadResult run() { return awaited(envoyerTelemetrie(io, &context)).result(); }

    // The bodies the server received, as JSON.
    std::vector<Json> bodies() const
    {
        std::vector<Json> out;
        for (const FakeRequest& r : server.requests(INGEST))
            out.push_back(Json::parse(r.body.toStdString()));
        return out;
    }

    // With no stored cursor this reads "{}".
    Json cursor() { return Json::parse(get(SETTING_TELEMETRY_UPLOAD_CURSOR).value_or("{}").toStdString()); }

    // Append mode lets successive calls add lines to the same file. The folder is created first
    // because the previous file's folder may not exist yet.
    void append(const QString& path, const QByteArray& content)
    {
        QFile file(path);
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(content);
    }

    FakeHttpServer server;
    std::unique_ptr<HttpClient> http;
    TelemetryUploadIo io;
    QObject context;
    QStringList failingDays;
};

} // namespace

TEST_F(TelemetryUploadTest, ADayGoesAgainOnlyWhenItHasNewEvents)
{
    // The first run sends 5 events. Adding 3 more makes the second run resend the whole day, now 8
    // events. The third run finds nothing new and sends nothing.
    append(eventsPath(), lines("inst-a", "2025-06-01", 0, 5));
    EXPECT_EQ(run().sent, 1);
    append(eventsPath(), lines("inst-a", "2025-06-01", 5, 3));
    EXPECT_EQ(run().sent, 1);
    EXPECT_EQ(run().sent, 0);

    const std::vector<Json> sent = bodies();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].at("events").size(), 5u);
    EXPECT_EQ(sent[1].at("installation_id"), "inst-a");
    EXPECT_EQ(sent[1].at("date"), "2025-06-01");
    ASSERT_EQ(sent[1].at("events").size(), 8u);
    // The last event has n = 7, so the second body holds all 8 events from the start of the day,
    // not just the 3 new ones.
    EXPECT_EQ(sent[1].at("events")[7].at("payload").at("n"), 7);
    EXPECT_EQ(server.requests(INGEST)[0].header("Content-Type"), "application/json");
    EXPECT_EQ(cursor(), Json::parse(R"({"inst-a/2025-06-01":8})"));
}

TEST_F(TelemetryUploadTest, OnlyAcceptedDaysMoveTheCursor)
{
    set(SETTING_TELEMETRY_UPLOAD_CURSOR, R"({"inst-a/2025-06-01":2,"inst-a/2025-06-02":1})");
    // Both days now have events past their cursor: 4 against 2 on the first day, and 3 against 1
    // on the second.
    append(eventsPath(), lines("inst-a", "2025-06-01", 0, 4) + lines("inst-a", "2025-06-02", 0, 3));
    failingDays = {"2025-06-01"};
    LogCapture log;
    const TelemetryUploadResult result = run();
    EXPECT_EQ(result.sent, 1);
    EXPECT_EQ(result.failed, 1);
    // Only the accepted day advances, from 1 to 3. The failed day stays at 2.
    EXPECT_EQ(cursor(), Json::parse(R"({"inst-a/2025-06-01":2,"inst-a/2025-06-02":3})"));
    ASSERT_EQ(log.warnings().size(), 1);
    EXPECT_EQ(log.warnings()[0], "[Telemetrie] envoi des statistiques échoué : ingest HTTP 500");

    // Every day failing: the cursor stays as it was; the next run tries again.
    failingDays = {"2025-06-01", "2025-06-02"};
    // One more event on the second day gives both days new events again, so both are tried and
    // both fail.
    append(eventsPath(), lines("inst-a", "2025-06-02", 3, 1));
    EXPECT_EQ(run().failed, 2);
    EXPECT_EQ(cursor(), Json::parse(R"({"inst-a/2025-06-01":2,"inst-a/2025-06-02":3})"));
    failingDays.clear();
    // With the server accepting again, both cursors catch up to the event counts: 4 on each day.
    EXPECT_EQ(run().sent, 2);
    EXPECT_EQ(cursor(), Json::parse(R"({"inst-a/2025-06-01":4,"inst-a/2025-06-02":4})"));
}

TEST_F(TelemetryUploadTest, ThePreviousFileComesFirstAndBadLinesAreSkipped)
{
    // The previous file holds two good lines and a cut one. The current file adds blank,
    // whitespace-only and non-JSON lines, one good event and an unclosed array. Only the three
    // good events are sent, previous file first, as n = 0, 1, 2.
    append(previousPath(), lines("inst-a", "2025-06-01", 0, 2) + "{\"cut\":\n");
    append(eventsPath(), "\n   \nnot json\n" + lines("inst-a", "2025-06-01", 2, 1) + "[1,2\n");
    EXPECT_EQ(run().sent, 1);
    const std::vector<Json> sent = bodies();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].at("events").size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(sent[0].at("events")[size_t(i)].at("payload").at("n"), i);
}

TEST(TelemetryGrouping, UnknownInstallationsAndDaysHaveTheirOwnGroup)
{
    // Expected groups: inst-a on 2025-06-01 gets n = 0 and 6 (23:59:59.999Z is still that day). A
    // missing or empty installation gives unknown, with n = 1 and 2. A truncated or missing
    // timestamp gives an unknown day, with n = 3 and 4. inst-b gets n = 5, and the bare 42 goes to
    // unknown/unknown. Groups are listed in order of first appearance.
    const QByteArray file = line("inst-a", "2025-06-01T08:00:00.000Z", 0) + line(nullptr, "2025-06-01T09:00:00.000Z", 1)
        + line("", "2025-06-01T09:00:00.000Z", 2) + line("inst-a", "2025-06", 3) + line("inst-a", nullptr, 4)
        + line("inst-b", "2025-06-02T00:00:00.000Z", 5) + line("inst-a", "2025-06-01T23:59:59.999Z", 6) + "42\n";
    QStringList groups;
    for (const TelemetryDay& d : groupTelemetryEvents({file}))
        groups << QStringLiteral("%1:%2").arg(d.cursorKey()).arg(d.events.size());
    EXPECT_EQ(groups, (QStringList{"inst-a/2025-06-01:2", "unknown/2025-06-01:2", "inst-a/unknown:2", "inst-b/2025-06-02:1",
                          "unknown/unknown:1"}));
}

TEST(TelemetryGrouping, OnlyTheEventsOwnFieldsGroupIt)
{
    // Each case is one line that must form exactly one group. Only top-level string fields count,
    // and the last duplicate key wins. A line that cannot be decoded cleanly is still grouped, and
    // is kept in a form that parses.
    const struct { const char* name; QByteArray line; const char* group; } cases[] = {
        {"nested fields", R"({"payload":{"installation_id":"x","timestamp":"2025-01-01"},"installation_id":"a","timestamp":"2025-06-01T00:00:00.000Z"})", "a/2025-06-01"},
        {"last duplicate wins", R"({"installation_id":"x","timestamp":"2025-06-01T00:00:00.000Z","installation_id":"a"})", "a/2025-06-01"},
        {"not a text", R"({"installation_id":7,"timestamp":["2025-06-01T00:00:00.000Z"]})", "unknown/unknown"},
        {"a text in an array", R"([{"installation_id":"a"},"2025-06-01T00:00:00.000Z"])", "unknown/unknown"},
        // Read as a text decoder would read it, and sent mended.
        {"invalid UTF-8", "{\"installation_id\":\"a\",\"timestamp\":\"2025-06-01T00:00:00.000Z\",\"p\":\"\xff\"}", "a/2025-06-01"},
        {"number out of range", R"({"installation_id":"a","timestamp":"2025-06-01T00:00:00.000Z","n":1e999})", "a/2025-06-01"},
    };
    for (const auto& c : cases) {
        const std::vector<TelemetryDay> days = groupTelemetryEvents({c.line + "\n"});
        ASSERT_EQ(days.size(), 1u) << c.name;
        EXPECT_EQ(days[0].cursorKey(), QString::fromLatin1(c.group)) << c.name;
        ASSERT_EQ(days[0].events.size(), 1u) << c.name;
        // The stored event text must parse again, including the mended ones.
        EXPECT_NO_THROW((void)parseJson(days[0].events[0])) << c.name;
    }
}

TEST(TelemetryGrouping, AMendedLineStaysReadableWhenMoreDaysFollow)
{
    // The mended text lives beside the day, which moves as days are added.
    QByteArray file = "{\"installation_id\":\"a\",\"timestamp\":\"2025-06-01T00:00:00.000Z\",\"p\":\"\xff\"}\n";
    for (int d = 2; d <= 28; ++d)
        file += line("a", QStringLiteral("2025-06-%1T00:00:00.000Z").arg(d, 2, 10, QLatin1Char('0')).toUtf8().constData(), d);
    const std::vector<TelemetryDay> days = groupTelemetryEvents({file});
    ASSERT_EQ(days.size(), 28u);
    // After all that growth, the first event still reads back with its mended bytes.
    EXPECT_EQ(parseJson(days[0].events[0]).at("p"), "\xEF\xBF\xBD");
}

TEST_F(TelemetryUploadTest, NothingToSendSendsNothing)
{
    // The cases run in order, and the "disabled" case comes last because it switches io.isEnabled
    // off for good. Only a disabled run reports skipped. An empty file is a run that simply has
    // nothing to send.
    const struct { const char* name; std::function<void()> prepare; bool skipped; } cases[] = {
        {"no file", [] {}, false},
        {"only blank lines", [&] { append(eventsPath(), "\n\n"); }, false},
        {"disabled", [&] {
             append(eventsPath(), lines("inst-a", "2025-06-01", 0, 1));
             io.isEnabled = [] { return false; };
         }, true},
    };
    for (const auto& c : cases) {
        c.prepare();
        const TelemetryUploadResult result = run();
        EXPECT_EQ(result.skipped, c.skipped) << c.name;
        EXPECT_EQ(result.sent + result.failed, 0) << c.name;
    }
    EXPECT_TRUE(server.requests(INGEST).isEmpty());
    // No run sent anything, so the cursor setting is never written.
    EXPECT_EQ(get(SETTING_TELEMETRY_UPLOAD_CURSOR), std::nullopt);
}

TEST_F(TelemetryUploadTest, ACursorThatIsNotAnObjectCountsAsEmpty)
{
    // Each stored value parses to something other than an object, or does not parse at all, so it
    // counts as an empty cursor. The file is recreated on every turn so each run sees exactly 2
    // events, and the cursor is then rewritten as a proper object.
    for (const char* stored : {"[5]", "not json", "7"}) {
        set(SETTING_TELEMETRY_UPLOAD_CURSOR, QString::fromLatin1(stored));
        QFile::remove(eventsPath());
        append(eventsPath(), lines("inst-a", "2025-06-01", 0, 2));
        EXPECT_EQ(run().sent, 1) << stored;
        EXPECT_EQ(cursor(), Json::parse(R"({"inst-a/2025-06-01":2})")) << stored;
    }
}

TEST_F(TelemetryUploadTest, AnUnreachableServerKeepsTheCursor)
{
    QString deadUrl;
    {
        // The server is destroyed at the end of this scope, leaving an address with nothing
        // listening.
        FakeHttpServer gone;
        deadUrl = gone.baseUrl();
    }
    // A server that reads the upload and drops the connection unanswered.
    DroppingFront dropping;
    const struct { const char* name; QString allowed; QString endpoint; const char* status; } cases[] = {
        // The capability set knows only the default telemetry host.
        {"refused address", ConfigRecord::defaults().endpoints.telemetry, server.baseUrl(),
            "url not allowed on the configured scope"},
        {"dead server", deadUrl, deadUrl, "network error"},
        {"dropped connection", dropping.baseUrl(), dropping.baseUrl() + "/", "network error"},
    };
    // The events are written once, before the loop. No case moves the cursor, so every case tries
    // the same 2 events.
    append(eventsPath(), lines("inst-a", "2025-06-01", 0, 2));
    for (const auto& c : cases) {
        ConfigRecord config = ConfigRecord::defaults();
        config.endpoints.telemetry = c.allowed;
        // Each case gets its own client and io, because the allowed endpoint lives in the client's
        // capability set.
        http = std::make_unique<HttpClient>(std::make_shared<const CapabilitySet>(CapabilitySet::production(config)));
        io = telemetryUploadIo({files, appData(), http.get(), c.endpoint, settings.get()});
        io.isEnabled = [] { return true; };
        LogCapture log;
        EXPECT_EQ(run().failed, 1) << c.name;
        // The log shows the status, not the address.
        EXPECT_EQ(log.warnings(), QStringList{QStringLiteral("[Telemetrie] envoi des statistiques échoué : ") + c.status}) << c.name;
    }
    // The fixture's server receives nothing: the first case is refused before sending, and the
    // others point elsewhere.
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(get(SETTING_TELEMETRY_UPLOAD_CURSOR), std::nullopt);
    // Sent once in its run; the next run sends it again, from the cursor.
    QTest::qWait(100);
    EXPECT_EQ(dropping.droppedCount(INGEST), 1);
}

TEST_F(TelemetryUploadTest, ARunStillGoingIsNotStartedTwiceAndIsAbortedAtExit)
{
    append(eventsPath(), lines("inst-a", "2025-06-01", 0, 2));
    // The server holds the request unanswered, so the first run stays in flight.
    server.hold(INGEST);
    auto uploader = std::make_unique<TelemetryUploader>(io);
    uploader->demarrer(); // a run at once
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.heldCount(INGEST) == 1; }, 20000));
    // Neither extra runOnce starts a second request while the first is pending.
    uploader->runOnce(); // the next tick while the first still waits
    uploader->runOnce();
    EXPECT_TRUE(uploader->isUploading());
    uploader.reset(); // the program quits: the request is dropped, not answered
    server.release(INGEST);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    // Exactly one request arrived, and the cursor was never written because no answer came back.
    EXPECT_EQ(server.requests(INGEST).size(), 1);
    EXPECT_EQ(get(SETTING_TELEMETRY_UPLOAD_CURSOR), std::nullopt);
}
