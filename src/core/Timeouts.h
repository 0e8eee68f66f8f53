#pragma once

// Time limits raced against QFutures.
//
// A time-out abandons the wait, never the operation: whoever produces the
// future carries on and its late result is dropped. The limits are arguments,
// so every caller keeps its own limit injectable and tests never wait for
// the real one.
//
// The timer of a race lives in the thread that starts it, which must run an
// event loop (the interface thread, in practice); it is freed with that
// thread at the latest.
//
// withTimeout attaches the one continuation a QFuture runs to the future it
// is given: hand it a future nobody else continues.

#include "core/Futures.h"

#include <QFuture>
#include <QObject>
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

namespace detail {
void logFallback(const QString& label, const QString& message);
// Makes sure `object`, made on the current thread, is freed at the latest
// with that thread: with the application on the application's thread,
// else as the thread finishes.
void keepWithThread(QObject* object);
} // namespace detail

// Settles with whichever comes first: `future`, or the limit of
// `milliseconds`. At the limit, `onTimeout` runs (when given) and the result
// fails with ErreurDelai(label, milliseconds). A failure of `future` that is
// not an error object (a thrown text) is turned into one carrying its text.
// When the timer's thread ends first, the limit can no longer be kept and
// the result fails with OperationAnnulee.
template <typename T>
QFuture<T> withTimeout(
    QFuture<T> future, int milliseconds, const QString& label, std::function<void()> onTimeout = {})
{
    struct Race
    {
        QPromise<T> promise;
        std::atomic_bool settled = false;
        // The timer's thread, reached from whichever thread settles `future`.
        ContextQueue timer;

        bool claim() { return !settled.exchange(true); }
    };
    auto race = std::make_shared<Race>();
    race->promise.start();
    QFuture<T> result = race->promise.future();

    // The side that loses the race leaves the timer alone and the side that
    // wins deletes it, in the timer's own thread. Should that thread's event
    // loop be over before either side does, the timer still goes with the
    // thread (detail::keepWithThread).
    auto* timer = new QTimer;
    timer->setSingleShot(true);
    detail::keepWithThread(timer);
    race->timer = ContextQueue(timer);
    QObject::connect(timer, &QTimer::timeout, timer, [race, timer, milliseconds, label, onTimeout] {
        if (!race->claim())
            return;
        timer->deleteLater();
        if (onTimeout)
            onTimeout();
        race->promise.setException(std::make_exception_ptr(ErreurDelai(label, milliseconds)));
        race->promise.finish();
    });
    // Gone with its thread, the timer will never fire.
    QObject::connect(timer, &QObject::destroyed, [race] {
        if (!race->claim())
            return;
        race->promise.setException(std::make_exception_ptr(OperationAnnulee()));
        race->promise.finish();
    });
    timer->start(milliseconds);

    // Runs only while the timer lives: a timer gone has nothing to stop.
    const auto stopTimer = [race, timer] {
        race->timer.post("délai", [timer] {
            timer->stop();
            timer->deleteLater();
        });
    };
    detail::onceSettled(future, [race, stopTimer](QFuture<T> f) {
        const detail::Settled<T> settled = detail::Settled<T>::read(f);
        if (!race->claim())
            return;
        stopTimer();
        if (!settled.value) {
            race->promise.setException(settled.failure());
        } else if constexpr (!std::is_void_v<T>) {
            race->promise.addResult(*settled.value);
        }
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
    return recoverFuture(withTimeout(std::move(future), milliseconds, label),
        [label, fallback = std::move(fallback)](const std::exception_ptr& error) -> T {
            try {
                std::rethrow_exception(error);
            } catch (const ErreurDelai& e) {
                detail::logFallback(label, e.message());
                return fallback;
            }
        });
}

} // namespace vellumo
