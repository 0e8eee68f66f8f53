#pragma once

// Requests to the catalogue server with the limits every one of them needs:
// a silent server fails after an idle time instead of holding the
// synchronisation forever, and a body over its cap is cut off instead of
// filling memory and disk.

#include "platform/HttpClient.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <functional>
#include <stdexcept>

namespace vellumo {

struct CatalogueLimits
{
    static constexpr int IDLE_MS = 30000;
    static constexpr qint64 MAX_JSON_BYTES = qint64(32) * 1024 * 1024;
    static constexpr qint64 MAX_PIECE_BYTES = qint64(64) * 1024 * 1024;
    static constexpr int PIECE_DOWNLOAD_TIMEOUT_MS = 120000;

    int idleMs = IDLE_MS;
    qint64 maxJsonBytes = MAX_JSON_BYTES;
    qint64 maxPieceBytes = MAX_PIECE_BYTES;
    int pieceTimeoutMs = PIECE_DOWNLOAD_TIMEOUT_MS;
};

// The server answered with a status that is not a success: "HTTP <status>".
class CatalogHttpError : public std::runtime_error
{
public:
    explicit CatalogHttpError(int status, const QString& detail = {});
    int status() const { return m_status; }

private:
    int m_status;
};

// A transfer stopped by the program: no byte for the idle time, or a body
// over its cap.
class CatalogTransferError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// GET (or the request's method) through `http`; the answer whatever its
// status. Fails with CatalogTransferError when no byte arrives for `idleMs`
// or the body passes `maxBytes` (the request is then aborted), and with the
// client's failure otherwise. Call from `context`'s thread.
QFuture<HttpResponse> fetchWithLimits(
    HttpClient& http, QObject* context, HttpRequest request, int idleMs, qint64 maxBytes);

// The same, with a way to stop the request (a caller's own time limit):
// after abort() no byte of it is delivered.
struct LimitedFetch
{
    QFuture<HttpResponse> result;
    std::function<void()> abort;
};
LimitedFetch startLimitedFetch(HttpClient& http, QObject* context, HttpRequest request, int idleMs, qint64 maxBytes);

} // namespace vellumo
