/*
 * Works out which catalogue element ids and which embedded-picture digests the library's projects
 * use, keeping each project's result in a JSON cache keyed by project id. scanUsedPiecesNow loads
 * that cache and reuses an entry when the project's updated_at still matches. Otherwise it streams
 * the project file through readProjectPieces, whose pull reader digests each picture piece by
 * piece instead of holding it. It writes the cache back every USED_PIECES_SAVE_EVERY fresh reads
 * and once at the end. UsedPiecesIndex lists the projects, runs that scan on the worker pool, and
 * keeps one pending promise that every caller during a scan joins.
 */
#include "library/UsedPieces.h"

#include "core/Futures.h"
#include "core/Json.h"
#include "core/JsonPullReader.h"
#include "library/Base64Sha256.h"
#include "library/ImageUtilities.h"
#include "library/MirrorFiles.h"
#include "platform/FileSystemService.h"
#include "telemetry/Telemetry.h"

#include <QHash>
#include <QIODevice>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <exception>
#include <string_view>

namespace vellumo {

namespace {

// One project's cached result, written under its id in "projets". u is the updated_at the project
// had when read, which decides reuse; c and e are the catalogue ids and image digests from
// readProjectPieces.
struct CacheEntry
{
    QString u;
    QStringList c;
    QStringList e;
};
using CacheMap = QHash<QString, CacheEntry>;

// Gives nothing when the key is absent, is no array, or any item is no string. One bad item
// therefore rejects the whole list, and with it the entry in loadCache.
std::optional<QStringList> stringList(const Json& object, const char* key)
{
    const Json* v = jsonFind(object, key);
    if (!jsonIsArray(v))
        return std::nullopt;
    QStringList out;
    out.reserve(int(v->size()));
    for (const Json& item : *v) {
        if (!item.is_string())
            return std::nullopt;
        out << QString::fromStdString(item.get<std::string>());
    }
    return out;
}

// Every failure here gives an empty map, which only means every project is read again; it never
// fails the scan.
CacheMap loadCache(const UsedPiecesScan& scan)
{
    CacheMap cache;
    QByteArray bytes;
    try {
        // No cache file is the first-scan case: an empty map, without a warning.
        if (!scan.files->exists(scan.cachePath))
            return cache;
        bytes = scan.files->readFile(scan.cachePath);
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("[piecesUtilisees] cache illisible, tous les projets seront relus : ")
                + QString::fromUtf8(e.what());
        return cache;
    }
    Json root;
    try {
        root = Json::parse(bytes.constBegin(), bytes.constEnd());
        if (!root.is_object())
            throw std::runtime_error("le cache n'est pas un objet");
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("[piecesUtilisees] cache illisible, tous les projets seront relus : ")
                + QString::fromUtf8(e.what());
        return cache;
    }
    const Json* version = jsonFind(root, "version");
    const Json* projets = jsonFind(root, "projets");
    // The cache counts only when its version equals USED_PIECES_CACHE_VERSION exactly and
    // "projets" is an object; anything else discards it whole, so a change of layout forces a full
    // reread.
    if (!version || !version->is_number() || version->get<double>() != USED_PIECES_CACHE_VERSION
        || !jsonIsObject(projets))
        return cache;
    // Entries that are no object, or whose fields have the wrong type, are dropped one by one; the
    // others still count.
    for (auto it = projets->begin(); it != projets->end(); ++it) {
        if (!it->is_object())
            continue;
        const Json* u = jsonFind(*it, "u");
        auto c = stringList(*it, "c");
        auto e = stringList(*it, "e");
        if (!u || !u->is_string() || !c || !e)
            continue;
        cache.insert(QString::fromStdString(it.key()), {QString::fromStdString(u->get<std::string>()), *c, *e});
    }
    return cache;
}

// Writes the layout loadCache accepts. If an id occurs twice in `entries`, the later entry is the
// one kept, since projets[id] is assigned over.
QByteArray cacheText(const std::vector<std::pair<QString, CacheEntry>>& entries)
{
    Json projets = Json::object();
    for (const auto& [id, entry] : entries) {
        Json c = Json::array(), e = Json::array();
        for (const QString& s : entry.c)
            c.push_back(s.toStdString());
        for (const QString& s : entry.e)
            e.push_back(s.toStdString());
        projets[id.toStdString()] = Json {{"u", entry.u.toStdString()}, {"c", std::move(c)}, {"e", std::move(e)}};
    }
    const Json root {{"version", USED_PIECES_CACHE_VERSION}, {"projets", std::move(projets)}};
    return QByteArray::fromStdString(root.dump());
}

// Returns false on any failure, and the caller then saves no more during that scan. The failure is
// logged and tracked, but the scan's answer does not change.
bool saveCache(const UsedPiecesScan& scan, const std::vector<std::pair<QString, CacheEntry>>& entries)
{
    try {
        const QByteArray text = cacheText(entries);
        // A given writer does the whole write. Without one, the parent folder is made first and
        // the file is replaced through `files`.
        if (scan.writeCache) {
            scan.writeCache(scan.cachePath, text);
        } else {
            makeFolderQuietly(*scan.files, parentOf(scan.cachePath));
            replaceFile(*scan.files, scan.cachePath, text);
        }
        return true;
    } catch (const std::exception& e) {
        qWarning().noquote()
            << QStringLiteral("[piecesUtilisees] cache non ecrit, le prochain balayage relira tout : ")
                + QString::fromUtf8(e.what());
        trackErrorHandled(QStringLiteral("load"), QStringLiteral("E_CACHE_PIECES_ECRITURE"));
        return false;
    }
}

// What the scan keeps of one element of a project: the short fields it
// looks at, never a picture (a source that is a data URL is passed over as
// it is read).
struct ElementFacts
{
    // Cleared when the value is no string. readProjectPieces trims it and counts it only when the
    // trimmed text is not empty.
    std::optional<std::string> catalogId;
    // True only for the exact string "image": with a limit of 5, "images" (6 bytes) becomes
    // nothing and compares false.
    bool image = false;
    std::optional<std::string> assetId; // after "asset://"
};

// The digest of each embedded picture's bytes by asset id; none for data
// that is no base64.
using AssetDigests = QHash<QByteArray, std::optional<QString>>;

// Longer than any name the scan looks for.
constexpr size_t KEY_BYTES = 32;

// After Key or String: the rest of the string, or nothing when it is longer
// than `limit` bytes (the rest is read all the same).
std::optional<std::string> shortString(JsonPullReader& reader, size_t limit)
{
    // Pieces are appended while the total fits the limit. Once one would overflow, the rest is
    // still consumed, so the reader ends past the string, but nothing more is kept. Example: limit
    // 5 with "image" gives "image" however it is split; "images" gives nothing.
    std::string text;
    bool fits = true;
    std::string_view piece;
    while (reader.stringPiece(piece)) {
        if (fits && text.size() + piece.size() <= limit)
            text.append(piece);
        else
            fits = false;
    }
    if (!fits)
        return std::nullopt;
    return text;
}

// After an element's "src": the asset id of an "asset://" reference;
// nothing for any other source, which is read past as soon as its first
// bytes tell.
std::optional<std::string> assetReference(JsonPullReader& reader)
{
    // Only the bytes that can still match the prefix are kept. After a mismatch the remaining
    // pieces are drained unstored, so a long data URL costs no memory.
    constexpr std::string_view PREFIX = "asset://";
    std::string text;
    bool reference = true;
    std::string_view piece;
    while (reader.stringPiece(piece)) {
        if (!reference)
            continue;
        if (text.size() < PREFIX.size()) {
            const size_t take = std::min(piece.size(), PREFIX.size() - text.size());
            text.append(piece.substr(0, take));
            piece.remove_prefix(take);
            if (PREFIX.substr(0, text.size()) != text) {
                reference = false;
                continue;
            }
        }
        text.append(piece);
    }
    // A string shorter than the prefix is no reference, even one that matches it so far, such as
    // "asset".
    if (!reference || text.size() < PREFIX.size())
        return std::nullopt;
    return text.substr(PREFIX.size());
}

// After an asset's "data": the digest of the bytes its base64 stands for,
// with a "data:…," head left out, or nothing when it is no base64. The
// text goes to the digest piece by piece as it is read.
std::optional<QString> assetDataDigest(JsonPullReader& reader)
{
    // Opening holds back the first five bytes to see whether they are "data:". Head skips up to
    // the first comma. Body feeds every later byte to the digest.
    constexpr std::string_view HEAD = "data:";
    enum class At { Opening, Head, Body } at = At::Opening;
    std::string opening;
    Base64Sha256 digest;
    std::string_view piece;
    while (reader.stringPiece(piece)) {
        if (at == At::Opening) {
            // If the five held bytes are not "data:", they are the start of the base64 itself.
            // They go to the digest before the rest of the same piece.
            const size_t take = std::min(piece.size(), HEAD.size() - opening.size());
            opening.append(piece.substr(0, take));
            piece.remove_prefix(take);
            if (opening.size() < HEAD.size())
                continue;
            if (opening == HEAD) {
                at = At::Head;
            } else {
                digest.feed(opening);
                at = At::Body;
            }
        }
        // The comma ending the head may arrive in a later piece. Until then whole pieces are
        // dropped.
        if (at == At::Head) {
            const size_t comma = piece.find(',');
            if (comma == std::string_view::npos)
                continue;
            piece.remove_prefix(comma + 1);
            at = At::Body;
        }
        digest.feed(piece);
    }
    // "data:" without a comma is the data itself, which ":" makes no base64.
    if (at == At::Head)
        return std::nullopt;
    // A string shorter than five bytes never leaves Opening and is digested as it stands.
    if (at == At::Opening)
        digest.feed(opening);
    return digest.finish();
}

// Called right after an element's BeginObject, it reads keys until the object ends. Each key's
// value token is read before the key is matched. Every key ends with skipValue, so values the scan
// does not look at, nested objects included, are passed over.
ElementFacts readElement(JsonPullReader& reader)
{
    ElementFacts facts;
    while (reader.next() == JsonToken::Key) {
        // A key longer than KEY_BYTES becomes nothing and matches no field.
        const std::optional<std::string> key = shortString(reader, KEY_BYTES);
        const bool text = reader.next() == JsonToken::String;
        // A repeated key overwrites the earlier value, and a value that is no string clears the
        // field.
        if (key == "catalogElementId")
            facts.catalogId = text ? std::optional(reader.readString()) : std::nullopt;
        else if (key == "type")
            facts.image = text && shortString(reader, 5) == "image";
        else if (key == "src")
            facts.assetId = text ? assetReference(reader) : std::nullopt;
        reader.skipValue();
    }
    return facts;
}

// Only objects become elements. Every other array item is skipped, and the loop stops at the
// array's end.
void readElements(JsonPullReader& reader, std::vector<ElementFacts>& elements)
{
    for (JsonToken t = reader.next(); t != JsonToken::EndArray; t = reader.next()) {
        if (t == JsonToken::BeginObject)
            elements.push_back(readElement(reader));
        else
            reader.skipValue();
    }
}

// An asset without a string id is dropped. When two assets share an id, insert keeps the last one
// read.
void readAsset(JsonPullReader& reader, AssetDigests& assets)
{
    std::optional<std::string> id;
    // Data that is absent, or no string, stands for no bytes at all.
    std::optional<QString> digest = sha256Hex(QByteArray());
    while (reader.next() == JsonToken::Key) {
        const std::optional<std::string> key = shortString(reader, KEY_BYTES);
        const bool text = reader.next() == JsonToken::String;
        if (key == "id")
            id = text ? std::optional(reader.readString()) : std::nullopt;
        else if (key == "data")
            digest = text ? assetDataDigest(reader) : sha256Hex(QByteArray());
        reader.skipValue();
    }
    if (id)
        assets.insert(QByteArray::fromStdString(*id), digest);
}

// Only "images" is read from the assets object. A repeated "images" key starts the map afresh, so
// the last one wins, and a value that is no array leaves the map empty.
void readAssets(JsonPullReader& reader, AssetDigests& assets)
{
    while (reader.next() == JsonToken::Key) {
        const std::optional<std::string> key = shortString(reader, KEY_BYTES);
        const JsonToken value = reader.next();
        if (key == "images") {
            assets.clear();
            if (value == JsonToken::BeginArray)
                for (JsonToken t = reader.next(); t != JsonToken::EndArray; t = reader.next()) {
                    if (t == JsonToken::BeginObject)
                        readAsset(reader, assets);
                    else
                        reader.skipValue();
                }
        }
        reader.skipValue();
    }
}

} // namespace

// The whole file is pulled first and image elements are matched to assets only afterwards, since
// "assets" may come after "elements".
std::optional<ProjectPieces> readProjectPieces(const FileSystemService& files, const QString& path)
{
    std::vector<ElementFacts> elements;
    AssetDigests assets;
    try {
        // Any exception from opening, reading or a malformed token is caught below, and the whole
        // project then counts as unreadable.
        const std::unique_ptr<QIODevice> file = files.openForReading(path);
        JsonPullReader reader(*file);
        if (reader.next() != JsonToken::BeginObject) {
            // Read to its end all the same: a text that is no JSON says so.
            reader.skipValue();
            reader.next();
            throw std::runtime_error("le fichier n'est pas un projet");
        }
        // A key met twice counts at its last occurrence, as in a parsed
        // object.
        while (reader.next() == JsonToken::Key) {
            const std::optional<std::string> key = shortString(reader, KEY_BYTES);
            const JsonToken value = reader.next();
            if (key == "elements") {
                elements.clear();
                if (value == JsonToken::BeginArray)
                    readElements(reader, elements);
            } else if (key == "assets") {
                assets.clear();
                if (value == JsonToken::BeginObject)
                    readAssets(reader, assets);
            }
            reader.skipValue();
        }
        reader.next(); // nothing after the project
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("[piecesUtilisees] projet illisible, ignore : ") + path
                + QStringLiteral(" — ") + QString::fromUtf8(e.what());
        return std::nullopt;
    }

    // Catalogue ids are deduplicated in first-seen order. An element with a non-empty catalogue id
    // counts only as a catalogue piece, even when it is also an image.
    ProjectPieces pieces;
    QSet<QString> seen;
    for (const ElementFacts& element : elements) {
        const QString catalogId = element.catalogId ? QString::fromStdString(*element.catalogId).trimmed() : QString();
        if (!catalogId.isEmpty()) {
            if (!seen.contains(catalogId)) {
                seen.insert(catalogId);
                pieces.catalogue << catalogId;
            }
            continue;
        }
        if (!element.image || !element.assetId)
            continue;
        // A missing asset, or data that is no base64, gives no digest.
        const auto asset = assets.constFind(QByteArray::fromStdString(*element.assetId));
        if (asset != assets.constEnd() && *asset)
            pieces.empreintes << **asset;
    }
    return pieces;
}

// `fresh` becomes the next cache. It holds, in listing order, only the projects of this listing
// that were reused or read. An unreadable project gets no entry and is tried again on the next
// scan.
UsedPieces scanUsedPiecesNow(const std::vector<ProjectRef>& projects, const UsedPiecesScan& scan)
{
    const CacheMap loaded = loadCache(scan);
    std::vector<std::pair<QString, CacheEntry>> fresh;
    fresh.reserve(projects.size());
    UsedPieces used;
    int readCount = 0;
    bool saving = true;
    auto contribute = [&used](const CacheEntry& entry) {
        for (const QString& id : entry.c)
            used.catalogue.insert(id);
        for (const QString& digest : entry.e)
            used.empreintes.insert(digest);
    };
    for (const ProjectRef& project : projects) {
        // A project marked file_missing never uses its cache entry; it is always read from its
        // path instead.
        if (!project.file_missing) {
            const auto it = loaded.constFind(project.id);
            // Reuse needs the stored updated_at to equal the project's exactly; any other value
            // means a reread.
            if (it != loaded.constEnd() && it->u == project.updated_at) {
                fresh.emplace_back(project.id, *it);
                contribute(*it);
                continue;
            }
        }
        const auto pieces = readProjectPieces(*scan.files, project.file_path);
        if (!pieces)
            continue;
        CacheEntry entry {project.updated_at, pieces->catalogue, pieces->empreintes};
        contribute(entry);
        fresh.emplace_back(project.id, std::move(entry));
        ++readCount;
        // Saves at 200, 400, … fresh reads keep progress in a long scan; after one failed save
        // none follows. The final save below is skipped only when nothing was read and the entry
        // count matches the loaded cache, e.g. 50 loaded and 50 reused.
        if (saving && readCount % USED_PIECES_SAVE_EVERY == 0)
            saving = saveCache(scan, fresh);
    }
    // Projects gone from the library leave the cache as well.
    if (saving && (readCount > 0 || int(fresh.size()) != loaded.size()))
        saveCache(scan, fresh);
    return used;
}

UsedPiecesIndex::UsedPiecesIndex(ProjectLister listProjects, UsedPiecesScan scan, QThreadPool* workers, QObject* parent)
    : QObject(parent)
    , m_listProjects(std::move(listProjects))
    , m_scan(std::move(scan))
    , m_workers(workers)
{
}

// A scan still pending is failed, so the futures joined to it settle. The scan's callbacks hold
// only a QPointer and do nothing once the index is gone.
UsedPiecesIndex::~UsedPiecesIndex()
{
    if (m_pending)
        m_pending->fail(std::make_exception_ptr(std::runtime_error("balayage abandonné")));
}

// While a scan is pending, a call joins it instead of starting another, so every caller gets the
// same answer.
QFuture<UsedPieces> UsedPiecesIndex::scanUsedPieces()
{
    if (m_pending)
        return m_pending->join();
    m_pending = std::make_unique<SharedPromise<UsedPieces>>();
    QFuture<UsedPieces> answer = m_pending->join();
    // The callbacks capture a QPointer rather than this, because the listing and the pool scan can
    // settle after the index is destroyed.
    QPointer<UsedPiecesIndex> self(this);
    QFuture<std::vector<ProjectRef>> listed;
    // A lister that throws at once settles the promise before returning.
    try {
        listed = m_listProjects();
    } catch (...) {
        finish(std::current_exception(), nullptr);
        return answer;
    }
    const auto failed = [self](const std::exception_ptr& error) {
        if (self)
            self->finish(error, nullptr);
    };
    whenSettled(
        listed, this, "pièces utilisées",
        [self, failed, scan = m_scan, workers = m_workers](const std::vector<ProjectRef>& projects) {
            whenSettled(
                runOnPool(workers, [projects, scan] { return scanUsedPiecesNow(projects, scan); }),
                self.data(), "pièces utilisées",
                [self](const UsedPieces& used) {
                    if (self)
                        self->finish(nullptr, &used);
                },
                failed);
        },
        failed);
    return answer;
}

// m_pending is moved out before the promise settles, so a scanUsedPieces call after that starts a
// new scan. A second finish for the same scan finds nothing and returns.
void UsedPiecesIndex::finish(const std::exception_ptr& error, const UsedPieces* answer)
{
    auto pending = std::move(m_pending);
    if (!pending)
        return;
    if (answer)
        pending->resolve(*answer);
    else
        pending->fail(error);
}

} // namespace vellumo

#include "moc_UsedPieces.cpp"
