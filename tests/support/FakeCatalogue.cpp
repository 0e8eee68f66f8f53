/*
 * Builds a catalogue in memory and writes it onto the FakeHttpServer under m_prefix. It holds
 * collections of pieces with PNG images, template collections with thumbnails and member
 * documents, and optional vocabulary and vitrine JSON. Edits reach the server only when publish()
 * runs again. serve keeps the last body per relative path and a version that moves only when that
 * body changes, so ETag and Last-Modified stay stable for unchanged files and change with their
 * content. Both index texts are generated from the collections unless raw text was set to replace
 * them.
 */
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
    // No separator is added: prefix "cat/" with "catalog.json" gives "cat/catalog.json".
    return m_prefix + relative;
}

// A transparent image with a coloured rectangle inset by `margin` on every side: 600 x 400 with
// margin 40 fills 520 x 320 from (40, 40), and margin 0 fills it all.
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

// poids is the byte size of the encoded PNG; a non-opaque piece keeps a transparent border, 40 px
// on the image and 10 px on the thumbnail, and the thumbnail exists only when asked for.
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

// No image bytes and no fichier field, so publish serves no file for this piece, only its record.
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
    // Replaces any collection with the same slug, which then moves to the end of the order.
    removeCollection(collection.slug);
    m_collections.push_back(std::move(collection));
}

// The pointer points into the vector and is invalidated by adding or removing a collection.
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
    // Raw text set through setIndexText wins; otherwise the index lists every collection in
    // insertion order.
    if (m_indexText)
        return *m_indexText;
    Json index = Json::object();
    index["schema_version"] = "1.0";
    Json entries = Json::array();
    for (const Collection& c : m_collections) {
        Json e = Json::object();
        e["slug"] = c.slug.toStdString();
        e["chemin"] = c.chemin.toStdString();
        // nb_pieces is the count of piece records; indexExtra keys are written last, so they can
        // override slug, chemin or nb_pieces.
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
    // Collection fields go in after slug, so a slug key among them overrides it.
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
    // The version moves only when the body differs from the last one served at this path; the
    // first serve gives version 1.
    if (served == m_served.end() || served->second != body) {
        m_served[relative] = body;
        ++m_versions[relative];
    }
    const int version = m_versions[relative];
    FakeFile file;
    file.body = body;
    file.contentType = contentType;
    // Example: "catalog.json" at version 2 gets ETag "catalog.json-v2" and a modification time 120
    // s after the fixed base, so unchanged files keep their validators across publishes.
    file.etag = QStringLiteral("\"%1-v%2\"").arg(relative).arg(version).toUtf8();
    file.lastModified = QDateTime::fromSecsSinceEpoch(1700000000 + version * 60, Qt::UTC);
    m_server.setFile(serverPath(relative), file);
}

QByteArray FakeCatalogue::memberDocument(int width, int height, int zones, const QString& name)
{
    Json elements = Json::array();
    // Zone i sits at (50 + 10i, 50 + 10i) with half the canvas size and zIndex i + 1: a 1200 x
    // 1800 document with one zone gets zone-0 at (50, 50), 600 x 900.
    for (int i = 0; i < zones; ++i)
        elements.push_back(Json{{"id", "zone-" + std::to_string(i)}, {"type", "photo_zone"}, {"x", 50 + i * 10},
            {"y", 50 + i * 10}, {"width", width / 2}, {"height", height / 2}, {"zIndex", i + 1}});
    const Json doc{{"format_version", "1.0"},
        {"metadata", {{"id", "member-" + name.toStdString()}, {"name", name.toStdString()}}},
        {"canvas", {{"width", width}, {"height", height}, {"backgroundColor", "#336699"}}}, {"elements", elements},
        {"assets", {{"images", Json::array()}}}};
    return QByteArray::fromStdString(toJsonText(doc));
}

// Builds one group per collection. Every layout gets a 60 x 90 thumbnail, and only ids in
// `realised` get a one-zone member document sized by the layout. The pattern is named after the
// group and is a 1200 x 1800 document.
FakeCatalogue::TemplateCollection FakeCatalogue::templateCollection(const QString& slug, const QString& groupe,
    const std::vector<std::pair<QString, QSize>>& layouts, const QStringList& realised, bool withPattern, double version)
{
    TemplateCollection c;
    c.slug = slug;
    Json vignettes = Json::object();
    Json realises = Json::object();
    for (const auto& [id, size] : layouts) {
        const QString thumb = QStringLiteral("thumbs/%1.png").arg(id);
        vignettes[id.toStdString()] = thumb.toStdString();
        c.files[thumb] = png(60, 90, Qt::darkCyan);
        if (realised.contains(id)) {
            const QString file = QStringLiteral("realises/%1.json").arg(id);
            realises[id.toStdString()] = file.toStdString();
            c.files[file] = memberDocument(size.width(), size.height(), 1, id);
        }
    }
    Json group{{"groupe", groupe.toStdString()}, {"vignettes", vignettes}, {"realises", realises}};
    if (withPattern) {
        const QString pattern = QStringLiteral("patrons/%1.json").arg(groupe);
        group["patron"] = pattern.toStdString();
        c.files[pattern] = memberDocument(1200, 1800, 1, groupe);
    }
    c.manifest = Json{{"schema_version", "1.0"},
        {"collection",
            {{"slug", slug.toStdString()}, {"nom", "Collection " + slug.toStdString()}, {"version", version},
                {"occasions", Json::array({"mariage"})}}},
        {"groupes", Json::array({group})}};
    return c;
}

