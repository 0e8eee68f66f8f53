/*
 * Turns the catalogue's JSON texts into typed values: the index into CatalogIndexEntry rows, a
 * collection file into LibraryElement pieces, and its collection member into a
 * CatalogCollectionMeta. All three readers go through readVersioned, which throws
 * CatalogManifestError on invalid JSON, a root that is not an object, or an unsupported
 * schema_version. After that, faults in the index or in a collection's header throw. A single bad
 * piece, or an index entry whose slug or path is refused, is only logged and skipped. French field
 * values are mapped to internal ones where a table exists, and unknown values are kept raw with a
 * warning.
 */
#include "library/CatalogParsers.h"

#include "core/Ids.h"
#include "core/JsonWriter.h"
#include "document/JsonParser.h"
#include "library/LibraryFolders.h"

#include <QDebug>
#include <QRegularExpression>

#include <cmath>

namespace vellumo {

namespace {

const char* const CATALOG_PARSERS_TAG = "[catalogManifest]";

QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

// An absent or non-string value gives nothing; an empty string is returned as it is.
std::optional<QString> textOf(const Json& obj, std::string_view key)
{
    const Json* v = jsonFind(obj, key);
    if (!v || !v->is_string())
        return std::nullopt;
    return q(v->get<std::string>());
}

// A text that must be present and non-empty.
std::optional<QString> requiredText(const Json& obj, std::string_view key)
{
    auto v = textOf(obj, key);
    if (!v || v->isEmpty())
        return std::nullopt;
    return v;
}

// An optional text where "" counts as absent.
std::optional<QString> optionalText(const Json& obj, std::string_view key)
{
    // The same test as requiredText, so an empty string reads as absent.
    return requiredText(obj, key);
}

// Anything other than an array gives an empty list, and non-string items are dropped: ["a", 3,
// "b"] gives a and b.
QStringList textList(const Json& obj, std::string_view key)
{
    QStringList out;
    const Json* v = jsonFind(obj, key);
    if (!jsonIsArray(v))
        return out;
    for (const Json& item : *v)
        if (item.is_string())
            out.append(q(item.get<std::string>()));
    return out;
}

// For error messages: "undefined" when the value is missing, the raw text for a string, compact
// JSON otherwise.
QString shown(const Json* value)
{
    if (!value)
        return QStringLiteral("undefined");
    if (value->is_string())
        return q(value->get<std::string>());
    return q(toJsonText(*value, 0));
}

QString jsonQuoted(const Json& value)
{
    return q(toJsonText(value, 0));
}

// Text, object and version checks shared by the three readers.
Json readVersioned(std::string_view text, const QString& subject)
{
    Json root;
    try {
        root = parseJson(text);
    } catch (const std::exception&) {
        throw CatalogManifestError(subject + QStringLiteral(" : JSON invalide"));
    }
    if (!root.is_object())
        throw CatalogManifestError(subject + QStringLiteral(" : contenu invalide (objet attendu)"));
    const Json* version = jsonFind(root, "schema_version");
    // The version must be a string equal to CATALOG_SCHEMA_VERSION; a number or a missing field is
    // refused too.
    if (!version || !version->is_string() || version->get<std::string>() != CATALOG_SCHEMA_VERSION)
        throw CatalogManifestError(
            subject + QStringLiteral(" : schema_version non supportée (« ") + shown(version) + QStringLiteral(" »)"));
    return root;
}

// The collection member and its slug.
std::pair<const Json*, QString> readCollection(const Json& root)
{
    // Shared by the pieces and meta readers, so both refuse a collection with no object or an
    // empty slug.
    const Json* collection = jsonFind(root, "collection");
    if (!jsonIsObject(collection))
        throw CatalogManifestError(QStringLiteral("collection.collection : contenu invalide (objet attendu)"));
    const auto slug = requiredText(*collection, "slug");
    if (!slug)
        throw CatalogManifestError(QStringLiteral("collection : « slug » manquant"));
    return {collection, *slug};
}

// An absent tile gives nothing, so the caller can fall back on the collection's tile. A present
// but unknown or non-string value falls back to ELEMENT_TILE_CLAIRE with a warning.
std::optional<QString> readTile(const Json& obj)
{
    const Json* tile = jsonFind(obj, "tuile");
    if (!tile)
        return std::nullopt;
    if (tile->is_string()
        && (tile->get<std::string>() == ELEMENT_TILE_CLAIRE || tile->get<std::string>() == ELEMENT_TILE_SOMBRE))
        return q(tile->get<std::string>());
    qWarning().noquote() << QStringLiteral("%1 « tuile » inconnue, repli sur « claire » : %2").arg(QLatin1String(CATALOG_PARSERS_TAG), jsonQuoted(*tile));
    return QString::fromLatin1(ELEMENT_TILE_CLAIRE);
}

struct Mapping
{
    const char* from;
    const char* to;
};

// The first matching entry wins. An unmatched value is returned unchanged with a warning:
// destination "ecran" becomes "screen", but "papier" stays "papier".
QString mapValue(const QString& value, std::initializer_list<Mapping> table, const char* field)
{
    for (const Mapping& m : table)
        if (value == QLatin1String(m.from))
            return QString::fromLatin1(m.to);
    qWarning().noquote() << QStringLiteral("%1 %2 inconnu, valeur brute conservée : \"%3\"")
                                .arg(QLatin1String(CATALOG_PARSERS_TAG), QLatin1String(field), value);
    return value;
}

std::optional<QString> mediaTypeOf(const QString& fileName)
{
    // Takes the extension after the last dot, in any case: "Rose.JPG" gives image/jpeg. No dot or
    // another extension gives nothing.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return std::nullopt;
    const QString ext = fileName.mid(dot + 1).toLower();
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
        return QStringLiteral("image/jpeg");
    if (ext == QLatin1String("png"))
        return QStringLiteral("image/png");
    if (ext == QLatin1String("webp"))
        return QStringLiteral("image/webp");
    if (ext == QLatin1String("gif"))
        return QStringLiteral("image/gif");
    return std::nullopt;
}

bool parseResolution(const QString& value, LibraryElement& e)
{
    // Blanks are allowed around the numbers and the x, in either case: " 1920 X 1080 " gives 1920
    // and 1080.
    static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d+)\\s*[xX]\\s*(\\d+)\\s*$"));
    const auto m = pattern.match(value);
    if (!m.hasMatch())
        return false;
    bool okW = false;
    bool okH = false;
    const qint64 w = m.captured(1).toLongLong(&okW);
    const qint64 h = m.captured(2).toLongLong(&okH);
    // When a number does not fit in qint64 the conversion fails, and neither width nor height is
    // set.
    if (!okW || !okH)
        return false;
    e.width = w;
    e.height = h;
    return true;
}

void skipPiece(const QString& reason)
{
    qWarning().noquote() << QLatin1String(CATALOG_PARSERS_TAG) + QLatin1Char(' ') + reason;
}

} // namespace

