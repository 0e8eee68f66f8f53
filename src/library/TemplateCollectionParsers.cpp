/*
 * Parses the collection index and manifests from JSON, checks every slug and member file before it
 * can name a cache folder or download, and flattens manifests into gallery items. Parsing is
 * strict at the top: bad JSON, a wrong schema_version or a missing slug throws
 * CollectionManifestError. Inside, it is lenient: bad groups, formats or files are logged and
 * skipped. Lookup helpers then find items by collection slug and layout or format id. The rest
 * decides whether a document's photo zones match a catalogue layout within tolerances, and picks
 * the background variant whose aspect is nearest a canvas.
 */
#include "library/TemplateCollectionParsers.h"

#include "core/Ids.h"
#include "core/SafePath.h"
#include "document/JsonParser.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

namespace vellumo {

CollectionManifestError::CollectionManifestError(const QString& detail)
    : std::runtime_error((QStringLiteral("[collectionManifest] ") + detail).toStdString())
{
}

CollectionFileError::CollectionFileError(const QString& message, int status)
    : std::runtime_error(message.toStdString())
    , m_status(status)
{
}

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Answers a value only when the key holds a JSON string; any other value reads as absent.
std::optional<QString> templateCollectionParsersTextOf(const Json& obj, std::string_view key)
{
    if (const auto s = jsonString(obj, key))
        return qs(*s);
    return std::nullopt;
}

// Absent and non-string values both become an empty QString, so callers cannot tell them from an
// explicit empty text.
QString nonEmptyText(const Json& obj, std::string_view key)
{
    return templateCollectionParsersTextOf(obj, key).value_or(QString());
}

// How a script would print the value inside « »: text as is, anything else
// as JSON, a missing one as "undefined".
QString shownValue(const Json* value)
{
    if (!value)
        return QStringLiteral("undefined");
    if (value->is_string())
        return qs(value->get<std::string>());
    return qs(value->dump());
}

// Three checks in order, each with its own message: the text parses, the root is an object, and
// schema_version is exactly the string "1.0", so a numeric version is rejected too.
Json parseObject(const QByteArray& text, const QString& subject)
{
    Json value;
    try {
        value = parseJson(std::string_view(text.constData(), size_t(text.size())));
    } catch (const std::exception&) {
        // The parser's own message is dropped; only the subject is reported.
        throw CollectionManifestError(subject + QStringLiteral(" : JSON invalide"));
    }
    if (!value.is_object())
        throw CollectionManifestError(subject + QStringLiteral(" : objet attendu"));
    const Json* version = jsonFind(value, "schema_version");
    if (!version || !version->is_string() || version->get<std::string>() != "1.0")
        throw CollectionManifestError(
            subject + QStringLiteral(" : schema_version non supportée (« %1 »)").arg(shownValue(version)));
    return value;
}

// A file named by a manifest, joined under the collection's folder.
bool isSafeMemberFile(const QString& file)
{
    // The file is joined under the placeholder folder "c" only to learn whether safeRelativePath
    // accepts it; the joined path is discarded.
    return safeRelativePath(QStringLiteral("c"), file).has_value();
}

// A missing or non-object key yields an empty list; non-string values are skipped, and each unsafe
// file is dropped with a warning while the rest of the group is kept.
std::vector<std::pair<QString, QString>> textMap(const Json& group, std::string_view key, const QString& groupe)
{
    std::vector<std::pair<QString, QString>> out;
    const Json* map = jsonFind(group, key);
    if (!jsonIsObject(map))
        return out;
    for (auto it = map->begin(); it != map->end(); ++it) {
        if (!it.value().is_string())
            continue;
        const QString file = qs(it.value().get<std::string>());
        if (!isSafeMemberFile(file)) {
            qWarning().noquote() << QStringLiteral("[collectionManifest] groupe « %1 » : fichier « %2 » ignoré (chemin non sûr)")
                                        .arg(groupe, file);
            continue;
        }
        out.emplace_back(qs(it.key()), file);
    }
    return out;
}

// An entry lacking formatId, patron or vignette is dropped silently; an unsafe patron or vignette
// drops it with a warning. Width and height default to 0.
std::vector<CollectionFormatSpec> formatList(const Json& root, std::string_view key)
{
    std::vector<CollectionFormatSpec> out;
    const Json* list = jsonFind(root, key);
    if (!jsonIsArray(list))
        return out;
    for (const Json& f : *list) {
        const auto formatId = templateCollectionParsersTextOf(f, "formatId");
        const auto patron = templateCollectionParsersTextOf(f, "patron");
        const auto vignette = templateCollectionParsersTextOf(f, "vignette");
        if (!formatId || !patron || !vignette)
            continue;
        if (!isSafeMemberFile(*patron) || !isSafeMemberFile(*vignette)) {
            qWarning().noquote()
                << QStringLiteral("[collectionManifest] format « %1 » ignoré (chemin non sûr)").arg(*formatId);
            continue;
        }
        out.push_back({*formatId, *patron, *vignette, jsonNumberOr(f, "width", 0), jsonNumberOr(f, "height", 0)});
    }
    return out;
}

} // namespace

