/*
 * Runs a local HTTPS server for the tests. Each request is answered from a per-path table of
 * canned replies and is logged. The table and the log sit in an Impl shared between the test
 * thread and the server's handler threads, and one mutex guards both. The constructor binds a port
 * and starts the listener thread, then waits until the server is running. The destructor first
 * releases any held requests and then stops and joins the server, so no handler is left waiting.
 */
#include "FakeImageService.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <httplib.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace vellumo::test {

namespace {

// Directory that holds cert.pem and key.pem; the server loads both, and trustTestCertificate adds
// cert.pem to the default TLS configuration.
const QString TLS_DIR = QStringLiteral(VELLUMO_AIBG_TLS_DIR);

} // namespace

// mutex guards replies, log and stopping, because handle runs on server threads while answer,
// requests and the destructor run on the test thread.
struct FakeImageService::Impl
{
    Impl()
        : server((TLS_DIR + QStringLiteral("/cert.pem")).toStdString().c_str(),
              (TLS_DIR + QStringLiteral("/key.pem")).toStdString().c_str())
    {
    }

    httplib::SSLServer server;
    std::thread thread;
    int port = 0;
    mutable std::mutex mutex;
    std::condition_variable released;
    bool stopping = false;
    std::map<QString, FakeReply> replies;
    QList<FakeRequest> log;

    // The request is copied into a FakeRequest before locking. It is logged even when it gets a
    // 404, so tests can count requests to paths they never answered.
    void handle(const httplib::Request& req, httplib::Response& res)
    {
        FakeRequest r;
        r.method = QByteArray::fromStdString(req.method);
        r.path = QString::fromStdString(req.path);
        r.target = QString::fromStdString(req.target);
        for (const auto& [name, value] : req.headers)
            r.headers.append(qMakePair(QByteArray::fromStdString(name), QByteArray::fromStdString(value)));
        r.body = QByteArray::fromStdString(req.body);
        FakeReply reply;
        {
            std::unique_lock lock(mutex);
            log.append(r);
            // Replies are looked up by path, not by the full target.
            const auto it = replies.find(r.path);
            if (it == replies.end()) {
                res.status = 404;
                return;
            }
            // The reply is copied under the lock, so a later answer() for the same path does not
            // change a request already being served.
            reply = it->second;
            if (reply.hold) {
                // The wait releases the mutex, so other requests, answer() and requests() keep
                // working while this one is held. Only the destructor sets stopping, and the held
                // request then gets a 503.
                released.wait(lock, [this] { return stopping; });
                res.status = 503;
                return;
            }
        }
        res.status = reply.status;
        // The provider announces the whole body length but writes at most cut bytes, then returns
        // false to end the response. For a 100-byte body and dropAfter 10, the client sees a
        // 100-byte length and receives only 10 bytes.
        if (reply.dropAfter >= 0) {
            const std::string body = reply.body.toStdString();
            const size_t cut = size_t(std::min<qsizetype>(reply.dropAfter, reply.body.size()));
            res.set_content_provider(body.size(), reply.contentType.toStdString(),
                [body, cut](size_t offset, size_t, httplib::DataSink& sink) {
                    // With dropAfter 0, only the headers go out.
                    if (offset == 0 && cut > 0)
                        sink.write(body.data(), cut);
                    return false;
                });
            return;
        }
        res.set_content(reply.body.toStdString(), reply.contentType.toStdString());
    }
};

FakeImageService::FakeImageService()
    : d(std::make_unique<Impl>())
{
    Impl* impl = d.get();
    // The raw Impl pointer stays valid for every handler call, because the destructor joins the
    // server thread before d is freed.
    const auto handler = [impl](const httplib::Request& req, httplib::Response& res) { impl->handle(req, res); };
    d->server.Get(".*", handler);
    d->server.Post(".*", handler);
    d->port = d->server.bind_to_any_port("127.0.0.1");
    // The loop spins until the listener thread is serving, so baseUrl() can be used as soon as the
    // constructor returns.
    d->thread = std::thread([impl] { impl->server.listen_after_bind(); });
    while (!d->server.is_running())
        std::this_thread::yield();
}

FakeImageService::~FakeImageService()
{
    {
        // stopping is set and held requests are woken before stop(), so no handler thread is still
        // waiting on released when the join runs.
        std::lock_guard lock(d->mutex);
        d->stopping = true;
    }
    d->released.notify_all();
    d->server.stop();
    d->thread.join();
}

QString FakeImageService::baseUrl() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(d->port);
}

void FakeImageService::answer(const QString& path, FakeReply reply)
{
    std::lock_guard lock(d->mutex);
    // Replaces any earlier reply for this path; requests that arrived before it keep the reply
    // they copied.
    d->replies[path] = std::move(reply);
}

QList<FakeRequest> FakeImageService::requests(const QString& path) const
{
    std::lock_guard lock(d->mutex);
    // An empty path returns the whole log in arrival order.
    if (path.isEmpty())
        return d->log;
    QList<FakeRequest> out;
    for (const FakeRequest& r : d->log)
        if (r.path == path)
            out.append(r);
    return out;
}

void FakeImageService::trustTestCertificate()
{
    // The static initialiser runs once per process, so repeated calls do not add the certificate
    // again. It only affects TLS configurations taken from the default after it runs.
    static const bool once = [] {
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.addCaCertificates(QSslCertificate::fromPath(TLS_DIR + QStringLiteral("/cert.pem")));
        QSslConfiguration::setDefaultConfiguration(conf);
        return true;
    }();
    (void)once;
}

} // namespace vellumo::test
