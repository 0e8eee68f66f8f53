#pragma once

// One outcome awaited by several callers.
//
// A QFuture runs one continuation only: a second .then() on a future that
// was handed to two callers silently replaces the first, and the first
// caller never hears back. SharedFuture takes the source future's one
// continuation for itself and gives every caller a future of its own that
// settles as the source did: with its value, its failure, or cancelled.
// Callers may ask from any thread, before or after the source settles.
//
//   SharedFuture<void> startup(library.run(...));
//   startup.future().then(this, ...);   // each caller: a future of its own
//   startup.future().then(other, ...);

#include <QFuture>
#include <QPromise>

#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace vellumo {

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
        source
            .then(QtFuture::Launch::Sync,
                [state](QFuture<T> f) {
                    Outcome outcome;
                    try {
                        f.waitForFinished(); // rethrows the failure
                        if constexpr (!std::is_void_v<T>) {
                            if (f.resultCount() > 0)
                                outcome.value.emplace(f.result());
                        }
                    } catch (...) {
                        outcome.error = std::current_exception();
                    }
                    state->settle(std::move(outcome));
                })
            .onCanceled([state] {
                Outcome outcome;
                outcome.canceled = true;
                state->settle(std::move(outcome));
            });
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
    using Value = std::conditional_t<std::is_void_v<T>, bool, T>;

    struct Outcome
    {
        std::optional<Value> value;
        std::exception_ptr error;
        bool canceled = false;
    };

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
            // Outside the lock: a waiter's continuation may run right here
            // and ask for another future.
            for (const auto& promise : pending)
                deliver(*promise, settled);
        }

        static void deliver(QPromise<T>& promise, const Outcome& settled)
        {
            if (settled.error) {
                promise.setException(settled.error);
            } else if (settled.canceled) {
                promise.future().cancel();
            } else if constexpr (!std::is_void_v<T>) {
                if (settled.value)
                    promise.addResult(*settled.value);
            }
            promise.finish();
        }
    };

    std::shared_ptr<State> m_state;
};

} // namespace vellumo
