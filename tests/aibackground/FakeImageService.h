#pragma once

// The maker's image service as the tests need it: an HTTPS server on
// 127.0.0.1 (the committed test certificate, trusted by trustTestCertificate)
// that answers each path with a canned reply, holds a request until the
// server stops, or cuts its body short, and logs every request with its
// headers and body.

#include "support/FakeHttpServer.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

namespace vellumo::test {

struct FakeReply
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    // Nothing is answered until the server stops.
    bool hold = false;
    // Sends the headers and this many bytes of the body, then closes.
    qsizetype dropAfter = -1;
};

class FakeImageService
{
public:
    FakeImageService();
    ~FakeImageService();
    FakeImageService(const FakeImageService&) = delete;
    FakeImageService& operator=(const FakeImageService&) = delete;

    QString baseUrl() const; // "https://127.0.0.1:<port>"
    void answer(const QString& path, FakeReply reply);
    QList<FakeRequest> requests(const QString& path = {}) const;

    // Adds the test certificate to the process's default TLS configuration.
    static void trustTestCertificate();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace vellumo::test
