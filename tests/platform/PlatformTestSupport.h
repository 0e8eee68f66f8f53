#pragma once

// Helpers shared by the platform service tests.

#include "config/ServiceError.h"

#include <QFuture>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace vellumo::test {

// The ServiceError a call throws, or nothing.
inline std::optional<ServiceError> errorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const ServiceError& e) {
        return e;
    }
    return std::nullopt;
}

// Waits for `future` while the event loop runs.
template <typename T>
bool waitFor(const QFuture<T>& future, int ms = 10000)
{
    return QTest::qWaitFor([&] { return future.isFinished(); }, ms);
}

// The ServiceError a finished future failed with, or nothing.
template <typename T>
std::optional<ServiceError> futureError(QFuture<T> future)
{
    if (!waitFor(future))
        return ServiceError(ServiceError::Kind::Io, QStringLiteral("the future never finished"));
    return errorOf([&] { future.waitForFinished(); });
}

} // namespace vellumo::test
