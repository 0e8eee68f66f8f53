/*
 * Checks the fake HTTP server the platform tests talk to, through a real QNetworkAccessManager.
 * answerOf owns each reply, waits for it to finish and keeps its status, error and body, while
 * request turns off automatic redirects and adds raw headers. The tests cover files, handlers and
 * the request log, as well as conditional GETs. They also cover per-path overrides, holding a
 * request until released, and destroying the server while a request is held.
 */
#include "support/FakeHttpServer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>

using namespace vellumo::test;

namespace {

// Owns the reply so header() can still read it after answerOf returns; the reply is deleted with
// the Answer.
struct Answer
{
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    std::unique_ptr<QNetworkReply> reply;

    QByteArray header(const QByteArray& name) const { return reply->rawHeader(name); }
};

Answer answerOf(QNetworkReply* raw)
{
    Answer a;
    a.reply.reset(raw);
    // qWaitFor runs the event loop, which the reply needs in order to finish; a timeout fails the
    // check but still reads what arrived.
    EXPECT_TRUE(QTest::qWaitFor([&] { return raw->isFinished(); }, 10000));
    a.status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    a.error = raw->error();
    a.body = raw->readAll();
    return a;
}

QNetworkRequest request(const QUrl& url, FakeHeaders headers = {})
{
    QNetworkRequest r(url);
    // Manual policy makes the client return a 3xx as it is, so the redirect test sees the 301 and
    // its Location instead of following them.
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto& [name, value] : headers)
        r.setRawHeader(name, value);
    return r;
}

class FakeHttpServerTest : public ::testing::Test
{
protected:
    QNetworkAccessManager nam;
    FakeHttpServer server;
};

} // namespace

TEST_F(FakeHttpServerTest, ServesFilesHandlersAndLogsEveryRequest)
{
    EXPECT_GT(server.port(), 0);
    EXPECT_EQ(server.url("/a").toString(), server.baseUrl() + "/a");
    server.setFile("/prod/catalog.json", R"({"v":1})", "application/json");
    server.setHandler("/api/v1/upload", [](const FakeRequest& r) {
        FakeResponse out;
        out.status = 201;
        // The handler looks up x-token while the client sent X-Token, so header names match
        // regardless of case; the body comes out as POST payload abc.
        out.body = r.method + " " + r.body + " " + r.header("x-token");
        out.addHeader("X-Answer", "yes");
        return out;
    });

    // The query string does not stop the path from matching the file; the log keeps it in target
    // and query.
    const Answer file = answerOf(nam.get(request(server.url("/prod/catalog.json?t=1"))));
    EXPECT_EQ(file.status, 200);
    EXPECT_EQ(file.body, R"({"v":1})");
    EXPECT_EQ(file.header("Content-Type"), "application/json");

    const Answer posted = answerOf(nam.post(request(server.url("/api/v1/upload"), {{"X-Token", "abc"}}), "payload"));
    EXPECT_EQ(posted.status, 201);
    EXPECT_EQ(posted.body, "POST payload abc");
    EXPECT_EQ(posted.header("X-Answer"), "yes");

    EXPECT_EQ(answerOf(nam.get(request(server.url("/missing")))).status, 404);
    // Files answer GET and HEAD only.
    EXPECT_EQ(answerOf(nam.post(request(server.url("/prod/catalog.json")), "x")).status, 404);

    const QList<FakeRequest> log = server.requests();
    // Four requests, counting the two answered 404: every request is logged, matched or not.
    ASSERT_EQ(log.size(), 4);
    EXPECT_EQ(log[0].method, "GET");
    EXPECT_EQ(log[0].path, "/prod/catalog.json");
    EXPECT_EQ(log[0].target, "/prod/catalog.json?t=1");
    EXPECT_EQ(log[0].query.queryItemValue("t"), "1");
    EXPECT_EQ(log[1].body, "payload");
    // The GET and the refused POST both hit /prod/catalog.json, hence two.
    EXPECT_EQ(server.requestCount("/prod/catalog.json"), 2);
    server.clearLog();
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(FakeHttpServerTest, ConditionalRequestsGet304)
{
    // A fixed UTC time, so Last-Modified can be compared as an exact HTTP date.
    const QDateTime modified(QDate(2024, 3, 1), QTime(10, 0), QTimeZone::utc());
    FakeFile file;
    file.body = "pixels";
    file.etag = "\"v7\"";
    file.lastModified = modified;
    server.setFile("/piece.png", file);

    const Answer first = answerOf(nam.get(request(server.url("/piece.png"))));
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.header("ETag"), "\"v7\"");
    EXPECT_EQ(first.header("Last-Modified"), "Fri, 01 Mar 2024 10:00:00 GMT");

    struct Case
    {
        FakeHeaders headers;
        int status;
    };
    // A listed ETag, or an If-Modified-Since date at or after the file's, gives 304; when both
    // headers are sent, the ETag decides.
    const Case cases[] = {
        {{{"If-None-Match", "\"v7\""}}, 304},
        {{{"If-None-Match", "\"v6\", \"v7\""}}, 304},
        {{{"If-None-Match", "\"v6\""}}, 200},
        {{{"If-Modified-Since", "Fri, 01 Mar 2024 10:00:00 GMT"}}, 304},
        {{{"If-Modified-Since", "Sat, 02 Mar 2024 10:00:00 GMT"}}, 304},
        {{{"If-Modified-Since", "Thu, 29 Feb 2024 10:00:00 GMT"}}, 200},
        // An ETag that no longer matches wins over a date that would.
        {{{"If-None-Match", "\"v6\""}, {"If-Modified-Since", "Sat, 02 Mar 2024 10:00:00 GMT"}}, 200},
    };
    for (const Case& c : cases) {
        const Answer a = answerOf(nam.get(request(server.url("/piece.png"), c.headers)));
        EXPECT_EQ(a.status, c.status) << c.headers.first().second.toStdString();
        // 304 answers carry no body.
        EXPECT_EQ(a.body, c.status == 200 ? QByteArray("pixels") : QByteArray());
    }
}

