#pragma once

#include "document/Template.h"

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

// Collects the warnings logged while it lives.
class WarningLog
{
public:
    WarningLog()
    {
        s_lines.clear();
        m_previous = qInstallMessageHandler(&WarningLog::handle);
    }
    ~WarningLog() { qInstallMessageHandler(m_previous); }
    const QStringList& lines() const { return s_lines; }

private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (type == QtWarningMsg)
            s_lines.append(message);
    }
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

} // namespace vellumo::test
