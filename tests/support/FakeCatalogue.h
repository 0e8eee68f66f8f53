#pragma once

// The catalogue server as tests need it, served on a FakeHttpServer: the
// index (catalog.json), the collection files, piece images and remote
// thumbnails, the vocabulary and the vitrine, in the server's own formats.
// Every file carries an ETag and a Last-Modified that change with its
// content, so conditional requests get 304 until a test swaps something.
//
//   FakeHttpServer server;
//   FakeCatalogue catalogue(server);
//   catalogue.addCollection(FakeCatalogue::collection("boheme", {FakeCatalogue::piece("boheme_fond_1", "fond")}));
//   catalogue.publish();
//   … point catalog_base_url at catalogue.baseUrl() …

#include "core/Json.h"
#include "support/FakeHttpServer.h"

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QSize>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace vellumo::test {

class FakeCatalogue
{
public:
    struct Piece
    {
        Json fields = Json::object(); // the piece as the collection file lists it
        QByteArray image;             // served at the collection folder + fichier
        QByteArray thumbnail;         // served at the collection folder + vignette
    };

    struct Collection
    {
        QString slug;
        QString chemin; // default "collections/<slug>/collection.json"
        Json collection = Json::object(); // the `collection` member (slug filled in)
        std::vector<Piece> pieces;
        Json indexExtra = Json::object(); // more fields of its index entry
    };

    // A template collection: its collection.json and the files it names
    // (served under "template-collections/<slug>/").
    struct TemplateCollection
    {
        QString slug;
        Json manifest = Json::object();
        std::optional<QByteArray> manifestText; // served instead of `manifest` (broken files)
        std::map<QString, QByteArray> files; // path in the collection's folder → body
        Json indexExtra = Json::object();     // more fields of its index entry
    };

    explicit FakeCatalogue(FakeHttpServer& server, QString prefix = QStringLiteral("/prod/"));

    // "http://127.0.0.1:<port>/prod/"
    QString baseUrl() const;
    // The server path of a catalogue path: prefix + relative.
    QString serverPath(const QString& relative) const;

    // A piece with `fichier` "<id>.png", a 600 x 400 image of `colour`
    // (with transparent margins unless `opaque`), poids its byte count,
    // and a remote thumbnail "<id>_thumb.png" unless `withThumbnail` is false.
    static Piece piece(const QString& id, const QString& type = QStringLiteral("ornement"), bool withThumbnail = true,
        QColor colour = Qt::red, bool opaque = false);
    // A piece drawn from a pattern: no file.
    static Piece generatedPiece(const QString& id, const Json& fond);
    static Collection collection(const QString& slug, std::vector<Piece> pieces);

    // A PNG of `size` with `margin` transparent pixels around a block of
    // `colour`.
    static QByteArray png(int width, int height, QColor colour, int margin = 0);

    // A collection with one group: for each layout id a thumbnail
    // "thumbs/<id>.png"; those in `realised` also a finished design
    // "realises/<id>.json" drawn on `layouts`' canvas (a document with one
    // photo zone); the group's pattern "patrons/<groupe>.json" unless
    // `withPattern` is false.
    static TemplateCollection templateCollection(const QString& slug, const QString& groupe,
        const std::vector<std::pair<QString, QSize>>& layouts, const QStringList& realised = {},
        bool withPattern = true, double version = 1);
    // A minimal project file of that canvas with `zones` photo zones.
    static QByteArray memberDocument(int width, int height, int zones = 1, const QString& name = QStringLiteral("membre"));

    void addTemplateCollection(TemplateCollection collection);
    TemplateCollection* findTemplateCollection(const QString& slug);
    void removeTemplateCollection(const QString& slug);
    // A replacement text for template-collections.json.
    void setTemplateIndexText(const std::optional<QByteArray>& text);
    QByteArray templateIndexText() const;
    // The server path of a collection file.
    QString templateFilePath(const QString& slug, const QString& file) const;

    void addCollection(Collection collection);
    Collection* find(const QString& slug);
    void removeCollection(const QString& slug);
    void setVocabulary(const Json& vocabulary);
    void setVitrine(const Json& vitrine);
    // Extra top-level fields of the index, or a replacement text for it.
    void setIndexText(const std::optional<QByteArray>& text);

    // Puts every file on the server; unchanged files keep their validators.
    void publish();

    // The texts as published.
    QByteArray indexText() const;
    QByteArray collectionText(const Collection& c) const;

private:
    void serve(const QString& relative, const QByteArray& body, const QByteArray& contentType);

    FakeHttpServer& m_server;
    QString m_prefix;
    std::vector<Collection> m_collections;
    std::optional<Json> m_vocabulary;
    std::optional<Json> m_vitrine;
    std::optional<QByteArray> m_indexText;
    std::vector<TemplateCollection> m_templateCollections;
    std::optional<QByteArray> m_templateIndexText;
    bool m_templatesUsed = false;
    std::map<QString, QByteArray> m_served; // relative path → body, for validators
    std::map<QString, int> m_versions;
};

} // namespace vellumo::test
