#pragma once

// One pending outcome handed to any number of waiters. A QFuture runs one
// continuation only, so each waiter gets a future of its own, settled
// together when the outcome is known.
//
//   SharedOutcome<Result> pending;
//   QFuture<Result> a = pending.join(), b = pending.join();
//   pending.resolve(result);   // a and b finish with it

#include <QFuture>
#include <QPromise>

#include <exception>
#include <memory>
#include <type_traits>
#include <vector>

namespace vellumo {

template <class T>
class SharedOutcome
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