// Every message carries the tag prefix, so the tag also appears in what callers log from what().
CatalogManifestError::CatalogManifestError(const QString& reason)
    : std::runtime_error((QStringLiteral("[catalogManifest] ") + reason).toStdString())
{
}

std::vector<CatalogIndexEntry> parseCatalogIndex(std::string_view text)
{
    const Json root = readVersioned(text, QStringLiteral("index du catalogue"));
    const Json* collections = jsonFind(root, "collections");
    if (!jsonIsArray(collections))
        throw CatalogManifestError(QStringLiteral("champ « collections » absent ou invalide (tableau attendu)"));
    std::vector<CatalogIndexEntry> out;
    // Only the entries that pass the checks are pushed, so out may end up shorter than the array.
    out.reserve(collections->size());
    int index = 0;
    for (const Json& item : *collections) {
        // The number counts every array item, including skipped ones, so messages point at the
        // real position.
        const QString subject = QStringLiteral("collection #%1").arg(index++);
        if (!item.is_object())
            throw CatalogManifestError(subject + QStringLiteral(" : contenu invalide (objet attendu)"));
        const auto slug = requiredText(item, "slug");
        if (!slug)
            throw CatalogManifestError(subject + QStringLiteral(" : « slug » manquant"));
        const auto chemin = requiredText(item, "chemin");
        if (!chemin)
            throw CatalogManifestError(QStringLiteral("collection « %1 » : « chemin » manquant").arg(*slug));
        // A refused slug or path skips only this entry, whereas a missing field throws for the
        // whole index.
        if (!isSafeId(slug->toStdString()) || !isSafeRelativePath(*chemin)) {
            qWarning().noquote() << QStringLiteral("%1 collection %2 ignorée (slug ou chemin refusé) : %3")
                                        .arg(QLatin1String(CATALOG_PARSERS_TAG), jsonQuoted(slug->toStdString()), jsonQuoted(chemin->toStdString()));
            continue;
        }
        CatalogIndexEntry entry;
        entry.slug = *slug;
        entry.chemin = *chemin;
        // dir is the folder of the collection file: "collections/ete/fleurs.json" gives
        // "collections/ete", and a path without a slash gives an empty dir.
        const qsizetype slash = chemin->lastIndexOf(QLatin1Char('/'));
        entry.dir = slash < 0 ? QString() : chemin->left(slash);
        entry.famille = optionalText(item, "famille");
        if (const Json* n = jsonFind(item, "nb_pieces"); n && n->is_number())
            entry.nb_pieces = n->get<double>();
        entry.kind = optionalText(item, "kind");
        entry.type = optionalText(item, "type");
        out.push_back(std::move(entry));
    }
    return out;
}

