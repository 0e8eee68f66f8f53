#pragma once

// The one way this program waits for asynchronous work.
//
// A handler bound to a context object always runs later, queued to that object's
// thread: never inside the attaching call, a destructor or a paint; never once the context is gone.
//
// A QFuture runs one continuation only: attaching a second replaces the
// first, which then never runs (a debug build stops on an assertion when a
// toolkit call does that). Hand whenSettled a future nobody else continues,
// and use SharedFuture when several callers wait for one outcome.
//
// Work for a pool starts through runOnPool or mapOnPool only: a task the pool
// drops, or refuses once it takes no more work (WorkerPools::drain), ends its
// future cancelled instead of leaving it running for ever.

#include <QFuture>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <QThreadPool>
#include <QtGlobal>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace vellumo {

// What a future that was cancelled without an error settles with when a
// caller expects a value or an error.
class OperationAnnulee : public std::runtime_error
{
public:
    OperationAnnulee();
};

// The message of a failure: what() of a standard exception, the text of a
// thrown QString, std::string or C string, empty for anything else. A
// failure wrapped by QtConcurrent (QUnhandledException) is read through.
QString errorMessage(const std::exception_ptr& error);
// The same for a log line: "erreur inconnue" when the error has no text.
QString errorText(const std::exception_ptr& error);

// The failure as an error object: a standard exception stays as it is; a
// thrown text becomes a std::runtime_error carrying that text; a failure
// wrapped by QtConcurrent is unwrapped first.
std::exception_ptr asErrorObject(const std::exception_ptr& error);

// Whether the failure is a cancellation.
bool isCancellation(const std::exception_ptr& error);

namespace detail {

// The Qt versions whose continuations the toolkit was checked against. Qt
// 6.4 runs a continuation attached at the moment the future finishes twice
// (see attachOnce); another series may differ, and the toolkit sets its
// continuations on Qt's state itself, so the build stops on any other.
constexpr bool continuationsChecked(int qtVersion)
{
    return qtVersion >= 0x060400 && qtVersion < 0x060500;
}

// Logs what a handler threw, once, under the operation's name.
void logHandlerFailure(const char* operation, const std::exception_ptr& error);

// The way into a context object's event queue from any thread. Whoever
// finishes a promise may run on a worker thread while the context's own
// thread deletes it: reading a QPointer there and posting afterwards can
// post to freed memory. A gate closes, under its lock, as the context is
// destroyed (before its pending events are dropped), so a call is either
// queued while the context's events are still live, or not at all.
class ContextGate;

// The gate of `context`, one per object, made on first use. `context` must
// be alive during the call. A null context, or one whose destruction has
// begun (asked from its own thread), gives a gate that stays closed.
std::shared_ptr<ContextGate> gateOf(QObject* context);

// Runs `deliver` later on the gate's context's thread, unless the context is
// gone by then. Safe to call from any thread. False when the context was
// already gone and `deliver` was dropped unrun.
bool queueOn(const std::shared_ptr<ContextGate>& gate, std::function<void()> deliver);

// The way onto one worker pool from any thread: it takes work until its
// pool closes (WorkerPools::drain, or the pool's destruction), and refuses it
// afterwards, so that nothing holds a pool that may be gone.
class PoolGate;

// The gate of `pool`, one per pool, made on first use; `pool` must be alive
// during the call. Null for a null pool.
std::shared_ptr<PoolGate> poolGateOf(QThreadPool* pool);

// Starts `task` on the gate's pool. False when the pool takes no more work:
// `task` is then left unrun to its caller.
bool startOnPool(const std::shared_ptr<PoolGate>& gate, std::function<void()>& task);

// What a pool takes: any work; only work handed on by its own tasks (the
// next step of a file write under way, as the page drains it); nothing.
// Closed is for good.
enum class PoolState { Open, OwnWorkOnly, Closed };
void setPoolState(QThreadPool* pool, PoolState state);

// Qt 6.4's own continuations (`then`, `onCanceled`, `QtFuture::whenAll`,
// `unwrap`) are not safe when one thread attaches while another finishes
// the future: the attaching call runs the continuation and stores it back,
// the finishing thread then finds it stored and runs it again, and the
// second run crashes inside Qt. The toolkit attaches through this instead:
// `run` is handed the settled future's state once, whichever thread gets
// there first, then released. A continuation attached before is replaced
// (a debug build stops when it had not run yet).
void attachOnce(QFutureInterfaceBase state, std::function<void(const QFutureInterfaceBase&)> run);

// Calls `run` with the settled `future` once, inline on whichever thread
// settles it, or at once when it has settled already. Safe while another
// thread settles it.
template <typename T, typename Run>
void onceSettled(const QFuture<T>& future, Run run)
{
    auto shared = std::make_shared<Run>(std::move(run));
    attachOnce(QFutureInterfaceBase::get(future),
        [shared](const QFutureInterfaceBase& state) { (*shared)(QFutureInterface<T>(state).future()); });
}

// What a settled future came to: its value (true for QFuture<void>), its
// failure as thrown, or neither when it was cancelled or ended without a
// value. The one place a settled future is read.
template <typename T>
struct Settled
{
    using Value = std::conditional_t<std::is_void_v<T>, bool, T>;
    std::optional<Value> value;
    std::exception_ptr error;