TEST_F(FakeHttpServerTest, OverridesRedirectsChunksAndDrops)
{
    server.setFile("/a", QByteArray(10000, 'a'));
    // The override answers in place of the file until clearStatus removes it.
    server.setStatus("/a", 503, "busy");
    const Answer busy = answerOf(nam.get(request(server.url("/a"))));
    EXPECT_EQ(busy.status, 503);
    EXPECT_EQ(busy.body, "busy");
    server.clearStatus("/a");

    server.setChunked("/a", 1000);
    server.setDelay("/a", 1);
    const Answer chunked = answerOf(nam.get(request(server.url("/a"))));
    EXPECT_EQ(chunked.status, 200);
    // The 1000-byte chunks arrive reassembled into the full 10000-byte body.
    EXPECT_EQ(chunked.body, QByteArray(10000, 'a'));
    EXPECT_EQ(chunked.header("Transfer-Encoding"), "chunked");

    server.setRedirect("/old", "http://127.0.0.1:1/new", 301);
    const Answer moved = answerOf(nam.get(request(server.url("/old"))));
    EXPECT_EQ(moved.status, 301);
    EXPECT_EQ(moved.header("Location"), "http://127.0.0.1:1/new");

    server.setFile("/big", QByteArray(5000, 'b'));
    server.setDropConnection("/big", 100);
    const Answer dropped = answerOf(nam.get(request(server.url("/big"))));
    EXPECT_NE(dropped.error, QNetworkReply::NoError);
    // The server closes after at most 100 bytes, so the reply ends in an error with a partial
    // body.
    EXPECT_LE(dropped.body.size(), 100);
}

TEST_F(FakeHttpServerTest, GateHoldsRequestsUntilReleased)
{
    server.setFile("/slow", "done");
    server.hold("/slow");
    QNetworkReply* raw = nam.get(request(server.url("/slow")));
    // heldCount reaching one shows the request arrived and is being held, not answered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.heldCount("/slow") == 1; }, 10000));
    EXPECT_EQ(server.requestCount("/slow"), 1); // logged while waiting
    EXPECT_FALSE(raw->isFinished());
    // Releasing lets the held request get its normal file answer.
    server.release("/slow");
    const Answer a = answerOf(raw);
    EXPECT_EQ(a.body, "done");
    EXPECT_EQ(server.heldCount("/slow"), 0);
}

TEST(FakeHttpServer, StopsWhileARequestIsHeld)
{
    QNetworkAccessManager nam;
    auto server = std::make_unique<FakeHttpServer>();
    server->hold("/x");
    std::unique_ptr<QNetworkReply> reply(nam.get(request(server->url("/x"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->heldCount("/x") == 1; }, 10000));
    server.reset(); // must not hang
    // The client reply must then finish, whatever its outcome, once the server is gone.
    EXPECT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 10000));
}
