#pragma once

#include "document/Template.h"
#include "support/LogCapture.h"

#include <QFuture>
#include <QStringList>
#include <QTest>

#include <exception>
#include <string>

namespace vellumo::test {

template <typename T>
bool settles(const QFuture<T>& future, int limitMs = 5000)
{
    return QTest::qWaitFor([&] { return future.isFinished(); }, limitMs);
}

// The failure a settled future holds, rethrown into `handler`'s hands.
template <typename T>
std::exception_ptr failureOf(QFuture<T> future)
{
    try {
        future.waitForFinished();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// A layout whose elements are the given JSON records.
inline Template layoutOf(const char* elementsJson)
{
    Template t;
    for (const Json& e : Json::parse(elementsJson))
        t.elements.emplace_back(e);
    return t;
}

} // namespace vellumo::test
