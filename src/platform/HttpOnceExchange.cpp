/*
 * Carries one HTTP/1.1 request over a socket of its own, TCP or TLS, with Connection: close, so
 * its bytes are written once and never replayed on another connection. The answer is parsed as it
 * arrives: parse() moves m_stage from status line to headers to body, and headersComplete()
 * decides how the body ends (none, Content-Length, chunked or the close). complete() and fail()
 * both set m_finished, cut the socket loose and emit finished, and each handler returns once
 * m_finished is set, so finished is emitted at most once. An empty errorString() afterwards means
 * a complete answer.
 */
#include "platform/HttpOnceExchange.h"

#include <QSslSocket>
#include <QTcpSocket>

namespace vellumo {

namespace {

bool isHeader(const QByteArray& a, const char* b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Headers this exchange writes itself.
bool ownHeader(const QByteArray& name)
{
    return isHeader(name, "Host") || isHeader(name, "Connection") || isHeader(name, "Content-Length")
        || isHeader(name, "Transfer-Encoding");
}

bool defaultPort(const QUrl& url)
{
    // port() is -1 when the URL names none.
    const int port = url.port();
    return port < 0 || (url.scheme() == QLatin1String("https") ? port == 443 : port == 80);
}

} // namespace

HttpOnceExchange::HttpOnceExchange(QByteArray method, QUrl url, Headers headers, QByteArray body, QObject* parent)
    : QObject(parent)
    , m_method(method.toUpper())
    , m_url(std::move(url))
    , m_requestHeaders(std::move(headers))
    , m_requestBody(std::move(body))
{
}

HttpOnceExchange::~HttpOnceExchange()
{
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

QByteArray HttpOnceExchange::requestBytes() const
{
    QByteArray target = m_url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (target.isEmpty() || target.startsWith('?'))
        target.prepend('/');
    // The host goes out in ASCII form; an IPv6 literal such as ::1 contains colons and is
    // bracketed as [::1].
    QByteArray host = QUrl::toAce(m_url.host());
    if (host.contains(':'))
        host = '[' + host + ']';
    if (!defaultPort(m_url))
        host += ':' + QByteArray::number(m_url.port());

    QByteArray out = m_method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const auto& [name, value] : m_requestHeaders)
        if (!ownHeader(name))
            out += name + ": " + value + "\r\n";
    // POST, PUT and PATCH always state a length, so an empty POST sends Content-Length: 0; other
    // methods state one only when they have a body.
    const bool sendsBody = !m_requestBody.isEmpty() || m_method == "POST" || m_method == "PUT" || m_method == "PATCH";
    if (sendsBody)
        out += "Content-Length: " + QByteArray::number(m_requestBody.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += m_requestBody;
    return out;
}

void HttpOnceExchange::start()
{
    const QString scheme = m_url.scheme().toLower();
    // Any scheme but http and https fails before a socket exists, still emitting finished.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        fail(QStringLiteral("Protocol \"%1\" is unknown").arg(scheme));
        return;
    }
    const bool tls = scheme == QLatin1String("https");
    if (tls && !QSslSocket::supportsSsl()) {
        fail(QStringLiteral("TLS initialization failed"));
        return;
    }
    const QByteArray request = requestBytes();
    // The upload total; the progress below is clamped to it.
    m_requestSize = request.size();
    m_socket = tls ? new QSslSocket(this) : new QTcpSocket(this);
    connect(m_socket, &QTcpSocket::readyRead, this, &HttpOnceExchange::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &HttpOnceExchange::onDisconnected);
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this](qint64 n) {
        m_written += n;
        emit uploadProgress(std::min(m_written, m_requestSize), m_requestSize);
    });
    connect(m_socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // A close is judged by what had arrived, in onDisconnected().
        if (error == QAbstractSocket::RemoteHostClosedError)
            return;
        fail(m_socket->errorString());
    });
    // The scheme's default port is used when the URL names none.
    const quint16 port = quint16(m_url.port(tls ? 443 : 80));
    if (tls)
        static_cast<QSslSocket*>(m_socket)->connectToHostEncrypted(m_url.host(), port);
    else
        m_socket->connectToHost(m_url.host(), port);
    // Buffered until the connection (and its handshake) is up; written once.
    m_socket->write(request);
}

