#pragma once

// Time limits raced against QFutures, and a way to react to a future's end on
// a chosen thread.
//
// A time-out abandons the wait, never the operation: whoever produces the
// future carries on and its late result is dropped. The limits are arguments,
// so every caller keeps its own limit injectable and tests never wait for
// the real one.
//
// The timer of a race lives in the thread that starts it, which must run an
// event loop (the interface thread, in practice).
//
// A QFuture runs one continuation only: attaching a second replaces the
// first. Both functions below attach one to the future they are given, so
// hand each of them a future nobody else continues (a future shared by
// several waiters needs a promise per waiter).

#include <QFuture>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <QTimer>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace vellumo {

// An operation that did not finish within its limit. The message is the
// label, " : trop long (", the limit and " ms)".
class ErreurDelai : public std::runtime_error
{
public:
    static constexpr const char* NAME = "ErreurDelai";

    ErreurDelai(QString label, int milliseconds);

    const QString& label() const { return m_label; }
    int milliseconds() const { return m_milliseconds; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    QString m_label;
    int m_milliseconds;
};

// What a future that was cancelled without an error settles with when a
// caller expects a value or an error.
class OperationAnnulee : public std::runtime_error
{
public:
    OperationAnnulee();
};

// The message of a failure: what() of a standard exception, the text of a
// thrown QString, std::string or C string, empty for anything else.
QString errorMessage(const std::exception_ptr& error);
// The same for a log line: "erreur inconnue" when the error has no text.
QString errorText(const std::exception_ptr& error);

// The failure as an error object: a standard exception stays as it is; a
// thrown text becomes a std::runtime_error carrying that text.
std::exception_ptr asErrorObject(const std::exception_ptr& error);

namespace detail {
void logFallback(const QString& label, const QString& message);
} // namespace detail

// Calls onValue with the future's result (nothing for QFuture<void>) or
// onError with its failure, once, on `context`'s thread. A cancelled future
// counts as failing with OperationAnnulee. Nothing is called once `context`
// is gone.
template <typename T, typename OnValue, typename OnError>
void whenSettled(QFuture<T> future, QObject* context, OnValue onValue, OnError onError)
{
    auto handlers = std::make_shared<std::pair<OnValue, OnError>>(std::move(onValue), std::move(onError));
    future
        .then(context,
            [handlers](QFuture<T> f) {
                if constexpr (std::is_void_v<T>) {
                    try {
                        f.waitForFinished(); // rethrows the failure
                    } catch (...) {
                        handlers->second(std::current_exception());
                        return;
                    }
                    handlers->first();
                } else {
                    std::optional<T> value;
                    try {
                        f.waitForFinished();
                        if (f.resultCount() > 0)
                            value.emplace(f.result());
                    } catch (...) {
                        handlers->second(std::current_exception());
                        return;
                    }
                    if (value)
                        handlers->first(std::move(*value));
                    else
                        handlers->second(std::make_exception_ptr(OperationAnnulee()));
                }
            })
        .onCanceled([handlers, future, guard = QPointer<QObject>(context)] {
            // The continuation above is dropped unrun when `context` goes
            // while its call still waits in the event queue (a QWidget
            // drops its queued calls before it stops being reachable): that
            // is no failure of the operation, which may well have succeeded.
            // Only a cancelled operation is one.
            if (!future.isCanceled() || !guard)
                return;
            // Queued, so that the handler never runs inside a destructor.
            QMetaObject::invokeMethod(
                guard, [handlers] { handlers->second(std::make_exception_ptr(OperationAnnulee())); },
                Qt::QueuedConnection);
        });
}

// Settles with whichever comes first: `future`, or the limit of
// `milliseconds`. At the limit, `onTimeout` runs (when given) and the result
// fails with ErreurDelai(label, milliseconds). A failure of `future` that is
// not an error object (a thrown text) is turned into one carrying its text.
template <typename T>
QFuture<T> withTimeout(
    QFuture<T> future, int milliseconds, const QString& label, std::function<void()> onTimeout = {})
{
    struct Race
    {
        QPromise<T> promise;
        std::atomic_bool settled = false;
        QPointer<QTimer> timer;

        bool claim() { return !settled.exchange(true); }
    };
    auto race = std::make_shared<Race>();
    race->promise.start();
    QFuture<T> result = race->promise.future();

    // Self-owned: the side that loses the race leaves the timer alone and the
    // side that wins deletes it, in the timer's own thread.
    auto* timer = new QTimer;
    timer->setSingleShot(true);
    race->timer = timer;
    QObject::connect(timer, &QTimer::timeout, timer, [race, timer, milliseconds, label, onTimeout] {
        if (!race->claim())
            return;
        timer->deleteLater();
        if (onTimeout)
            onTimeout();
        race->promise.setException(std::make_exception_ptr(ErreurDelai(label, milliseconds)));
        race->promise.finish();
    });
    timer->start(milliseconds);

    const auto stopTimer = [race] {
        if (QTimer* t = race->timer.data())
            QMetaObject::invokeMethod(t, [t] {
                t->stop();
                t->deleteLater();
            });
    };
    future
        .then(QtFuture::Launch::Sync,
            [race, stopTimer](QFuture<T> f) {
                std::exception_ptr error;
                try {
                    f.waitForFinished();
                } catch (...) {
                    error = std::current_exception();
                }
                if (!race->claim())
                    return;
                stopTimer();
                if (error) {
                    race->promise.setException(asErrorObject(error));
                } else if constexpr (std::is_void_v<T>) {
                    // nothing to pass on
                } else if (f.resultCount() > 0) {
                    race->promise.addResult(f.result());
                } else {
                    race->promise.setException(std::make_exception_ptr(OperationAnnulee()));
                }
                race->promise.finish();
            })
        .onCanceled([race, stopTimer] {
            if (!race->claim())
                return;
            stopTimer();
            race->promise.setException(std::make_exception_ptr(OperationAnnulee()));
            race->promise.finish();
        });
    return result;
}

// The result of `future`, or `fallback` when it takes longer than
// `milliseconds`; the time-out is logged as a warning ending in "→ repli".
// Other failures pass through.
template <typename T>
QFuture<T> withTimeoutOrFallback(QFuture<T> future, int milliseconds, T fallback, const QString& label)
{
    return withTimeout(std::move(future), milliseconds, label)
        .onFailed([label, fallback = std::move(fallback)](const ErreurDelai& e) -> T {
            detail::logFallback(label, e.message());
            return fallback;
        });
}

} // namespace vellumo
