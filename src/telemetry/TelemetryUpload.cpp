/*
 * Reads the two event files, groups their lines by installation and day, and builds each day's
 * POST body off the calling thread. The days are then posted one at a time, skipping any the
 * cursor already counts in full, and the cursor is saved once at least one day was accepted.
 * telemetryUploadIo binds these steps to the file service, the HTTP client and the settings, and
 * keeps each request in flight in a table so abort can cancel it. TelemetryUploader starts a run
 * on a timer and never lets two runs overlap.
 */
#include "telemetry/TelemetryUpload.h"

#include "config/ServiceError.h"
#include "core/JsonWriter.h"
#include "core/Timeouts.h"
#include "database/SettingKeys.h"
#include "database/Settings.h"
#include "document/JsonParser.h"
#include "telemetry/FichierTelemetrie.h"
#include "telemetry/TelemetryModule.h"
#include "telemetry/Waiters.h"
#include "platform/FileSystemService.h"
#include "platform/HttpClient.h"
#include "core/Futures.h"

#include <QThreadPool>
#include <QHash>
#include <QMutex>

#include <optional>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>

namespace vellumo {

namespace {


// Only the four JSON whitespace characters count as blank.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Strips both ends, which also removes the '\r' of CRLF lines; a line of blanks becomes empty and
// readLines skips it.
std::string_view trimmed(std::string_view line)
{
    while (!line.empty() && isBlank(line.front()))
        line.remove_prefix(1);
    while (!line.empty() && isBlank(line.back()))
        line.remove_suffix(1);
    return line;
}

// Calls `each` with every line of `text`, the last one with or without a
// line feed.
template <typename F>
void forEachLine(const QByteArray& text, F&& each)
{
    std::string_view rest(text.constData(), size_t(text.size()));
    while (!rest.empty()) {
        // The last line has no '\n': find gives npos and substr(0, npos) yields the whole rest.
        // "a\n" gives only "a", while "a\n\nb" gives "a", "" and "b".
        const size_t end = rest.find('\n');
        each(rest.substr(0, end));
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
}

// The failure as the log may show it: a status, never an address or a body.
QString failureStatus(const std::exception_ptr& error)
{
    try {
        // Rethrown so the catch clauses can sort the failure by type.
        std::rethrow_exception(error);
    } catch (const ServiceError& e) {
        switch (e.kind()) {
        case ServiceError::Kind::UrlNotAllowed: return QStringLiteral("url not allowed on the configured scope");
        case ServiceError::Kind::CommandNotAllowed: return QStringLiteral("not allowed by ACL");
        case ServiceError::Kind::Network: return QStringLiteral("network error");
        case ServiceError::Kind::Aborted: return QStringLiteral("aborted");
        default: return QStringLiteral("error");
        }
    } catch (const std::exception& e) {
        const QString message = QString::fromUtf8(e.what());
        // Only messages made by postDay ("ingest HTTP 503") pass through; any other text may hold
        // details, so it becomes "error".
        return message.startsWith(QLatin1String("ingest HTTP ")) ? message : QStringLiteral("error");
    } catch (...) {
        return QStringLiteral("error");
    }
}

} // namespace

QByteArray TelemetryDay::body() const
{
    // The two strings are escaped by appendJsonString; the event texts that follow are pasted
    // verbatim and must already be JSON values, which readLines ensures.
    std::string head = "{\"installation_id\":";
    appendJsonString(head, installationId.toStdString());
    head += ",\"date\":";
    appendJsonString(head, date.toStdString());
    head += ",\"events\":[";
    // An upper bound: the head, "]}", and each event plus a comma. With events of 10 and 20 bytes
    // it reserves head+34, while head+33 is written because only n−1 commas are needed.
    qsizetype size = qsizetype(head.size()) + 2;
    for (std::string_view e : events)
        size += qsizetype(e.size()) + 1;
    QByteArray out;
    out.reserve(size);
    out.append(head.data(), qsizetype(head.size()));
    for (size_t i = 0; i < events.size(); ++i) {
        if (i > 0)
            out.append(',');
        out.append(events[i].data(), qsizetype(events[i].size()));
    }
    out.append("]}");
    return out;
}

namespace {

// What grouping needs of a line, read without building the event: whether it
// is JSON, and the top-level "installation_id" and "timestamp" when they are
// texts (the last of duplicate keys wins, as in the full reader). Ten times
// cheaper than building the event, which matters over two full files.
class LineFacts
{
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    // False when `line` is not strict JSON in valid UTF-8, or nests deeper
    // than the full reader allows: the full reader then decides.
    bool read(std::string_view line)
    {
        *this = LineFacts();
        // Resets the facts first so one object can be reused for every line; sax_parse returns
        // false as soon as any handler returns false.
        return Json::sax_parse(line.data(), line.data() + line.size(), this);
    }