// Normalises a piece's background description to a known type with only its valid fields, or gives
// nothing when a required colour is missing.
std::optional<Json> parsePieceFond(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    // A missing type defaults to presque-plat, and any unknown type ends up there as well at the
    // bottom.
    const std::string type = jsonStringOr(value, "type", "presque-plat");
    // Empty strings and non-finite numbers count as absent for every field below.
    const auto str = [&](std::string_view key) -> std::optional<std::string> {
        const auto s = jsonString(value, key);
        if (!s || s->empty())
            return std::nullopt;
        return s;
    };
    const auto number = [&](std::string_view key) -> std::optional<double> {
        const auto n = jsonNumber(value, key);
        if (!n || !std::isfinite(*n))
            return std::nullopt;
        return n;
    };
    // The two ends of a gradient, stripes or checks.
    const auto withEnds = [&]() -> std::optional<Json> {
        const auto from = str("from");
        const auto to = str("to");
        if (!from || !to)
            return std::nullopt;
        Json j = Json::object();
        j["type"] = type;
        j["from"] = *from;
        j["to"] = *to;
        return j;
    };
    if (type == "degrade") {
        auto out = withEnds();
        if (!out)
            return std::nullopt;
        (*out)["mode"] = jsonStringOr(value, "mode", "") == "linear" ? "linear" : "radial";
        // These optional numbers are copied only when present and finite.
        for (const char* key : {"angle", "cx", "cy", "gamma"})
            if (const auto n = number(key))
                (*out)[key] = *n;
        return out;
    }
    if (type == "rayures" || type == "carreaux") {
        auto out = withEnds();
        if (!out)
            return std::nullopt;
        const auto nb = number("nb");
        (*out)["nb"] = nb && *nb > 0 ? *nb : (type == "rayures" ? 8.0 : 6.0);
        if (type == "rayures") {
            const auto angle = number("angle");
            (*out)["angle"] = angle ? *angle : 90.0;
        }
        return out;
    }
    Json out = Json::object();
    if (type == "aura") {
        const auto couleur = str("couleur");
        if (!couleur)
            return std::nullopt;
        out["type"] = type;
        out["couleur"] = *couleur;
        if (const auto base = str("base"))
            out["base"] = *base;
        if (const auto intensite = number("intensite"))
            out["intensite"] = *intensite;
        return out;
    }
    if (type == "texture") {
        const auto base = str("base");
        const auto couleur = str("couleur");
        if (!base || !couleur)
            return std::nullopt;
        out["type"] = type;
        out["base"] = *base;
        out["couleur"] = *couleur;
        return out;
    }
    // Any other type, known or not, becomes presque-plat and needs a couleur.
    const auto couleur = str("couleur");
    if (!couleur)
        return std::nullopt;
    out["type"] = "presque-plat";
    out["couleur"] = *couleur;
    return out;
}