bool isSafeCollectionSlug(const QString& slug)
{
    return isSafeId(slug.toStdString());
}

std::optional<QString> collectionRelativePath(const QString& slug, const QString& file)
{
    if (!isSafeCollectionSlug(slug) || !isSafeMemberFile(file))
        return std::nullopt;
    return QStringLiteral("template-collections/") + slug + QLatin1Char('/') + file;
}

// A malformed entry (not an object, no slug, no chemin) throws for the whole index, whereas an
// unsafe slug or chemin only skips that entry.
std::vector<CollectionIndexEntry> parseCollectionsIndex(const QByteArray& text)
{
    const Json root = parseObject(text, QStringLiteral("index collections"));
    const Json* list = jsonFind(root, "collections");
    if (!jsonIsArray(list))
        throw CollectionManifestError(QStringLiteral("« collections » absent ou invalide (tableau attendu)"));
    std::vector<CollectionIndexEntry> out;
    int index = 0;
    for (const Json& raw : *list) {
        // Counts skipped entries too, so messages give the entry's position in the raw array.
        const int i = index++;
        if (!raw.is_object())
            throw CollectionManifestError(QStringLiteral("collection #%1 : objet attendu").arg(i));
        const auto slug = templateCollectionParsersTextOf(raw, "slug");
        if (!slug || slug->isEmpty())
            throw CollectionManifestError(QStringLiteral("collection #%1 : « slug » manquant").arg(i));
        const auto chemin = templateCollectionParsersTextOf(raw, "chemin");
        if (!chemin || chemin->isEmpty())
            throw CollectionManifestError(QStringLiteral("collection « %1 » : « chemin » manquant").arg(*slug));
        // Both name folders of the cache that are written and purged.
        if (!isSafeCollectionSlug(*slug) || !safeRelativePath(QStringLiteral("c"), *chemin)) {
            qWarning().noquote() << QStringLiteral("[collectionManifest] collection #%1 ignorée (slug ou chemin non sûr)").arg(i);
            continue;
        }
        CollectionIndexEntry e;
        e.slug = *slug;
        // An empty nom stays absent instead of being stored as empty text.
        const QString nom = nonEmptyText(raw, "nom");
        if (!nom.isEmpty())
            e.nom = nom;
        e.chemin = *chemin;
        // For example, chemin "x/y/collection.json" gives dir "x/y", and "collection.json" gives
        // an empty dir.
        const int cut = chemin->lastIndexOf(QLatin1Char('/'));
        e.dir = cut < 0 ? QString() : chemin->left(cut);
        e.nbVignettes = jsonNumber(raw, "nb_vignettes");
        out.push_back(std::move(e));
    }
    return out;
}

