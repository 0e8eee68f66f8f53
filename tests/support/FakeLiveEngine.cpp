/*
 * Fakes the live engine's HTTP API on a FakeHttpServer, as handlers under API_PREFIX: the event
 * list and the version health check, each event's lookup by code, mask list and uploads, and each
 * mask's details, deletion and thumbnail. Every handler captures a shared pointer to State and
 * locks its mutex when called, so it answers with whatever the test has set since. An event's
 * routes appear when addEvent adds it, and a mask's when a POST or addMask creates it. Uploads are
 * parsed by parseMultipart and recorded even when refused.
 */
#include "support/FakeLiveEngine.h"

#include "config/ConfigRecord.h"

#include <QProcessEnvironment>

#include <map>

namespace vellumo::test {

namespace {

FakeResponse json(const Json& body, int status = 200)
{
    FakeResponse out;
    out.status = status;
    out.contentType = "application/json";
    out.body = QByteArray::fromStdString(body.dump());
    return out;
}

FakeResponse notFound()
{
    return json(Json{{"detail", "Not Found"}}, 404);
}

std::string text(const QString& s)
{
    return s.toStdString();
}

// Returns the first ';'-separated parameter whose trimmed text starts with `name=`, with
// surrounding quotes stripped: for `multipart/form-data; boundary="ab"` and "boundary" it gives
// ab, while `filename=...` never matches "name". Empty when absent.
QByteArray headerParameter(const QByteArray& header, const QByteArray& name)
{
    for (QByteArray piece : header.split(';')) {
        piece = piece.trimmed();
        if (!piece.startsWith(name + '='))
            continue;
        QByteArray value = piece.mid(name.size() + 1);
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

} // namespace

struct FakeLiveEngine::State
{
    // Guards every member; handlers run on the server's threads while the test thread calls the
    // setters.
    mutable std::mutex mutex;
    std::vector<Json> events; // in the order added
    // Appended verbatim after the Mask entries when an event's mask list is served.
    std::map<QString, QList<Json>> rawMasks; // by event: extra list entries
    std::map<QString, QList<Mask>> masks;
    QList<Upload> uploads;
    EventsForm eventsForm = EventsForm::List;
    ByCodeForm byCodeForm = ByCodeForm::Wrapped;
    QString version = QString::fromLatin1(DEFAULT_VERSION);
    VersionAnswer versionAnswer = VersionAnswer::Known;
    // Shared by uploads and addMask, so ids run mask-1, mask-2 and on across all events.
    int nextMask = 1;

    // The pointer stays valid only while the mutex is held and the list is not changed.
    const Mask* findMask(const QString& eventId, const QString& maskId) const
    {
        const auto it = masks.find(eventId);
        if (it == masks.end())
            return nullptr;
        for (const Mask& m : it->second)
            if (m.id == maskId)
                return &m;
        return nullptr;
    }
    bool hasEvent(const QString& id) const
    {
        for (const Json& e : events)
            if (jsonString(e, "id") == text(id))
                return true;
        return false;
    }
};

QString FakeLiveEngine::path(const QString& apiPath)
{
    return QLatin1String(API_PREFIX) + apiPath;
}

std::shared_ptr<const CapabilitySet> FakeLiveEngine::capabilitiesFor(const QString& endpoint)
{
    // An empty environment with only the live-engine URL variable set to `endpoint` is turned into
    // a production capability set.
    QProcessEnvironment env;
    env.insert(QString::fromLatin1(ConfigRecord::LIVE_ENGINE_URL_VARIABLE), endpoint);
    return std::make_shared<const CapabilitySet>(CapabilitySet::production(ConfigRecord::fromEnvironment(env)));
}

QString FakeLiveEngine::closedEndpoint()
{
    // The port comes from a server that is destroyed straight away, so the endpoint has nothing
    // listening when the test connects, unless something else takes the port meanwhile.
    int port = 0;
    {
        FakeHttpServer gone;
        port = gone.port();
    }
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

FakeLiveEngine::FakeLiveEngine()
    : m_state(std::make_shared<State>())
{
    const auto state = m_state;
    m_server.setHandler(path(QStringLiteral("/events")), [state](const FakeRequest& r) {
        if (r.method != "GET")
            return json(Json{{"detail", "Method Not Allowed"}}, 405);
        std::lock_guard lock(state->mutex);
        Json list = Json::array();
        for (const Json& e : state->events)
            list.push_back(e);
        // EventsForm::Items wraps the array as {"items": [...]}; List sends the bare array, with
        // events in the order they were added.
        return json(state->eventsForm == EventsForm::Items ? Json{{"items", list}} : list);
    });
    m_server.setHandler(path(QStringLiteral("/health/version")), [state](const FakeRequest&) {
        std::lock_guard lock(state->mutex);
        // Known sends {"app_version": version}; WithoutField sends JSON without that field,
        // NotJson a plain-text body, and NotFound a 404.
        switch (state->versionAnswer) {
        case VersionAnswer::Known:
            return json(Json{{"app_version", text(state->version)}});
        case VersionAnswer::WithoutField:
            return json(Json{{"status", "ok"}});
        case VersionAnswer::NotJson: {
            FakeResponse out;
            out.contentType = "text/plain";
            out.body = "version " + state->version.toUtf8();
            return out;
        }
        case VersionAnswer::NotFound:
            break;
        }
        return notFound();
    });
}

FakeLiveEngine::~FakeLiveEngine() = default;

void FakeLiveEngine::addEvent(const Json& event)
{
    // An event must have a text id; event_code is optional, and only an event that has one gets a
    // by-code route.
    const auto id = jsonString(event, "id");
    if (!id)
        throw std::invalid_argument("FakeLiveEngine::addEvent: an event needs a text id");
    std::optional<QString> code;
    if (const auto c = jsonString(event, "event_code"))
        code = QString::fromStdString(*c);
    {
        std::lock_guard lock(m_state->mutex);
        auto& events = m_state->events;
        bool replaced = false;
        // Every entry with the same id is replaced in place, keeping its position; otherwise the
        // event goes to the end.
        for (Json& e : events)
            if (jsonString(e, "id") == id) {
                e = event;
                replaced = true;
            }
        if (!replaced)
            events.push_back(event);
    }
    // Called after the lock is released; re-adding an event installs its routes again, replacing
    // the handlers on the same paths.
    routeEvent(QString::fromStdString(*id), code);
}

void FakeLiveEngine::routeEvent(const QString& eventId, const std::optional<QString>& code)
{
    const auto state = m_state;
    if (code) {
        // The route captures the event id rather than the event, so it answers with the event's
        // current content; Wrapped sends {"event": e}, otherwise e itself.
        m_server.setHandler(path(QStringLiteral("/events/code/") + *code), [state, eventId](const FakeRequest&) {
            std::lock_guard lock(state->mutex);
            for (const Json& e : state->events)
                if (jsonString(e, "id") == text(eventId))
                    return json(state->byCodeForm == ByCodeForm::Wrapped ? Json{{"event", e}} : e);
            return notFound();
        });
    }
    m_server.setHandler(path(QStringLiteral("/events/") + eventId + QStringLiteral("/masks")),
        [this, state, eventId](const FakeRequest& r) {
            // POST uploads a mask; any other method lists the event's masks.
            if (r.method == "POST") {
                Upload upload;
                upload.eventId = eventId;
                const qsizetype q = r.target.indexOf(QLatin1Char('?'));
                upload.rawQuery = q >= 0 ? r.target.mid(q + 1) : QString();
                upload.query = r.query;
                // A body that does not parse leaves multipartValid false and no parts, so for a
                // known event the upload is refused with 422 as having no file.
                const auto parts = parseMultipart(r.header("Content-Type"), r.body);
                upload.multipartValid = parts.has_value();
                if (parts)
                    upload.parts = *parts;

                Mask mask;
                bool hasFile = false;
                // If several parts qualify, the last "file" part with a file name and the last
                // "zones" part win.
                for (const Part& p : upload.parts) {
                    if (p.name == "file" && p.fileName) {
                        hasFile = true;
                        mask.fileName = *p.fileName;
                        mask.fileType = p.contentType;
                        mask.png = p.content;
                    } else if (p.name == "zones") {
                        mask.zones = p.content;
                    }
                }
                std::unique_lock lock(state->mutex);
                // Recorded before any check, so uploads() also holds refused uploads; an unknown
                // event is refused with 404 before a missing file gets 422.
                state->uploads.append(upload);
                if (!state->hasEvent(eventId))
                    return notFound();
                if (!hasFile)
                    return json(Json{{"detail", {{"error", "fichier manquant"}}}}, 422);
                mask.id = QStringLiteral("mask-%1").arg(state->nextMask++);
                const QString mode = r.query.queryItemValue(QStringLiteral("capture_mode"), QUrl::FullyDecoded);
                // A missing or empty capture_mode query item gives the mode "photo_ia".
                mask.mode = mode.isEmpty() ? QStringLiteral("photo_ia") : mode;
                state->masks[eventId].append(mask);
                // Unlocked before routeMask installs the new mask's routes on the server.
                lock.unlock();
                routeMask(eventId, mask.id);
                return json(Json{{"mask", {{"id", text(mask.id)}, {"mode", text(mask.mode)}}}});
            }
            std::lock_guard lock(state->mutex);
            if (!state->hasEvent(eventId) && !state->masks.count(eventId) && !state->rawMasks.count(eventId))
                return notFound();
            // Mask entries come first, in upload or addMask order, each with a mode only when it
            // is non-empty; the raw entries follow.
            Json list = Json::array();
            if (const auto it = state->masks.find(eventId); it != state->masks.end())
                for (const Mask& m : it->second) {
                    Json entry{{"id", text(m.id)}};
                    if (!m.mode.isEmpty())
                        entry["mode"] = text(m.mode);
                    list.push_back(entry);
                }
            if (const auto it = state->rawMasks.find(eventId); it != state->rawMasks.end())
                for (const Json& entry : it->second)
                    list.push_back(entry);
            return json(Json{{"masks", list}});
        });
}

void FakeLiveEngine::routeMask(const QString& eventId, const QString& maskId)
{
    const auto state = m_state;
    const QString base = path(QStringLiteral("/events/") + eventId + QStringLiteral("/masks/") + maskId);
    // DELETE removes the mask, after which this route and the thumbnail route answer 404; any
    // other method answers with its id and mode.
    m_server.setHandler(base, [state, eventId, maskId](const FakeRequest& r) {
        std::lock_guard lock(state->mutex);
        const Mask* mask = state->findMask(eventId, maskId);
        if (!mask)
            return notFound();
        if (r.method == "DELETE") {
            auto& list = state->masks[eventId];
            list.removeIf([&](const Mask& m) { return m.id == maskId; });
            return json(Json{{"deleted", text(maskId)}});
        }
        return json(Json{{"id", text(mask->id)}, {"mode", text(mask->mode)}});
    });
    m_server.setHandler(base + QStringLiteral("/thumbnail"), [state, eventId, maskId](const FakeRequest&) {
        std::lock_guard lock(state->mutex);
        const Mask* mask = state->findMask(eventId, maskId);
        if (!mask)
            return notFound();
        FakeResponse out;
        out.contentType = "image/png";
        // The stored bytes, as uploaded or as given to addMask, are served as image/png whatever
        // they hold.
        out.body = mask->png;
        return out;
    });
}

void FakeLiveEngine::setEventsForm(EventsForm form)
{
    std::lock_guard lock(m_state->mutex);
    m_state->eventsForm = form;
}

void FakeLiveEngine::setByCodeForm(ByCodeForm form)
{
    std::lock_guard lock(m_state->mutex);
    m_state->byCodeForm = form;
}

// Does not check that the event exists, and installs only the mask's own routes; the event's list
// route comes from addEvent.
QString FakeLiveEngine::addMask(const QString& eventId, const QString& mode, const QByteArray& png)
{
    Mask mask;
    {
        std::lock_guard lock(m_state->mutex);
        mask.id = QStringLiteral("mask-%1").arg(m_state->nextMask++);
        mask.mode = mode;
        mask.fileName = mask.id + QStringLiteral(".png");
        mask.fileType = "image/png";
        mask.png = png;
        m_state->masks[eventId].append(mask);
    }
    routeMask(eventId, mask.id);
    return mask.id;
}

void FakeLiveEngine::addRawMask(const QString& eventId, const Json& entry)
{
    std::lock_guard lock(m_state->mutex);
    // No route is installed here; the entries show up through the event's list route.
    m_state->rawMasks[eventId].append(entry);
}

QList<FakeLiveEngine::Mask> FakeLiveEngine::masks(const QString& eventId) const
{
    std::lock_guard lock(m_state->mutex);
    const auto it = m_state->masks.find(eventId);
    return it == m_state->masks.end() ? QList<Mask>() : it->second;
}

QList<FakeLiveEngine::Upload> FakeLiveEngine::uploads() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->uploads;
}

void FakeLiveEngine::setVersion(const QString& version)
{
    std::lock_guard lock(m_state->mutex);
    m_state->version = version;
    // Setting a version also switches the answer back to Known.
    m_state->versionAnswer = VersionAnswer::Known;
}

void FakeLiveEngine::setVersionAnswer(VersionAnswer answer)
{
    std::lock_guard lock(m_state->mutex);
    m_state->versionAnswer = answer;
}

std::optional<QList<FakeLiveEngine::Part>> FakeLiveEngine::parseMultipart(
    const QByteArray& contentType, const QByteArray& body)
{
    // Returns nullopt for any body it cannot follow, and the parts otherwise.
    if (!contentType.trimmed().startsWith("multipart/form-data"))
        return std::nullopt;
    const QByteArray boundary = headerParameter(contentType, "boundary");
    if (boundary.isEmpty())
        return std::nullopt;
    const QByteArray delimiter = "--" + boundary;
    QList<Part> parts;
    qsizetype pos = body.indexOf(delimiter);
    // The body must begin with the delimiter itself; a preamble, or no delimiter at all (-1), is
    // refused.
    if (pos != 0)
        return std::nullopt;
    for (;;) {
        pos += delimiter.size();
        // After a delimiter, "--" closes the body and "\r\n" starts another part; anything else is
        // refused.
        if (body.mid(pos, 2) == "--")
            return parts;
        if (body.mid(pos, 2) != "\r\n")
            return std::nullopt;
        pos += 2;
        const qsizetype headersEnd = body.indexOf("\r\n\r\n", pos);
        if (headersEnd < 0)
            return std::nullopt;
        Part part;
        bool named = false;
        // Header lines are split on '\n' and trimmed, which also drops their '\r'. Each needs a
        // colon, and only Content-Disposition, which must be form-data, and Content-Type are read.
        for (const QByteArray& line : body.mid(pos, headersEnd - pos).split('\n')) {
            const QByteArray header = line.trimmed();
            const qsizetype colon = header.indexOf(':');
            if (colon < 0)
                return std::nullopt;
            const QByteArray name = header.left(colon).trimmed().toLower();
            const QByteArray value = header.mid(colon + 1).trimmed();
            if (name == "content-disposition") {
                if (!value.startsWith("form-data"))
                    return std::nullopt;
                part.name = headerParameter(value, "name");
                named = true;
                if (value.contains("filename="))
                    part.fileName = QString::fromUtf8(headerParameter(value, "filename"));
            } else if (name == "content-type") {
                part.contentType = value;
            }
        }
        // A part without Content-Disposition is refused.
        if (!named)
            return std::nullopt;
        const qsizetype contentStart = headersEnd + 4;
        // Content runs up to the CRLF before the next delimiter: with boundary b,
        // "--b\r\nContent-Disposition: form-data; name=\"zones\"\r\n\r\n[]\r\n--b--" gives one
        // part named zones holding "[]".
        const qsizetype next = body.indexOf("\r\n" + delimiter, contentStart);
        if (next < 0)
            return std::nullopt;
        part.content = body.mid(contentStart, next - contentStart);
        parts.append(part);
        // Steps past the CRLF so that pos sits on the next delimiter, which the loop then skips.
        pos = next + 2;
    }
}

} // namespace vellumo::test
