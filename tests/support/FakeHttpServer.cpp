/*
 * Runs a cpp-httplib server on its own thread and sends every GET, OPTIONS, POST, PUT, PATCH and
 * DELETE, whatever the path, to Impl::serve. serve turns the httplib request into a FakeRequest,
 * logs it, and waits at the hold gate and any delay. answer then picks what to reply, and send
 * decides how the bytes leave: whole, chunked, cut short, stalled or generated. Every per-path
 * setting and the log sit in Impl's maps behind one mutex, so tests may change them while requests
 * run. The condition variable gateChanged wakes waiting requests on release, releaseStall and
 * destruction.
 */
#include "support/FakeHttpServer.h"

#include <QLocale>
#include <QTimeZone>

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>

namespace vellumo::test {

namespace {

struct Redirect
{
    QString location;
    int status = 302;
};

// A per-path status override; answer sends it for any method before it looks at redirects,
// generated bodies, handlers or files.
struct Override
{
    int status = 200;
    QByteArray body;
};

// A body of `size` bytes made on demand: `prefix` first, then 'x' filler, sliced as httplib asks
// for it.
struct Generated
{
    qint64 size = 0;
    QByteArray contentType;
    QByteArray prefix;
    bool chunked = false;

    // Bytes [offset, offset + n) of the body.
    std::string slice(qint64 offset, qint64 n) const
    {
        // Filled with 'x' first, then overwritten where the slice overlaps the prefix: with prefix
        // "PNG", slice(1, 4) gives "NGxx".
        std::string out(size_t(n), 'x');
        for (qint64 i = offset; i < offset + n && i < prefix.size(); ++i)
            out[size_t(i - offset)] = prefix[i];
        return out;
    }
};

// The largest piece one provider call writes for generated and stalled bodies, so a body of any
// size is never built whole in memory.
constexpr qint64 GENERATED_PIECE = 64 * 1024;

QByteArray httpDate(const QDateTime& t)
{
    // The C locale keeps English day and month names whatever the machine's locale, as HTTP dates
    // require.
    return QLocale::c()
        .toString(t.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"))
        .toLatin1();
}

std::optional<QDateTime> parseHttpDate(const QByteArray& text)
{
    // Only the exact format httpDate writes is accepted; any other text, or an absent header,
    // gives nullopt and the date is ignored.
    QDateTime t = QLocale::c().toDateTime(
        QString::fromLatin1(text).trimmed(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    if (!t.isValid())
        return std::nullopt;
    // 'GMT' is matched as literal text, so the result is relabelled as UTC before it is compared
    // with lastModified.
    t.setTimeZone(QTimeZone::utc());
    return t;
}

// httplib parses multipart/form-data bodies itself and hands the plain
// content reader nothing, so such requests arrive under this header instead
// and get their Content-Type back in the log.
const char* const MULTIPART_TYPE_HEADER = "X-Fake-Multipart-Content-Type";

std::string str(const QByteArray& b)
{
    return std::string(b.constData(), size_t(b.size()));
}

} // namespace

QByteArray FakeRequest::header(const QByteArray& name) const
{
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

struct FakeHttpServer::Impl
{
    httplib::Server server;
    std::thread thread;
    int port = 0;

    // Guards every map below and the log; answer and send take it only to read settings, and
    // handlers run without it.
    mutable std::mutex mutex;
    // Signalled by release, releaseStall and the destructor; held, delayed and stalled requests
    // wait on it.
    std::condition_variable gateChanged;
    bool stopping = false;

    std::map<QString, FakeFile> files;
    std::map<QString, std::function<FakeResponse(const FakeRequest&)>> handlers;
    std::map<QString, Override> overrides;
    std::map<QString, Redirect> redirects;
    std::map<QString, int> delays;
    std::map<QString, int> chunked;
    std::map<QString, qsizetype> drops;
    std::map<QString, Generated> generated;
    std::map<QString, qsizetype> stalls;
    std::set<QString> held;
    std::map<QString, int> waiting;
    QList<FakeRequest> log;

    void serve(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader);
    FakeResponse answer(const FakeRequest& request, std::optional<Generated>& generatedBody);
    void send(const FakeRequest& request, const FakeResponse& response, const std::optional<Generated>& generatedBody,
        httplib::Response& res);
    // Waits while `path` is stalled; false when the server stops meanwhile.
    bool waitForStallRelease(const QString& path);
};

void FakeHttpServer::Impl::serve(
    const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader)
{
    FakeRequest request;
    request.method = QByteArray::fromStdString(req.method);
    request.path = QString::fromStdString(req.path);
    request.target = QString::fromStdString(req.target);
    const qsizetype q = request.target.indexOf(QLatin1Char('?'));
    if (q >= 0)
        request.query = QUrlQuery(request.target.mid(q + 1));
    // Multipart requests arrive under MULTIPART_TYPE_HEADER and are renamed back to Content-Type
    // here, so handlers see the header the client sent.
    for (const auto& [name, value] : req.headers)
        request.headers.append({name == MULTIPART_TYPE_HEADER ? QByteArray("Content-Type") : QByteArray::fromStdString(name),
            QByteArray::fromStdString(value)});
    // Only the body methods pass a reader; it is drained into memory so handlers get the whole
    // body at once.
    if (reader) {
        (*reader)([&request](const char* data, size_t size) {
            request.body.append(data, qsizetype(size));
            return true;
        });
    } else {
        request.body = QByteArray::fromStdString(req.body);
    }
    // Bodies go out as they are, so that tests can count bytes.
    const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");

    int delay = 0;
    {
        std::unique_lock lock(mutex);
        // Logged before the gate and the delay, so a test can see the request arrive while it
        // still waits.
        log.append(request);
        if (held.count(request.path)) {
            ++waiting[request.path];
            // The wait releases the mutex, so release() and other requests can proceed; on
            // shutdown the request goes on to be answered.
            gateChanged.wait(lock, [&] { return stopping || !held.count(request.path); });
            --waiting[request.path];
        }
        if (auto it = delays.find(request.path); it != delays.end())
            delay = it->second;
        // A delay ends early when the server stops, so the destructor never waits out a long
        // delay.
        if (delay > 0)
            gateChanged.wait_for(lock, std::chrono::milliseconds(delay), [&] { return stopping; });
    }
    std::optional<Generated> generatedBody;
    // Called without the lock: answer and send take it themselves, and handlers may call the
    // server's setters.
    const FakeResponse response = answer(request, generatedBody);
    send(request, response, generatedBody, res);
}

bool FakeHttpServer::Impl::waitForStallRelease(const QString& path)
{
    std::unique_lock lock(mutex);
    // Runs on an httplib worker inside a content provider; it returns when releaseStall erases the
    // path, and returns false on shutdown so that the provider ends the connection.
    gateChanged.wait(lock, [&] { return stopping || !stalls.count(path); });
    return !stopping;
}

// Precedence, first match wins: status override, redirect, generated body (GET and HEAD only),
// handler (any method), file (GET and HEAD only), else 404; a POST to a file path therefore gets
// 404.
FakeResponse FakeHttpServer::Impl::answer(const FakeRequest& request, std::optional<Generated>& generatedBody)
{
    std::function<FakeResponse(const FakeRequest&)> handler;
    FakeResponse out;
    {
        std::lock_guard lock(mutex);
        if (auto it = overrides.find(request.path); it != overrides.end()) {
            out.status = it->second.status;
            out.body = it->second.body;
            return out;
        }
        if (auto it = redirects.find(request.path); it != redirects.end()) {
            out.status = it->second.status;
            out.headers.append({"Location", it->second.location.toUtf8()});
            return out;
        }
        if (auto g = generated.find(request.path);
            g != generated.end() && (request.method == "GET" || request.method == "HEAD")) {
            // Only the settings are copied out; send makes the bytes, and the reply keeps the
            // default status 200.
            generatedBody = g->second;
            out.contentType = g->second.contentType;
            return out;
        }
        if (auto it = handlers.find(request.path); it != handlers.end()) {
            // Copied under the lock and called after it, so a handler that sets routes or reads
            // the log does not deadlock on the mutex.
            handler = it->second;
        } else if (auto f = files.find(request.path);
                   f != files.end() && (request.method == "GET" || request.method == "HEAD")) {
            const FakeFile& file = f->second;
            // The validators go on both the 200 and the 304 answers.
            out.contentType = file.contentType;
            if (!file.etag.isEmpty())
                out.headers.append({"ETag", file.etag});
            if (file.lastModified.isValid())
                out.headers.append({"Last-Modified", httpDate(file.lastModified)});
            const QByteArray ifNoneMatch = request.header("If-None-Match");
            bool notModified = false;
            // If-None-Match wins over If-Modified-Since: when it is present, the date is not
            // consulted even if no tag matches. Each comma-separated tag is compared whole, quotes
            // included, and "*" matches any file; for example, ETag "\"v2\"" against If-None-Match
            // "\"v1\", \"v2\"" gives 304.
            if (!ifNoneMatch.isEmpty()) {
                for (const QByteArray& tag : ifNoneMatch.split(','))
                    if (tag.trimmed() == "*" || (!file.etag.isEmpty() && tag.trimmed() == file.etag))
                        notModified = true;
            } else if (file.lastModified.isValid()) {
                if (const auto since = parseHttpDate(request.header("If-Modified-Since")))
                    notModified = file.lastModified.toSecsSinceEpoch() <= since->toSecsSinceEpoch();
            }
            out.status = notModified ? 304 : 200;
            if (!notModified)
                out.body = file.body;
            return out;
        } else {
            out.status = 404;
            return out;
        }
    }
    try {
        // A throwing handler becomes a 500 whose body names the exception, instead of the
        // exception escaping into httplib's thread.
        return handler(request);
    } catch (const std::exception& e) {
        FakeResponse failed;
        failed.status = 500;
        failed.body = QByteArray("handler failed: ") + e.what();
        return failed;
    }
}

void FakeHttpServer::Impl::send(const FakeRequest& request, const FakeResponse& response,
    const std::optional<Generated>& generatedBody, httplib::Response& res)
{
    res.status = response.status;
    for (const auto& [name, value] : response.headers)
        res.set_header(str(name), str(value));

    std::optional<int> chunkSize;
    std::optional<qsizetype> dropAfter;
    std::optional<qsizetype> stallAfter;
    {
        // The chunk, drop and stall settings are read once here; changing them later affects only
        // later responses, though releaseStall still reaches this one.
        std::lock_guard lock(mutex);
        if (auto it = chunked.find(request.path); it != chunked.end())
            chunkSize = std::max(1, it->second);
        if (auto it = drops.find(request.path); it != drops.end())
            dropAfter = std::max<qsizetype>(0, it->second);
        if (auto it = stalls.find(request.path); it != stalls.end())
            stallAfter = std::max<qsizetype>(0, it->second);
    }
    const bool head = request.method == "HEAD";
    // Shared so that the providers, which httplib copies and runs after send returns, keep the
    // body alive.
    const auto body = std::make_shared<const QByteArray>(response.body);
    const std::string type = str(response.contentType);

    // A generated body or a stall takes this path, and the drop and setChunked settings are
    // ignored; with a stall alone, the response's own bytes are sliced.
    if (generatedBody || stallAfter) {
        // Bodies sent piece by piece from a source: the generated filler, or
        // the response's own bytes.
        const auto gen = generatedBody ? std::make_shared<const Generated>(*generatedBody) : nullptr;
        const qint64 total = gen ? gen->size : body->size();
        const auto slice = [gen, body](qint64 offset, qint64 n) {
            return gen ? gen->slice(offset, n) : std::string(body->constData() + offset, size_t(n));
        };
        const qint64 stallAt = stallAfter ? std::min<qint64>(*stallAfter, total) : -1;
        const QString path = request.path;
        // Shared by every call of this response's provider, so the stall is waited for only once.
        auto released = std::make_shared<bool>(false);
        const auto provide = [this, total, slice, stallAt, path, released](size_t at, httplib::DataSink& sink) {
            const qint64 offset = qint64(at);
            if (offset >= total)
                return false;
            // Example: a 10-byte body stalled after 4 sends bytes 0 to 3 on the first call,
            // because n is cut below. The second call, at offset 4, waits here, and after
            // releaseStall it sends the other 6.
            if (stallAt >= 0 && offset >= stallAt && !*released) {
                if (!waitForStallRelease(path))
                    return false; // ends the connection in the middle of the body
                *released = true;
            }
            qint64 n = std::min(GENERATED_PIECE, total - offset);
            if (stallAt >= 0 && !*released && offset < stallAt)
                n = std::min(n, stallAt - offset);
            return sink.write(slice(offset, n).data(), size_t(n));
        };
        if (head) {
            res.set_header("Content-Length", std::to_string(total));
            return;
        }
        if (gen && gen->chunked) {
            // The stream ends with sink.done() once the offset reaches the size, which closes the
            // chunked encoding properly.
            res.set_chunked_content_provider(type, [provide, total](size_t offset, httplib::DataSink& sink) {
                if (qint64(offset) >= total) {
                    sink.done();
                    return true;
                }
                return provide(offset, sink);
            });
            return;
        }
        res.set_content_provider(size_t(total), type,
            [provide](size_t offset, size_t, httplib::DataSink& sink) { return provide(offset, sink); });
        return;
    }

    if (dropAfter) {
        // Content-Length still announces the whole body, but only `keep` bytes are written before
        // the provider returns false: a 100-byte body dropped after 30 sends 30 bytes and closes,
        // and one dropped after 0 sends none.
        const qsizetype keep = std::min(*dropAfter, body->size());
        res.set_content_provider(size_t(body->size()), type,
            [body, keep](size_t offset, size_t, httplib::DataSink& sink) {
                if (qsizetype(offset) < keep)
                    sink.write(body->constData() + offset, size_t(keep - qsizetype(offset)));
                return false; // ends the connection in the middle of the body
            });
        return;
    }
    if (chunkSize && !head) {
        const size_t step = size_t(*chunkSize);
        res.set_chunked_content_provider(type, [body, step](size_t offset, httplib::DataSink& sink) {
            if (offset >= size_t(body->size())) {
                sink.done();
                return true;
            }
            // The last chunk is whatever remains: a 10-byte body with chunk size 4 goes out as 4,
            // 4 and 2 bytes, then sink.done().
            const size_t n = std::min(step, size_t(body->size()) - offset);
            return sink.write(body->constData() + offset, n);
        });
        return;
    }
    res.set_content(body->constData(), size_t(body->size()), type.c_str());
}

FakeHttpServer::FakeHttpServer()
    : d(std::make_unique<Impl>())
{
    Impl* impl = d.get();
    // A regex matching every path, so all routing is done by the maps in Impl.
    const std::string all = ".*";
    auto plain = [impl](const httplib::Request& req, httplib::Response& res) { impl->serve(req, res, nullptr); };
    auto withBody = [impl](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
        impl->serve(req, res, &reader);
    };
    d->server.Get(all, plain);
    d->server.Options(all, plain);
    d->server.Post(all, httplib::Server::HandlerWithContentReader(withBody));
    d->server.Put(all, httplib::Server::HandlerWithContentReader(withBody));
    d->server.Patch(all, httplib::Server::HandlerWithContentReader(withBody));
    d->server.Delete(all, httplib::Server::HandlerWithContentReader(withBody));
    d->server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
        if (req.is_multipart_form_data()) {
            auto& r = const_cast<httplib::Request&>(req);
            const std::string type = r.get_header_value("Content-Type");
            r.headers.erase("Content-Type");
            r.headers.emplace(MULTIPART_TYPE_HEADER, type);
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // One request per connection: nothing lingers when the server stops.
    d->server.set_keep_alive_max_count(1);
    d->port = d->server.bind_to_any_port("127.0.0.1");
    if (d->port <= 0)
        throw std::runtime_error("FakeHttpServer: no free port on 127.0.0.1");
    d->thread = std::thread([impl] { impl->server.listen_after_bind(); });
    // stop() does nothing to a server that is not running yet, so a server
    // destroyed at once would leave its thread listening forever.
    while (!d->server.is_running())
        std::this_thread::yield();
}

FakeHttpServer::~FakeHttpServer()
{
    {
        // Waiting requests are woken first, so that no held, delayed or stalled request keeps a
        // worker busy while stop() and the join wait.
        std::lock_guard lock(d->mutex);
        d->stopping = true;
    }
    d->gateChanged.notify_all();
    d->server.stop();
    if (d->thread.joinable())
        d->thread.join();
}

int FakeHttpServer::port() const
{
    return d->port;
}

QString FakeHttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(d->port);
}

QUrl FakeHttpServer::url(const QString& path) const
{
    return QUrl(baseUrl() + (path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path));
}

void FakeHttpServer::setFile(const QString& path, const QByteArray& body, const QByteArray& contentType)
{
    // No ETag or Last-Modified, so this file is always answered 200 with its body.
    FakeFile file;
    file.body = body;
    file.contentType = contentType;
    setFile(path, file);
}

void FakeHttpServer::setFile(const QString& path, const FakeFile& file)
{
    std::lock_guard lock(d->mutex);
    d->files[path] = file;
}

void FakeHttpServer::removeFile(const QString& path)
{
    std::lock_guard lock(d->mutex);
    d->files.erase(path);
}

void FakeHttpServer::setHandler(const QString& path, std::function<FakeResponse(const FakeRequest&)> handler)
{
    std::lock_guard lock(d->mutex);
    d->handlers[path] = std::move(handler);
}

void FakeHttpServer::setStatus(const QString& path, int status, const QByteArray& body)
{
    std::lock_guard lock(d->mutex);
    d->overrides[path] = Override{status, body};
}

void FakeHttpServer::clearStatus(const QString& path)
{
    std::lock_guard lock(d->mutex);
    d->overrides.erase(path);
}

void FakeHttpServer::setRedirect(const QString& path, const QString& location, int status)
{
    std::lock_guard lock(d->mutex);
    d->redirects[path] = Redirect{location, status};
}

void FakeHttpServer::setDelay(const QString& path, int milliseconds)
{
    std::lock_guard lock(d->mutex);
    d->delays[path] = milliseconds;
}

void FakeHttpServer::setChunked(const QString& path, int chunkSize)
{
    std::lock_guard lock(d->mutex);
    d->chunked[path] = chunkSize;
}

void FakeHttpServer::setDropConnection(const QString& path, qsizetype afterBytes)
{
    std::lock_guard lock(d->mutex);
    d->drops[path] = afterBytes;
}

void FakeHttpServer::setGeneratedBody(
    const QString& path, qint64 size, const QByteArray& contentType, const QByteArray& prefix, bool chunked)
{
    std::lock_guard lock(d->mutex);
    d->generated[path] = Generated{size, contentType, prefix, chunked};
}

void FakeHttpServer::setStall(const QString& path, qsizetype afterBytes)
{
    std::lock_guard lock(d->mutex);
    d->stalls[path] = afterBytes;
}

void FakeHttpServer::releaseStall(const QString& path)
{
    {
        std::lock_guard lock(d->mutex);
        d->stalls.erase(path);
    }
    d->gateChanged.notify_all();
}

void FakeHttpServer::hold(const QString& path)
{
    std::lock_guard lock(d->mutex);
    d->held.insert(path);
}

void FakeHttpServer::release(const QString& path)
{
    {
        std::lock_guard lock(d->mutex);
        d->held.erase(path);
    }
    // Wakes every request waiting at the gate; each checks its own path, so those on paths still
    // held go back to waiting.
    d->gateChanged.notify_all();
}

int FakeHttpServer::heldCount(const QString& path) const
{
    std::lock_guard lock(d->mutex);
    const auto it = d->waiting.find(path);
    return it == d->waiting.end() ? 0 : it->second;
}

QList<FakeRequest> FakeHttpServer::requests() const
{
    std::lock_guard lock(d->mutex);
    return d->log;
}

QList<FakeRequest> FakeHttpServer::requests(const QString& path) const
{
    std::lock_guard lock(d->mutex);
    QList<FakeRequest> out;
    for (const FakeRequest& r : d->log)
        if (r.path == path)
            out.append(r);
    return out;
}

int FakeHttpServer::requestCount() const
{
    std::lock_guard lock(d->mutex);
    return int(d->log.size());
}

int FakeHttpServer::requestCount(const QString& path) const
{
    return int(requests(path).size());
}

void FakeHttpServer::clearLog()
{
    std::lock_guard lock(d->mutex);
    d->log.clear();
}

} // namespace vellumo::test
