#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>

class QTcpSocket;

namespace vellumo {

// One HTTP/1.1 exchange on a connection of its own, written to the wire
// exactly once. QNetworkAccessManager writes a request again on a new
// connection when the peer closes the first one before answering; for an
// upload or a paid generation that second copy is a second action on the
// server. Here a connection closed before the answer is complete fails the
// exchange, and nothing is sent again.
//
// The request goes out with "Connection: close" and without
// Accept-Encoding, so the answer's body arrives as the server wrote it
// (length-delimited, chunked, or up to the close). Redirects are not
// followed: the caller sees the 3xx answer. Plain http and https (through
// QSslSocket) are supported.
class HttpOnceExchange : public QObject
{
    Q_OBJECT

public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    HttpOnceExchange(QByteArray method, QUrl url, Headers headers, QByteArray body, QObject* parent = nullptr);
    ~HttpOnceExchange() override;

    void start();
    // Closes the connection; finished() follows with an error.
    void abort();

    bool isFinished() const { return m_finished; }
    // Set once finished: an empty error means a complete answer.
    QString errorString() const { return m_error; }
    bool aborted() const { return m_aborted; }
    int status() const { return m_status; }
    QByteArray reasonPhrase() const { return m_reason; }
    const Headers& headers() const { return m_responseHeaders; }
    QByteArray body() const { return m_body; }
    QUrl url() const { return m_url; }

    // The request exactly as written on the connection (tests read it).
    QByteArray requestBytes() const;

signals:
    void uploadProgress(qint64 sent, qint64 total);
    void downloadProgress(qint64 received, qint64 total);
    void finished();

private:
    enum class Stage { StatusLine, Headers, Body, Done };
    enum class BodyKind { None, Length, Chunked, UntilClose };

    void onReadyRead();
    void onDisconnected();
    void parse();
    bool parseStatusLine(const QByteArray& line);
    void headersComplete();
    bool parseChunks();
    void complete();
    void fail(const QString& message);
    QByteArray header(const QByteArray& name) const;

    QByteArray m_method;
    QUrl m_url;
    Headers m_requestHeaders;
    QByteArray m_requestBody;
    QTcpSocket* m_socket = nullptr;
    qint64 m_requestSize = 0;
    qint64 m_written = 0;

    QByteArray m_buffer;
    Stage m_stage = Stage::StatusLine;
    BodyKind m_bodyKind = BodyKind::None;
    qint64 m_expected = -1;
    qint64 m_chunkLeft = -1; // -1: a chunk size line is due; -2: the trailers are due
    int m_status = 0;
    QByteArray m_reason;
    Headers m_responseHeaders;
    QByteArray m_body;
    QString m_error;
    bool m_finished = false;
    bool m_aborted = false;
};

} // namespace vellumo
