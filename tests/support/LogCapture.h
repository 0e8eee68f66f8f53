#pragma once

// Collects what Qt logs while it lives, from any thread, then gives the
// previous message handler back.

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace vellumo::test {

class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Every message, in the order logged.
    QStringList messages() const;
    // The warnings only.
    QStringList warnings() const;
    // How many messages contain `fragment`.
    int count(const QString& fragment) const;

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message);
    QtMessageHandler m_previous = nullptr;
};

} // namespace vellumo::test
