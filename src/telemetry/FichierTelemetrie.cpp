/*
 * Queues events under a mutex and writes them from a single pool thread. write queues an event and
 * starts a drain only when none is running; m_draining stays true until the drain finds nothing
 * left, and only then are the waiting flush promises finished. Each batch is appended as one
 * chunk, which is cut and the file rotated whenever the running size count reaches m_maxBytes.
 */
#include "telemetry/FichierTelemetrie.h"

#include "platform/FileSystemService.h"

#include <QMutexLocker>
#include <QThread>

namespace vellumo {

namespace {

QString folder(const QString& appData)
{
    return appData + QStringLiteral("/telemetry");
}

} // namespace

FichierTelemetrie::FichierTelemetrie(std::shared_ptr<const FileSystemService> files, QString appData, qint64 maxBytes)
    : m_files(std::move(files))
    , m_appData(std::move(appData))
    , m_maxBytes(maxBytes)
{
    // A single pool thread keeps lines in the order they were written and means no two drains ever
    // overlap.
    m_writer.setMaxThreadCount(1);
}

FichierTelemetrie::~FichierTelemetrie()
{
    // Every queued line has a drain running or about to run.
    m_writer.waitForDone();
}

QString FichierTelemetrie::currentPath(const QString& appData)
{
    return folder(appData) + QStringLiteral("/events.jsonl");
}

QString FichierTelemetrie::previousPath(const QString& appData)
{
    return folder(appData) + QStringLiteral("/events.1.jsonl");
}

void FichierTelemetrie::write(TelemetryEvent event)
{
    QMutexLocker lock(&m_mutex);
    m_queue.push_back(std::move(event));
    // Only the first write after idling starts a drain; later writes just join the queue that
    // drain will take.
    if (!m_draining) {
        m_draining = true;
        // The lock is released before kick so the drain can take the mutex.
        lock.unlock();
        kick();
    }
}

void FichierTelemetrie::kick()
{
    m_writer.start([this] { drain(); });
}

QFuture<void> FichierTelemetrie::flush()
{
    QMutexLocker lock(&m_mutex);
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    // With nothing queued and no drain running, the future is returned already finished.
    if (!m_draining && m_queue.empty()) {
        promise->finish();
        return promise->future();
    }
    // Finished by the drain when it next finds the queue empty, so the flush covers every line
    // queued before it.
    m_flushes.append(promise);
    return promise->future();
}

void FichierTelemetrie::drain()
{
    bool lingered = false;
    for (;;) {
        std::deque<TelemetryEvent> batch;
        QList<std::shared_ptr<QPromise<void>>> flushed;
        {
            QMutexLocker lock(&m_mutex);
            // The first time the queue is empty the drain sleeps LINGER_MS and looks again. A
            // pending flush skips this wait.
            if (m_queue.empty() && m_flushes.isEmpty() && !lingered) {
                // Stay a moment for the lines that follow: a burst then costs
                // one wake-up instead of one per line.
                lingered = true;
                lock.unlock();
                QThread::msleep(LINGER_MS);
                continue;
            }
            lingered = false;
            if (m_queue.empty()) {
                // Cleared under the lock, so a write arriving right after starts a new drain
                // instead of being stranded.
                m_draining = false;
                flushed.swap(m_flushes);
            } else {
                batch.swap(m_queue);
            }
        }
        if (batch.empty()) {
            for (const auto& p : flushed)
                p->finish();
            return;
        }

        ensureDir();
        // The size is counted locally from one stat instead of being read again for every line.
        qint64 size = currentSize();
        QByteArray chunk;
        for (const TelemetryEvent& event : batch) {
            if (size >= m_maxBytes) {
                // The chunk built so far is appended before the rename, so those lines land in the
                // file that is about to become events.1.jsonl.
                append(chunk);
                chunk.clear();
                // When the rename fails, size stays at or above the limit, so every following line
                // flushes the chunk and tries again.
                rotateIfNeeded(size);
            }
            if (m_firstAppend) {
                // A line cut short by a crash would swallow this run's first one.
                m_firstAppend = false;
                if (size > 0 && endsWithoutLineFeed()) {
                    chunk.append('\n');
                    // The added line feed counts toward the size, just like each line's own.
                    ++size;
                }
            }
            const std::string line = event.toJsonLine();
            chunk.append(line.data(), qsizetype(line.size()));
            chunk.append('\n');
            // The +1 is the line feed added after each line.
            size += qint64(line.size()) + 1;
        }
        append(chunk);
    }
}

void FichierTelemetrie::ensureDir() const
{
    try {
        m_files->mkdir(folder(m_appData), true);
    } catch (...) {
    }
}

qint64 FichierTelemetrie::currentSize() const
{
    try {
        return m_files->stat(currentPath(m_appData)).size;
    } catch (...) {
        // A file that cannot be stat'ed counts as empty.
        return 0; // missing
    }
}

bool FichierTelemetrie::endsWithoutLineFeed() const
{
    try {
        const QByteArray content = m_files->readFile(currentPath(m_appData));
        // An empty file has no cut line to end.
        return !content.isEmpty() && !content.endsWith('\n');
    } catch (...) {
        return false;
    }
}

void FichierTelemetrie::rotateIfNeeded(qint64& size) const
{
    if (size < m_maxBytes)
        return;
    try {
        m_files->rename(currentPath(m_appData), previousPath(m_appData));
        size = 0;
    } catch (...) {
        // Left as it is: the line goes to the big file, the next one tries again.
    }
}

void FichierTelemetrie::append(const QByteArray& lines) const
{
    if (lines.isEmpty())
        return;
    try {
        m_files->writeFile(currentPath(m_appData), lines, WriteMode::Append);
    } catch (...) {
    }
}

} // namespace vellumo
