#pragma once

#include "telemetry/TelemetrySink.h"

#include <QList>
#include <QMutex>
#include <QPromise>
#include <QString>
#include <QThreadPool>

#include <deque>
#include <memory>

namespace vellumo {

class FileSystemService;

// The event file: one compact JSON line per event in
// telemetry/events.jsonl of the application-data folder, written through the
// file service by one writer off the calling thread, in the order written.
// Before a line is added to a file of at least TELEMETRY_MAX_BYTES, the file
// becomes telemetry/events.1.jsonl (replacing the older one) and a new file
// starts. Every file failure is swallowed: a line that cannot be appended is
// lost. A line cut short by a crash is ended before this run's first line,
// so that it spoils no other.
//
// Destroying the sink waits until the queued lines are written.
class FichierTelemetrie : public TelemetrySink
{
public:
    static constexpr qint64 TELEMETRY_MAX_BYTES = 10485760;
    // How long the writer waits for more lines before it goes idle.
    static constexpr int LINGER_MS = 5;

    // `appData`: the application-data folder.
    FichierTelemetrie(std::shared_ptr<const FileSystemService> files, QString appData,
        qint64 maxBytes = TELEMETRY_MAX_BYTES);
    ~FichierTelemetrie() override;
    FichierTelemetrie(const FichierTelemetrie&) = delete;
    FichierTelemetrie& operator=(const FichierTelemetrie&) = delete;

    static QString currentPath(const QString& appData);  // telemetry/events.jsonl
    static QString previousPath(const QString& appData); // telemetry/events.1.jsonl

    void write(TelemetryEvent event) override;
    QFuture<void> flush() override;

private:
    void kick();
    void drain();
    void ensureDir() const;
    void rotateIfNeeded(qint64& size) const;
    void append(const QByteArray& lines) const;
    qint64 currentSize() const;
    bool endsWithoutLineFeed() const;

    std::shared_ptr<const FileSystemService> m_files;
    QString m_appData;
    qint64 m_maxBytes;

    QMutex m_mutex;
    std::deque<TelemetryEvent> m_queue;
    bool m_draining = false;
    QList<std::shared_ptr<QPromise<void>>> m_flushes;
    // Only the writer touches this.
    bool m_firstAppend = true;
    QThreadPool m_writer;
};

} // namespace vellumo
