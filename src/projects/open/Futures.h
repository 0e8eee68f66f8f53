#pragma once

// Small makers of settled futures for the open project's steps, beside
// those of the platform (readyFuture of a value, failedFuture of an error).

#include "platform/AsyncResult.h"

#include <QFuture>
#include <QPromise>

#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

namespace vellumo {

inline QFuture<void> readyFuture()
{
    QPromise<void> promise;
    promise.start();
    promise.finish();
    return promise.future();
}

template <class T>
QFuture<T> failedWith(std::exception_ptr error)
{
    QPromise<T> promise;
    promise.start();
    promise.setException(error);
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
        return failedWith<T>(std::current_exception());
    }
}

} // namespace vellumo