// Only the root object, its "collection" object and that object's slug are required. The name
// falls back to the slug, the version to 1, and the theme's slug and name to the collection's own.
CollectionManifest parseCollectionManifest(const QByteArray& text)
{
    const Json root = parseObject(text, QStringLiteral("collection"));
    const Json* collection = jsonFind(root, "collection");
    if (!jsonIsObject(collection))
        throw CollectionManifestError(QStringLiteral("collection.collection : objet attendu"));
    const auto slug = templateCollectionParsersTextOf(*collection, "slug");
    if (!slug || slug->isEmpty())
        throw CollectionManifestError(QStringLiteral("collection : « slug » manquant"));

    CollectionManifest m;
    m.slug = *slug;
    m.nom = templateCollectionParsersTextOf(*collection, "nom").value_or(*slug);
    // i18n is set whenever it is an object, even to an empty map; non-string names are skipped.
    if (const Json* names = jsonFind(*collection, "i18n"); jsonIsObject(names)) {
        QHash<QString, QString> texts;
        for (auto it = names->begin(); it != names->end(); ++it)
            if (it.value().is_string())
                texts.insert(qs(it.key()), qs(it.value().get<std::string>()));
        m.i18n = texts;
    }
    m.version = jsonNumberOr(*collection, "version", 1);
    if (const Json* occasions = jsonFind(*collection, "occasions"); jsonIsArray(occasions))
        for (const Json& o : *occasions)
            if (o.is_string())
                m.occasions << qs(o.get<std::string>());
    // Any other mode text is dropped, leaving mode absent.
    if (const auto mode = templateCollectionParsersTextOf(*collection, "mode"); mode && (*mode == "telquel" || *mode == "completer"))
        m.mode = *mode;

    const Json* theme = jsonFind(root, "theme");
    // The theme's slug and name fall back independently, so a theme with only a slug keeps the
    // collection's name.
    m.themeSlug = theme ? templateCollectionParsersTextOf(*theme, "slug").value_or(m.slug) : m.slug;
    m.themeNom = theme ? templateCollectionParsersTextOf(*theme, "nom").value_or(m.nom) : m.nom;

    // Group problems never throw; a group is kept only with a safe patron or at least one realised
    // file.
    if (const Json* groups = jsonFind(root, "groupes"); jsonIsArray(groups)) {
        int index = 0;
        for (const Json& g : *groups) {
            const int i = index++;
            if (!g.is_object()) {
                qWarning().noquote() << QStringLiteral("[collectionManifest] groupe #%1 ignoré (non-objet)").arg(i);
                continue;
            }
            const auto groupe = templateCollectionParsersTextOf(g, "groupe");
            if (!groupe || groupe->isEmpty()) {
                qWarning().noquote() << QStringLiteral("[collectionManifest] groupe #%1 ignoré (groupe manquant)").arg(i);
                continue;
            }
            CollectionGroup group;
            group.groupe = *groupe;
            group.patron = nonEmptyText(g, "patron");
            // An empty patron is allowed here; it only has to be safe when given.
            if (!group.patron.isEmpty() && !isSafeMemberFile(group.patron)) {
                qWarning().noquote()
                    << QStringLiteral("[collectionManifest] groupe « %1 » ignoré (patron non sûr)").arg(*groupe);
                continue;
            }
            group.vignettes = textMap(g, "vignettes", *groupe);
            group.realises = textMap(g, "realises", *groupe);
            if (group.patron.isEmpty() && group.realises.empty()) {
                qWarning().noquote()
                    << QStringLiteral("[collectionManifest] groupe « %1 » ignoré (ni patron ni realises)").arg(*groupe);
                continue;
            }
            m.groupes.push_back(std::move(group));
        }
    }
    m.screens = formatList(root, "screens");
    m.videos = formatList(root, "videos");
    return m;
}

// One card per vignette whose layout id names a built-in entry, in manifest, group and vignette
// order. A card starts as "decline" and becomes "realise" with the first realised file of the same
// layout id. Screens and videos become format items one to one, with no catalogue check.
CollectionItems buildCollectionItems(
    const std::vector<CollectionManifest>& manifests, const std::vector<TemplateCatalogEntry>& builtins)
{
    CollectionItems items;
    for (const CollectionManifest& m : manifests) {
        for (const CollectionGroup& g : m.groupes) {
            for (const auto& [layoutId, thumbnail] : g.vignettes) {
                const std::string id = layoutId.toStdString();
                const auto entry = std::find_if(
                    builtins.begin(), builtins.end(), [&](const TemplateCatalogEntry& e) { return e.id == id; });
                if (entry == builtins.end()) {
                    qWarning().noquote()
                        << QStringLiteral("[collectionsCatalog] vignette « %1 » ignorée (gabarit absent du catalogue)")
                               .arg(layoutId);
                    continue;
                }
                CollectionTemplateItem item{m.slug, m.nom, m.themeSlug, m.themeNom, m.occasions, g.groupe, g.patron,
                    thumbnail, *entry, QStringLiteral("decline"), std::nullopt, m.i18n, m.mode};
                for (const auto& [realisedId, file] : g.realises)
                    if (realisedId == layoutId) {
                        item.realisePath = file;
                        item.provenance = QStringLiteral("realise");
                        break;
                    }
                items.cards.push_back(std::move(item));
            }
        }
        const auto formats = [&m](const std::vector<CollectionFormatSpec>& specs, std::vector<CollectionFormatItem>& out) {
            for (const CollectionFormatSpec& f : specs)
                out.push_back({m.slug, m.nom, m.themeSlug, m.themeNom, m.occasions, f.formatId, f.width, f.height,
                    f.patron, f.vignette, m.i18n, m.mode});
        };
        formats(m.screens, items.screens);
        formats(m.videos, items.videos);
    }
    return items;
}

