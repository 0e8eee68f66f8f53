#pragma once

#include "config/CapabilitySet.h"
#include "core/Futures.h"
#include "platform/CommandGate.h"
#include "platform/HttpOnceExchange.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

namespace vellumo {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct HttpRequest
{
    QByteArray method = "GET";
    QUrl url;
    HttpHeaders headers;
    QByteArray body;
    // Where the request's credentials may follow a redirect. Without it they
    // follow on the same origin only, as in a browser; with it a redirect to
    // a URL it refuses drops them even on the same origin (a credential meant
    // for one path of a server).
    std::function<bool(const QUrl&)> keepsCredentials;
    // Written to the wire once at most, on a connection of its own: a peer
    // that drops the connection before answering fails the request instead
    // of receiving it a second time. For requests the peer acts upon (an
    // upload, a paid generation, a report), which nothing may repeat behind
    // the caller's back.
    bool sendOnce = false;

    void addHeader(const QByteArray& name, const QByteArray& value) { headers.append(qMakePair(name, value)); }
};

struct HttpResponse
{
    int status = 0;
    QByteArray statusText;
    QUrl url; // after redirects
    HttpHeaders headers;
    QByteArray body;

    bool ok() const { return status >= 200 && status < 300; }
    // The first value of a header, by case-insensitive name; empty when absent.
    QByteArray header(const QByteArray& name) const;
};

struct FetchOptions
{
    // The callbacks run on this object's thread, and no longer once it is
    // destroyed; without a context they run on the client's thread.
    QPointer<QObject> context;
    std::function<void(qint64 received, qint64 total)> onDownloadProgress; // total -1 when unknown
    std::function<void(qint64 sent, qint64 total)> onUploadProgress;
};

struct HttpCallState;
struct HttpHop;

// One request in flight.
class HttpCall
{
public:
    HttpCall() = default;

    // The response, whatever its status; fails with ServiceError on a refusal
    // (ACL, URL scope, also for a redirect target), a network failure, a
    // cut-off body or an abort. Each call answers a future of its own, so
    // the call may be handed to several waiters.
    QFuture<HttpResponse> result() const { return m_result.future(); }
    // Stops the request from any thread; its result fails with Aborted.
    // Throws "Command plugin:http|fetch_cancel not allowed by ACL" when refused.
    void abort() const;

private:
    friend class HttpClient;
    std::shared_ptr<HttpCallState> m_state;
    SharedFuture<HttpResponse> m_result;
};

// HTTP over QNetworkAccessManager, limited by the capability set: a URL
// outside the fetch scope fails with "url not allowed on the configured
// scope: <url>" before anything is sent. Redirects are followed by hand:
// each target is checked against the scope before a byte goes to it, the
// method and body change as browsers change them, and credentials are not
// carried to another origin. There is no time limit: callers race their own
// and abort.
//
// Lives on the thread that creates it; fetch() and abort() may be called
// from any thread.
class HttpClient : public QObject
{
    Q_OBJECT

public:
    static constexpr int MAX_REDIRECTS = 20;

    explicit HttpClient(std::shared_ptr<const CapabilitySet> capabilities, QObject* parent = nullptr,
        QString window = QString::fromLatin1(CapabilitySet::MAIN_WINDOW));
    ~HttpClient() override;

    HttpCall fetch(HttpRequest request, FetchOptions options = {});

private:
    void start(const std::shared_ptr<HttpCallState>& state);
    void onFinished(const std::shared_ptr<HttpCallState>& state, QNetworkReply* reply);
    void onExchangeFinished(const std::shared_ptr<HttpCallState>& state, HttpOnceExchange* exchange);
    void onHop(const std::shared_ptr<HttpCallState>& state, HttpHop hop);
    void finish(const std::shared_ptr<HttpCallState>& state, std::optional<HttpResponse> response, std::exception_ptr error);

    CommandGate m_gate;
    std::optional<CommandScope> m_fetchScope;
    bool m_cancelAllowed = false;
    QNetworkAccessManager* m_nam = nullptr;
    QMutex m_activeMutex;
    std::vector<std::shared_ptr<HttpCallState>> m_active;
};

} // namespace vellumo
