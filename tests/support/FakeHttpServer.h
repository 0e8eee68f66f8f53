#pragma once

// An HTTP server on 127.0.0.1 (a free port) for tests that talk to the
// network: in-memory files, per-path status overrides, redirects, delays, a
// gate that holds requests until released, ETag / Last-Modified validators
// answered with 304, chunked bodies, generated bodies of any size, bodies that
// stall after some bytes, dropped connections and a thread-safe log
// of every request. It answers from its own threads; tests wait with
// QTest::qWaitFor, never with sleeps.
//
//   FakeHttpServer server;
//   server.setFile("/prod/catalog.json", R"({"collections":[]})", "application/json");
//   qputenv("VELLUMO_CATALOGUE_URL", server.url("/prod/").toString().toUtf8());
//   ...
//   EXPECT_EQ(server.requestCount("/prod/catalog.json"), 1);
//
// Paths are compared without their query. Every response closes its
// connection, and bodies are never compressed, so byte counts are exact.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <memory>

namespace vellumo::test {

using FakeHeaders = QList<QPair<QByteArray, QByteArray>>;

struct FakeRequest
{
    QByteArray method;
    QString path;  // decoded, without the query
    QString target; // as sent: path and query
    QUrlQuery query;
    FakeHeaders headers;
    QByteArray body;

    // The first value of a header, by case-insensitive name; empty when absent.
    QByteArray header(const QByteArray& name) const;
};

struct FakeResponse
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/octet-stream";
    FakeHeaders headers;

    void addHeader(const QByteArray& name, const QByteArray& value) { headers.append(qMakePair(name, value)); }
};

struct FakeFile
{
    QByteArray body;
    QByteArray contentType = "application/octet-stream";
    QByteArray etag;          // sent as is (include the quotes: "\"v1\"")
    QDateTime lastModified;   // sent when valid
};

class FakeHttpServer
{
public:
    FakeHttpServer();
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    int port() const;
    QString baseUrl() const; // "http://127.0.0.1:<port>", no final "/"
    QUrl url(const QString& path) const;

    // Files answered to GET and HEAD, with 304 when the request's
    // If-None-Match names the ETag or its If-Modified-Since is not older.
    void setFile(const QString& path, const QByteArray& body,
        const QByteArray& contentType = "application/octet-stream");
    void setFile(const QString& path, const FakeFile& file);
    void removeFile(const QString& path);

    // Answers every method on `path` (files and handlers are looked up after
    // the status overrides and redirects below).
    void setHandler(const QString& path, std::function<FakeResponse(const FakeRequest&)> handler);

    // Answers `status` with `body` whatever else `path` holds.
    void setStatus(const QString& path, int status, const QByteArray& body = {});
    void clearStatus(const QString& path);
    // Answers `status` with a Location header.
    void setRedirect(const QString& path, const QString& location, int status = 302);
    // Waits before answering (on the server's thread).
    void setDelay(const QString& path, int milliseconds);
    // Sends the body with chunked transfer encoding, `chunkSize` bytes at a time.
    void setChunked(const QString& path, int chunkSize);
    // Sends the headers and `afterBytes` bytes of the body, then closes the
    // connection.
    void setDropConnection(const QString& path, qsizetype afterBytes = 0);
    // Answers GET and HEAD with a body of `size` bytes made on the fly
    // (`prefix`, then filler), never held in memory: for bodies larger than
    // a test should allocate. `chunked` leaves out the Content-Length.
    void setGeneratedBody(const QString& path, qint64 size,
        const QByteArray& contentType = "application/octet-stream", const QByteArray& prefix = {},
        bool chunked = false);
    // Sends the headers and `afterBytes` bytes of the body, then nothing
    // more until releaseStall(path) (the rest follows) or the server stops.
    void setStall(const QString& path, qsizetype afterBytes);
    void releaseStall(const QString& path);

    // Requests to `path` wait (already logged) until release(path).
    void hold(const QString& path);
    void release(const QString& path);
    // Requests to `path` waiting at the gate right now.
    int heldCount(const QString& path) const;

    QList<FakeRequest> requests() const;
    QList<FakeRequest> requests(const QString& path) const;
    int requestCount() const;
    int requestCount(const QString& path) const;
    void clearLog();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace vellumo::test
