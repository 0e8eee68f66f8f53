/*
 * Checks the HTTP client against local fake servers. Every parameterized case runs twice: once
 * over Qt's network access and once with sendOnce set. Each request goes through
 * HttpClient::fetch, which returns an HttpCall whose result() future either holds an HttpResponse
 * or fails with a ServiceError; the helpers wait on that future or take its error. The capability
 * set comes from a configuration that places the catalogue under /prod/ on `server` and the live
 * engine on `other`, so scope checks decide which URLs may be fetched. Request counters on the
 * fake servers show that refused requests never reached them.
 */
#include "platform/HttpClient.h"
#include "support/DroppingFront.h"
#include "support/FakeHttpServer.h"
#include "PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace vellumo;
using namespace vellumo::test;

namespace {

// Gives the exact refusal text for a URL; with an empty URL it gives the prefix that every refusal
// shares.
QString scopeRefusal(const QString& url)
{
    return "url not allowed on the configured scope: " + url;
}

// The catalogue lives on `server`, the live engine on `other`; `outside` is
// in no scope. Every case runs over both transports: Qt's network access and
// the exchange that writes a request once (the parameter).
class HttpClientTest : public ::testing::TestWithParam<bool>
{
protected:
    FakeHttpServer server;
    FakeHttpServer other;
    FakeHttpServer outside;
    // makeSet reads `server` and `other`, and members are initialized in declaration order, so
    // those two must stay declared above this line. `client` is built from `set` and must come
    // after it.
    std::shared_ptr<const CapabilitySet> set = makeSet();
    HttpClient client{set};

    std::shared_ptr<const CapabilitySet> makeSet() const
    {
        QProcessEnvironment env;
        // The catalogue scope covers only paths under /prod/ on `server`; the live engine scope is
        // `other`'s base URL.
        env.insert(ConfigRecord::CATALOGUE_URL_VARIABLE, server.url("/prod/").toString());
        env.insert(ConfigRecord::LIVE_ENGINE_URL_VARIABLE, other.baseUrl());
        return std::make_shared<const CapabilitySet>(CapabilitySet::production(ConfigRecord::fromEnvironment(env)));
    }

    HttpResponse get(const QUrl& url, HttpHeaders headers = {})
    {
        HttpRequest r;
        r.url = url;
        r.headers = headers;
        return run(r);
    }

    HttpCall call(HttpRequest r, FetchOptions options = {})
    {
        // Every request made through the fixture takes its transport from the test parameter.
        r.sendOnce = GetParam();
        return client.fetch(std::move(r), std::move(options));
    }

    HttpResponse run(const HttpRequest& r)
    {
        QFuture<HttpResponse> f = call(r).result();
        EXPECT_TRUE(waitFor(f));
        return f.result();
    }

    std::optional<ServiceError> failure(const HttpRequest& r) { return futureError(call(r).result()); }
    std::optional<ServiceError> failure(const QUrl& url)
    {
        HttpRequest r;
        r.url = url;
        return failure(r);
    }
};

} // namespace

