/*
 * Relays HTTP on loopback while dropping chosen requests. The constructor binds a listener on a
 * port the system picks and starts an acceptor thread, which starts a worker per connection
 * running Impl::serve. Each worker reads one request and decides under the mutex whether to drop
 * and record it; otherwise it forwards the request upstream and copies the answer back until the
 * upstream closes. Open descriptors are tracked, so the destructor can set the flag, shut the
 * listener, join the acceptor, shut tracked sockets and join the workers.
 */
#include "support/DroppingFront.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QList>
#include <QUrl>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vellumo::test {

namespace {

bool sendAll(int fd, const QByteArray& bytes)
{
    qsizetype at = 0;
    while (at < bytes.size()) {
        // send may write only part of the buffer, so the loop resumes at `at`; MSG_NOSIGNAL makes
        // a vanished peer an error return instead of a SIGPIPE.
        const ssize_t n = ::send(fd, bytes.constData() + at, size_t(bytes.size() - at), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        at += n;
    }
    return true;
}

// Reads one request: its head, then as many body bytes as its
// Content-Length says. Empty when the connection ended first.
QByteArray readRequest(int fd)
{
    QByteArray in;
    char buf[16384];
    qsizetype headEnd = -1;
    qint64 length = 0;
    for (;;) {
        if (headEnd < 0) {
            headEnd = in.indexOf("\r\n\r\n");
            if (headEnd >= 0) {
                // Lines keep their '\r', which trimmed() removes; without a Content-Length the
                // body length stays 0.
                for (const QByteArray& line : in.left(headEnd).split('\n')) {
                    const qsizetype colon = line.indexOf(':');
                    if (colon > 0 && line.left(colon).trimmed().compare("Content-Length", Qt::CaseInsensitive) == 0)
                        length = line.mid(colon + 1).trimmed().toLongLong();
                }
            }
        }
        // Example: a head whose blank line starts at offset 100 with Content-Length 5 is complete
        // at 109 bytes; any bytes past that are returned too.
        if (headEnd >= 0 && in.size() >= headEnd + 4 + length)
            return in;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return {};
        in.append(buf, qsizetype(n));
    }
}

// Takes the request line's second word, strips any query and percent-decodes it, so "/a%20b?x=1"
// gives "/a b"; drop paths must be given decoded.
QString pathOf(const QByteArray& request)
{
    // "POST /a/b?x=1 HTTP/1.1"
    const QList<QByteArray> words = request.left(request.indexOf('\r')).split(' ');
    if (words.size() < 2)
        return {};
    QByteArray target = words[1];
    if (const qsizetype q = target.indexOf('?'); q >= 0)
        target.truncate(q);
    return QUrl::fromPercentEncoding(target);
}

int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(quint16(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

// State shared by the constructor, the acceptor and the workers; mutex guards the sets, maps,
// lastDropped and workers, while stopping is read without it.
struct DroppingFront::Impl
{
    int upstream = 0;
    int listener = -1;
    int port = 0;
    std::thread acceptor;
    std::atomic<bool> stopping{false};

    mutable std::mutex mutex;
    std::set<QString> drops;
    std::map<QString, int> dropped;
    QByteArray lastDropped;
    std::vector<std::thread> workers;
    std::set<int> open; // connections being served, shut down on stop

    void serve(int client);
    void track(int fd, bool add)
    {
        std::lock_guard lock(mutex);
        if (add)
            open.insert(fd);
        else
            open.erase(fd);
    }
};

void DroppingFront::Impl::serve(int client)
{
    track(client, true);
    const QByteArray request = readRequest(client);
    if (!request.isEmpty()) {
        const QString path = pathOf(request);
        // upstream is written only in the constructor, so it is read before locking; a dropped
        // request counts under its decoded path and replaces lastDropped.
        bool dropIt = upstream == 0;
        {
            std::lock_guard lock(mutex);
            dropIt = dropIt || drops.count(path);
            if (dropIt) {
                ++dropped[path];
                lastDropped = request;
            }
        }
        if (!dropIt) {
            // A failed upstream connection closes the client without an answer and is not counted
            // as a drop.
            const int up = connectTo(upstream);
            if (up >= 0) {
                track(up, true);
                if (sendAll(up, request)) {
                    char buf[16384];
                    // Each chunk is forwarded as it arrives until the upstream closes or either
                    // side fails; only one request is served per connection.
                    for (;;) {
                        const ssize_t n = ::recv(up, buf, sizeof buf, 0);
                        if (n <= 0 || !sendAll(client, QByteArray(buf, qsizetype(n))))
                            break;
                    }
                }
                track(up, false);
                ::close(up);
            }
        }
    }
    // Removed from open, under the mutex, before it is closed, so the destructor never shuts down
    // a descriptor number already reused.
    track(client, false);
    ::shutdown(client, SHUT_RDWR);
    ::close(client);
}

DroppingFront::DroppingFront(int upstreamPort)
    : d(std::make_unique<Impl>())
{
    d->upstream = upstreamPort;
    d->listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt(d->listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = 0;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(d->listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(d->listener, 16) != 0
        || ::getsockname(d->listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("DroppingFront: no free port on 127.0.0.1");
    d->port = ntohs(addr.sin_port);
    Impl* impl = d.get();
    // impl stays valid because the destructor joins this thread and every worker before the
    // unique_ptr frees it.
    d->acceptor = std::thread([impl] {
        for (;;) {
            const int client = ::accept(impl->listener, nullptr, nullptr);
            // accept fails once the destructor shuts the listener; the flag also turns away a
            // connection accepted in the meantime.
            if (client < 0 || impl->stopping) {
                if (client >= 0)
                    ::close(client);
                return;
            }
            std::lock_guard lock(impl->mutex);
            impl->workers.emplace_back([impl, client] { impl->serve(client); });
        }
    });
}

DroppingFront::~DroppingFront()
{
    d->stopping = true;
    ::shutdown(d->listener, SHUT_RDWR);
    d->acceptor.join();
    ::close(d->listener);
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(d->mutex);
        // Shutting the tracked sockets wakes workers blocked in recv so that they can finish.
        for (int fd : d->open)
            ::shutdown(fd, SHUT_RDWR);
        // The workers are joined after the lock is released, since finishing workers take it in
        // track().
        workers.swap(d->workers);
    }
    for (auto& t : workers)
        t.join();
}

int DroppingFront::port() const
{
    return d->port;
}

QString DroppingFront::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(d->port);
}

void DroppingFront::drop(const QString& path)
{
    std::lock_guard lock(d->mutex);
    d->drops.insert(path);
}

int DroppingFront::droppedCount(const QString& path) const
{
    std::lock_guard lock(d->mutex);
    const auto it = d->dropped.find(path);
    return it == d->dropped.end() ? 0 : it->second;
}

int DroppingFront::droppedCount() const
{
    std::lock_guard lock(d->mutex);
    int total = 0;
    for (const auto& [path, n] : d->dropped)
        total += n;
    return total;
}

QByteArray DroppingFront::lastDropped() const
{
    std::lock_guard lock(d->mutex);
    return d->lastDropped;
}

} // namespace vellumo::test