// Falls back in four steps: the exact language, its first two letters lower-cased, English, then
// the fallback. An empty text counts as missing at each step; for example, "fr_CA" with only "fr"
// present answers the "fr" text.
QString localizedText(const LocalizedNames& texts, const QString& fallback, const QString& language)
{
    if (!texts)
        return fallback;
    const QString exact = texts->value(language);
    if (!exact.isEmpty())
        return exact;
    const QString base = texts->value(language.left(2).toLower());
    if (!base.isEmpty())
        return base;
    const QString english = texts->value(QStringLiteral("en"));
    return english.isEmpty() ? fallback : english;
}

// A linear search that answers the first item with that slug and layout id, so later duplicates
// are never returned.
std::optional<CollectionCardMatch> findCollectionCard(
    const std::vector<CollectionTemplateItem>& items, const QString& slug, const QString& layoutId)
{
    const std::string id = layoutId.toStdString();
    for (const CollectionTemplateItem& item : items)
        if (item.collectionSlug == slug && item.entry.id == id)
            return CollectionCardMatch{
                item.collectionSlug, item.groupe, item.patron, item.entry, item.provenance, item.realisePath};
    return std::nullopt;
}

std::optional<CollectionFormatMatch> findCollectionFormat(
    const std::vector<CollectionFormatItem>& items, const QString& slug, const QString& formatId)
{
    for (const CollectionFormatItem& item : items)
        if (item.collectionSlug == slug && item.formatId == formatId)
            return CollectionFormatMatch{item.collectionSlug, item.patron, item.width, item.height};
    return std::nullopt;
}