void HttpOnceExchange::abort()
{
    if (m_finished)
        return;
    m_aborted = true;
    // fail() emits finished before returning, so listeners see the end within abort().
    fail(QStringLiteral("Operation canceled"));
}

void HttpOnceExchange::onReadyRead()
{
    if (m_finished)
        return;
    // Appended and parsed as it arrives; a partial line stays in m_buffer for the next read.
    m_buffer += m_socket->readAll();
    parse();
}

void HttpOnceExchange::onDisconnected()
{
    if (m_finished)
        return;
    // The last bytes are read and parsed before the close is judged, since they may complete the
    // answer.
    m_buffer += m_socket->readAll();
    parse();
    if (m_finished)
        return;
    // A body with neither length nor chunking ends only at the close, so the close completes it.
    if (m_stage == Stage::Body && m_bodyKind == BodyKind::UntilClose) {
        complete();
        return;
    }
    fail(m_stage == Stage::StatusLine && m_buffer.isEmpty()
            ? QStringLiteral("Connection closed before any answer")
            : QStringLiteral("Connection closed before the answer was complete"));
}

void HttpOnceExchange::parse()
{
    // Each pass consumes a line or body bytes; it returns when it must wait for more data or the
    // exchange has ended.
    while (!m_finished) {
        if (m_stage == Stage::StatusLine || m_stage == Stage::Headers) {
            const qsizetype end = m_buffer.indexOf('\n');
            if (end < 0)
                return;
            QByteArray line = m_buffer.left(end);
            m_buffer.remove(0, end + 1);
            // Lines may end in CRLF or a bare LF.
            if (line.endsWith('\r'))
                line.chop(1);
            if (m_stage == Stage::StatusLine) {
                if (!parseStatusLine(line))
                    return;
                m_stage = Stage::Headers;
                continue;
            }
            if (!line.isEmpty()) {
                const qsizetype colon = line.indexOf(':');
                // A colon at position 0 means an empty name, which fails like a line with no
                // colon.
                if (colon <= 0) {
                    fail(QStringLiteral("Malformed header in the answer"));
                    return;
                }
                m_responseHeaders.append(qMakePair(line.left(colon).trimmed(), line.mid(colon + 1).trimmed()));
                continue;
            }
            // An interim answer (100 Continue): the real one follows.
            if (m_status >= 100 && m_status < 200 && m_status != 101) {
                // The interim answer's headers are discarded; 101 is excluded, so it ends the
                // headers like a final answer.
                m_responseHeaders.clear();
                m_stage = Stage::StatusLine;
                continue;
            }
            headersComplete();
            continue;
        }
        if (m_stage != Stage::Body)
            return;
        switch (m_bodyKind) {
        case BodyKind::None:
            complete();
            return;
        case BodyKind::Length: {
            // Takes no more than the remaining length: expecting 10 with 4 held and 8 buffered, 6
            // are taken and 2 stay unread.
            const qint64 take = std::min<qint64>(m_expected - m_body.size(), m_buffer.size());
            m_body += m_buffer.left(take);
            m_buffer.remove(0, take);
            emit downloadProgress(m_body.size(), m_expected);
            if (m_body.size() >= m_expected)
                complete();
            return;
        }
        case BodyKind::Chunked:
            if (parseChunks())
                complete();
            return;
        case BodyKind::UntilClose:
            // Everything is body until the close; the total is -1 because the length is unknown.
            m_body += m_buffer;
            m_buffer.clear();
            emit downloadProgress(m_body.size(), -1);
            return;
        }
    }
}

bool HttpOnceExchange::parseStatusLine(const QByteArray& line)
{
    // "HTTP/1.1 200 OK"
    const QList<QByteArray> parts = line.split(' ');
    bool ok = false;
    // The status is the second space-separated field and must be a number from 100 to 999.
    const int status = parts.size() >= 2 ? parts[1].toInt(&ok) : 0;
    if (!line.startsWith("HTTP/") || !ok || status < 100 || status > 999) {
        fail(QStringLiteral("Malformed status line in the answer"));
        return false;
    }
    m_status = status;
    // The reason is everything after the second space, spaces included: HTTP/1.1 404 Not Found
    // gives Not Found, HTTP/1.1 204 gives an empty one.
    const qsizetype reasonAt = line.indexOf(' ', line.indexOf(' ') + 1);
    m_reason = reasonAt < 0 ? QByteArray() : line.mid(reasonAt + 1);
    return true;
}