    static Settled read(QFuture<T> f)
    {
        Settled s;
        try {
            f.waitForFinished(); // rethrows the failure
            if (f.isCanceled()) {
                // cancelled: neither
            } else if constexpr (std::is_void_v<T>) {
                s.value.emplace(true);
            } else if (f.resultCount() > 0) {
                s.value.emplace(f.result());
            }
        } catch (...) {
            s.error = std::current_exception();
        }
        return s;
    }

    bool cancelled() const { return !value && !error; }

    // The failure as handlers are given it: an error object (a thrown text
    // made one), OperationAnnulee for a cancellation.
    std::exception_ptr failure() const
    {
        return error ? asErrorObject(error) : std::make_exception_ptr(OperationAnnulee());
    }

    // Settles `promise` the same way: the value, the failure as thrown, or a
    // cancellation.
    void passTo(QPromise<T>& promise) const
    {
        if (error) {
            promise.setException(error);
        } else if (!value) {
            promise.future().cancel();
        } else if constexpr (!std::is_void_v<T>) {
            promise.addResult(*value);
        }
        promise.finish();
    }
};

// Ends `promise` cancelled.
template <typename T>
void cancelPromise(QPromise<T>& promise)
{
    promise.future().cancel();
    promise.finish();
}

} // namespace detail

// Calls onValue with the future's result (nothing for QFuture<void>) or
// onError with its failure, once, queued to `context`'s thread. A cancelled
// future counts as failing with OperationAnnulee. Nothing is called once
// `context` is gone. What a handler throws is logged under `operation`.
template <typename T, typename OnValue, typename OnError>
void whenSettled(QFuture<T> future, QObject* context, const char* operation, OnValue onValue, OnError onError)
{
    struct Handlers
    {
        OnValue onValue;
        OnError onError;
        const char* operation;
    };
    auto handlers = std::make_shared<Handlers>(Handlers { std::move(onValue), std::move(onError), operation });
    auto guard = detail::gateOf(context);

    // Settled once (attachOnce), so each handler runs at most once.
    detail::onceSettled(future, [handlers, guard](QFuture<T> f) {
        detail::queueOn(guard, [handlers, settled = detail::Settled<T>::read(f)]() mutable {
            try {
                if (settled.value) {
                    if constexpr (std::is_void_v<T>)
                        handlers->onValue();
                    else
                        handlers->onValue(std::move(*settled.value));
                } else {
                    handlers->onError(settled.failure());
                }
            } catch (...) {
                detail::logHandlerFailure(handlers->operation, std::current_exception());
            }
        });
    });
}

template <typename T, typename OnValue, typename OnError>
void whenSettled(QFuture<T> future, QObject* context, OnValue onValue, OnError onError)
{
    whenSettled(std::move(future), context, "", std::move(onValue), std::move(onError));
}

