/*
 * Decides at launch whether this process becomes the running instance, hands its launch over to
 * the running one, or runs on its own. The constructor builds a socket name and a lock path from
 * the identifier, the user and a hash of the data folder. setUp takes the lock without waiting:
 * the owner listens, while any other launch connects, sends one encoded frame and waits for a
 * one-byte acknowledgement. For each peer, the owner feeds the incoming bytes to a decoder of its
 * own, acknowledges a complete frame and then emits secondInstance.
 */
#include "shell/SingleInstanceGuard.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace vellumo {

namespace {

QString currentUser()
{
#ifdef Q_OS_UNIX
    // On Unix the numeric user id names the user, so two accounts never share a name.
    return QString::number(::getuid());
#else
    QString user = qEnvironmentVariable("USERNAME");
    // Any character that is not an ASCII letter or digit, '-' or '_' becomes '_'. For example,
    // "Zoë K" becomes "Zo__K", which keeps the name usable inside a pipe or file name.
    for (QChar& c : user) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('-') && c != QLatin1Char('_'))
            c = QLatin1Char('_');
    }
    return user.isEmpty() ? QStringLiteral("user") : user;
#endif
}

// Where the socket and the lock live: a folder only the user can enter, so
// another account can neither answer in our place nor read what we send.
QString privateFolder()
{
#ifdef Q_OS_UNIX
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // mkpath creates the runtime folder when it is missing. When there is no runtime location, or
    // it cannot be made, the temp folder is used instead.
    if (!runtime.isEmpty() && QDir().mkpath(runtime))
        return runtime;
#endif
    return QDir::tempPath();
}

} // namespace

SingleInstanceGuard::SingleInstanceGuard(const QString& identifier, const QString& dataRoot, QObject* parent)
    : SingleInstanceGuard(identifier, dataRoot, Options{}, parent)
{
}

SingleInstanceGuard::SingleInstanceGuard(const QString& identifier, const QString& dataRoot, Options options,
                                         QObject* parent)
    : QObject(parent)
    , m_options(options)
{
    const QString name = instanceName(identifier, currentUser(), dataRoot);
    const QString folder = privateFolder();
#ifdef Q_OS_UNIX
    // On Unix the server name is a full path, so the socket file lands in the private folder
    // rather than the default one.
    m_serverName = folder + QLatin1Char('/') + name + QStringLiteral(".sock");
#else
    m_serverName = name; // a named pipe, restricted to the user by the server's options
#endif
    m_lockPath = folder + QLatin1Char('/') + name + QStringLiteral(".lock");
}

SingleInstanceGuard::~SingleInstanceGuard() = default;

QString SingleInstanceGuard::instanceName(const QString& identifier, const QString& user, const QString& dataRoot)
{
    // cleanPath makes "a/b/" and "a//b" hash alike. Only the first 16 hex digits of the SHA-256
    // digest are kept, which is 64 bits.
    const QByteArray hash = QCryptographicHash::hash(QDir::cleanPath(dataRoot).toUtf8(), QCryptographicHash::Sha256);
    return identifier + QLatin1Char('-') + user + QLatin1Char('-') + QString::fromLatin1(hash.toHex().left(16));
}

SingleInstanceGuard::Outcome SingleInstanceGuard::setUp(const HandoverMessage& launch)
{
    m_lock = std::make_unique<QLockFile>(m_lockPath);
    // Only a dead owner makes the lock stale, however long the owner has run.
    m_lock->setStaleLockTime(0);
    // Waits zero milliseconds: a held lock means another instance, and nothing blocks here.
    if (m_lock->tryLock(0)) {
        listen();
        return Outcome::Running;
    }
    // The failed lock object is dropped, so this process holds nothing at the lock path.
    m_lock.reset();
    // Any failed handover, including a refused connection, a timeout or a wrong answer byte, gives
    // Standalone.
    return handOver(launch) ? Outcome::HandedOver : Outcome::Standalone;
}

