#include "library/UsedPieces.h"

#include "core/Json.h"
#include "telemetry/Telemetry.h"
#include "library/ImageUtilities.h"
#include "library/MirrorFiles.h"
#include "core/Futures.h"
#include "core/Futures.h"

#include <QThreadPool>
#include "platform/FileSystemService.h"

#include <QHash>
#include <QPointer>

#include <exception>

namespace vellumo {

namespace {

struct CacheEntry
{
    QString u;
    QStringList c;
    QStringList e;
};
using CacheMap = QHash<QString, CacheEntry>;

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

CacheMap loadCache(const UsedPiecesScan& scan)
{
    CacheMap cache;
    QByteArray bytes;
    try {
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
    if (!version || !version->is_number() || version->get<double>() != USED_PIECES_CACHE_VERSION
        || !jsonIsObject(projets))
        return cache;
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

bool saveCache(const UsedPiecesScan& scan, const std::vector<std::pair<QString, CacheEntry>>& entries)
{
    try {
        const QByteArray text = cacheText(entries);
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

} // namespace

std::optional<ProjectPieces> readProjectPieces(const FileSystemService& files, const QString& path)
{
    Json root;
    try {
        const QByteArray bytes = files.readFile(path);
        root = Json::parse(bytes.constBegin(), bytes.constEnd());
        if (!root.is_object())
            throw std::runtime_error("le fichier n'est pas un projet");
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("[piecesUtilisees] projet illisible, ignore : ") + path
                + QStringLiteral(" — ") + QString::fromUtf8(e.what());
        return std::nullopt;
    }
    // Embedded images by id, decoded only when an element points at them.
    QHash<QString, const Json*> assets;
    if (const Json* a = jsonFind(root, "assets"); jsonIsObject(a))
        if (const Json* images = jsonFind(*a, "images"); jsonIsArray(images))
            for (const Json& image : *images)
                if (image.is_object())
                    if (const auto id = jsonString(image, "id"))
                        assets.insert(QString::fromStdString(*id), &image);

    ProjectPieces pieces;
    QSet<QString> seen;
    const Json* elements = jsonFind(root, "elements");
    if (!jsonIsArray(elements))
        return pieces;
    for (const Json& element : *elements) {
        if (!element.is_object())
            continue;
        QString catalogId;
        if (const auto id = jsonString(element, "catalogElementId"))
            catalogId = QString::fromStdString(*id).trimmed();
        if (!catalogId.isEmpty()) {
            if (!seen.contains(catalogId)) {
                seen.insert(catalogId);
                pieces.catalogue << catalogId;
            }
            continue;
        }
        if (jsonStringOr(element, "type", "") != "image")
            continue;
        const QString src = QString::fromStdString(jsonStringOr(element, "src", ""));
        if (!src.startsWith(QLatin1String("asset://")))
            continue;
        const Json* asset = assets.value(src.mid(8));
        if (!asset)
            continue;
        QByteArray data = QByteArray::fromStdString(jsonStringOr(*asset, "data", ""));
        if (const int comma = data.indexOf(','); comma >= 0 && data.startsWith("data:"))
            data = data.mid(comma + 1);
        const auto decoded = QByteArray::fromBase64Encoding(data, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            continue;
        pieces.empreintes << sha256Hex(*decoded);
    }
    return pieces;
}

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
        if (!project.file_missing) {
            const auto it = loaded.constFind(project.id);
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

UsedPiecesIndex::~UsedPiecesIndex()
{
    if (m_pending)
        m_pending->fail(std::make_exception_ptr(std::runtime_error("balayage abandonné")));
}

QFuture<UsedPieces> UsedPiecesIndex::scanUsedPieces()
{
    if (m_pending)
        return m_pending->join();
    m_pending = std::make_unique<SharedPromise<UsedPieces>>();
    QFuture<UsedPieces> answer = m_pending->join();
    QPointer<UsedPiecesIndex> self(this);
    QFuture<std::vector<ProjectRef>> listed;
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