namespace detail {

template <typename T, typename F>
struct ThenResult
{
    using type = std::invoke_result_t<F, T>;
};
template <typename F>
struct ThenResult<void, F>
{
    using type = std::invoke_result_t<F>;
};

template <typename R, typename Call>
void settleWith(QPromise<R>& promise, Call&& call)
{
    try {
        if constexpr (std::is_void_v<R>)
            call();
        else
            promise.addResult(call());
    } catch (...) {
        promise.setException(std::current_exception());
    }
    promise.finish();
}

} // namespace detail

namespace detail {

template <typename T>
struct FutureValue
{
    using type = T;
    static constexpr bool isFuture = false;
};
template <typename T>
struct FutureValue<QFuture<T>>
{
    using type = T;
    static constexpr bool isFuture = true;
};

// Settles `promise` as `future` settles: its value, its failure, or a
// cancellation.
template <typename T>
void relay(QFuture<T> future, std::shared_ptr<QPromise<T>> promise)
{
    onceSettled(future, [promise](QFuture<T> f) { Settled<T>::read(f).passTo(*promise); });
}

// Settles `promise` with what `call` returns or throws; a returned future is
// relayed once it settles.
template <typename Raw, typename R, typename Call>
void settleFrom(const std::shared_ptr<QPromise<R>>& promise, Call&& call)
{
    if constexpr (FutureValue<Raw>::isFuture) {
        Raw inner;
        try {
            inner = call();
        } catch (...) {
            promise->setException(std::current_exception());
            promise->finish();
            return;
        }
        relay(std::move(inner), promise);
    } else {
        settleWith(*promise, std::forward<Call>(call));
    }
}

// What mapFuture's `fn` returns: `fn` takes the settled future itself, or
// its value (nothing for QFuture<void>).
template <typename T, typename F, bool = std::is_invocable_v<F, QFuture<T>>>
struct MapResult
{
    using type = std::invoke_result_t<F, QFuture<T>>;
};
template <typename T, typename F>
struct MapResult<T, F, false>
{
    using type = typename ThenResult<T, F>::type;
};

// The step of mapFuture once `f` settled: `fn` on its value, or on `f`
// itself when it takes a future; a failure or cancellation passes on.
template <typename Raw, typename T, typename R, typename F>
void mapSettled(QFuture<T> f, const std::shared_ptr<QPromise<R>>& promise, F& fn)
{
    Settled<T> settled = Settled<T>::read(f);
    if (settled.cancelled()) {
        cancelPromise(*promise);
    } else if constexpr (std::is_invocable_v<F, QFuture<T>>) {
        settleFrom<Raw>(promise, [&]() -> Raw { return fn(f); });
    } else if (settled.error) {
        promise->setException(settled.error);
        promise->finish();
    } else if constexpr (std::is_void_v<T>) {
        settleFrom<Raw>(promise, [&]() -> Raw { return fn(); });
    } else {
        settleFrom<Raw>(promise, [&]() -> Raw { return fn(std::move(*settled.value)); });
    }
}

} // namespace detail

// The future of `fn` applied to the value of `future`, queued to `context`'s
// thread as whenSettled does. A failure of `future` passes on without `fn`;
// what `fn` throws fails the result. When `context` goes first, the result
// is cancelled.
template <typename T, typename F>
auto thenOn(QFuture<T> future, QObject* context, const char* operation, F fn)
    -> QFuture<typename detail::FutureValue<typename detail::ThenResult<T, F>::type>::type>
{
    using Raw = typename detail::ThenResult<T, F>::type;
    using R = typename detail::FutureValue<Raw>::type;
    auto promise = std::make_shared<QPromise<R>>();
    promise->start();
    QFuture<R> result = promise->future();
    auto call = std::make_shared<F>(std::move(fn));
    auto fail = [promise](const std::exception_ptr& error) {
        promise->setException(error);
        promise->finish();
    };
    if constexpr (std::is_void_v<T>) {
        whenSettled(std::move(future), context, operation,
            [promise, call] { detail::settleFrom<Raw>(promise, [&]() -> Raw { return (*call)(); }); }, fail);
    } else {
        whenSettled(std::move(future), context, operation,
            [promise, call](T value) {
                detail::settleFrom<Raw>(promise, [&]() -> Raw { return (*call)(std::move(value)); });
            },
            fail);
    }
    return result;
}

