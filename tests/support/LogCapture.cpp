/*
 * Collects each Qt message with its type into one mutex-guarded list at file scope while a
 * LogCapture lives. The constructor empties the list and installs a static handler, keeping the
 * handler it replaces; the destructor puts that handler back and empties the list again. Because
 * the list is shared, every live LogCapture reads the same messages, and captured messages are not
 * passed on to the earlier handler.
 */
#include "support/LogCapture.h"

#include <QMutex>
#include <QMutexLocker>

#include <utility>
#include <vector>

namespace vellumo::test {

namespace {

QMutex logMutex;
std::vector<std::pair<QtMsgType, QString>> logged;

} // namespace

LogCapture::LogCapture()
{
    QMutexLocker lock(&logMutex);
    logged.clear();
    // The list is cleared before the handler goes in, so the capture starts with only what is
    // logged from here on.
    m_previous = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    // The earlier handler is restored before the list is cleared, so messages logged during
    // teardown go to that handler and not into a list about to be emptied.
    qInstallMessageHandler(m_previous);
    QMutexLocker lock(&logMutex);
    logged.clear();
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    QMutexLocker lock(&logMutex);
    logged.emplace_back(type, message);
}

QStringList LogCapture::messages() const
{
    QMutexLocker lock(&logMutex);
    QStringList out;
    for (const auto& [type, message] : logged)
        out.append(message);
    return out;
}

QStringList LogCapture::warnings() const
{
    QMutexLocker lock(&logMutex);
    QStringList out;
    for (const auto& [type, message] : logged)
        if (type == QtWarningMsg)
            out.append(message);
    return out;
}

int LogCapture::count(const QString& fragment) const
{
    // A message that contains `fragment` several times still counts once, and the match is
    // case-sensitive.
    return int(messages().filter(fragment).size());
}

} // namespace vellumo::test