void HttpOnceExchange::headersComplete()
{
    m_stage = Stage::Body;
    // HEAD, 204 and 304 carry no body whatever their headers say; chunked is preferred to
    // Content-Length, and with neither the body runs until the close.
    if (m_method == "HEAD" || m_status == 204 || m_status == 304) {
        m_bodyKind = BodyKind::None;
        return;
    }
    if (header("Transfer-Encoding").toLower().contains("chunked")) {
        m_bodyKind = BodyKind::Chunked;
        return;
    }
    const QByteArray length = header("Content-Length");
    if (!length.isEmpty()) {
        bool ok = false;
        m_expected = length.trimmed().toLongLong(&ok);
        if (!ok || m_expected < 0) {
            fail(QStringLiteral("Malformed Content-Length in the answer"));
            return;
        }
        // A Content-Length of 0 completes at once with an empty body.
        m_bodyKind = m_expected == 0 ? BodyKind::None : BodyKind::Length;
        return;
    }
    m_bodyKind = BodyKind::UntilClose;
}

bool HttpOnceExchange::parseChunks()
{
    for (;;) {
        // m_chunkLeft holds the parser's place: -1 awaits a size line, -2 reads trailer lines
        // after the last chunk, 0 awaits the line end after a chunk's data, and a positive value
        // counts the data bytes still due.
        if (m_chunkLeft == -1 || m_chunkLeft == -2) {
            const qsizetype end = m_buffer.indexOf('\n');
            if (end < 0)
                return false;
            QByteArray line = m_buffer.left(end).trimmed();
            m_buffer.remove(0, end + 1);
            if (m_chunkLeft == -2) {
                if (line.isEmpty())
                    return true; // end of the trailers
                continue;
            }
            // Extensions after a semicolon are ignored and the size is hex: 1a;name=x gives 26,
            // and a size of 0 starts the trailers.
            if (const qsizetype semi = line.indexOf(';'); semi >= 0)
                line.truncate(semi);
            bool ok = false;
            const qint64 size = line.trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0) {
                fail(QStringLiteral("Malformed chunk in the answer"));
                return false;
            }
            m_chunkLeft = size == 0 ? -2 : size;
            continue;
        }
        // The chunk's line end, CRLF or a bare LF, is consumed before the next size line; with
        // fewer than two bytes and no LF it waits for more.
        if (m_chunkLeft == 0) {
            // The line end after a chunk's data.
            if (m_buffer.size() < 2 && !m_buffer.startsWith('\n'))
                return false;
            m_buffer.remove(0, m_buffer.startsWith("\r\n") ? 2 : 1);
            m_chunkLeft = -1;
            continue;
        }
        const qint64 take = std::min<qint64>(m_chunkLeft, m_buffer.size());
        // An empty buffer mid-chunk waits for more data.
        if (take == 0)
            return false;
        m_body += m_buffer.left(take);
        m_buffer.remove(0, take);
        m_chunkLeft -= take;
        emit downloadProgress(m_body.size(), -1);
    }
}

void HttpOnceExchange::complete()
{
    if (m_finished)
        return;
    m_stage = Stage::Done;
    m_finished = true;
    // The socket's signals are cut before it is aborted, so its own disconnect or error cannot
    // re-enter this object.
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
    emit finished();
}

void HttpOnceExchange::fail(const QString& message)
{
    if (m_finished)
        return;
    // An empty message would read as success through errorString(), so it is replaced.
    m_error = message.isEmpty() ? QStringLiteral("Network error") : message;
    m_finished = true;
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
    emit finished();
}

QByteArray HttpOnceExchange::header(const QByteArray& name) const
{
    // The first header of that name, compared without case; empty when absent.
    for (const auto& [key, value] : m_responseHeaders)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

} // namespace vellumo

#include "moc_HttpOnceExchange.cpp"