// whenSettled, with a future that finishes once the handler that ran has
// returned (failed when it throws, cancelled when `context` goes first).
template <typename T, typename OnValue, typename OnError>
QFuture<void> handledOn(QFuture<T> future, QObject* context, const char* operation, OnValue onValue, OnError onError)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> result = promise->future();
    auto handlers = std::make_shared<std::pair<OnValue, OnError>>(std::move(onValue), std::move(onError));
    auto fail = [promise, handlers](const std::exception_ptr& error) {
        detail::settleWith(*promise, [&] { handlers->second(error); });
    };
    if constexpr (std::is_void_v<T>) {
        whenSettled(std::move(future), context, operation,
            [promise, handlers] { detail::settleWith(*promise, [&] { handlers->first(); }); }, fail);
    } else {
        whenSettled(std::move(future), context, operation,
            [promise, handlers](T value) { detail::settleWith(*promise, [&] { handlers->first(std::move(value)); }); },
            fail);
    }
    return result;
}

template <typename T, typename E>
QFuture<T> failedFuture(E error);

// `fn` given the settled future itself, queued to `context`'s thread; the
// result is what `fn` returns or throws. A cancelled future reaches `fn` as
// one failed with OperationAnnulee. When `context` goes first, the result is
// cancelled.
template <typename T, typename F>
auto afterOn(QFuture<T> future, QObject* context, const char* operation, F fn)
    -> QFuture<std::invoke_result_t<F, QFuture<T>>>
{
    using R = std::invoke_result_t<F, QFuture<T>>;
    auto promise = std::make_shared<QPromise<R>>();
    promise->start();
    QFuture<R> result = promise->future();
    auto call = std::make_shared<F>(std::move(fn));
    auto guard = detail::gateOf(context);
    detail::onceSettled(future, [promise, call, guard](QFuture<T> f) {
        QFuture<T> settled = detail::Settled<T>::read(f).cancelled() ? failedFuture<T>(OperationAnnulee()) : f;
        // What `fn` throws fails the result (settleWith): nothing escapes.
        detail::queueOn(guard, [promise, call, settled] { detail::settleWith(*promise, [&] { return (*call)(settled); }); });
    });
    return result;
}

// `fn` applied to the value of `future` on `pool`, or, without one, on
// whichever thread settles it, for work that touches no object with a thread
// of its own. Failures and cancellation pass on without `fn`, unless `fn`
// takes the settled future itself. A future that `fn` returns is waited for
// in turn. When the pool takes no more work by the time `future` settles,
// or drops the step unrun, the result is cancelled.
template <typename T, typename F>
auto mapOnPool(QFuture<T> future, QThreadPool* pool, F fn)
    -> QFuture<typename detail::FutureValue<typename detail::MapResult<T, F>::type>::type>
{
    using Raw = typename detail::MapResult<T, F>::type;
    using R = typename detail::FutureValue<Raw>::type;
    auto promise = std::make_shared<QPromise<R>>();
    promise->start();
    QFuture<R> result = promise->future();
    auto call = std::make_shared<F>(std::move(fn));
    // The pool's gate, not the pool: the pool may be gone when `future` settles.
    detail::onceSettled(future, [promise, call, gate = detail::poolGateOf(pool)](QFuture<T> f) {
        if (!gate) {
            detail::mapSettled<Raw>(f, promise, *call);
            return;
        }
        // Dropped unrun, the step takes the last hold on the promise with it,
        // which cancels the result.
        std::function<void()> step = [promise, call, f] { detail::mapSettled<Raw>(f, promise, *call); };
        if (!detail::startOnPool(gate, step))
            detail::cancelPromise(*promise);
    });
    return result;
}

