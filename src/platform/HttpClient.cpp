/*
 * Runs each fetch as a chain of hops on the client's thread. fetch() checks the ACL and URL scope,
 * then builds an HttpCallState that the caller's HttpCall and m_active both hold. start() sends
 * the current hop through QNetworkAccessManager, or through an HttpOnceExchange for sendOnce
 * requests. Either transport's end becomes an HttpHop in onFinished() or onExchangeFinished().
 * onHop() then either rewrites the request for a redirect and calls start() again, or hands the
 * outcome to finish(), which settles the promise once and drops the state from m_active; the
 * destructor settles whatever is still active with Aborted.
 */
#include "platform/HttpClient.h"

#include "config/ServiceError.h"
#include "core/Futures.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPromise>
#include <QThread>

#include <atomic>

namespace vellumo {

// Shared by the HttpCall, the active list and every connected lambda, so it outlives the
// transports; done marks the promise as settled and is checked by each path that could settle it
// again.
struct HttpCallState
{
    QPromise<HttpResponse> promise;
    // Set from any thread by abort() or the destructor and read on the client thread at each step,
    // so an abort that lands between hops still stops the chain.
    std::atomic<bool> abortRequested{false};
    bool done = false; // client thread only
    // Copied from the client at fetch() time; abort() throws when it is false.
    bool cancelAllowed = false;
    // The client's thread, reached from whichever thread aborts; calls are
    // dropped once the client is gone.
    ContextQueue clientCalls;
    QThread* clientThread = nullptr;
    QPointer<QNetworkReply> reply; // client thread only
    QPointer<HttpOnceExchange> exchange; // client thread only, for requests sent once
    HttpRequest request;           // the current hop
    FetchOptions options;
    bool hasContext = false;
    ContextQueue contextCalls; // the options' context, when given
    // Redirects already followed; onHop() fails the call once this reaches MAX_REDIRECTS.
    int redirects = 0;
};

// What one hop of a request brought back, whichever transport carried it.
struct HttpHop
{
    bool answered = false; // a status line and a complete body arrived
    QString error;         // why not, when not
    int status = 0;
    QByteArray statusText;
    QUrl url;
    HttpHeaders headers;
    QByteArray body;

