/*
 * Runs an HTTP fetch under an idle timer and a byte cap. One shared LimitedCall holds the promise,
 * the client's call and the timer. Four paths race to settle it: the timer's timeout, the progress
 * callback, the call's own result and the returned abort. The `settled` flag lets only the first
 * of them finish the promise. Progress restarts the idle timer, and a failure stops the timer,
 * aborts the call and rejects the promise with CatalogTransferError.
 */
#include "library/CatalogueFetch.h"

#include "core/Timeouts.h"

#include <QPointer>
#include <QPromise>
#include <QTimer>

#include <memory>

namespace vellumo {

// The message is "HTTP 404", or "HTTP 404 not found" when a detail is given; the space is added
// only together with a detail.
CatalogHttpError::CatalogHttpError(int status, const QString& detail)
    : std::runtime_error(
        (QStringLiteral("HTTP %1").arg(status) + (detail.isEmpty() ? QString() : QLatin1Char(' ') + detail)).toStdString())
    , m_status(status)
{
}

namespace {

struct LimitedCall
{
    QPromise<HttpResponse> promise;
    // Set by the first outcome and checked by every later one, so the promise is finished only
    // once.
    bool settled = false;
    HttpCall call;
    // A QPointer because the timer belongs to `context` and is released in stop(); once it is
    // deleted, the pointer reads as null.
    QPointer<QTimer> idle;

    void stop()
    {
        settled = true;
        if (idle) {
            idle->stop();
            // deleteLater rather than delete, because stop() can run from inside this timer's own
            // timeout signal.
            idle->deleteLater();
        }
    }
    void fail(const QString& message)
    {
        if (settled)
            return;
        stop();
        try {
            call.abort();
        } catch (...) {
            // Cancelling is not granted: the late answer is ignored.
        }
        promise.setException(std::make_exception_ptr(CatalogTransferError(message.toStdString())));
        promise.finish();
    }
};

} // namespace

QFuture<HttpResponse> fetchWithLimits(
    HttpClient& http, QObject* context, HttpRequest request, int idleMs, qint64 maxBytes)
{
    return startLimitedFetch(http, context, std::move(request), idleMs, maxBytes).result;
}

LimitedFetch startLimitedFetch(HttpClient& http, QObject* context, HttpRequest request, int idleMs, qint64 maxBytes)
{
    // Shared by the timeout and result callbacks, so the state lives as long as either of them.
    auto state = std::make_shared<LimitedCall>();
    state->promise.start();
    QFuture<HttpResponse> result = state->promise.future();

    auto* timer = new QTimer(context);
    timer->setSingleShot(true);
    state->idle = timer;
    QObject::connect(timer, &QTimer::timeout, context, [state, idleMs] {
        state->fail(QStringLiteral("aucune donnée reçue depuis %1 ms").arg(idleMs));
    });

    FetchOptions options;
    options.context = context;
    // The progress callback holds only a weak reference, so a callback the client keeps does not
    // keep the state alive; once the state is gone, the callback returns.
    std::weak_ptr<LimitedCall> weak = state;
    options.onDownloadProgress = [weak, maxBytes](qint64 received, qint64 total) {
        const auto s = weak.lock();
        if (!s || s->settled)
            return;
        // The announced total is checked as well: with a 32 MiB cap, a response announcing 40 MiB
        // fails at its first progress report, before the bytes arrive.
        if (received > maxBytes || total > maxBytes) {
            s->fail(QStringLiteral("réponse trop volumineuse (plus de %1 octets)").arg(maxBytes));
            return;
        }
        // Each report restarts the single-shot timer with its last interval, so idleMs counts from
        // the latest bytes, not from the start.
        if (s->idle)
            s->idle->start();
    };
    state->call = http.fetch(std::move(request), options);
    timer->start(idleMs);

    whenSettled(
        state->call.result(), context,
        [state, maxBytes](const HttpResponse& response) {
            if (state->settled)
                return;
            // The complete body is measured again, so the cap holds even when no progress report
            // went past it.
            if (response.body.size() > maxBytes) {
                state->fail(QStringLiteral("réponse trop volumineuse (plus de %1 octets)").arg(maxBytes));
                return;
            }
            state->stop();
            state->promise.addResult(response);
            state->promise.finish();
        },
        [state](std::exception_ptr error) {
            if (state->settled)
                return;
            state->stop();
            state->promise.setException(asErrorObject(error));
            state->promise.finish();
        });
    // The abort holds a weak reference; after settlement it does nothing, because fail() returns
    // on `settled`.
    return {result, [weak] {
                if (const auto s = weak.lock())
                    s->fail(QStringLiteral("requête interrompue"));
            }};
}

} // namespace vellumo