// The same on whichever thread settles `future`.
template <typename T, typename F>
auto mapFuture(QFuture<T> future, F fn)
    -> QFuture<typename detail::FutureValue<typename detail::MapResult<T, F>::type>::type>
{
    return mapOnPool(std::move(future), nullptr, std::move(fn));
}

// A future of `futures`, each of them settled (with a value, a failure or
// a cancellation), once the last one settles.
template <typename T>
QFuture<QList<QFuture<T>>> whenAllSettled(QList<QFuture<T>> futures)
{
    auto promise = std::make_shared<QPromise<QList<QFuture<T>>>>();
    promise->start();
    QFuture<QList<QFuture<T>>> result = promise->future();
    if (futures.isEmpty()) {
        promise->addResult(futures);
        promise->finish();
        return result;
    }
    struct Pending
    {
        QList<QFuture<T>> futures;
        std::atomic<qsizetype> left = 0;
    };
    auto pending = std::make_shared<Pending>();
    pending->futures = futures;
    pending->left = futures.size();
    for (const QFuture<T>& f : futures) {
        detail::onceSettled(f, [promise, pending](QFuture<T>) {
            if (--pending->left == 0) {
                promise->addResult(pending->futures);
                promise->finish();
            }
        });
    }
    return result;
}

// The same with one handler: `done(value, error)` for a value-bearing
// future (value empty on failure), `done(error)` for QFuture<void> (null on
// success).
template <typename T, typename Done>
void onOutcome(QFuture<T> future, QObject* context, const char* operation, Done done)
{
    auto shared = std::make_shared<Done>(std::move(done));
    if constexpr (std::is_void_v<T>) {
        whenSettled(
            std::move(future), context, operation, [shared] { (*shared)(std::exception_ptr()); },
            [shared](const std::exception_ptr& error) { (*shared)(error); });
    } else {
        whenSettled(
            std::move(future), context, operation,
            [shared](T value) { (*shared)(std::optional<T>(std::move(value)), std::exception_ptr()); },
            [shared](const std::exception_ptr& error) { (*shared)(std::optional<T>(), error); });
    }
}

// A future that already holds `value`.
template <typename T>
QFuture<T> readyFuture(T value)
{
    QPromise<T> promise;
    promise.start();
    promise.addResult(std::move(value));
    promise.finish();
    return promise.future();
}

inline QFuture<void> readyFuture()
{
    QPromise<void> promise;
    promise.start();
    promise.finish();
    return promise.future();
}

// A future that has already failed with `error`.
template <typename T, typename E>
QFuture<T> failedFuture(E error)
{
    QPromise<T> promise;
    promise.start();
    if constexpr (std::is_same_v<std::decay_t<E>, std::exception_ptr>)
        promise.setException(error);
    else
        promise.setException(std::make_exception_ptr(std::move(error)));
    promise.finish();
    return promise.future();
}

// The future `start` answers; a failed one when it throws instead (a
// missing start counts as done for void, as failing otherwise).
template <class T>
QFuture<T> futureOfCall(const std::function<QFuture<T>()>& start)
{
    try {
        if (start)
            return start();
        if constexpr (std::is_void_v<T>)
            return readyFuture();
        else
            throw std::bad_function_call();
    } catch (...) {
        return failedFuture<T>(std::current_exception());
    }
}