bool SingleInstanceGuard::handOver(const HandoverMessage& launch)
{
    const QByteArray frame = handover::encode(launch);
    // A message that encodes to nothing is treated like an unanswered handover.
    if (frame.isEmpty())
        return false;

    // The owner may hold the lock a moment before it listens: retry until
    // the connection deadline.
    QLocalSocket socket;
    const QDeadlineTimer connectDeadline(m_options.connectTimeoutMs);
    for (;;) {
        socket.connectToServer(m_serverName);
        // The single deadline spans every retry, so all the attempts together wait at most
        // connectTimeoutMs.
        if (socket.waitForConnected(int(connectDeadline.remainingTime())))
            break;
        // abort resets the socket to unconnected so that connectToServer can start over.
        socket.abort();
        if (connectDeadline.hasExpired())
            return false;
        QThread::msleep(20);
    }

    socket.write(frame);
    // One deadline covers both sending the frame and receiving the answer.
    const QDeadlineTimer ackDeadline(m_options.ackTimeoutMs);
    while (socket.bytesToWrite() > 0) {
        if (ackDeadline.hasExpired() || !socket.waitForBytesWritten(int(ackDeadline.remainingTime())))
            return false;
    }
    while (socket.bytesAvailable() < 1) {
        if (ackDeadline.hasExpired() || !socket.waitForReadyRead(int(ackDeadline.remainingTime())))
            return false;
    }
    char answer = 0;
    // The running instance sends exactly one byte; anything other than handover::ACK counts as
    // refusal.
    return socket.getChar(&answer) && answer == handover::ACK;
}

void SingleInstanceGuard::listen()
{
    // We hold the lock, so a socket left at this name belongs to a dead owner.
    QLocalServer::removeServer(m_serverName);
    m_server = new QLocalServer(this);
    // UserAccessOption limits who may connect to the current user.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_serverName)) {
        // Later launches will run as normal instances; this one still works.
        qWarning().noquote() << "[Vellumo] single instance: cannot listen on" << m_serverName << ":"
                             << m_server->errorString();
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstanceGuard::acceptPeers);
}

void SingleInstanceGuard::acceptPeers()
{
    // One newConnection signal can stand for several queued peers, so the loop takes them all.
    while (QLocalSocket* peer = m_server->nextPendingConnection())
        servePeer(peer);
}

void SingleInstanceGuard::servePeer(QLocalSocket* peer)
{
    // The decoder is shared by the lambda copies connected to this peer's signals, and it lives as
    // long as they do.
    auto decoder = std::make_shared<handover::Decoder>();
    connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
    // The peer is the timer's context, so a peer deleted earlier cancels the timer and the lambda
    // never runs on a deleted socket.
    QTimer::singleShot(m_options.peerTimeoutMs, peer, [peer] { peer->abort(); peer->deleteLater(); });
    const auto readFrame = [this, peer, decoder] {
        // Once a frame is complete or invalid, later bytes are read and dropped so readyRead does
        // not keep firing.
        if (decoder->state() != handover::Decoder::State::NeedMore) {
            peer->readAll();
            return;
        }
        switch (decoder->feed(peer->readAll())) {
        case handover::Decoder::State::NeedMore:
            return;
        case handover::Decoder::State::Invalid:
            peer->abort();
            peer->deleteLater();
            return;
        case handover::Decoder::State::Complete: {
            const HandoverMessage message = *decoder->message();
            // The ACK is flushed before disconnecting so the sender's wait for one byte is met.
            peer->putChar(handover::ACK);
            peer->flush();
            peer->disconnectFromServer();
            // The signal is emitted after the reply, so slow handlers do not push the sender past
            // its ack deadline.
            emit secondInstance(message.arguments, message.workingFolder);
            return;
        }
        }
    };
    connect(peer, &QLocalSocket::readyRead, this, readFrame);
    // Bytes may already be buffered before the connect; readyRead is not raised again for them, so
    // they are read now.
    if (peer->bytesAvailable() > 0)
        readFrame();
}

} // namespace vellumo

#include "moc_SingleInstanceGuard.cpp"
