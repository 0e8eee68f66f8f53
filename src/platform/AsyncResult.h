#pragma once

#include <QFuture>
#include <QPromise>

#include <exception>
#include <utility>

namespace vellumo {

// A future that has already failed with `error`.
template <typename T, typename E>
QFuture<T> failedFuture(E error)
{
    QPromise<T> promise;
    promise.start();
    promise.setException(std::make_exception_ptr(std::move(error)));
    promise.finish();
    return promise.future();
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

} // namespace vellumo