// Runs `work` on `pool` and settles with what it returns or throws, as
// thrown (QtConcurrent would wrap a non-standard exception); inside the call
// without a pool. The one way work starts on a pool: when the pool drops the
// task unrun (QThreadPool::clear, WorkerPools::drain) or takes no more work,
// the future ends cancelled, and `work` never runs.
template <typename F>
auto runOnPool(QThreadPool* pool, F work) -> QFuture<std::invoke_result_t<F>>
{
    using R = std::invoke_result_t<F>;
    auto promise = std::make_shared<QPromise<R>>();
    promise->start();
    QFuture<R> result = promise->future();
    // The task holds the only hold on the promise: a pool that deletes it
    // unrun destroys the promise unfinished, which cancels the future.
    std::function<void()> task = [promise = std::move(promise), work = std::make_shared<F>(std::move(work))] {
        try {
            if constexpr (std::is_void_v<R>) {
                (*work)();
            } else {
                promise->addResult((*work)());
            }
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    };
    if (!pool)
        task();
    else if (!detail::startOnPool(detail::poolGateOf(pool), task))
        task = nullptr; // refused: the promise goes with it, cancelled
    return result;
}

// Calls onValue or onError once, as whenSettled does, but inline on
// whichever thread settles `future`: for work that touches no object with
// a thread of its own (a promise, a series held by a shared pointer). A
// cancelled future counts as failing with OperationAnnulee; what a handler
// throws is logged under `operation`.
template <typename T, typename OnValue, typename OnError>
void whenSettledAnywhere(QFuture<T> future, const char* operation, OnValue onValue, OnError onError)
{
    struct Handlers
    {
        OnValue onValue;
        OnError onError;
        const char* operation;
    };
    auto handlers = std::make_shared<Handlers>(Handlers { std::move(onValue), std::move(onError), operation });
    // Settled once (attachOnce), so each handler runs at most once.
    detail::onceSettled(future, [handlers](QFuture<T> f) {
        detail::Settled<T> settled = detail::Settled<T>::read(f);
        try {
            if (settled.value) {
                if constexpr (std::is_void_v<T>)
                    handlers->onValue();
                else
                    handlers->onValue(std::move(*settled.value));
            } else {
                handlers->onError(settled.failure());
            }
        } catch (...) {
            detail::logHandlerFailure(handlers->operation, std::current_exception());
        }
    });
}

// `future` with its failure, or its cancellation (as OperationAnnulee),
// turned into what `recover(error)` answers, on whichever thread settles it.
// What `recover` throws fails the result.
template <typename T, typename Recover>
QFuture<T> recoverFuture(QFuture<T> future, Recover recover)
{
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> result = promise->future();
    if constexpr (std::is_void_v<T>) {
        whenSettledAnywhere(
            std::move(future), "", [promise] { promise->finish(); },
            [promise, recover = std::move(recover)](const std::exception_ptr& error) {
                detail::settleWith(*promise, [&] { recover(error); });
            });
    } else {
        whenSettledAnywhere(
            std::move(future), "",
            [promise](T value) {
                promise->addResult(std::move(value));
                promise->finish();
            },
            [promise, recover = std::move(recover)](const std::exception_ptr& error) {
                detail::settleWith(*promise, [&] { return recover(error); });
            });
    }
    return result;
}

// Calls queued to one object's thread from anywhere: from a task on a worker
// pool, or from a listener that may be told something while the object is
// being destroyed. Make it while the object is alive, on its thread (in its
// constructor, typically), and keep it where the object's lifetime is not
// known; never read a QPointer on another thread and post afterwards.
//
// A call is always queued, never run inside post() or call(), and is
// dropped unrun when the object is gone by the time it would run. What it
// throws is logged under its operation.
class ContextQueue
{
public:
    // Leads nowhere: every call is dropped.
    ContextQueue()
        : m_gate(detail::gateOf(nullptr))
    {
    }
    explicit ContextQueue(QObject* context)
        : m_gate(detail::gateOf(context))
    {
    }

    // False when the object was already gone and `fn` dropped.
    template <typename F>
    bool post(const char* operation, F fn) const
    {
        auto call = std::make_shared<F>(std::move(fn));
        return detail::queueOn(m_gate, [call, operation] {
            try {
                (*call)();
            } catch (...) {
                detail::logHandlerFailure(operation, std::current_exception());
            }
        });
    }

    // The future of what `fn` returns (followed to its end when it returns a
    // future), failed with what it throws, cancelled when the object goes
    // before `fn` runs.
    template <typename F>
    auto call(const char* operation, F fn) const
        -> QFuture<typename detail::FutureValue<std::invoke_result_t<F>>::type>
    {
        using Raw = std::invoke_result_t<F>;
        using R = typename detail::FutureValue<Raw>::type;
        auto promise = std::make_shared<QPromise<R>>();
        promise->start();
        QFuture<R> result = promise->future();
        // Dropped unrun, the call takes the last hold on the promise with
        // it, which cancels the result.
        post(operation, [promise, fn = std::move(fn)]() mutable {
            detail::settleFrom<Raw>(promise, [&]() -> Raw { return fn(); });
        });
        return result;
    }

private:
    std::shared_ptr<detail::ContextGate> m_gate;
};

// One outcome awaited by several callers: each asks future() for a future of
// its own, settled as the source was (value, failure, or cancelled), from any
// thread, before or after the source settles.
template <typename T>
class SharedFuture
{
public:
    // Stands for nothing: future() answers a cancelled future.
    SharedFuture() = default;

    explicit SharedFuture(QFuture<T> source)
        : m_state(std::make_shared<State>())
    {
        auto state = m_state;
        detail::onceSettled(source, [state](QFuture<T> f) { state->settle(Outcome::read(f)); });
    }

    // A future nobody else holds.
    QFuture<T> future() const
    {
        if (!m_state)
            return QFuture<T>();
        return m_state->waiter();
    }

    bool isValid() const { return m_state != nullptr; }
    bool isFinished() const { return m_state && m_state->isSettled(); }

private:
    using Outcome = detail::Settled<T>;

    struct State
    {
        std::mutex mutex;
        std::optional<Outcome> outcome;
        std::vector<std::shared_ptr<QPromise<T>>> waiters;

        bool isSettled()
        {
            std::lock_guard lock(mutex);
            return outcome.has_value();
        }

        QFuture<T> waiter()
        {
            auto promise = std::make_shared<QPromise<T>>();
            promise->start();
            QFuture<T> result = promise->future();
            std::unique_lock lock(mutex);
            if (!outcome) {
                waiters.push_back(std::move(promise));
                return result;
            }
            const Outcome settled = *outcome;
            lock.unlock();
            deliver(*promise, settled);
            return result;
        }

        void settle(Outcome settled)
        {
            std::vector<std::shared_ptr<QPromise<T>>> pending;
            {
                std::lock_guard lock(mutex);
                outcome = settled;
                pending.swap(waiters);
            }
            for (const auto& promise : pending)
                deliver(*promise, settled);
        }

        static void deliver(QPromise<T>& promise, const Outcome& settled) { settled.passTo(promise); }
    };

    std::shared_ptr<State> m_state;
};

// One pending outcome handed to any number of waiters, settled by its
// owner: each waiter gets a future of its own, settled together when the
// outcome is known.
//
//   SharedPromise<Result> pending;
//   QFuture<Result> a = pending.join(), b = pending.join();
//   pending.resolve(result);   // a and b finish with it
template <class T>
class SharedPromise
{
public:
    QFuture<T> join()
    {
        auto promise = std::make_shared<QPromise<T>>();
        promise->start();
        m_waiters.push_back(promise);
        return promise->future();
    }

    template <class U = T>
        requires(!std::is_void_v<U>)
    void resolve(const U& value)
    {
        for (auto& p : take()) {
            p->addResult(value);
            p->finish();
        }
    }

    void resolve()
        requires std::is_void_v<T>
    {
        for (auto& p : take())
            p->finish();
    }

    void fail(const std::exception_ptr& error)
    {
        for (auto& p : take()) {
            p->setException(error);
            p->finish();
        }
    }

    bool empty() const { return m_waiters.empty(); }

private:
    std::vector<std::shared_ptr<QPromise<T>>> take()
    {
        std::vector<std::shared_ptr<QPromise<T>>> out;
        out.swap(m_waiters);
        return out;
    }

    std::vector<std::shared_ptr<QPromise<T>>> m_waiters;
};

} // namespace vellumo