TEST_P(HttpClientTest, AnswersCarryStatusHeadersAndBody)
{
    server.setFile("/prod/catalog.json", R"({"v":1})", "application/json");
    server.setHandler("/prod/echo", [](const FakeRequest& r) {
        FakeResponse out;
        out.status = 201;
        out.body = r.method + ":" + r.body + ":" + r.header("X-Token");
        out.addHeader("X-Seen", "1");
        return out;
    });
    // Error statuses get bodies so the tests can check that the body survives with the status.
    server.setStatus("/prod/broken", 500, "oops");
    server.setStatus("/prod/bad", 400, R"({"detail":"bad ratio"})");

    const HttpResponse file = get(server.url("/prod/catalog.json"));
    EXPECT_EQ(file.status, 200);
    EXPECT_TRUE(file.ok());
    EXPECT_EQ(file.statusText, "OK");
    EXPECT_EQ(file.body, R"({"v":1})");
    // The header is looked up by its lower-case name, so header names match regardless of case.
    EXPECT_EQ(file.header("content-type"), "application/json");
    // The response records the URL it came from; after redirects this is the final one.
    EXPECT_EQ(file.url, server.url("/prod/catalog.json"));

    HttpRequest post;
    post.method = "POST";
    post.url = server.url("/prod/echo");
    post.addHeader("Content-Type", "application/json");
    post.addHeader("X-Token", "t0k");
    post.body = "{}";
    const HttpResponse echoed = run(post);
    EXPECT_EQ(echoed.status, 201);
    EXPECT_EQ(echoed.body, "POST:{}:t0k");
    EXPECT_EQ(echoed.header("X-Seen"), "1");

    // Error statuses are answers, not failures.
    const HttpResponse missing = get(server.url("/prod/none.json"));
    EXPECT_EQ(missing.status, 404);
    EXPECT_FALSE(missing.ok());
    const HttpResponse broken = get(server.url("/prod/broken"));
    EXPECT_EQ(broken.status, 500);
    EXPECT_EQ(broken.body, "oops");
    // Qt files 400 under protocol errors, not content errors.
    const HttpResponse bad = get(server.url("/prod/bad"));
    EXPECT_EQ(bad.status, 400);
    EXPECT_EQ(bad.body, R"({"detail":"bad ratio"})");
}

TEST_P(HttpClientTest, RefusedUrlsNeverLeave)
{
    const QString port = QString::number(server.port());
    const QString outsidePort = QString::number(outside.port());
    // Each URL targets `server`'s real port but leaves the scope in one way: a host name instead
    // of the address, https instead of http, another server, text before "@" that names the
    // allowed host while the real host is outside, a host name that only begins with the allowed
    // address, another scheme, and ".." steps that leave /prod/.
    const QStringList refused = {
        "http://localhost:" + port + "/prod/catalog.json",
        "https://127.0.0.1:" + port + "/prod/catalog.json",
        outside.url("/prod/catalog.json").toString(),
        "http://127.0.0.1:" + port + "@127.0.0.1:" + outsidePort + "/prod/catalog.json",
        "http://127.0.0.1.nip.io:" + port + "/prod/catalog.json",
        "ftp://127.0.0.1:" + port + "/prod/catalog.json",
        server.url("/prod/../../etc/passwd").toString(),
    };
    for (const QString& url : refused) {
        const auto error = failure(QUrl(url));
        ASSERT_TRUE(error.has_value()) << url.toStdString();
        EXPECT_EQ(error->kind(), ServiceError::Kind::UrlNotAllowed) << url.toStdString();
        EXPECT_TRUE(error->message().startsWith(scopeRefusal(""))) << error->what();
    }
    // The full message ends with the URL as given.
    EXPECT_EQ(failure(outside.url("/x")).value().message(), scopeRefusal(outside.url("/x").toString()));
    // No refused URL produced a single request on either server.
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_EQ(outside.requestCount(), 0);
}

TEST_P(HttpClientTest, RedirectsAreCheckedHopByHop)
{
    server.setRedirect("/prod/old", "/prod/new");
    server.setFile("/prod/new", "moved");
    const HttpResponse moved = get(server.url("/prod/old"));
    EXPECT_EQ(moved.status, 200);
    EXPECT_EQ(moved.body, "moved");
    EXPECT_EQ(moved.url, server.url("/prod/new"));

    // Out of scope: the request fails before anything reaches the target.
    server.setRedirect("/prod/away", outside.url("/stolen").toString(), 307);
    const auto away = failure(server.url("/prod/away"));
    ASSERT_TRUE(away.has_value());
    EXPECT_EQ(away->message(), scopeRefusal(outside.url("/stolen").toString()));
    // Same port and path as an allowed URL, but reached through the name localhost, which the
    // scope does not accept.
    server.setRedirect("/prod/sneaky", "http://localhost:" + QString::number(server.port()) + "/prod/new");
    EXPECT_EQ(failure(server.url("/prod/sneaky")).value().kind(), ServiceError::Kind::UrlNotAllowed);
    EXPECT_EQ(outside.requestCount(), 0);
    // /prod/new was fetched once, by the first redirect; the refused localhost hop never arrived.
    EXPECT_EQ(server.requestCount("/prod/new"), 1);

    server.setRedirect("/prod/loop", "/prod/loop");
    const auto loop = failure(server.url("/prod/loop"));
    ASSERT_TRUE(loop.has_value());
    EXPECT_EQ(loop->message(), "too many redirects");
    // The first request plus MAX_REDIRECTS followed hops each reach the server; the redirect after
    // that is refused instead of followed.
    EXPECT_EQ(server.requestCount("/prod/loop"), HttpClient::MAX_REDIRECTS + 1);
}

