#pragma once

// The upload of the event files: one POST per installation and day, each
// carrying every event of that day, and a cursor (setting
// "telemetry_upload_cursor": {"<installation id>/<day>": events already
// accepted}) so that a day is sent again only when it has new events. A
// failed day is retried at the next run; only accepted days move the cursor.

#include "core/Json.h"
#include "platform/HttpClient.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vellumo {

class FileSystemService;
class Settings;

// The events of one installation on one day, as their JSON texts.
struct TelemetryDay
{
    QString installationId; // "unknown" when missing or empty
    QString date;           // the first 10 characters of the time stamp, or "unknown"
    // The lines as written, inside the files given to groupTelemetryEvents
    // (which must outlive the day), or inside `mended`.
    std::vector<std::string_view> events;
    // Lines whose text had to be mended (invalid UTF-8), written again;
    // each on the heap so that `events` stays valid when the day moves (a
    // day cannot be copied).
    std::vector<std::unique_ptr<const std::string>> mended;

    QString cursorKey() const { return installationId + QLatin1Char('/') + date; }
    // {"installation_id", "date", "events"}
    QByteArray body() const;
};

// Parses the files' lines (blank and unreadable lines skipped) and groups
// them by installation and day, in order of first appearance.
std::vector<TelemetryDay> groupTelemetryEvents(const QList<QByteArray>& files);

// What one run does its work through.
struct TelemetryUploadIo
{
    std::function<bool()> isEnabled;
    // The contents of telemetry/events.1.jsonl then telemetry/events.jsonl
    // (missing or unreadable: empty), read off the interface thread.
    std::function<QFuture<QList<QByteArray>>()> readEvents;
    // Sends one day's body; fails with "ingest HTTP <status>" when the
    // answer is not a success.
    std::function<QFuture<void>(const QString& installationId, const QString& date, const QByteArray& body)> postDay;
    // Any stored value that is not a JSON object reads as {}.
    std::function<QFuture<Json>()> loadCursor;
    std::function<QFuture<void>(const Json& cursor)> saveCursor;
    // Stops the requests in flight (at exit).
    std::function<void()> abort;
};

struct TelemetryUploadServices
{
    std::shared_ptr<const FileSystemService> files;
    QString appData;
    QPointer<HttpClient> http;
    // The telemetry server's base URL; requests go to its
    // "/api/v1/vellumo/telemetry".
    QString endpoint;
    Settings* settings = nullptr;
};

inline constexpr char TELEMETRY_INGEST_PATH[] = "/api/v1/vellumo/telemetry";

// The program's own operations: the event files, the HTTP client (so the
// capability set's URL scope applies), the settings; enabled while the
// installed telemetry module is.
TelemetryUploadIo telemetryUploadIo(TelemetryUploadServices services);

struct TelemetryUploadResult
{
    bool skipped = false; // disabled
    int groups = 0;       // installation-days found
    int sent = 0;         // days accepted
    int failed = 0;       // days refused or unreachable
    QString firstFailure; // the status of the first failure ("ingest HTTP 500")
};

// envoyerTelemetrie: one run. Reading, parsing and grouping run off the
// calling thread; the posts one after the other. Never fails: failures are
// counted, and a run with failures leaves one warning in the log (status
// only, never an address or a body).
QFuture<TelemetryUploadResult> envoyerTelemetrie(TelemetryUploadIo io, QObject* context);

// demarrerEnvoiTelemetrie / arreterEnvoiTelemetrie: a run at once, then
// every UPLOAD_INTERVAL_MS; a run due while one is still going is skipped.
// Destroying it aborts the run in flight.
class TelemetryUploader : public QObject
{
    Q_OBJECT
public:
    static constexpr int UPLOAD_INTERVAL_MS = 600000;

    explicit TelemetryUploader(TelemetryUploadIo io, QObject* parent = nullptr);
    ~TelemetryUploader() override;

    void setInterval(int ms) { m_timer.setInterval(ms); }
    void demarrer();
    void arreter();
    bool isRunning() const { return m_timer.isActive(); }
    bool isUploading() const { return m_uploading; }

    // One run unless one is going; the timer's tick.
    void runOnce();

signals:
    void runFinished(const TelemetryUploadResult& result);

private:
    TelemetryUploadIo m_io;
    QTimer m_timer;
    bool m_uploading = false;
};

} // namespace vellumo