void FakeCatalogue::addTemplateCollection(TemplateCollection collection)
{
    // Once set, publish serves the template index even when no template collection remains;
    // removing collections leaves it set.
    m_templatesUsed = true;
    m_templateCollections.push_back(std::move(collection));
}

FakeCatalogue::TemplateCollection* FakeCatalogue::findTemplateCollection(const QString& slug)
{
    for (TemplateCollection& c : m_templateCollections)
        if (c.slug == slug)
            return &c;
    return nullptr;
}

void FakeCatalogue::removeTemplateCollection(const QString& slug)
{
    std::erase_if(m_templateCollections, [&](const TemplateCollection& c) { return c.slug == slug; });
}

void FakeCatalogue::setTemplateIndexText(const std::optional<QByteArray>& text)
{
    m_templatesUsed = true;
    m_templateIndexText = text;
}

QByteArray FakeCatalogue::templateIndexText() const
{
    if (m_templateIndexText)
        return *m_templateIndexText;
    Json list = Json::array();
    for (const TemplateCollection& c : m_templateCollections) {
        Json entry{{"slug", c.slug.toStdString()},
            {"chemin", QStringLiteral("template-collections/%1/collection.json").arg(c.slug).toStdString()}};
        // nom is copied only when the manifest has a collection object holding a string nom.
        if (const Json* own = jsonFind(c.manifest, "collection"))
            if (const auto nom = jsonString(*own, "nom"))
                entry["nom"] = *nom;
        for (auto it = c.indexExtra.begin(); it != c.indexExtra.end(); ++it)
            entry[it.key()] = it.value();
        list.push_back(entry);
    }
    return QByteArray::fromStdString(toJsonText(Json{{"schema_version", "1.0"}, {"collections", list}}));
}

QString FakeCatalogue::templateFilePath(const QString& slug, const QString& file) const
{
    return serverPath(QStringLiteral("template-collections/%1/%2").arg(slug, file));
}

void FakeCatalogue::publish()
{
    serve(QStringLiteral("catalog.json"), indexText(), "application/json");
    for (const Collection& c : m_collections) {
        serve(c.chemin, collectionText(c), "application/json");
        // The directory of chemin, so "collections/x/collection.json" gives "collections/x"; piece
        // files are served beside it.
        const QString dir = c.chemin.left(c.chemin.lastIndexOf(QLatin1Char('/')));
        for (const Piece& p : c.pieces) {
            // A file is served only when the record names it and bytes exist, so generated pieces
            // publish none.
            if (const auto fichier = jsonString(p.fields, "fichier"); fichier && !p.image.isEmpty())
                serve(dir + QLatin1Char('/') + QString::fromStdString(*fichier), p.image, "image/png");
            if (const auto vignette = jsonString(p.fields, "vignette"); vignette && !p.thumbnail.isEmpty())
                serve(dir + QLatin1Char('/') + QString::fromStdString(*vignette), p.thumbnail, "image/png");
        }
    }
    if (m_templatesUsed) {
        serve(QStringLiteral("template-collections.json"), templateIndexText(), "application/json");
        for (const TemplateCollection& c : m_templateCollections) {
            // manifestText, when present, is served raw in place of the generated manifest.
            serve(QStringLiteral("template-collections/%1/collection.json").arg(c.slug),
                c.manifestText.value_or(QByteArray::fromStdString(toJsonText(c.manifest))), "application/json");
            for (const auto& [file, body] : c.files)
                serve(QStringLiteral("template-collections/%1/%2").arg(c.slug, file), body,
                    file.endsWith(QLatin1String(".png")) ? "image/png" : "application/json");
        }
    }
    // Vocabulary and vitrine are served only once set; publish only adds or replaces files and
    // calls nothing that removes one.
    if (m_vocabulary)
        serve(QStringLiteral("vocabulaire.json"), QByteArray::fromStdString(toJsonText(*m_vocabulary)), "application/json");
    if (m_vitrine)
        serve(QStringLiteral("vitrine.json"), QByteArray::fromStdString(toJsonText(*m_vitrine)), "application/json");
}

} // namespace vellumo::test