TEST_P(HttpClientTest, RedirectsChangeMethodsAndDropCredentialsAcrossOrigins)
{
    auto echo = [](const FakeRequest& r) {
        FakeResponse out;
        // The echoed body reads method:body:Authorization:X-Custom, so each case shows which parts
        // survived the hop.
        out.body = r.method + ":" + r.body + ":" + r.header("Authorization") + ":" + r.header("X-Custom");
        return out;
    };
    server.setHandler("/prod/result", echo);
    other.setHandler("/api/v1/result", echo);
    struct Case
    {
        const char* from;
        QString to;
        int status;
        QByteArray expected;
    };
    // 303 and 302 turn the POST into a GET without a body. 307 and 308 keep method and body. A 307
    // to another origin keeps both but drops Authorization, while X-Custom survives every hop.
    const Case cases[] = {
        {"/prod/see-other", "/prod/result", 303, "GET::Bearer s:c"},
        {"/prod/found", "/prod/result", 302, "GET::Bearer s:c"},
        {"/prod/temporary", "/prod/result", 307, "POST:body:Bearer s:c"},
        {"/prod/permanent", "/prod/result", 308, "POST:body:Bearer s:c"},
        {"/prod/cross", other.url("/api/v1/result").toString(), 307, "POST:body::c"},
    };
    for (const Case& c : cases) {
        server.setRedirect(c.from, c.to, c.status);
        HttpRequest r;
        r.method = "POST";
        r.url = server.url(c.from);
        r.body = "body";
        r.addHeader("Content-Type", "text/plain");
        r.addHeader("Authorization", "Bearer s");
        r.addHeader("X-Custom", "c");
        const HttpResponse answer = run(r);
        EXPECT_EQ(answer.body, c.expected) << c.from;
    }
    // The body's type goes with the body.
    EXPECT_TRUE(server.requests("/prod/result")[0].header("Content-Type").isEmpty());
    EXPECT_EQ(server.requests("/prod/result")[2].header("Content-Type"), "text/plain");

    // A request whose credentials belong to one path drops them on a
    // same-origin redirect leaving it.
    server.setRedirect("/prod/scoped", "/prod/result", 307);
    HttpRequest scoped;
    scoped.url = server.url("/prod/scoped");
    scoped.addHeader("Authorization", "Bearer s");
    scoped.addHeader("X-Custom", "c");
    // The default method is GET, so the answer "GET:::c" shows no body, no Authorization once the
    // path leaves /prod/scoped, and X-Custom kept.
    scoped.keepsCredentials = [](const QUrl& url) { return url.path().startsWith("/prod/scoped"); };
    EXPECT_EQ(run(scoped).body, "GET:::c");
}