    // The first header of that name, compared without case, or empty; onHop() reads Location
    // through it.
    QByteArray header(const QByteArray& name) const
    {
        for (const auto& h : headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return h.second;
        return {};
    }
};

namespace {

ServiceError aborted()
{
    return {ServiceError::Kind::Aborted, QStringLiteral("Request cancelled")};
}

QString shownUrl(const QUrl& url)
{
    // Drops any password before the URL goes into an error message.
    return url.toString(QUrl::RemovePassword | QUrl::FullyEncoded);
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && a.port(a.scheme() == QLatin1String("https") ? 443 : 80) == b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

void removeHeader(HttpHeaders& headers, const QByteArray& name)
{
    // Removes every header of that name, whatever its case.
    headers.removeIf([&name](const auto& h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
}

// An answer whose status line arrived and whose body is complete, even when
// the status is an error, is a response; anything cut short is a failure.
bool isHttpAnswer(QNetworkReply::NetworkError error, bool hasStatus)
{
    if (error == QNetworkReply::NoError)
        return true;
    const int code = int(error);
    // Qt reports a 400 as a protocol error, the other 4xx as content errors.
    const bool contentOrServer = (code >= 201 && code <= 299) || (code >= 401 && code <= 499)
        || error == QNetworkReply::ProtocolInvalidOperationError;
    // Qt's content errors (201 to 299) stand for 4xx statuses and its server errors (401 to 499)
    // for 5xx; such an error counts as an answer only with a status, so a 404 with its body
    // resolves as a response while a refused connection, with no status, stays a failure.
    return hasStatus && contentOrServer;
}

template <typename F>
void deliver(const HttpCallState& state, F&& f)
{
    // Without a context the callback runs at once, on the client's thread where the transport
    // signals arrive; with one it is posted to the context's queue.
    if (!state.hasContext) {
        f();
        return;
    }
    state.contextCalls.post("fetch", std::forward<F>(f));
}

} // namespace

QByteArray HttpResponse::header(const QByteArray& name) const
{
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

void HttpCall::abort() const
{
    // A call refused in fetch() has no state, so aborting it does nothing.
    if (!m_state)
        return;
    if (!m_state->cancelAllowed)
        throw ServiceError::commandNotAllowed(CapabilitySet::commandKey(QStringLiteral("http"), QStringLiteral("fetch_cancel")));
    // Set before the transport is touched, so whichever of start() or the finished handlers runs
    // next settles the call with Aborted, even when no transport exists yet.
    m_state->abortRequested = true;
    // Aborting a transport makes it emit finished, which reaches onFinished() or
    // onExchangeFinished() and settles the promise there.
    const auto abortTransport = [state = m_state] {
        if (state->reply)
            state->reply->abort();
        if (state->exchange)
            state->exchange->abort();
    };
    // On the client's thread the transport is stopped now (the client, if
    // gone, took its replies with it); from elsewhere the call waits for
    // that thread and is dropped with the client.
    if (QThread::currentThread() == m_state->clientThread)
        abortTransport();
    else
        m_state->clientCalls.post("fetch_cancel", abortTransport);
}

HttpClient::HttpClient(std::shared_ptr<const CapabilitySet> capabilities, QObject* parent, QString window)
    : QObject(parent)
    , m_gate(std::move(capabilities), QStringLiteral("http"), std::move(window))
    , m_fetchScope(m_gate.find(QStringLiteral("fetch")))
    , m_cancelAllowed(m_gate.find(QStringLiteral("fetch_cancel")).has_value())
    , m_nam(new QNetworkAccessManager(this))
{
    // Qt never follows redirects itself; onHop() follows them so each target is checked against
    // the scope first.
    m_nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

HttpClient::~HttpClient()
{
    // The active list is taken under the lock and worked on outside it.
    std::vector<std::shared_ptr<HttpCallState>> active;
    {
        QMutexLocker lock(&m_activeMutex);
        active.swap(m_active);
    }
    for (const auto& state : active) {
        state->abortRequested = true;
        if (state->reply) {
            // Disconnected before the abort so the finished handlers never run against this
            // half-destroyed client; the promise is settled directly below instead.
            state->reply->disconnect(this);
            state->reply->abort();
        }
        if (state->exchange) {
            state->exchange->disconnect(this);
            state->exchange->abort();
        }
        if (!state->done) {
            state->done = true;
            state->promise.setException(std::make_exception_ptr(aborted()));
            state->promise.finish();
        }
    }
    // Deleted here, after every handler is cut off, instead of later by QObject's child cleanup.
    delete m_nam;
    m_nam = nullptr;
}

HttpCall HttpClient::fetch(HttpRequest request, FetchOptions options)
{
    HttpCall call;
    // Refusals fail at once with a call that has no state: nothing is queued or sent, and abort()
    // has nothing to stop.
    if (!m_fetchScope) {
        call.m_result = SharedFuture(failedFuture<HttpResponse>(ServiceError::commandNotAllowed(m_gate.key(QStringLiteral("fetch")))));
        return call;
    }
    if (!m_fetchScope->allowsUrl(request.url)) {
        call.m_result = SharedFuture(failedFuture<HttpResponse>(ServiceError::urlNotAllowed(shownUrl(request.url))));
        return call;
    }
    auto state = std::make_shared<HttpCallState>();
    state->cancelAllowed = m_cancelAllowed;
    // The call is tied to this client's thread: abort() from elsewhere posts to clientCalls, and
    // start() and every transport signal run there.
    state->clientCalls = ContextQueue(this);
    state->clientThread = thread();
    state->request = std::move(request);
    state->hasContext = !options.context.isNull();
    if (state->hasContext)
        state->contextCalls = ContextQueue(options.context.data());
    state->options = std::move(options);
    state->promise.start();
    call.m_state = state;
    // The future is taken before start() can settle the promise.
    call.m_result = SharedFuture(state->promise.future());
    {
        QMutexLocker lock(&m_activeMutex);
        // Listed before start() so the destructor can settle it even while a queued start is still
        // pending.
        m_active.push_back(state);
    }
    // From another thread the start is queued to the client's thread, which owns the
    // QNetworkAccessManager.
    if (QThread::currentThread() == thread())
        start(state);
    else
        QMetaObject::invokeMethod(this, [this, state] { start(state); }, Qt::QueuedConnection);
    return call;
}

void HttpClient::start(const std::shared_ptr<HttpCallState>& state)
{
    // The destructor or an earlier finish may already have settled the call, for instance when a
    // queued start arrives late.
    if (state->done)
        return;
    if (state->abortRequested) {
        finish(state, std::nullopt, std::make_exception_ptr(aborted()));
        return;
    }
    const HttpRequest& r = state->request;
    if (r.sendOnce) {
        auto* exchange = new HttpOnceExchange(r.method, r.url, r.headers, r.body, this);
        state->exchange = exchange;
        connect(exchange, &HttpOnceExchange::downloadProgress, this, [state](qint64 received, qint64 total) {
            if (auto cb = state->options.onDownloadProgress)
                deliver(*state, [cb, received, total] { cb(received, total); });
        });
        connect(exchange, &HttpOnceExchange::uploadProgress, this, [state](qint64 sent, qint64 total) {
            if (auto cb = state->options.onUploadProgress)
                deliver(*state, [cb, sent, total] { cb(sent, total); });
        });
        connect(exchange, &HttpOnceExchange::finished, this,
            [this, state, exchange] { onExchangeFinished(state, exchange); });
        // Checked again once the exchange exists: an abort posted earlier from another thread
        // found no transport to stop.
        if (state->abortRequested)
            exchange->abort();
        else
            exchange->start();
        return;
    }
    QNetworkRequest req(r.url);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto& [name, value] : r.headers)
        req.setRawHeader(name, value);

    QNetworkReply* reply = nullptr;
    // A GET with a body, or any method other than GET and HEAD, goes through sendCustomRequest
    // with the method uppercased.
    const QByteArray method = r.method.toUpper();
    if (method == "GET" && r.body.isEmpty())
        reply = m_nam->get(req);
    else if (method == "HEAD")
        reply = m_nam->head(req);
    else
        reply = m_nam->sendCustomRequest(req, method, r.body);
    state->reply = reply;

    connect(reply, &QNetworkReply::downloadProgress, this, [state](qint64 received, qint64 total) {
        if (auto cb = state->options.onDownloadProgress)
            deliver(*state, [cb, received, total] { cb(received, total); });
    });
    connect(reply, &QNetworkReply::uploadProgress, this, [state](qint64 sent, qint64 total) {
        if (auto cb = state->options.onUploadProgress)
            deliver(*state, [cb, sent, total] { cb(sent, total); });
    });
    connect(reply, &QNetworkReply::finished, this, [this, state, reply] { onFinished(state, reply); });
    // As for the exchange, an abort that came before the reply existed is applied now.
    if (state->abortRequested)
        reply->abort();
}

void HttpClient::onFinished(const std::shared_ptr<HttpCallState>& state, QNetworkReply* reply)
{
    // Only scheduled for deletion, so the reply's attributes and body stay readable below.
    reply->deleteLater();
    // Only this hop's own pointer is cleared.
    if (state->reply == reply)
        state->reply = nullptr;
    if (state->done)
        return;
    if (state->abortRequested) {
        finish(state, std::nullopt, std::make_exception_ptr(aborted()));
        return;
    }
    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    HttpHop hop;
    // No status attribute, as on a refused connection, gives 0, which makes any error a failure in
    // isHttpAnswer().
    hop.status = statusAttr.isValid() ? statusAttr.toInt() : 0;
    hop.answered = isHttpAnswer(reply->error(), hop.status > 0);
    if (!hop.answered) {
        hop.error = reply->errorString();
    } else {
        hop.statusText = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
        hop.url = reply->url();
        for (const auto& [name, value] : reply->rawHeaderPairs())
            hop.headers.append(qMakePair(name, value));
        hop.body = reply->readAll();
    }
    onHop(state, std::move(hop));
}

void HttpClient::onExchangeFinished(const std::shared_ptr<HttpCallState>& state, HttpOnceExchange* exchange)
{
    exchange->deleteLater();
    if (state->exchange == exchange)
        state->exchange = nullptr;
    if (state->done)
        return;
    if (state->abortRequested) {
        finish(state, std::nullopt, std::make_exception_ptr(aborted()));
        return;
    }
    HttpHop hop;
    // The exchange always leaves an error text when it fails, so an empty one means a status line
    // and a complete body arrived.
    hop.answered = exchange->errorString().isEmpty();
    hop.error = exchange->errorString();
    hop.status = exchange->status();
    hop.statusText = exchange->reasonPhrase();
    hop.url = exchange->url();
    hop.headers = exchange->headers();
    hop.body = exchange->body();
    onHop(state, std::move(hop));
}

void HttpClient::onHop(const std::shared_ptr<HttpCallState>& state, HttpHop hop)
{
    // A redirect needs an answered 301, 302, 303, 307 or 308 with a Location; any other answer, or
    // a redirect status without Location, is returned as a response.
    const QByteArray location = hop.header("Location");
    if (hop.answered && isRedirect(hop.status) && !location.isEmpty()) {
        const QUrl target = hop.url.resolved(QUrl::fromEncoded(location));
        // With MAX_REDIRECTS at 20, twenty redirects are followed and a twenty-first fails.
        if (state->redirects >= MAX_REDIRECTS) {
            finish(state, std::nullopt,
                std::make_exception_ptr(ServiceError(ServiceError::Kind::Network, QStringLiteral("too many redirects"))));
            return;
        }
        // m_fetchScope is set here, since fetch() starts nothing without it.
        if (!target.isValid() || !m_fetchScope->allowsUrl(target)) {
            finish(state, std::nullopt, std::make_exception_ptr(ServiceError::urlNotAllowed(shownUrl(target))));
            return;
        }
        HttpRequest& next = state->request;
        const QByteArray method = next.method.toUpper();
        // A 303 turns anything but HEAD into a bodiless GET, and 301 or 302 do so only for POST;
        // 307 and 308 keep method and body, so a PUT redirected by 307 is sent again as PUT with
        // its body.
        if ((hop.status == 303 && method != "HEAD") || ((hop.status == 301 || hop.status == 302) && method == "POST")) {
            next.method = "GET";
            next.body.clear();
            removeHeader(next.headers, "Content-Type");
            removeHeader(next.headers, "Content-Length");
        }
        // Credentials are dropped when the origin changes, or when the request's keepsCredentials
        // refuses the target even on the same origin.
        if (!sameOrigin(next.url, target) || (next.keepsCredentials && !next.keepsCredentials(target))) {
            removeHeader(next.headers, "Authorization");
            removeHeader(next.headers, "Cookie");
            removeHeader(next.headers, "Proxy-Authorization");
        }
        next.url = target;
        ++state->redirects;
        // The next hop reuses this state and promise, so the caller sees only the last hop's
        // response.
        start(state);
        return;
    }

    if (!hop.answered) {
        finish(state, std::nullopt, std::make_exception_ptr(ServiceError(ServiceError::Kind::Network, hop.error)));
        return;
    }
    HttpResponse response;
    response.status = hop.status;
    response.statusText = std::move(hop.statusText);
    response.url = std::move(hop.url);
    response.headers = std::move(hop.headers);
    response.body = std::move(hop.body);
    finish(state, std::move(response), nullptr);
}

void HttpClient::finish(
    const std::shared_ptr<HttpCallState>& state, std::optional<HttpResponse> response, std::exception_ptr error)
{
    // A second settle, from a late handler or after the destructor, is ignored.
    if (state->done)
        return;
    state->done = true;
    {
        QMutexLocker lock(&m_activeMutex);
        // Removed under the lock because fetch() and the destructor reach m_active from other
        // threads.
        std::erase(m_active, state);
    }
    if (error)
        state->promise.setException(error);
    else
        state->promise.addResult(std::move(*response));
    state->promise.finish();
}

} // namespace vellumo

#include "moc_HttpClient.cpp"
