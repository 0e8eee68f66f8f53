#pragma once

// A front on 127.0.0.1 (a free port) for a FakeHttpServer, for peers that
// drop a connection after reading a request: a request to a path told to
// drop is read whole (headers and its Content-Length body), logged, and its
// connection is closed without a byte of answer, the way a server ends a
// keep-alive connection it no longer wants. Every other request goes to the
// upstream server as it came, and its answer comes back as the upstream
// wrote it. Without an upstream every request is dropped.
//
//   FakeLiveEngine engine;
//   DroppingFront front(engine.server().port());
//   front.drop(FakeLiveEngine::path("/events/ev1/masks"));
//   HttpClient http(FakeLiveEngine::capabilitiesFor(front.baseUrl()));
//   ...
//   EXPECT_EQ(front.droppedCount(FakeLiveEngine::path("/events/ev1/masks")), 1);
//
// Paths are compared without their query.

#include <QByteArray>
#include <QString>

#include <memory>

namespace vellumo::test {

class DroppingFront
{
public:
    // `upstreamPort` 0: no upstream, every request is dropped.
    explicit DroppingFront(int upstreamPort = 0);
    ~DroppingFront();
    DroppingFront(const DroppingFront&) = delete;
    DroppingFront& operator=(const DroppingFront&) = delete;

    int port() const;
    QString baseUrl() const; // "http://127.0.0.1:<port>", no final "/"

    void drop(const QString& path);
    // Requests read and dropped, for one path or for all.
    int droppedCount(const QString& path) const;
    int droppedCount() const;
    // The raw bytes of the last dropped request (headers and body).
    QByteArray lastDropped() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace vellumo::test