// Turns an id into a display name: the slug prefix, then one leading kind word, are removed,
// dashes and runs of blanks become single spaces, and the first letter is capitalised. For
// example, "fleurs_orn_rose-ancienne" with slug "fleurs" gives "Rose ancienne".
QString pieceNameFromId(const QString& id, const QString& slug)
{
    QString rest = id;
    if (!slug.isEmpty() && rest.startsWith(slug + QLatin1Char('_')))
        rest = rest.mid(slug.size() + 1);
    QStringList parts = rest.split(QLatin1Char('_'));
    static const QStringList prefixes = {QStringLiteral("fond"), QStringLiteral("orn"), QStringLiteral("ornement"),
        QStringLiteral("ornament"), QStringLiteral("background")};
    // A kind word is dropped only when something follows it, so an id that is just "fond" keeps
    // the name "Fond".
    if (parts.size() > 1 && prefixes.contains(parts.first().toLower()))
        parts.removeFirst();
    QString name = parts.join(QLatin1Char(' '));
    name.replace(QLatin1Char('-'), QLatin1Char(' '));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    name.replace(blanks, QStringLiteral(" "));
    name = name.trimmed();
    // When nothing is left, as with id "fleurs_" under slug "fleurs", the id itself is the name.
    if (name.isEmpty())
        return id;
    return QString(name.at(0)).toUpper() + name.mid(1);
}

