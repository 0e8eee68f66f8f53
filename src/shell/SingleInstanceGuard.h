#pragma once

#include "shell/HandoverFrame.h"

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;

namespace vellumo {

// Keeps one running instance per user and data folder. The first launch
// holds a lock file and listens on a local socket reachable only by its user;
// a later launch finds the lock held, sends its working folder and arguments
// to that socket and, once they are acknowledged, ends. A lock whose owner
// died (even killed outright) is taken over; a lock whose owner does not
// answer lets the launch run as a normal instance.
class SingleInstanceGuard : public QObject
{
    Q_OBJECT

public:
    enum class Outcome {
        Running,    // this process is the running instance
        HandedOver, // another instance took the arguments: end with 0
        Standalone, // another instance holds the lock but did not answer
    };

    struct Options
    {
        int connectTimeoutMs = 1000;
        int ackTimeoutMs = 3000;
        // A peer that has not sent a whole frame by then is dropped.
        int peerTimeoutMs = 5000;
    };

    // `dataRoot` is the application-data folder: two data folders (a test's
    // scratch root and the real one) never meet.
    SingleInstanceGuard(const QString& identifier, const QString& dataRoot, QObject* parent);
    SingleInstanceGuard(const QString& identifier, const QString& dataRoot, Options options, QObject* parent);
    ~SingleInstanceGuard() override;

    // The identifier, the user and a hash of the data folder.
    static QString instanceName(const QString& identifier, const QString& user, const QString& dataRoot);
    QString serverName() const { return m_serverName; }
    QString lockPath() const { return m_lockPath; }

    Outcome setUp(const HandoverMessage& launch);

signals:
    // A later launch handed over its arguments (program path first).
    void secondInstance(const QStringList& arguments, const QString& workingFolder);

private:
    bool handOver(const HandoverMessage& launch);
    void listen();
    void acceptPeers();
    void servePeer(QLocalSocket* peer);

    Options m_options;
    QString m_serverName;
    QString m_lockPath;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};

} // namespace vellumo
