/*
 * Exercises the catalogue parsers, the tag vocabulary and the collection vitrine by feeding them
 * JSON text and comparing the results or the exact error messages. Three helpers support the
 * tables: one builds a collection document around a pieces array, one turns a thrown
 * CatalogManifestError into its message, and one finds a parsed element by id. A problem that
 * makes a whole file unusable is expected as an exception. A bad individual entry is expected to
 * be skipped and reported in a log line, which a LogCapture in scope counts. The vocabulary and
 * vitrine tests check lookups that fall back across locale, case and accents.
 */
#include "library/CatalogParsers.h"
#include "library/CatalogVitrine.h"
#include "library/CatalogVocabulary.h"

#include "core/JsonWriter.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace vellumo;
using namespace vellumo::test;

namespace {

// Wraps a raw pieces array in a version 1.0 collection document with slug "boheme", famille
// "bohème", type "signee" and one occasion. collectionExtra is spliced in right after the
// occasions array, so it must begin with a comma, as in `,"tuile":"sombre"`.
std::string collectionText(const std::string& pieces, const std::string& collectionExtra = {})
{
    return R"({"schema_version":"1.0","collection":{"slug":"boheme","famille":"bohème","type":"signee",)"
           R"("occasions":["mariage"])" + collectionExtra + R"(},"pieces":)" + pieces + "}";
}

// Runs f and returns the message of any CatalogManifestError it throws, or "(no error)" when it
// returns normally, so one EXPECT_EQ can compare either outcome. Other exception types propagate
// and fail the test.
template <class F>
std::string errorOf(F&& f)
{
    try {
        f();
    } catch (const CatalogManifestError& e) {
        return e.what();
    }
    return "(no error)";
}

// Linear search by id that returns nullptr when the id is absent. The tests use that null both to
// assert that a piece was dropped and, through ASSERT_TRUE, to guard a dereference.
const LibraryElement* byId(const LibraryElements& list, const char* id)
{
    for (const LibraryElement& e : list)
        if (e.id == QLatin1String(id))
            return &e;
    return nullptr;
}

} // namespace

// The index rows show which inputs throw. A non-object throws, as does any schema_version other
// than the string "1.0": a missing one prints as « undefined » and the number 1 as « 1 ». A
// non-array collections field throws. A non-object entry is named by its position (#1), and an
// entry lacking slug or chemin is named by position or by slug.
TEST(CatalogParsers, UnusableFilesFailWithTheirReason)
{
    const struct
    {
        const char* text;
        const char* message;
    } index[] = {
        {"{not json", "[catalogManifest] index du catalogue : JSON invalide"},
        {"[]", "[catalogManifest] index du catalogue : contenu invalide (objet attendu)"},
        {R"({"schema_version":"2.0","collections":[]})",
            "[catalogManifest] index du catalogue : schema_version non supportée (« 2.0 »)"},
        {R"({"collections":[]})", "[catalogManifest] index du catalogue : schema_version non supportée (« undefined »)"},
        {R"({"schema_version":"1.0","collections":{}})",
            "[catalogManifest] champ « collections » absent ou invalide (tableau attendu)"},
        {R"({"schema_version":"1.0","collections":[{"slug":"a","chemin":"collections/a/c.json"},3]})",
            "[catalogManifest] collection #1 : contenu invalide (objet attendu)"},
        {R"({"schema_version":"1.0","collections":[{"chemin":"x"}]})", "[catalogManifest] collection #0 : « slug » manquant"},
        {R"({"schema_version":"1.0","collections":[{"slug":"a"}]})",
            "[catalogManifest] collection « a » : « chemin » manquant"},
    };
    for (const auto& c : index)
        EXPECT_EQ(errorOf([&] { parseCatalogIndex(c.text); }), c.message) << c.text;

    const struct
    {
        std::string text;
        const char* message;
    } collections[] = {
        {"nope", "[catalogManifest] collection : JSON invalide"},
        {R"({"schema_version":"1.0","collection":[],"pieces":[]})",
            "[catalogManifest] collection.collection : contenu invalide (objet attendu)"},
        {R"({"schema_version":"1.0","collection":{},"pieces":[]})", "[catalogManifest] collection : « slug » manquant"},
        {R"({"schema_version":"1.0","collection":{"slug":"a"},"pieces":{}})",
            "[catalogManifest] champ « pieces » absent ou invalide (tableau attendu)"},
        {R"({"schema_version":1,"collection":{"slug":"a"},"pieces":[]})",
            "[catalogManifest] collection : schema_version non supportée (« 1 »)"},
    };
    // Collection files are parsed with their folder as the second argument. Each row here throws
    // for the whole file, unlike the per-piece problems further down, which are only logged.
    for (const auto& c : collections)
        EXPECT_EQ(errorOf([&] { parseCatalogPieces(c.text, QStringLiteral("collections/a")); }), c.message) << c.text;
    // The meta does not need the pieces.
    EXPECT_EQ(parseCatalogCollectionMeta(R"({"schema_version":"1.0","collection":{"slug":"a","nom":"A"}})").second.nom,
        QStringLiteral("A"));
}