// Reads one collection file into pieces. Each piece either has a file, with paths joined under
// dir, or has only a background. Collection-level type, family, tile and occasions are copied into
// every piece.
LibraryElements parseCatalogPieces(std::string_view text, const QString& dir)
{
    const Json root = readVersioned(text, QStringLiteral("collection"));
    const auto [collection, slug] = readCollection(root);
    const Json* pieces = jsonFind(root, "pieces");
    if (!jsonIsArray(pieces))
        throw CatalogManifestError(QStringLiteral("champ « pieces » absent ou invalide (tableau attendu)"));
    // Checked after the structure, so a bad structure reports its own error first.
    if (!isSafeId(slug.toStdString()))
        throw CatalogManifestError(QStringLiteral("collection : « slug » refusé (%1)").arg(jsonQuoted(slug.toStdString())));

    const std::optional<QString> collectionTile = readTile(*collection);
    const std::optional<QString> collectionType = textOf(*collection, "type");
    const std::optional<QString> family = textOf(*collection, "famille");
    const QStringList occasions = textList(*collection, "occasions");

    LibraryElements out;
    out.reserve(pieces->size());
    // Starts at -1 and is incremented first, so every array slot, skipped or not, has its own
    // number. sort_order keeps that position, gaps included.
    qint64 index = -1;
    for (const Json& piece : *pieces) {
        ++index;
        if (!piece.is_object()) {
            skipPiece(QStringLiteral("pièce #%1 ignorée (non-objet)").arg(index));
            continue;
        }
        const auto id = requiredText(piece, "id");
        if (!id) {
            skipPiece(QStringLiteral("pièce #%1 ignorée (id manquant)").arg(index));
            continue;
        }
        if (!isSafeId(id->toStdString())) {
            skipPiece(QStringLiteral("pièce #%1 ignorée (id refusé) : %2").arg(index).arg(jsonQuoted(id->toStdString())));
            continue;
        }
        const auto type = requiredText(piece, "type");
        const auto fichier = requiredText(piece, "fichier");
        const Json* fondValue = jsonFind(piece, "fond");
        // An invalid background gives nothing, so the piece is then handled as a file piece and
        // needs a fichier.
        std::optional<Json> fond = fondValue ? parsePieceFond(*fondValue) : std::nullopt;

        LibraryElement e;
        // A piece with only a background has nothing to download, so it counts as downloaded and
        // is tintable unless teintable says otherwise.
        if (fond && !fichier) {
            if (!type) {
                skipPiece(QStringLiteral("pièce « %1 » ignorée (type manquant)").arg(*id));
                continue;
            }
            e.is_downloaded = true;
            e.tintable = jsonBool(piece, "teintable").value_or(true);
            e.fond = std::move(fond);
        } else {
            if (!fichier) {
                skipPiece(QStringLiteral("pièce « %1 » ignorée (fichier manquant)").arg(*id));
                continue;
            }
            if (!type) {
                skipPiece(QStringLiteral("pièce « %1 » ignorée (type manquant)").arg(*id));
                continue;
            }
            // Paths are relative to the collection file's folder: dir "collections/ete" and
            // fichier "rose.png" give "collections/ete/rose.png".
            e.file_path = dir + QLatin1Char('/') + *fichier;
            if (const auto vignette = requiredText(piece, "vignette"))
                e.thumbnail_path = dir + QLatin1Char('/') + *vignette;
            if (!isSafeRelativePath(e.file_path) || (e.thumbnail_path && !isSafeRelativePath(*e.thumbnail_path))) {
                // Logs whichever path was refused: the thumbnail path only when the file path
                // passed.
                skipPiece(QStringLiteral("pièce « %1 » ignorée (chemin refusé) : %2")
                              .arg(*id, jsonQuoted(e.thumbnail_path && isSafeRelativePath(e.file_path)
                                          ? e.thumbnail_path->toStdString()
                                          : e.file_path.toStdString())));
                continue;
            }
            if (const auto resolution = textOf(piece, "resolution"))
                parseResolution(*resolution, e);
            // A finite weight is cut to whole bytes: 2048.7 gives 2048.
            if (const Json* poids = jsonFind(piece, "poids"); poids && poids->is_number()) {
                const double bytes = poids->get<double>();
                if (std::isfinite(bytes))
                    e.file_size = qint64(bytes);
            }
            // The media type comes from the fichier name alone, not from the joined path.
            e.media_type = mediaTypeOf(*fichier);
            // Left unset when teintable is absent, unlike background pieces, which default to
            // true.
            e.tintable = jsonBool(piece, "teintable");
        }

        e.source = QString::fromLatin1(ELEMENT_SOURCE_CATALOG);
        e.id = *id;
        e.kind = mapValue(*type, {{"ornement", ELEMENT_KIND_ORNAMENT}, {"fond", ELEMENT_KIND_BACKGROUND}}, "type");
        // A tile applies only to file pieces that are not backgrounds. The piece's own tuile
        // overrides the collection's, and an unknown one falls back as in readTile.
        if (!e.fond && e.kind != QLatin1String(ELEMENT_KIND_BACKGROUND)) {
            const bool hasTile = jsonHas(piece, "tuile");
            e.tile = hasTile ? readTile(piece) : collectionTile;
        }
        e.name = pieceNameFromId(*id, slug);
        e.collection_id = slug;
        e.collection_type = collectionType;
        e.group_id = textOf(piece, "groupe");
        e.group_type = textOf(piece, "groupe_type");
        if (const auto destination = textOf(piece, "destination"))
            e.destination = mapValue(*destination, {{"impression", "print"}, {"ecran", "screen"}}, "destination");
        e.tags = textList(piece, "tags_motifs");
        e.color_tags = textList(piece, "tags_couleurs");
        e.material_tags = textList(piece, "tags_matieres");
        // The collection's occasions come first, then the piece's own, without repeats and in
        // order.
        e.occasion_tags = occasions;
        for (const QString& occasion : textList(piece, "tags_occasions"))
            if (!e.occasion_tags.contains(occasion))
                e.occasion_tags.append(occasion);
        e.family = family;
        if (const auto orientation = textOf(piece, "orientation"))
            e.orientation = mapValue(*orientation,
                {{"carre", "square"}, {"horizontal", "landscape"}, {"vertical", "portrait"}, {"ecran-h", "screen-landscape"},
                    {"ecran-v", "screen-portrait"}},
                "orientation");
        e.sort_order = index;
        out.push_back(std::move(e));
    }
    return out;
}