TEST_P(HttpClientTest, ProgressAbortAndBrokenTransfers)
{
    server.setFile("/prod/big.png", QByteArray(10000, 'x'));
    // The file is served in 1000-byte chunks, so progress is reported in several steps, not once.
    server.setChunked("/prod/big.png", 1000);
    QObject context;
    qint64 lastReceived = -1;
    FetchOptions options;
    options.context = &context;
    options.onDownloadProgress = [&](qint64 received, qint64) { lastReceived = received; };
    HttpRequest big;
    big.url = server.url("/prod/big.png");
    QFuture<HttpResponse> whole = call(big, options).result();
    ASSERT_TRUE(waitFor(whole));
    EXPECT_EQ(whole.result().body.size(), 10000);
    // Progress reports may arrive after the future has finished, so the test waits for the last
    // one to reach the full 10000 bytes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return lastReceived == 10000; }, 5000));

    server.setFile("/prod/slow", "late");
    server.hold("/prod/slow");
    HttpRequest slow;
    slow.url = server.url("/prod/slow");
    const HttpCall held = call(slow);
    // The abort comes only once the server holds the request, so it hits a call that is in flight.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.heldCount("/prod/slow") == 1; }, 10000));
    held.abort();
    const auto aborted = futureError(held.result());
    ASSERT_TRUE(aborted.has_value());
    EXPECT_EQ(aborted->kind(), ServiceError::Kind::Aborted);
    server.release("/prod/slow");
    held.abort(); // after the end: nothing happens

    server.setFile("/prod/cut.png", QByteArray(5000, 'c'));
    // The server closes the connection after 1000 of 5000 bytes; a cut-off body fails as Network
    // instead of giving a short answer.
    server.setDropConnection("/prod/cut.png", 1000);
    EXPECT_EQ(failure(server.url("/prod/cut.png")).value().kind(), ServiceError::Kind::Network);
}

TEST_P(HttpClientTest, NobodyListening)
{
    int freePort = 0;
    {
        // The server frees its port when destroyed, leaving a port where nobody is likely to
        // listen.
        FakeHttpServer gone;
        freePort = gone.port();
    }
    QProcessEnvironment env;
    env.insert(ConfigRecord::LIVE_ENGINE_URL_VARIABLE, "http://127.0.0.1:" + QString::number(freePort));
    // This client's engine scope is the free port, so the request passes the scope check and fails
    // on the connection, as Network.
    HttpClient engine(std::make_shared<const CapabilitySet>(CapabilitySet::production(ConfigRecord::fromEnvironment(env))));
    HttpRequest r;
    r.url = QUrl("http://127.0.0.1:" + QString::number(freePort) + "/api/v1/version");
    r.sendOnce = GetParam();
    const auto error = futureError(engine.fetch(r).result());
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), ServiceError::Kind::Network);
}

TEST_P(HttpClientTest, CallableFromWorkerThreads)
{
    server.setFile("/prod/a", "A");
    QFuture<HttpResponse> fromWorker;
    std::thread worker([&] {
        HttpRequest r;
        r.url = server.url("/prod/a");
        r.sendOnce = GetParam();
        // fetch is called and returns on a thread with no event loop of its own; the future is
        // awaited on the test thread after the join.
        fromWorker = client.fetch(r).result();
    });
    worker.join();
    ASSERT_TRUE(waitFor(fromWorker));
    EXPECT_EQ(fromWorker.result().body, "A");
}

TEST_P(HttpClientTest, PendingCallsFailWhenTheClientGoes)
{
    server.hold("/prod/slow");
    auto shortLived = std::make_unique<HttpClient>(set);
    HttpRequest r;
    r.url = server.url("/prod/slow");
    r.sendOnce = GetParam();
    QFuture<HttpResponse> pending = shortLived->fetch(r).result();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.heldCount("/prod/slow") == 1; }, 10000));
    // Destroying the client ends its pending call with Aborted while the server still holds the
    // request.
    shortLived.reset();
    EXPECT_EQ(futureError(pending).value().kind(), ServiceError::Kind::Aborted);
    server.release("/prod/slow");
}