// dir is the chemin without its last segment, and it is empty when chemin has no slash. Optional
// fields come out absent when they are empty or of the wrong JSON type: an empty famille and the
// string "12" for nb_pieces both give no value, while the number 4 is kept as 4.0.
TEST(CatalogParsers, IndexEntriesKeepTheirFolderAndOptionalFields)
{
    const auto entries = parseCatalogIndex(R"({"schema_version":"1.0","collections":[
        {"slug":"boheme","chemin":"collections/boheme/collection.json","famille":"","nb_pieces":"12","type":"signee"},
        {"slug":"racine","chemin":"racine.json","nb_pieces":4}]})");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].dir, QStringLiteral("collections/boheme"));
    EXPECT_FALSE(entries[0].famille);
    EXPECT_FALSE(entries[0].nb_pieces);
    EXPECT_EQ(entries[0].type, QStringLiteral("signee"));
    EXPECT_EQ(entries[1].dir, QString());
    EXPECT_EQ(entries[1].nb_pieces, 4.0);
}

// The document holds nine entries and five survive. The string entry, the entry without id, the
// one without type and the degrade pattern lacking its second colour are each dropped with a log
// line. The collection-level tuile "sombre" arrives through collectionExtra.
TEST(CatalogParsers, PiecesBecomeCatalogueRecords)
{
    LogCapture log;
    const auto pieces = parseCatalogPieces(collectionText(R"([
        {"id":"boheme_fond_grand-cadre_2","fichier":"grand.JPG","type":"fond","resolution":" 1800 X 1200 ",
         "poids":52000,"vignette":"grand_v.png","orientation":"horizontal","destination":"impression",
         "tags_motifs":["fleur",3],"tags_occasions":["mariage","bapteme"],"teintable":true,"groupe":"g","groupe_type":"formats"},
        {"id":"boheme_orn_etoile","fichier":"etoile.webp","type":"ornement","tuile":"sombre","resolution":"12x"},
        {"id":"boheme_orn_lune","fichier":"lune.svg","type":"ornement","orientation":"diagonale","destination":"mur"},
        {"id":"boheme_rayures","type":"fond","fond":{"type":"rayures","from":"#fff","to":"#000"}},
        {"id":"boheme_degrade","type":"fond","fond":{"type":"degrade","from":"#fff"}},
        "pas un objet",
        {"fichier":"sans-id.png","type":"fond"},
        {"id":"boheme_sans_type","fichier":"x.png"},
        {"id":"boheme_orn_tuile","fichier":"t.png","type":"cadre","tuile":"grise"}
    ])", R"(,"tuile":"sombre")"), QStringLiteral("collections/boheme"));

    ASSERT_EQ(pieces.size(), 5u);
    const LibraryElement* fond = byId(pieces, "boheme_fond_grand-cadre_2");
    ASSERT_TRUE(fond);
    // The name is derived from the id by removing the slug and the type word, so
    // boheme_fond_grand-cadre_2 becomes "Grand cadre 2".
    EXPECT_EQ(fond->name, QStringLiteral("Grand cadre 2"));
    // French values are mapped to stored ones: fond becomes background, horizontal becomes
    // landscape and impression becomes print. The upper-case extension .JPG still gives
    // image/jpeg.
    EXPECT_EQ(fond->kind, QStringLiteral("background"));
    EXPECT_EQ(fond->source, QStringLiteral("catalog"));
    // The file and thumbnail paths are joined under the collection folder that was passed to the
    // parser.
    EXPECT_EQ(fond->file_path, QStringLiteral("collections/boheme/grand.JPG"));
    EXPECT_EQ(fond->thumbnail_path, QStringLiteral("collections/boheme/grand_v.png"));
    // The resolution " 1800 X 1200 " is trimmed and split on an x of either case. By contrast,
    // etoile's "12x" below yields no width.
    EXPECT_EQ(fond->width, 1800);
    EXPECT_EQ(fond->height, 1200);
    EXPECT_EQ(fond->file_size, 52000);
    EXPECT_EQ(fond->media_type, QStringLiteral("image/jpeg"));
    EXPECT_EQ(fond->orientation, QStringLiteral("landscape"));
    EXPECT_EQ(fond->destination, QStringLiteral("print"));
    // A non-string tag entry such as 3 is dropped, and the piece is kept.
    EXPECT_EQ(fond->tags, QStringList{QStringLiteral("fleur")});
    EXPECT_EQ(fond->occasion_tags, QStringList({QStringLiteral("mariage"), QStringLiteral("bapteme")}));
    EXPECT_EQ(fond->tintable, true);
    EXPECT_FALSE(fond->tile); // backgrounds have no tile
    EXPECT_EQ(fond->family, QStringLiteral("bohème"));
    EXPECT_EQ(fond->collection_type, QStringLiteral("signee"));
    EXPECT_EQ(fond->group_type, QStringLiteral("formats"));
    // sort_order is the entry's index in the raw pieces array, dropped entries included. That
    // gives rayures 3 and the cadre entry 8.
    EXPECT_EQ(fond->sort_order, 0);
    // Image pieces start out not downloaded. The rayures pattern below has no file and is marked
    // downloaded at once.
    EXPECT_FALSE(fond->is_downloaded);

    const LibraryElement* etoile = byId(pieces, "boheme_orn_etoile");
    EXPECT_EQ(etoile->name, QStringLiteral("Etoile"));
    // A piece's own valid tuile wins over the collection's, and the collection's value applies
    // when the piece has none, as for lune.
    EXPECT_EQ(etoile->tile, QStringLiteral("sombre")); // the piece's own
    EXPECT_EQ(etoile->media_type, QStringLiteral("image/webp"));
    EXPECT_FALSE(etoile->width);
    EXPECT_FALSE(etoile->tintable);
    EXPECT_FALSE(etoile->thumbnail_path);

    // Unknown orientation and destination values are kept raw and logged once each rather than
    // mapped or dropped. An .svg file gets no media type.
    const LibraryElement* lune = byId(pieces, "boheme_orn_lune");
    EXPECT_EQ(lune->orientation, QStringLiteral("diagonale"));
    EXPECT_EQ(lune->destination, QStringLiteral("mur"));
    EXPECT_FALSE(lune->media_type);
    EXPECT_EQ(lune->tile, QStringLiteral("sombre")); // the collection's
    EXPECT_EQ(log.count(QStringLiteral("[catalogManifest] orientation inconnu, valeur brute conservée : \"diagonale\"")), 1);
    EXPECT_EQ(log.count(QStringLiteral("[catalogManifest] destination inconnu, valeur brute conservée : \"mur\"")), 1);

    // A fond pattern takes the place of a file. Rayures gets the defaults nb 8 and angle 90, an
    // empty file_path, and tintable true even though the entry never set it.
    const LibraryElement* rayures = byId(pieces, "boheme_rayures");
    ASSERT_TRUE(rayures && rayures->fond);
    EXPECT_EQ(toJsonText(*rayures->fond, 0), R"({"type":"rayures","from":"#fff","to":"#000","nb":8,"angle":90})");
    EXPECT_TRUE(rayures->is_downloaded);
    EXPECT_EQ(rayures->file_path, QString());
    EXPECT_EQ(rayures->tintable, true);
    EXPECT_EQ(rayures->sort_order, 3);

    // The unknown tuile "grise" falls back on "claire" with a warning. The unknown type "cadre" is
    // kept raw as the kind.
    const LibraryElement* tuile = byId(pieces, "boheme_orn_tuile");
    EXPECT_EQ(tuile->kind, QStringLiteral("cadre"));
    EXPECT_EQ(tuile->tile, QStringLiteral("claire"));
    EXPECT_EQ(tuile->sort_order, 8);

    // The degrade with no "to" colour is refused as a pattern, so the piece ends up logged as
    // missing its file.
    EXPECT_FALSE(byId(pieces, "boheme_degrade"));
    // A dropped entry is named by its id when it has one, and by its array index (#5, #6)
    // otherwise.
    for (const char* line : {"[catalogManifest] pièce « boheme_degrade » ignorée (fichier manquant)",
             "[catalogManifest] pièce #5 ignorée (non-objet)", "[catalogManifest] pièce #6 ignorée (id manquant)",
             "[catalogManifest] pièce « boheme_sans_type » ignorée (type manquant)",
             "[catalogManifest] « tuile » inconnue, repli sur « claire » : \"grise\"",
             "[catalogManifest] type inconnu, valeur brute conservée : \"cadre\""})
        EXPECT_EQ(log.count(QString::fromUtf8(line)), 1) << line;
}

// parsePieceFond returns an optional pattern, and toJsonText with indent 0 serialises it compactly
// so that the kept fields and defaults compare as text. Rayures with nb 0 and a text angle falls
// back to 8 and 90, and carreaux defaults nb to 6. A linear degrade drops radius, and cx implies
// mode radial. An empty "to", or a texture without base, is refused, while an empty aura base is
// simply left out. A missing or unknown type becomes presque-plat, and a non-object gives nothing.
TEST(CatalogParsers, PatternsTakeTheirDefaultsOrAreRefused)
{
    const struct
    {
        const char* fond;
        const char* parsed; // "" when refused
    } cases[] = {
        {R"({"type":"rayures","from":"#a","to":"#b","nb":0,"angle":"x"})", R"({"type":"rayures","from":"#a","to":"#b","nb":8,"angle":90})"},
        {R"({"type":"carreaux","from":"#a","to":"#b","nb":3})", R"({"type":"carreaux","from":"#a","to":"#b","nb":3})"},
        {R"({"type":"carreaux","from":"#a","to":"#b"})", R"({"type":"carreaux","from":"#a","to":"#b","nb":6})"},
        {R"({"type":"degrade","from":"#a","to":"#b","mode":"linear","angle":45,"radius":2})",
            R"({"type":"degrade","from":"#a","to":"#b","mode":"linear","angle":45})"},
        {R"({"type":"degrade","from":"#a","to":"#b","cx":0.2,"gamma":1.5})",
            R"({"type":"degrade","from":"#a","to":"#b","mode":"radial","cx":0.2,"gamma":1.5})"},
        {R"({"type":"degrade","from":"#a","to":""})", ""},
        {R"({"type":"aura","couleur":"#c","base":"","intensite":0.4})", R"({"type":"aura","couleur":"#c","intensite":0.4})"},
        {R"({"type":"texture","base":"textures/lin.jpg","couleur":"#c"})", R"({"type":"texture","base":"textures/lin.jpg","couleur":"#c"})"},
        {R"({"type":"texture","couleur":"#c"})", ""},
        {R"({"couleur":"#123456"})", R"({"type":"presque-plat","couleur":"#123456"})"},
        {R"({"type":"inconnu","couleur":"#123456"})", R"({"type":"presque-plat","couleur":"#123456"})"},
        {R"("rayures")", ""},
    };
    for (const auto& c : cases) {
        const auto fond = parsePieceFond(Json::parse(c.fond));
        // A refused pattern is compared as the empty string, which matches the "" rows.
        EXPECT_EQ(fond ? toJsonText(*fond, 0) : std::string(), c.parsed) << c.fond;
    }
}

// A leading "slug_" is removed, and a type word right after it (fond, ORN, background) is removed
// too. Underscores and runs of hyphens become single spaces, trailing separators vanish, and the
// first letter is capitalised, accented ones included. Without the slug prefix every word stays,
// so "fond" gives "Fond" and "autre_fond_x" gives "Autre fond x". An id that would leave nothing,
// such as "boheme_", is returned unchanged.
TEST(CatalogParsers, NamesComeFromThePieceId)
{
    const struct
    {
        const char* id;
        const char* slug;
        const char* name;
    } cases[] = {
        {"boheme_fond_grand-cadre_2", "boheme", "Grand cadre 2"},
        {"boheme_ORN_étoile--filante", "boheme", "Étoile filante"},
        {"fond", "boheme", "Fond"},
        {"autre_fond_x", "boheme", "Autre fond x"},
        {"boheme_", "boheme", "boheme_"},
        {"boheme_background_ciel_", "boheme", "Ciel"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pieceNameFromId(QString::fromUtf8(c.id), QString::fromUtf8(c.slug)), QString::fromUtf8(c.name)) << c.id;
}

// Ids become file names and paths are joined under the mirror: anything
// that could lead outside it is left out with a warning.
TEST(CatalogParsers, HostileIdsAndPathsAreLeftOut)
{
    LogCapture log;
    // Each value is tried in turn as a file name, as a thumbnail and as an id. The "ok" piece must
    // survive every round, so a refused value removes only the piece that carries it.
    const char* hostile[] = {"..", "/etc/x", "C:\\x", "a\\b", "a//b", "", "a/./b"};
    for (const char* value : hostile) {
        // Serialising through Json escapes backslashes and quotes, so the value reaches the parser
        // exactly as listed.
        const std::string v = toJsonText(Json(value), 0);
        const std::string pieces = "[{\"id\":\"p\",\"type\":\"fond\",\"fichier\":" + v + "},"
            "{\"id\":\"q\",\"type\":\"fond\",\"fichier\":\"q.png\",\"vignette\":" + v + "},"
            "{\"id\":" + v + ",\"type\":\"fond\",\"fichier\":\"r.png\"},"
            "{\"id\":\"ok\",\"type\":\"fond\",\"fichier\":\"ok.png\"}]";
        const auto parsed = parseCatalogPieces(collectionText(pieces), QStringLiteral("collections/boheme"));
        QStringList ids;
        for (const LibraryElement& e : parsed)
            ids.append(e.id);
        // An empty vignette is no vignette at all.
        const QStringList expected = std::string(value).empty() ? QStringList{"q", "ok"} : QStringList{"ok"};
        EXPECT_EQ(ids, expected) << value;
    }
    const auto withNul = parseCatalogPieces(
        collectionText(R"([{"id":"p","type":"fond","fichier":"a\u0000b.png"},{"id":"a\u0000b","type":"fond","fichier":"c.png"}])"),
        QStringLiteral("collections/boheme"));
    EXPECT_TRUE(withNul.empty());
    // A refused collection slug fails the whole file with an exception rather than skipping a
    // single entry.
    EXPECT_EQ(errorOf([] { parseCatalogPieces(R"({"schema_version":"1.0","collection":{"slug":"../x"},"pieces":[]})",
                  QStringLiteral("collections/x")); }),
        "[catalogManifest] collection : « slug » refusé (\"../x\")");

    // In the index, each of these entries is skipped on its own: a chemin that climbs out, is
    // absolute, has a drive letter or has an empty segment, and a slug containing a slash. The
    // five log lines are counted by their shared suffix.
    const auto index = parseCatalogIndex(R"({"schema_version":"1.0","collections":[
        {"slug":"a","chemin":"../../.bashrc"},{"slug":"b","chemin":"/etc/passwd"},{"slug":"c","chemin":"C:\\x.json"},
        {"slug":"d/e","chemin":"collections/d/c.json"},{"slug":"f","chemin":"collections//f.json"},
        {"slug":"ok","chemin":"collections/ok/collection.json"}]})");
    ASSERT_EQ(index.size(), 1u);
    EXPECT_EQ(index[0].slug, QStringLiteral("ok"));
    EXPECT_EQ(log.count(QStringLiteral("ignorée (slug ou chemin refusé)")), 5);
}

// normaliseTagKey folds case, strips accents and expands the ligatures œ, Œ and Æ to two letters.
// It drops hyphens, spaces and tabs and keeps digits.
TEST(CatalogVocabulary, KeysMatchWithoutAccentsCaseOrHyphens)
{
    const struct
    {
        const char* tag;
        const char* key;
    } keys[] = {
        {"Étoile", "etoile"}, {"cœur", "coeur"}, {"Œuvre", "oeuvre"}, {"ÆON", "aeon"}, {"arc-en ciel", "arcenciel"},
        {"Noël\t2024", "noel2024"}, {"Arc-En CIEL", "arcenciel"}, {"Sapin\tde-Noel 2", "sapindenoel2"},
    };
    for (const auto& k : keys)
        EXPECT_EQ(normaliseTagKey(QString::fromUtf8(k.tag)), QString::fromUtf8(k.key)) << k.tag;

    // Seven entries give four keys. The entry without cle and the one without libelles are
    // dropped. "Coeur" normalises like "coeur", so it replaces that entry in its first position.
    // The number given as axe for lin leaves lin on the empty axis.
    const Vocabulary v = Vocabulary::parse(R"({
        "cles":[
          {"cle":"coeur","axe":"motif","libelles":{"fr":"Cœur","en":"Heart"}},
          {"cle":"etoiles","axe":"motif","libelles":{"fr":"Étoiles"}},
          {"cle":"mariage","axe":"occasion","libelles":{"fr":"Mariage","de":"Hochzeit"}},
          {"cle":"Coeur","axe":"motif","libelles":{"fr":"Cœur !"}},
          {"cle":"sans-libelles","axe":"motif"},
          {"axe":"motif","libelles":{}},
          {"cle":"lin","axe":3,"libelles":{"fr":"Lin"}}
        ],
        "categories_occasions":[{"id":"fetes","libelles":{"fr":"Fêtes"},"occasions":["mariage"]},{"libelles":{}}]})");
    EXPECT_EQ(v.vocabularySize(), 4);
    EXPECT_EQ(v.vocabularyKeys(), QStringList({"Coeur", "etoiles", "mariage", "lin"}));
    // tagLabel normalises the tag before the lookup, so "cœur" finds "Coeur". It tries the
    // requested language, matched without regard to case as "DE" shows, then fr, and returns the
    // tag itself when the key is unknown.
    EXPECT_EQ(v.tagLabel(QStringLiteral("cœur"), QStringLiteral("en-GB")), QStringLiteral("Cœur !")); // replaced, no "en"
    EXPECT_EQ(v.tagLabel(QStringLiteral("mariage"), QStringLiteral("DE")), QStringLiteral("Hochzeit"));
    EXPECT_EQ(v.tagLabel(QStringLiteral("mariage"), QStringLiteral("it")), QStringLiteral("Mariage"));
    EXPECT_EQ(v.tagLabel(QStringLiteral("inconnu"), QStringLiteral("fr")), QStringLiteral("inconnu"));
    EXPECT_TRUE(v.isVocabularyKey(QStringLiteral("CŒUR")));
    // The query is matched against the label in the given language without regard to case. A query
    // made only of separators matches nothing.
    EXPECT_TRUE(v.tagMatches(QStringLiteral("mariage"), QStringLiteral("hoch"), QStringLiteral("de")));
    EXPECT_FALSE(v.tagMatches(QStringLiteral("mariage"), QStringLiteral(" - "), QStringLiteral("fr")));
    // Aliases resolve to keys: "Étoile" reaches "etoiles", and "ballon" gives "ballons" even
    // though this vocabulary has no such key. An unmatched tag such as "lune" comes back
    // unchanged.
    EXPECT_EQ(v.resolveTagAlias(QStringLiteral("Étoile")), QStringLiteral("etoiles"));
    EXPECT_EQ(v.resolveTagAlias(QStringLiteral("ballon")), QStringLiteral("ballons"));
    EXPECT_EQ(v.resolveTagAlias(QStringLiteral("lune")), QStringLiteral("lune"));
    // Results follow the order of the axes passed in: with occasion listed first, mariage leads.
    EXPECT_EQ(v.vocabularyForAxes({QStringLiteral("occasion"), QStringLiteral("motif")}).front().cle, QStringLiteral("mariage"));
    EXPECT_EQ(v.vocabularyForAxes({QStringLiteral("")}).front().cle, QStringLiteral("lin"));
    // The category without an id is dropped, and its label falls back on fr when en is absent.
    ASSERT_EQ(v.occasionCategories().size(), 1u);
    EXPECT_EQ(categoryLabel(v.occasionCategories()[0], QStringLiteral("en")), QStringLiteral("Fêtes"));

    // Unreadable text gives an empty vocabulary instead of throwing.
    EXPECT_EQ(Vocabulary::parse("not json").vocabularySize(), 0);
    // A vocabulary is usable from 40 keys upwards: 39 keys give false and 40 give true.
    for (int count : {39, 40}) {
        std::string text = R"({"cles":[)";
        for (int i = 0; i < count; ++i)
            text += std::string(i ? "," : "") + R"({"cle":"k)" + std::to_string(i) + R"(","axe":"motif","libelles":{"fr":"x"}})";
        text += "]}";
        EXPECT_EQ(Vocabulary::parse(text).isVocabularyUsable(), count == 40) << count;
    }
}

// Entries with a slug are kept even when noms is not an object, and the entry without a slug is
// dropped. A name is looked up in the requested language, then in fr, and is otherwise built from
// the slug. Underscore and hyphen runs become single spaces and the first letter is capitalised,
// so "jardin__d-hiver" gives "Jardin d hiver". A slug made only of separators is returned as it
// is.
TEST(CatalogVitrine, NamesAndDescriptionsFallBackOnFrenchThenOnTheSlug)
{
    const Vitrine v = Vitrine::parse(R"({"collections":[
        {"slug":"boheme","noms":{"fr":"Bohème","en":"Boho"},"descriptions":{"fr":"Douce"}},
        {"slug":"nuit","noms":"pas un objet"},
        {"noms":{"fr":"sans slug"}}]})");
    EXPECT_EQ(v.size(), 2);
    EXPECT_EQ(collectionDisplayName(v, QStringLiteral("boheme"), QStringLiteral("en")), QStringLiteral("Boho"));
    EXPECT_EQ(collectionDisplayName(v, QStringLiteral("boheme"), QStringLiteral("es")), QStringLiteral("Bohème"));
    EXPECT_EQ(collectionDisplayName(v, QStringLiteral("nuit"), QStringLiteral("fr")), QStringLiteral("Nuit"));
    EXPECT_EQ(collectionDisplayName(v, QStringLiteral("jardin__d-hiver"), QStringLiteral("fr")), QStringLiteral("Jardin d hiver"));
    EXPECT_EQ(collectionDisplayName(v, QStringLiteral("--"), QStringLiteral("fr")), QStringLiteral("--"));
    // Descriptions also fall back on fr, but they have no slug fallback, so nuit gets no value at
    // all.
    EXPECT_EQ(collectionDescription(v, QStringLiteral("boheme"), QStringLiteral("de")), QStringLiteral("Douce"));
    EXPECT_FALSE(collectionDescription(v, QStringLiteral("nuit"), QStringLiteral("fr")));
    // Broken JSON yields an empty vitrine.
    EXPECT_EQ(Vitrine::parse("{").size(), 0);
}