Json CatalogCollectionMeta::toJson() const
{
    // Every field is written, with null when absent, so fromJson finds a fixed shape.
    const auto opt = [](const std::optional<QString>& v) -> Json { return v ? Json(v->toStdString()) : Json(nullptr); };
    const auto list = [](const QStringList& values) {
        Json a = Json::array();
        for (const QString& v : values)
            a.push_back(v.toStdString());
        return a;
    };
    Json j = Json::object();
    j["nom"] = opt(nom);
    j["famille"] = opt(famille);
    j["type"] = opt(type);
    j["description"] = opt(description);
    j["pieces_invitees"] = list(pieces_invitees);
    if (polices) {
        Json p = Json::object();
        p["titre"] = opt(polices->titre);
        p["texte"] = opt(polices->texte);
        j["polices"] = std::move(p);
    } else {
        j["polices"] = nullptr;
    }
    Json a = Json::object();
    a["fonds"] = list(apercu.fonds);
    a["ornements"] = list(apercu.ornements);
    j["apercu"] = std::move(a);
    j["publie_le"] = opt(publie_le);
    return j;
}

CatalogCollectionMeta CatalogCollectionMeta::fromJson(const Json& value)
{
    CatalogCollectionMeta m;
    // Anything but an object gives a meta with every field empty.
    if (!value.is_object())
        return m;
    m.nom = textOf(value, "nom");
    m.famille = textOf(value, "famille");
    m.type = textOf(value, "type");
    m.description = textOf(value, "description");
    m.pieces_invitees = textList(value, "pieces_invitees");
    if (const Json* polices = jsonFind(value, "polices"); jsonIsObject(polices)) {
        CollectionFonts fonts;
        const auto trimmed = [&](std::string_view key) -> std::optional<QString> {
            auto v = textOf(*polices, key);
            if (!v)
                return std::nullopt;
            const QString t = v->trimmed();
            return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
        };
        fonts.titre = trimmed("titre");
        fonts.texte = trimmed("texte");
        // Font names are trimmed; polices is set only when at least one name is left.
        if (fonts.titre || fonts.texte)
            m.polices = fonts;
    }
    if (const Json* apercu = jsonFind(value, "apercu"); jsonIsObject(apercu)) {
        m.apercu.fonds = textList(*apercu, "fonds");
        m.apercu.ornements = textList(*apercu, "ornements");
    }
    m.publie_le = textOf(value, "publie_le");
    return m;
}

std::pair<QString, CatalogCollectionMeta> parseCatalogCollectionMeta(std::string_view text)
{
    // Uses the same version and collection checks as the pieces reader, but not the slug safety
    // check or the pieces array.
    const Json root = readVersioned(text, QStringLiteral("collection"));
    const auto [collection, slug] = readCollection(root);
    return {slug, CatalogCollectionMeta::fromJson(*collection)};
}

} // namespace vellumo