TEST(HttpClient, CancellingNeedsItsOwnPermission)
{
    FakeHttpServer server;
    server.hold("/x");
    // A capability set built by hand: scope 2 allows URLs below the server, and only the fetch
    // command is granted with that scope, so fetching works while cancelling, a separate command,
    // is refused.
    CapabilitySet fetchOnly;
    Scope scope;
    scope.allow.emplace_back(*UrlPattern::below(server.baseUrl()));
    fetchOnly.setCommandScope(2, scope);
    fetchOnly.grant("plugin:http|fetch", CommandGrant{"main", GrantContext::Local, 2});
    HttpClient client(std::make_shared<const CapabilitySet>(fetchOnly));
    HttpRequest r;
    r.url = server.url("/x");
    const HttpCall call = client.fetch(r);
    const auto error = errorOf([&] { call.abort(); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->message(), "Command plugin:http|fetch_cancel not allowed by ACL");
    server.release("/x");
    // After release, the held request completes normally even though its abort was refused.
    ASSERT_TRUE(waitFor(call.result()));
}

// A call handed to two waiters (a screen and a time-out race, say): both
// hear its end, whether it is an answer or a refusal.
TEST_P(HttpClientTest, EveryWaiterOfACallHearsItsEnd)
{
    server.setFile("/prod/a", "A");
    HttpRequest allowed;
    allowed.url = server.url("/prod/a");
    HttpRequest refused;
    refused.url = outside.url("/x");

    // One allowed fetch and one refused by scope, so both endings are heard by two waiters.
    for (const HttpRequest& r : {allowed, refused}) {
        SCOPED_TRACE(r.url.toString().toStdString());
        const HttpCall both = call(r);
        QObject screen;
        QList<QByteArray> heard;
        // Two continuations on the same future, both tied to `screen`'s lifetime.
        for (int i = 0; i < 2; ++i) {
            both.result()
                .then(&screen, [&heard](const HttpResponse& response) { heard.append(response.body); })
                .onFailed(&screen, [&heard](const ServiceError& e) { heard.append(e.what()); });
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return heard.size() == 2; }, 10000));
        EXPECT_EQ(heard[0], heard[1]);
        // A refusal reaches onFailed with the scope message, so both waiters hear the same bytes
        // in either case.
        EXPECT_EQ(heard[0], r.url == allowed.url ? "A" : scopeRefusal(refused.url.toString()).toUtf8());
    }
}

// False names the Qt network transport and true the send-once one; the names appear in the test
// ids.
INSTANTIATE_TEST_SUITE_P(Transports, HttpClientTest, ::testing::Values(false, true),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "SentOnce" : "QtNetwork"; });

// A peer that reads a whole request and closes the connection without a word:
// the request fails as unanswered, and the peer has seen it once.
TEST(HttpClientSentOnce, ADroppedConnectionIsNeverWrittenAgain)
{
    DroppingFront front;
    QProcessEnvironment env;
    env.insert(ConfigRecord::LIVE_ENGINE_URL_VARIABLE, front.baseUrl());
    HttpClient client(std::make_shared<const CapabilitySet>(CapabilitySet::production(ConfigRecord::fromEnvironment(env))));
    struct Case
    {
        QByteArray method;
        QByteArray body;
    };
    // A 200000-byte body checks that a large body is still written once; bodiless POST and DELETE
    // are covered too.
    const Case cases[] = {{"GET", {}}, {"POST", QByteArray(200000, 'm')}, {"POST", {}}, {"DELETE", {}}, {"PUT", "x"}};
    int sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method.toStdString());
        HttpRequest r;
        r.method = c.method;
        r.url = QUrl(front.baseUrl() + "/api/v1/events/ev1/masks?capture_mode=gif");
        r.body = c.body;
        r.sendOnce = true;
        const auto error = futureError(client.fetch(r).result());
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind(), ServiceError::Kind::Network);
        // Give a resend every chance to show.
        QTest::qWait(100);
        // The dropped count grows by exactly one per case, so no request was written a second
        // time.
        EXPECT_EQ(front.droppedCount("/api/v1/events/ev1/masks"), ++sent);
        EXPECT_TRUE(front.lastDropped().endsWith(c.body));
        // The peer saw the request line with its query string intact, and the body at the end.
        EXPECT_TRUE(front.lastDropped().startsWith(c.method + " /api/v1/events/ev1/masks?capture_mode=gif HTTP/1.1\r\n"));
    }
}
