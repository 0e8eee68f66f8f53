#include "support/FakeCatalogue.h"

#include "core/JsonWriter.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QPainter>

namespace vellumo::test {

FakeCatalogue::FakeCatalogue(FakeHttpServer& server, QString prefix)
    : m_server(server)
    , m_prefix(std::move(prefix))
{
}

QString FakeCatalogue::baseUrl() const
{
    return m_server.url(m_prefix).toString();
}

QString FakeCatalogue::serverPath(const QString& relative) const
{
    return m_prefix + relative;
}

QByteArray FakeCatalogue::png(int width, int height, QColor colour, int margin)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.fillRect(QRect(margin, margin, width - 2 * margin, height - 2 * margin), colour);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

FakeCatalogue::Piece FakeCatalogue::piece(const QString& id, const QString& type, bool withThumbnail, QColor colour, bool opaque)
{
    Piece p;
    p.image = png(600, 400, colour, opaque ? 0 : 40);
    p.fields["id"] = id.toStdString();
    p.fields["fichier"] = (id + QStringLiteral(".png")).toStdString();
    p.fields["type"] = type.toStdString();
    p.fields["resolution"] = "600x400";
    p.fields["poids"] = p.image.size();
    if (withThumbnail) {
        p.thumbnail = png(150, 100, colour, opaque ? 0 : 10);
        p.fields["vignette"] = (id + QStringLiteral("_thumb.png")).toStdString();
    }
    return p;
}

FakeCatalogue::Piece FakeCatalogue::generatedPiece(const QString& id, const Json& fond)
{
    Piece p;
    p.fields["id"] = id.toStdString();
    p.fields["type"] = "fond";
    p.fields["fond"] = fond;
    return p;
}

FakeCatalogue::Collection FakeCatalogue::collection(const QString& slug, std::vector<Piece> pieces)
{
    Collection c;
    c.slug = slug;
    c.chemin = QStringLiteral("collections/%1/collection.json").arg(slug);
    c.collection["nom"] = slug.toStdString();
    c.collection["type"] = "signee";
    c.pieces = std::move(pieces);
    return c;
}

void FakeCatalogue::addCollection(Collection collection)
{
    removeCollection(collection.slug);
    m_collections.push_back(std::move(collection));
}

FakeCatalogue::Collection* FakeCatalogue::find(const QString& slug)
{
    for (Collection& c : m_collections)
        if (c.slug == slug)
            return &c;
    return nullptr;
}

void FakeCatalogue::removeCollection(const QString& slug)
{
    std::erase_if(m_collections, [&](const Collection& c) { return c.slug == slug; });
}

void FakeCatalogue::setVocabulary(const Json& vocabulary)
{
    m_vocabulary = vocabulary;
}

void FakeCatalogue::setVitrine(const Json& vitrine)
{
    m_vitrine = vitrine;
}

void FakeCatalogue::setIndexText(const std::optional<QByteArray>& text)
{
    m_indexText = text;
}

QByteArray FakeCatalogue::indexText() const
{
    if (m_indexText)
        return *m_indexText;
    Json index = Json::object();
    index["schema_version"] = "1.0";
    Json entries = Json::array();
    for (const Collection& c : m_collections) {
        Json e = Json::object();
        e["slug"] = c.slug.toStdString();
        e["chemin"] = c.chemin.toStdString();
        e["nb_pieces"] = c.pieces.size();
        for (auto it = c.indexExtra.begin(); it != c.indexExtra.end(); ++it)
            e[it.key()] = it.value();
        entries.push_back(std::move(e));
    }
    index["collections"] = std::move(entries);
    return QByteArray::fromStdString(toJsonText(index));
}

QByteArray FakeCatalogue::collectionText(const Collection& c) const
{
    Json file = Json::object();
    file["schema_version"] = "1.0";
    Json collection = Json::object();
    collection["slug"] = c.slug.toStdString();
    for (auto it = c.collection.begin(); it != c.collection.end(); ++it)
        collection[it.key()] = it.value();
    file["collection"] = std::move(collection);
    Json pieces = Json::array();
    for (const Piece& p : c.pieces)
        pieces.push_back(p.fields);
    file["pieces"] = std::move(pieces);
    return QByteArray::fromStdString(toJsonText(file));
}

void FakeCatalogue::serve(const QString& relative, const QByteArray& body, const QByteArray& contentType)
{
    auto served = m_served.find(relative);
    if (served == m_served.end() || served->second != body) {
        m_served[relative] = body;
        ++m_versions[relative];
    }
    const int version = m_versions[relative];
    FakeFile file;
    file.body = body;
    file.contentType = contentType;
    file.etag = QStringLiteral("\"%1-v%2\"").arg(relative).arg(version).toUtf8();
    file.lastModified = QDateTime::fromSecsSinceEpoch(1700000000 + version * 60, Qt::UTC);
    m_server.setFile(serverPath(relative), file);
}

void FakeCatalogue::publish()
{
    serve(QStringLiteral("catalog.json"), indexText(), "application/json");
    for (const Collection& c : m_collections) {
        serve(c.chemin, collectionText(c), "application/json");
        const QString dir = c.chemin.left(c.chemin.lastIndexOf(QLatin1Char('/')));
        for (const Piece& p : c.pieces) {
            if (const auto fichier = jsonString(p.fields, "fichier"); fichier && !p.image.isEmpty())
                serve(dir + QLatin1Char('/') + QString::fromStdString(*fichier), p.image, "image/png");
            if (const auto vignette = jsonString(p.fields, "vignette"); vignette && !p.thumbnail.isEmpty())
                serve(dir + QLatin1Char('/') + QString::fromStdString(*vignette), p.thumbnail, "image/png");
        }
    }
    if (m_vocabulary)
        serve(QStringLiteral("vocabulaire.json"), QByteArray::fromStdString(toJsonText(*m_vocabulary)), "application/json");
    if (m_vitrine)
        serve(QStringLiteral("vitrine.json"), QByteArray::fromStdString(toJsonText(*m_vitrine)), "application/json");
}

} // namespace vellumo::test