namespace {

// One photo zone in canvas-relative units: position and size as fractions, radii divided by the
// canvas width, rotation in degrees.
struct ZoneShape
{
    double x, y, w, h, rotation;
    std::array<double, 4> radii;
};

// Rotations are angles: 359.9 and 0.1 lie 0.2 degree apart.
double angleGap(double a, double b)
{
    // fmod folds whole turns away, so 720 against 0 gives a gap of 0.
    const double d = std::fmod(std::fabs(a - b), 360.0);
    return std::min(d, 360.0 - d);
}

template <class Elements>
bool matchesZones(const Canvas& canvas, const Elements& elements, const TemplateCatalogEntry& entry)
{
    // The canvas must equal the entry's size exactly and be positive, so a scaled copy of a layout
    // never matches.
    const double cw = canvas.width(), ch = canvas.height();
    if (cw != entry.width || ch != entry.height || cw <= 0 || ch <= 0)
        return false;
    std::vector<ZoneShape> own;
    for (const Element& e : elements) {
        if (e.typeText() != "photo_zone")
            continue;
        std::array<double, 4> radii;
        // Four separate corners only when borderRadiusLinked is explicitly false; otherwise the
        // single borderRadius fills all four. Every radius is divided by the width, never the
        // height.
        if (e.isFalse("borderRadiusLinked"))
            radii = {e.numberOr("borderRadiusTopLeft", 0), e.numberOr("borderRadiusTopRight", 0),
                e.numberOr("borderRadiusBottomRight", 0), e.numberOr("borderRadiusBottomLeft", 0)};
        else
            radii.fill(e.numberOr("borderRadius", 0));
        for (double& r : radii)
            r /= cw;
        own.push_back({e.x() / cw, e.y() / ch, e.width() / cw, e.height() / ch, e.numberOr("rotation", 0), radii});
    }
    // Zone counts must match before any pairing, so an extra or missing zone fails at once.
    if (own.size() != entry.zones.size())
        return false;
    std::vector<ZoneShape> theirs;
    for (const TemplateZone& z : entry.zones) {
        std::array<double, 4> radii;
        // Entry radii are per-corner when given, else the single r, else 0, and are used as
        // already relative.
        if (z.radii)
            radii = *z.radii;
        else
            radii.fill(z.r.value_or(0));
        theirs.push_back({z.x, z.y, z.w, z.h, z.rotation, radii});
    }
    // In reading order, then each zone paired with the first unpaired one
    // of the entry that lies within the tolerances: zones of one column
    // share an x only up to rounding, so a plain sort may pair them across.
    const auto byPlace = [](const ZoneShape& a, const ZoneShape& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; };
    std::sort(own.begin(), own.end(), byPlace);
    std::sort(theirs.begin(), theirs.end(), byPlace);
    // Pixel positions divided by the canvas size carry rounding: a gap of
    // exactly the tolerance must not pass for a hair under it.
    const auto within = [](double gap, double tolerance) { return gap < tolerance - 1e-9; };
    // Tolerances are 0.006 of the canvas for position and size, 0.5 degree for rotation and 0.02
    // per radius. On a 1000 px wide canvas, a zone at x 500 px against an entry x of 0.504 differs
    // by 0.004 and passes, while 0.506 fails.
    const auto close = [within](const ZoneShape& a, const ZoneShape& b) {
        if (!within(std::fabs(a.x - b.x), 0.006) || !within(std::fabs(a.y - b.y), 0.006)
            || !within(std::fabs(a.w - b.w), 0.006) || !within(std::fabs(a.h - b.h), 0.006)
            || !within(angleGap(a.rotation, b.rotation), 0.5))
            return false;
        for (size_t k = 0; k < 4; ++k)
            if (!within(std::fabs(a.radii[k] - b.radii[k]), 0.02))
                return false;
        return true;
    };
    // Greedy pairing: each zone, in sorted order, takes the first free close entry zone and keeps
    // it; one zone with no free match fails the layout.
    std::vector<bool> paired(theirs.size(), false);
    for (const ZoneShape& a : own) {
        size_t k = 0;
        while (k < theirs.size() && (paired[k] || !close(a, theirs[k])))
            ++k;
        if (k == theirs.size())
            return false;
        paired[k] = true;
    }
    return true;
}

} // namespace

// Both overloads use the same template, so templates and project files are judged by identical
// rules.
bool matchesCatalogLayout(const Template& document, const TemplateCatalogEntry& entry)
{
    return matchesZones(document.canvas, document.elements, entry);
}

bool matchesCatalogLayout(const ProjectFile& document, const TemplateCatalogEntry& entry)
{
    return matchesZones(document.canvas, document.elements, entry);
}

// Chooses the variant whose aspect is nearest the canvas on a log scale, so being twice too wide
// weighs the same as twice too narrow. For 1920 by 1080 (ratio 1.778), square scores about 0.575,
// landscape about 0.170 and screen-landscape 0. Unknown or missing orientations are skipped;
// nullopt when none remain or the size is not positive.
std::optional<size_t> pickVariantForCanvas(const std::vector<OrientedVariant>& variants, double width, double height)
{
    if (width <= 0 || height <= 0)
        return std::nullopt;
    const auto aspectOf = [](const QString& orientation) -> std::optional<double> {
        if (orientation == "square")
            return 1.0;
        if (orientation == "landscape")
            return 3.0 / 2.0;
        if (orientation == "portrait")
            return 2.0 / 3.0;
        if (orientation == "screen-landscape")
            return 16.0 / 9.0;
        if (orientation == "screen-portrait")
            return 9.0 / 16.0;
        return std::nullopt;
    };
    std::optional<size_t> best;
    double bestDistance = 0;
    for (size_t i = 0; i < variants.size(); ++i) {
        if (!variants[i].orientation)
            continue;
        const auto aspect = aspectOf(*variants[i].orientation);
        if (!aspect)
            continue;
        const double distance = std::fabs(std::log(*aspect / (width / height)));
        // The strict comparison keeps the earlier variant on a tie.
        if (!best || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace vellumo
