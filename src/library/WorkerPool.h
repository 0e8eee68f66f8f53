#pragma once

// Image and file work handed to the worker pool. Unlike QtConcurrent::run, a
// failure reaches the future as the exception that was thrown, not wrapped
// in QUnhandledException, so callers can tell it and log its message.

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <type_traits>

namespace vellumo {

template <class F>
auto onWorkerPool(F&& work) -> QFuture<std::invoke_result_t<std::decay_t<F>&>>
{
    using R = std::invoke_result_t<std::decay_t<F>&>;
    auto promise = std::make_shared<QPromise<R>>();
    promise->start();
    QFuture<R> future = promise->future();
    QThreadPool::globalInstance()->start([promise, fn = std::decay_t<F>(std::forward<F>(work))]() mutable {
        try {
            if constexpr (std::is_void_v<R>)
                fn();
            else
                promise->addResult(fn());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

} // namespace vellumo