    std::optional<std::string> installation;
    std::optional<std::string> timestamp;

    // Every non-string scalar goes through value(nullptr), so a watched key whose last value is,
    // for example, a number ends up empty: "timestamp":"x","timestamp":5 leaves no timestamp.
    bool null() { return value(nullptr); }
    bool boolean(bool) { return value(nullptr); }
    bool number_integer(number_integer_t) { return value(nullptr); }
    bool number_unsigned(number_unsigned_t) { return value(nullptr); }
    bool number_float(number_float_t, const string_t&) { return value(nullptr); }
    bool string(string_t& text) { return value(&text); }
    bool binary(binary_t&) { return value(nullptr); }
    bool start_object(std::size_t) { return open(true); }
    bool key(string_t& name)
    {
        // Only keys of a top-level object count; m_depth is already 1 inside it. The key only
        // marks which field the next value fills.
        if (m_depth == 1 && m_topIsObject)
            m_pending = name == "installation_id" ? Field::Installation
                : name == "timestamp"             ? Field::Timestamp
                                                  : Field::None;
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(false); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    enum class Field { None, Installation, Timestamp };

    bool value(string_t* text)
    {
        // Any value consumes the pending key, but only a value at depth 1 fills a field; values
        // nested deeper leave it alone.
        if (m_depth == 1 && m_pending != Field::None) {
            std::optional<std::string>& field = m_pending == Field::Installation ? installation : timestamp;
            if (text)
                field = std::move(*text);
            else
                field.reset();
        }
        m_pending = Field::None;
        return true;
    }
    bool open(bool object)
    {
        // A container opened inside the top level is the value of the pending key, so
        // "installation_id":{...} clears the field.
        if (m_depth == 0)
            m_topIsObject = object;
        else
            value(nullptr);
        // Returns false on the opening that goes past JSON_MAX_DEPTH, which makes read() fail and
        // sends the line to readFully.
        return ++m_depth <= JSON_MAX_DEPTH;
    }
    bool close()
    {
        --m_depth;
        return true;
    }

    int m_depth = 0;
    bool m_topIsObject = false;
    Field m_pending = Field::None;
};

// The installation and day of a line the fast reader refused, from the full
// reader (which mends invalid UTF-8); false when the line is not JSON.
bool readFully(std::string_view line, Json& event, std::optional<std::string>& installation,
    std::optional<std::string>& timestamp)
{
    // Reset first so a line that fails to parse leaves both facts empty.
    installation.reset();
    timestamp.reset();
    try {
        event = parseJson(line);
    } catch (const JsonParseError&) {
        return false;
    }
    // A non-object event (a bare number, say) is kept with both facts empty and grouped as
    // "unknown/unknown".
    if (event.is_object()) {
        const Json* id = jsonFind(event, "installation_id");
        if (id && id->is_string())
            installation = id->get<std::string>();
        const Json* stamp = jsonFind(event, "timestamp");
        if (stamp && stamp->is_string())
            timestamp = stamp->get<std::string>();
    }
    return true;
}

} // namespace

namespace {

// One line worth sending: its text, its group ("<installation>/<day>", the
// installation `split` bytes long) and, when its text had to be mended, the
// mended text.
struct ReadLine
{
    std::string_view text;
    // Split by `split` rather than by '/', so an installation id containing '/' is recovered
    // intact.
    std::string key;
    size_t split = 0;
    std::optional<std::string> mended;
};

std::vector<ReadLine> readLines(const QByteArray& file)
{
    std::vector<ReadLine> out;
    LineFacts facts;
    forEachLine(file, [&](std::string_view raw) {
        const std::string_view line = trimmed(raw);
        if (line.empty())
            return;
        // `text` points into `file`, so the lines are valid only while that byte array lives.
        ReadLine read{line, {}, 0, std::nullopt};
        // Fast path first; only a refused line pays for a full parse, whose results overwrite
        // facts' two fields.
        if (!facts.read(line)) {
            Json event;
            if (!readFully(line, event, facts.installation, facts.timestamp))
                return;
            // A refused line that is valid UTF-8 (one refused only for depth, for instance) keeps
            // its own text; only invalid UTF-8 is re-serialised.
            if (!isValidUtf8(line))
                read.mended = toJsonText(event, 0);
        }
        const std::string_view installation
            = facts.installation && !facts.installation->empty() ? std::string_view(*facts.installation) : "unknown";
        // The date is the first 10 bytes of the time stamp; a 9-byte time stamp gives "unknown".
        const std::string_view date
            = facts.timestamp && facts.timestamp->size() >= 10 ? std::string_view(*facts.timestamp).substr(0, 10) : "unknown";
        read.key.reserve(installation.size() + 1 + date.size());
        read.key.assign(installation).append(1, '/').append(date);
        // The installation's length, used later to cut the key back into its two parts.
        read.split = installation.size();
        out.push_back(std::move(read));
    });
    return out;
}

} // namespace

// The days grow in a vector: moving one must neither throw nor copy.
static_assert(std::is_nothrow_move_constructible_v<TelemetryDay>);

std::vector<TelemetryDay> groupTelemetryEvents(const QList<QByteArray>& files)
{
    // Reading the lines is most of the work: every file after the first on
    // a worker of its own, the first one here.
    QList<QFuture<std::vector<ReadLine>>> others;
    // Each file after the first is parsed on the global pool while this thread parses the first.
    for (qsizetype i = 1; i < files.size(); ++i)
        others << runOnPool(QThreadPool::globalInstance(), [file = files[i]] { return readLines(file); });
    std::vector<std::vector<ReadLine>> read;
    // With no files, one empty vector keeps the loops below uniform.
    read.push_back(files.isEmpty() ? std::vector<ReadLine>() : readLines(files.first()));
    // Taken in file order, so the older file's lines come first and days appear in first-seen
    // order across both files.
    for (QFuture<std::vector<ReadLine>>& other : others)
        read.push_back(other.takeResult());

    // Days by key in order of first appearance; lines of one day mostly
    // follow each other, so the last day is tried before the index.
    std::vector<TelemetryDay> days;
    std::unordered_map<std::string, size_t> index;
    const std::string* lastKey = nullptr;
    size_t last = 0;
    for (std::vector<ReadLine>& lines : read) {
        for (ReadLine& line : lines) {
            // When the line's key equals the last key, the day is reused without a hash lookup;
            // otherwise try_emplace adds the key with the next day's index only if the key is new.
            if (!lastKey || line.key != *lastKey) {
                auto [at, added] = index.try_emplace(line.key, days.size());
                if (added)
                    days.push_back(TelemetryDay{QString::fromUtf8(line.key.data(), qsizetype(line.split)),
                        QString::fromUtf8(line.key.data() + line.split + 1, qsizetype(line.key.size() - line.split - 1)),
                        {}, {}});
                last = at->second;
                // Points at the key stored in the map; unordered_map keeps element addresses
                // across rehashing, so this stays valid while days are added.
                lastKey = &at->first;
            }
            TelemetryDay& day = days[last];
            // The line as written, unless its text had to be mended.
            if (line.mended) {
                // The mended text moves to the heap and the event view points at it there, so the
                // view survives the day moving.
                day.mended.push_back(std::make_unique<const std::string>(std::move(*line.mended)));
                day.events.push_back(*day.mended.back());
            } else {
                // A view into the file's bytes: the files must outlive the returned days.
                day.events.push_back(line.text);
            }
        }
    }
    return days;
}

namespace {

// A day ready to go: its body is made with the grouping, off the calling thread.
struct ReadyDay
{
    QString installationId;
    QString date;
    qint64 count = 0;
    QByteArray body;
};

std::vector<ReadyDay> prepare(const QList<QByteArray>& files)
{
    std::vector<ReadyDay> out;
    for (const TelemetryDay& day : groupTelemetryEvents(files))
        out.push_back({day.installationId, day.date, qint64(day.events.size()), day.body()});
    return out; // the files may go now: the bodies hold copies
}

// One run's state, shared through a shared_ptr captured by every continuation so it lives until
// `done` is finished. `next` is the index of the next day to try and `changed` records that some
// day was accepted.
struct Run
{
    TelemetryUploadIo io;
    QPointer<QObject> context;
    std::vector<ReadyDay> days;
    Json cursor = Json::object();
    size_t next = 0;
    bool changed = false;
    TelemetryUploadResult result;
    Waiters<TelemetryUploadResult> done;
};

void finishRun(const std::shared_ptr<Run>& run)
{
    // One warning per run, with only the first failure's status.
    if (run->result.failed > 0)
        qWarning().noquote() << "[Telemetrie] envoi des statistiques échoué :" << run->result.firstFailure;
    // The cursor is saved only when some day was accepted and the context still exists; otherwise
    // the result is delivered at once.
    if (!run->changed || !run->context) {
        run->done.finish(run->result);
        return;
    }
    QFuture<void> saved;
    try {
        // If saving throws or fails, the result is still delivered; the cursor stays where it was,
        // so those days are posted again next run.
        saved = run->io.saveCursor(run->cursor);
    } catch (...) {
        run->done.finish(run->result);
        return;
    }
    auto end = [run] { run->done.finish(run->result); };
    whenSettled(saved, run->context.data(), end, [end](std::exception_ptr) { end(); });
}

void postNext(const std::shared_ptr<Run>& run)
{
    // Days the cursor already covers are skipped without waiting. At most one day is posted per
    // call, and its continuation calls postNext again, so posts go one after another.
    while (run->next < run->days.size()) {
        const ReadyDay& day = run->days[run->next++];
        const qint64 count = day.count;
        const std::string key = (day.installationId + QLatin1Char('/') + day.date).toStdString();
        const Json* sent = jsonFind(run->cursor, key);
        // A missing or non-number entry counts as 0, so the whole day is sent. With an entry of 5,
        // a 5-event day is skipped and a 7-event day is posted.
        const qint64 already = sent && sent->is_number() ? sent->get<qint64>() : 0;
        if (count <= already)
            continue;
        QFuture<void> posted;
        try {
            posted = run->io.postDay(day.installationId, day.date, day.body);
        } catch (...) {
            // A synchronous throw counts as a failed day and the loop moves on; only the first
            // failure's status is kept.
            if (run->result.failed++ == 0)
                run->result.firstFailure = failureStatus(std::current_exception());
            continue;
        }
        if (!run->context)
            return;
        whenSettled(posted, run->context.data(),
            [run, key, count] {
                ++run->result.sent;
                // Records the count just sent (7 in the example), so the day is sent again only
                // once it has more events.
                jsonSet(run->cursor, key, count);
                run->changed = true;
                postNext(run);
            },
            [run](std::exception_ptr error) {
                if (run->result.failed++ == 0)
                    run->result.firstFailure = failureStatus(error);
                postNext(run);
            });
        return;
    }
    finishRun(run);
}

} // namespace

QFuture<TelemetryUploadResult> envoyerTelemetrie(TelemetryUploadIo io, QObject* context)
{
    auto run = std::make_shared<Run>();
    run->io = std::move(io);
    run->context = context;
    // The future is taken before any work, so every early stop below still resolves it.
    QFuture<TelemetryUploadResult> out = run->done.add();
    auto stop = [run] { run->done.finish(run->result); };
    try {
        // A missing isEnabled counts as disabled, and the run reports itself skipped.
        if (!run->io.isEnabled || !run->io.isEnabled()) {
            run->result.skipped = true;
            stop();
            return out;
        }
        QFuture<std::vector<ReadyDay>> grouped
            = mapOnPool(run->io.readEvents(), QThreadPool::globalInstance(), [](const QList<QByteArray>& files) { return prepare(files); });
        whenSettled(grouped, context,
            [run, stop](std::vector<ReadyDay> days) {
                run->days = std::move(days);
                run->result.groups = int(run->days.size());
                // With no days, neither the cursor load nor the cursor save happens.
                if (run->days.empty()) {
                    stop();
                    return;
                }
                whenSettled(run->io.loadCursor(), run->context.data(),
                    [run](const Json& cursor) {
                        // A cursor that fails to load, or is not an object, is treated as empty,
                        // so every day is posted.
                        run->cursor = cursor.is_object() ? cursor : Json::object();
                        postNext(run);
                    },
                    [run](std::exception_ptr) { postNext(run); });
            },
            [stop](std::exception_ptr) { stop(); });
    } catch (...) {
        stop();
    }
    return out;
}

// The program's operations.

namespace {

struct InFlight
{
    // Guards `calls`, which postDay, the answer's continuation and abort all touch.
    QMutex mutex;
    quint64 next = 0;
    QHash<quint64, HttpCall> calls;
};

QString ingestUrl(QString endpoint)
{
    // Trailing slashes are removed, so "x//" and "x" both lead to "x" followed by the ingest path.
    while (endpoint.endsWith(QLatin1Char('/')))
        endpoint.chop(1);
    return endpoint + QLatin1String(TELEMETRY_INGEST_PATH);
}

} // namespace

TelemetryUploadIo telemetryUploadIo(TelemetryUploadServices services)
{
    TelemetryUploadIo io;
    // The services move into one shared object captured by every operation, so the returned io can
    // be copied and outlives this call.
    auto s = std::make_shared<TelemetryUploadServices>(std::move(services));
    auto inFlight = std::make_shared<InFlight>();
    // Checks the installed module at every call, not once.
    io.isEnabled = [] { return isTelemetryEnabled(); };
    io.readEvents = [s] {
        return runOnPool(QThreadPool::globalInstance(), [s] {
            QList<QByteArray> files;
            // The previous file first, then the current one. A file that fails to read contributes
            // an empty array, so the two entries keep that order.
            for (const QString& path :
                {FichierTelemetrie::previousPath(s->appData), FichierTelemetrie::currentPath(s->appData)}) {
                try {
                    files << s->files->readFile(path);
                } catch (...) {
                    files << QByteArray();
                }
            }
            return files;
        });
    };
    io.postDay = [s, inFlight](const QString&, const QString&, const QByteArray& body) -> QFuture<void> {
        // The throw is synchronous; postNext counts it as a failed day.
        if (!s->http)
            throw ServiceError(ServiceError::Kind::Network, QStringLiteral("no HTTP client"));
        HttpRequest request;
        request.method = "POST";
        request.url = QUrl(ingestUrl(s->endpoint));
        request.addHeader("Content-Type", "application/json");
        request.body = body;
        // A failed day is sent again by the next run, from the cursor.
        request.sendOnce = true;
        HttpCall call = s->http->fetch(std::move(request));
        quint64 id = 0;
        {
            QMutexLocker lock(&inFlight->mutex);
            id = inFlight->next++;
            // Each call gets a new id in the table so abort can reach it while it is in flight.
            inFlight->calls.insert(id, call);
        }
        auto forget = [inFlight, id] {
            QMutexLocker lock(&inFlight->mutex);
            inFlight->calls.remove(id);
        };
        return mapFuture(call.result(), [forget](QFuture<HttpResponse> answered) {
            // The call leaves the table before its result is read, whether the answer succeeded or
            // failed.
            forget();
            const HttpResponse response = answered.result(); // rethrows the failure
            if (!response.ok())
                throw std::runtime_error("ingest HTTP " + std::to_string(response.status));
        });
    };
    io.loadCursor = [s] {
        return mapFuture(s->settings->getSetting(QString::fromLatin1(SETTING_TELEMETRY_UPLOAD_CURSOR)), [](const std::optional<QString>& stored) {
                // With no stored setting, the cursor starts as {}.
                if (!stored)
                    return Json::object();
                try {
                    Json cursor = parseJson(stored->toStdString());
                    return cursor.is_object() ? cursor : Json::object();
                } catch (const JsonParseError&) {
                    return Json::object();
                }
            });
    };
    io.saveCursor = [s](const Json& cursor) {
        return s->settings->setSetting(
            QString::fromLatin1(SETTING_TELEMETRY_UPLOAD_CURSOR), QString::fromStdString(toJsonText(cursor, 0)));
    };
    io.abort = [inFlight] {
        QHash<quint64, HttpCall> calls;
        {
            QMutexLocker lock(&inFlight->mutex);
            // The table is emptied under the lock and the calls are aborted outside it, so a
            // continuation that takes the same mutex to forget its call is not blocked.
            calls.swap(inFlight->calls);
        }
        for (const HttpCall& call : calls) {
            try {
                // A throwing abort is ignored so every remaining call still gets its own abort.
                call.abort();
            } catch (...) {
            }
        }
    };
    return io;
}

// The schedule.

TelemetryUploader::TelemetryUploader(TelemetryUploadIo io, QObject* parent)
    : QObject(parent)
    , m_io(std::move(io))
{
    m_timer.setInterval(UPLOAD_INTERVAL_MS);
    // Each tick starts a run, which runOnce skips while one is still going.
    connect(&m_timer, &QTimer::timeout, this, &TelemetryUploader::runOnce);
}

TelemetryUploader::~TelemetryUploader()
{
    // Requests are aborted only when a run is in progress.
    if (m_uploading && m_io.abort)
        m_io.abort();
}

void TelemetryUploader::demarrer()
{
    // A second demarrer while the timer runs does nothing, so it adds no extra immediate run.
    if (m_timer.isActive())
        return;
    m_timer.start();
    // The first run starts now rather than one interval later.
    runOnce();
}

void TelemetryUploader::arreter()
{
    // Only the timer stops; a run already in progress goes on to its end.
    m_timer.stop();
}

void TelemetryUploader::runOnce()
{
    if (m_uploading)
        return;
    m_uploading = true;
    // The run's continuations use this object as context. A failure clears the flag without
    // emitting runFinished.
    whenSettled(envoyerTelemetrie(m_io, this), this,
        [this](const TelemetryUploadResult& result) {
            m_uploading = false;
            emit runFinished(result);
        },
        [this](std::exception_ptr) { m_uploading = false; });
}

} // namespace vellumo

#include "moc_TelemetryUpload.cpp"
