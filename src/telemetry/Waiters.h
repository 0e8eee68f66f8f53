#pragma once

#include <QFuture>
#include <QList>
#include <QPromise>

#include <exception>
#include <memory>

namespace vellumo {

// The callers waiting for one outcome, each with a future of its own (a
// QFuture runs one continuation only, so one future must never be handed to
// several callers).
template <typename T>
class Waiters
{
public:
    QFuture<T> add()
    {
        auto promise = std::make_shared<QPromise<T>>();
        promise->start();
        m_promises.append(promise);
        return promise->future();
    }

    bool isEmpty() const { return m_promises.isEmpty(); }

    template <typename... V>
    void finish(const V&... value)
    {
        for (const auto& p : take()) {
            if constexpr (sizeof...(V) > 0)
                p->addResult(value...);
            p->finish();
        }
    }

    void fail(const std::exception_ptr& error)
    {
        for (const auto& p : take()) {
            p->setException(error);
            p->finish();
        }
    }

    // An outcome already known, as a future of its own.
    template <typename... V>
    static QFuture<T> ready(const V&... value)
    {
        Waiters w;
        QFuture<T> f = w.add();
        w.finish(value...);
        return f;
    }

private:
    // Taken first: a waiter's continuation may add a new waiter.
    QList<std::shared_ptr<QPromise<T>>> take()
    {
        QList<std::shared_ptr<QPromise<T>>> out;
        out.swap(m_promises);
        return out;
    }

    QList<std::shared_ptr<QPromise<T>>> m_promises;
};

} // namespace vellumo
