// Template collections: the index and manifest rules, the items, the
// layout match, and the synchronisation and reads against a fake catalogue
// serving good and hostile files.

#include "LibraryTestSupport.h"

#include "core/JsonWriter.h"
#include "document/ProjectFileReader.h"
#include "library/ImageUtilities.h"
#include "library/TemplateCollectionDerivations.h"
#include "library/TemplateCollectionFonds.h"
#include "library/TemplateCollectionParsers.h"
#include "library/TemplateCollections.h"
#include "newproject/TemplateCatalog.h"
#include "newproject/TemplateRegistry.h"
#include "platform/LocalStorage.h"

#include <QDir>
#include <QFile>

#include <cmath>

using namespace vellumo;
using namespace vellumo::test;

namespace {

// Searches the built-in layout catalogue by id and throws on a miss, so a misspelled id fails the
// test at once instead of yielding a bad reference.
const TemplateCatalogEntry& entryOf(const char* id)
{
    for (const TemplateCatalogEntry& e : TEMPLATE_CATALOG)
        if (e.id == id)
            return e;
    throw std::runtime_error(std::string("no layout ") + id);
}

// Canvas size of a catalogue layout, paired with each layout id when the fixture builds fake
// collections.
QSize sizeOf(const char* id)
{
    const auto& e = entryOf(id);
    return {e.width, e.height};
}

// Runs the index or manifest parser and turns the outcome into text, either the error message or
// "(accepted)". A wrongly accepted input then shows up as a plain string mismatch.
std::string manifestError(const QByteArray& text, bool index)
{
    try {
        if (index)
            parseCollectionsIndex(text);
        else
            parseCollectionManifest(text);
    } catch (const CollectionManifestError& e) {
        return e.what();
    }
    return "(accepted)";
}

TEST(TemplateCollectionParsing, RefusedIndexesAndManifestsSayWhy)
{
    struct Case
    {
        bool index;
        QByteArray text;
        std::string message;
    };
    // The cases follow the parser's checks in order: JSON syntax, top-level object, schema_version
    // (a missing one is quoted as « undefined »), the collections array, then each entry's type,
    // slug and chemin.
    const Case cases[] = {
        {true, "{", "[collectionManifest] index collections : JSON invalide"},
        {true, "[]", "[collectionManifest] index collections : objet attendu"},
        {true, R"({"schema_version":"2.0","collections":[]})",
            "[collectionManifest] index collections : schema_version non supportée (« 2.0 »)"},
        {true, R"({"collections":[]})", "[collectionManifest] index collections : schema_version non supportée (« undefined »)"},
        {true, R"({"schema_version":"1.0"})", "[collectionManifest] « collections » absent ou invalide (tableau attendu)"},
        {true, R"({"schema_version":"1.0","collections":[3]})", "[collectionManifest] collection #0 : objet attendu"},
        {true, R"({"schema_version":"1.0","collections":[{"chemin":"a/b.json"}]})",
            "[collectionManifest] collection #0 : « slug » manquant"},
        {true, R"({"schema_version":"1.0","collections":[{"slug":"ete"}]})",
            "[collectionManifest] collection « ete » : « chemin » manquant"},
        {false, "not json", "[collectionManifest] collection : JSON invalide"},
        {false, R"({"schema_version":"2.0","collection":{"slug":"a"}})",
            "[collectionManifest] collection : schema_version non supportée (« 2.0 »)"},
        {false, R"({"schema_version":"1.0","collection":[]})", "[collectionManifest] collection.collection : objet attendu"},
        {false, R"({"schema_version":"1.0","collection":{"nom":"x"}})", "[collectionManifest] collection : « slug » manquant"},
    };
    // The input text is printed on mismatch so the failing case is identifiable.
    for (const Case& c : cases)
        EXPECT_EQ(manifestError(c.text, c.index), c.message) << c.text.toStdString();
}

TEST(TemplateCollectionParsing, IndexEntriesWithUnsafeNamesAreDropped)
{
    LogCapture log;
    // Four entries. ete stays despite an empty nom and a non-numeric nb_vignettes. The entry whose
    // slug climbs with ".." and the one whose chemin does are both dropped. hiver stays.
    const auto index = parseCollectionsIndex(R"({"schema_version":"1.0","collections":[
        {"slug":"ete","nom":"","chemin":"template-collections/ete/collection.json","nb_vignettes":"x"},
        {"slug":"../../etc","chemin":"template-collections/x/collection.json"},
        {"slug":"ok","chemin":"../outside.json"},
        {"slug":"hiver","nom":"Hiver","chemin":"collection.json","nb_vignettes":12}]})");
    ASSERT_EQ(index.size(), 2u);
    // For ete, the empty name and non-numeric count become nullopt, and the base directory is the
    // chemin's folder, template-collections/ete.
    EXPECT_EQ(index[0], (CollectionIndexEntry{"ete", std::nullopt, "template-collections/ete/collection.json",
                            "template-collections/ete", std::nullopt}));
    // A chemin with no folder gives an empty base directory; the count 12 is kept as the double
    // 12.0.
    EXPECT_EQ(index[1], (CollectionIndexEntry{"hiver", QString("Hiver"), "collection.json", "", 12.0}));
    // Exactly one log line per dropped entry.
    EXPECT_EQ(log.count("ignorée (slug ou chemin non sûr)"), 2);
}

TEST(TemplateCollectionParsing, ManifestFieldsAndDroppedGroups)
{
    LogCapture log;
    const CollectionManifest m = parseCollectionManifest(R"({"schema_version":"1.0",
        "collection":{"slug":"ete","i18n":{"fr":"Été","en":3},"occasions":["mariage",4],"mode":"autre"},
        "groupes":[7, {"patron":"p.json"}, {"groupe":"G0","vignettes":{"a":"t.png"}},
                   {"groupe":"G1","patron":"../../evil.json"},
                   {"groupe":"G2","patron":"","vignettes":{"4x6-1photo-C":"thumbs/a.png","x":5,"y":"../up.png"},
                    "realises":{"4x6-1photo-C":"realises/a.json"}}],
        "screens":[{"formatId":"screen-landscape","patron":"s.json","vignette":"s.png","width":1920},{"formatId":"x"}],
        "videos":"none"})");
    // With no nom, no version and no theme, the slug stands in for the name and the theme's slug
    // and name, and the version defaults to 1.
    EXPECT_EQ(m.nom, "ete");
    EXPECT_EQ(m.version, 1);
    EXPECT_EQ(m.themeSlug, "ete");
    EXPECT_EQ(m.themeNom, "ete");
    ASSERT_TRUE(m.i18n.has_value());
    // Only string translations are kept: "en":3 is dropped, leaving one entry.
    EXPECT_EQ(m.i18n->size(), 1);
    // Non-string occasions such as 4 are dropped.
    EXPECT_EQ(m.occasions, QStringList{"mariage"});
    // A mode value the parser does not accept ("autre") becomes nullopt.
    EXPECT_FALSE(m.mode.has_value());
    // Of five groups only G2 survives. The others are a non-object, one without groupe, G0 with
    // neither patron nor realises, and G1 whose patron climbs with "..". G2's empty patron is
    // allowed because it has realises.
    ASSERT_EQ(m.groupes.size(), 1u);
    // G2 keeps one thumbnail: "x" maps to a number and "y" to a path with "..", and only the
    // latter is logged below.
    EXPECT_EQ(m.groupes[0].vignettes.size(), 1u);
    // The screen without patron is dropped; the kept one has width 1920 and a missing height read
    // as 0.
    ASSERT_EQ(m.screens.size(), 1u);
    EXPECT_EQ(m.screens[0].width, 1920);
    EXPECT_EQ(m.screens[0].height, 0);
    // A videos value that is not an array gives no videos.
    EXPECT_TRUE(m.videos.empty());
    EXPECT_EQ(log.count("[collectionManifest] groupe #0 ignoré (non-objet)"), 1);
    EXPECT_EQ(log.count("[collectionManifest] groupe #1 ignoré (groupe manquant)"), 1);
    EXPECT_EQ(log.count("[collectionManifest] groupe « G0 » ignoré (ni patron ni realises)"), 1);
    EXPECT_EQ(log.count("[collectionManifest] groupe « G1 » ignoré (patron non sûr)"), 1);
    EXPECT_EQ(log.count("fichier « ../up.png » ignoré"), 1);
}

TEST(TemplateCollectionItemsTest, FiveThumbnailsTwoRealisedAndAnUnknownLayout)
{
    // Five real layout ids; 9x9-nothing is added below as a layout the catalogue lacks.
    const char* ids[] = {"4x6-1photo-A", "4x6-1photo-C", "4x6-1photo-D", "4x6-2photos-A", "4x6-2photos-B"};
    Json vignettes = Json::object();
    for (const char* id : ids)
        vignettes[id] = std::string("thumbs/") + id + ".png";
    vignettes["9x9-nothing"] = "thumbs/none.png";
    const Json manifest{{"schema_version", "1.0"},
        {"collection", {{"slug", "ete"}, {"nom", "Été"}, {"mode", "telquel"}, {"version", 3}}},
        {"theme", {{"nom", "Plage"}}},
        {"groupes", Json::array({Json{{"groupe", "P1"}, {"vignettes", vignettes},
                        {"realises", {{"4x6-1photo-C", "realises/c.json"}, {"4x6-2photos-B", "realises/b.json"}}}}})},
        {"videos", Json::array({Json{{"formatId", "video-story"}, {"patron", "v.json"}, {"vignette", "v.png"}}})}};
    LogCapture log;
    const CollectionItems items
        = buildCollectionItems({parseCollectionManifest(QByteArray::fromStdString(manifest.dump()))}, TEMPLATE_CATALOG);
    // The unknown layout's thumbnail is dropped with a log, leaving one card per real layout.
    ASSERT_EQ(items.cards.size(), 5u);
    EXPECT_EQ(log.count("[collectionsCatalog] vignette « 9x9-nothing » ignorée (gabarit absent du catalogue)"), 1);
    int realised = 0;
    for (const auto& card : items.cards) {
        EXPECT_EQ(card.themeSlug, "ete");
        EXPECT_EQ(card.themeNom, "Plage");
        EXPECT_EQ(card.mode, QString("telquel"));
        // The group has no patron, so every card's patron is empty.
        EXPECT_EQ(card.patron, "");
        // Cards whose layout appears under realises get provenance "realise" and a path; the other
        // three are "decline" without one.
        if (card.provenance == "realise") {
            ++realised;
            EXPECT_TRUE(card.realisePath.has_value());
        } else {
            EXPECT_EQ(card.provenance, "decline");
            EXPECT_FALSE(card.realisePath.has_value());
        }
    }
    EXPECT_EQ(realised, 2);
    ASSERT_EQ(items.videos.size(), 1u);
    EXPECT_EQ(items.videos[0].formatId, "video-story");

    // Cards are found by collection slug and layout id together, so the same layout under another
    // slug finds nothing.
    const auto card = findCollectionCard(items.cards, "ete", "4x6-2photos-B");
    ASSERT_TRUE(card.has_value());
    EXPECT_EQ(card->realisePath, QString("realises/b.json"));
    EXPECT_EQ(card->gabarit.id, "4x6-2photos-B");
    EXPECT_FALSE(findCollectionCard(items.cards, "autre", "4x6-2photos-B").has_value());
    // Formats are looked up the same way among the videos, by slug and formatId.
    EXPECT_TRUE(findCollectionFormat(items.videos, "ete", "video-story").has_value());
    EXPECT_FALSE(findCollectionFormat(items.videos, "ete", "video-square").has_value());
}

TEST(TemplateCollectionRules, LocalizedText)
{
    // The French text is empty, so it cannot be chosen.
    const LocalizedNames names = QHash<QString, QString>{{"fr", ""}, {"en", "Summer"}, {"de", "Sommer"}, {"pt-BR", "Verão"}};
    struct Case
    {
        LocalizedNames texts;
        const char* language;
        const char* expected;
    };
    // Expected results: empty "fr" falls to English. "DE-at" still finds "de", so case and region
    // are ignored. "pt-BR" matches exactly. Unknown "it" falls to English. With no table, or only
    // an empty entry, the default "Été" is returned.
    const Case cases[] = {
        {names, "fr", "Summer"},
        {names, "de", "Sommer"},
        {names, "DE-at", "Sommer"},
        {names, "pt-BR", "Verão"},
        {names, "it", "Summer"},
        {std::nullopt, "de", "Été"},
        {QHash<QString, QString>{{"fr", ""}}, "fr", "Été"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(localizedText(c.texts, "Été", c.language), c.expected) << c.language;
}

TEST(TemplateCollectionRules, PickVariantForCanvas)
{
    // Builds one variant per orientation; nullptr gives a variant with no orientation.
    const auto v = [](std::initializer_list<const char*> orientations) {
        std::vector<OrientedVariant> out;
        for (const char* o : orientations)
            out.push_back({o ? std::optional<QString>(o) : std::nullopt});
        return out;
    };
    // A 1800×1200 canvas is landscape, index 1.
    EXPECT_EQ(pickVariantForCanvas(v({"portrait", "landscape", "square"}), 1800, 1200), 1u);
    // For a 1080×1920 canvas, the screen-portrait variant at index 1 wins over plain portrait.
    EXPECT_EQ(pickVariantForCanvas(v({"portrait", "screen-portrait"}), 1080, 1920), 1u);
    // The first square variant wins; the orientation-less variant at index 0 is passed over.
    EXPECT_EQ(pickVariantForCanvas(v({nullptr, "square", "square"}), 1000, 1000), 1u);
    // With no orientation matching the canvas, there is no pick at all, not even the
    // orientation-less variant.
    EXPECT_EQ(pickVariantForCanvas(v({nullptr, "diagonal"}), 1000, 1000), std::nullopt);
}

// A document of the entry's canvas with the entry's zones, one of them moved.
ProjectFile documentOf(const TemplateCatalogEntry& e, double dx = 0, double rotation = 0, int extraZones = 0)
{
    Json elements = Json::array();
    // Zone fractions become pixels by multiplying by the canvas width or height. Each extra zone
    // is a fixed 10% square that no catalogue zone matches.
    for (size_t i = 0; i < e.zones.size() + size_t(extraZones); ++i) {
        const TemplateZone z = i < e.zones.size() ? e.zones[i] : TemplateZone{0.1, 0.1, 0.1, 0.1, 0, std::nullopt, std::nullopt};
        // dx shifts only the first zone, as a fraction of the width, and rotation replaces only
        // the first zone's rotation. A missing radius becomes 0.
        elements.push_back(Json{{"id", "z" + std::to_string(i)}, {"type", "photo_zone"},
            {"x", (z.x + (i == 0 ? dx : 0)) * e.width}, {"y", z.y * e.height}, {"width", z.w * e.width},
            {"height", z.h * e.height}, {"rotation", i == 0 ? rotation : z.rotation},
            {"borderRadius", z.r.value_or(0) * e.width}});
    }
    const Json doc{{"format_version", "1.0"}, {"metadata", {{"id", "doc"}, {"name", "t"}}},
        {"canvas", {{"width", e.width}, {"height", e.height}}}, {"elements", elements}};
    // Going through the project reader yields the same ProjectFile a saved document would.
    return lireFichierProjet(doc.dump());
}

TEST(TemplateCollectionRules, MatchesCatalogLayoutTolerances)
{
    // Clearing the first zone's radii makes its border radius 0 in every built document.
    TemplateCatalogEntry tilted = entryOf("4x6-1photo-C");
    tilted.zones[0].radii.reset();
    tilted.zones[0].r.reset();
    struct Case
    {
        double entryRotation;
        double dx;
        double rotation;
        int extra;
        bool matches;
    };
    // Position tolerance lies between 0.005 and 0.006 of the width, and an extra zone never
    // matches. Rotations compare modulo 360: 0.1 against 359.9 is 0.2° apart and −3.2 equals
    // 356.8, both matching, while 10 against 10.6 is 0.6° apart and fails.
    const Case cases[] = {
        {0, 0.005, 0, 0, true},
        {0, 0.006, 0, 0, false},
        {0, 0, 0, 1, false},
        {0.1, 0, 359.9, 0, true},
        {356.8, 0, -3.2, 0, true},
        {10, 0, 10.6, 0, false},
    };
    for (const Case& c : cases) {
        tilted.zones[0].rotation = c.entryRotation;
        EXPECT_EQ(matchesCatalogLayout(documentOf(tilted, c.dx, c.rotation, c.extra), tilted), c.matches)
            << c.entryRotation << " vs " << c.rotation << " dx " << c.dx;
    }
    ProjectFile otherSize = documentOf(tilted);
    // A canvas one pixel off the entry's size no longer matches.
    otherSize.canvas = Canvas(Json{{"width", 1201}, {"height", 1800}});
    EXPECT_FALSE(matchesCatalogLayout(otherSize, tilted));
}

TEST(TemplateCollectionRules, EveryBuiltinDocumentMatchesItsOwnEntryOnly)
{
    int checked = 0;
    // Each built-in document is read from the Qt resources and must match its own entry, both as a
    // ProjectFile and after conversion to a Template. It must also match no other entry of the
    // same canvas size.
    for (const TemplateCatalogEntry& e : BUILTIN_TEMPLATES) {
        QFile f(QStringLiteral(":/assets/templates/") + QString::fromStdString(e.file));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << e.file;
        const ProjectFile doc = lireFichierProjet(f.readAll().toStdString());
        EXPECT_TRUE(matchesCatalogLayout(doc, e)) << e.id;
        EXPECT_TRUE(matchesCatalogLayout(projectFileToTemplate(doc), e)) << e.id;
        for (const TemplateCatalogEntry& other : BUILTIN_TEMPLATES)
            if (other.id != e.id && other.width == e.width && other.height == e.height) {
                EXPECT_FALSE(matchesCatalogLayout(doc, other)) << e.id << " also matches " << other.id;
            }
        ++checked;
    }
    // Guards against an empty BUILTIN_TEMPLATES making the loop pass vacuously.
    EXPECT_GT(checked, 0);
}

TEST(TemplateCollectionRules, DerivationsNameTheNewDocument)
{
    const ProjectFile source = lireFichierProjet(FakeCatalogue::memberDocument(1200, 1800).toStdString());
    // The copy takes the given name and gets an id different from the source's, unless the extra
    // metadata supplies one, as the second copy shows.
    const ProjectFile copy = copierDocument(source, "Copie", Json{{"tags", Json::array({"a"})}});
    EXPECT_EQ(jsonStringOr(copy.metadata, "name", ""), "Copie");
    EXPECT_NE(jsonStringOr(copy.metadata, "id", ""), "member-membre");
    EXPECT_EQ(copy.elements.size(), source.elements.size());
    const ProjectFile kept = copierDocument(source, "Copie", Json{{"id", "fixed"}});
    EXPECT_EQ(jsonStringOr(kept.metadata, "id", ""), "fixed");

    // The video variant takes the new canvas and converts to a Video template; the screen variant
    // takes its own canvas size.
    const ProjectFile video = declinerEnVideo(source, 1080, 1920, "Vidéo");
    EXPECT_EQ(video.canvas.width(), 1080);
    EXPECT_EQ(projectFileToTemplate(video).contentType, ContentType::Video);
    const ProjectFile screen = declinerEnEcran(source, 1920, 1080, "Écran");
    EXPECT_EQ(screen.canvas.height(), 1080);
}

// Wraps a value in an already finished QFuture so the fake services below answer without any event
// loop delay.
template <class T>
QFuture<T> ready(T value)
{
    QPromise<T> p;
    p.start();
    p.addResult(std::move(value));
    p.finish();
    return p.future();
}

// A 1000×1000 template whose only element is the given background candidate.
Template patternWith(const Json& background)
{
    return projectFileToTemplate(lireFichierProjet(toJsonText(Json{{"format_version", "1.0"},
        {"metadata", {{"id", "p"}, {"name", "p"}}}, {"canvas", {{"width", 1000}, {"height", 1000}}},
        {"elements", Json::array({background})}})));
}

TEST(TemplateCollectionFondsTest, VariantsOfTheBackgroundGroupFollowTheTargetOrientation)
{
    // A library background with an orientation and a group; only the group type "formats" groups
    // variants together.
    const auto piece = [](const char* id, const char* orientation, const char* group, const char* groupType) {
        LibraryElement e;
        e.id = id;
        e.kind = "background";
        e.orientation = QString(orientation);
        e.group_id = QString(group);
        e.group_type = QString(groupType);
        return e;
    };
    // g1 offers portrait, landscape and square variants. autre sits alone in g2, and seul belongs
    // to a group of type "aucun".
    const LibraryElements all = {piece("fond_p", "portrait", "g1", "formats"), piece("fond_l", "landscape", "g1", "formats"),
        piece("fond_s", "square", "g1", "formats"), piece("autre", "landscape", "g2", "formats"),
        piece("seul", "square", "g3", "aucun")};
    FondServices services;
    services.getElement = [all](const QString& id) {
        for (const auto& e : all)
            if (e.id == id)
                return ready(std::optional<LibraryElement>(e));
        return ready(std::optional<LibraryElement>());
    };
    services.listBackgrounds = [all] { return ready(all); };
    // fond_s yields an undecodable data URL, so the square lookup fails; the others decode to a
    // 30×20 green PNG.
    services.readPieceDataUrl = [](const LibraryElement& e) {
        // The square variant is unreadable.
        return ready(e.id == "fond_s" ? ImageSource::make("data:image/png;base64,AAAA")
                                      : ImageSource::fromBytes("image/png", FakeCatalogue::png(30, 20, Qt::green)));
    };
    const auto resolverFor = [&](const Json& background) {
        return valueOf(fondResolver(patternWith(background), services));
    };
    const auto canvasOf = [](int w, int h) {
        Template t;
        t.canvas = Canvas(Json{{"width", w}, {"height", h}});
        return t;
    };

    LogCapture log;
    // Covers 90 % of the canvas without the flag: still the background.
    const BackgroundResolver resolver = resolverFor(Json{{"id", "b"}, {"type", "image"}, {"x", 0}, {"y", 0},
        {"width", 1000}, {"height", 900}, {"catalogElementId", "fond_l"}});
    ASSERT_TRUE(resolver);
    // The landscape 1800×1200 canvas picks fond_l, and the element is sized from the 30×20 image
    // it read.
    const auto landscape = resolver(nullptr, canvasOf(1800, 1200));
    ASSERT_TRUE(landscape.has_value());
    EXPECT_EQ(landscape->string("catalogElementId"), std::optional<std::string>("fond_l"));
    EXPECT_TRUE(landscape->isBackground());
    EXPECT_EQ(landscape->width(), 30);
    EXPECT_EQ(resolver(nullptr, canvasOf(1200, 1800))->string("catalogElementId"), std::optional<std::string>("fond_p"));
    // A square canvas picks the unreadable fond_s, so no element results, and the failure is
    // logged once.
    EXPECT_FALSE(resolver(nullptr, canvasOf(1000, 1000)).has_value());
    EXPECT_EQ(log.count("[fondResolver] variante de fond illisible fond_s"), 1);

    struct Case
    {
        const char* what;
        Json background;
    };
    // Cases: no catalogue id; a 500×500 image that covers only 25% of the canvas and has no flag;
    // an id the catalogue lacks, which logs the fallback; and a piece whose group type is not
    // "formats".
    const Case none[] = {
        {"no catalogue piece", Json{{"id", "b"}, {"type", "image"}, {"width", 1000}, {"height", 1000}, {"isBackground", true}}},
        {"small image", Json{{"id", "b"}, {"type", "image"}, {"width", 500}, {"height", 500}, {"catalogElementId", "fond_l"}}},
        {"missing piece", Json{{"id", "b"}, {"type", "image"}, {"isBackground", true}, {"catalogElementId", "absent"}}},
        {"not a formats group", Json{{"id", "b"}, {"type", "image"}, {"isBackground", true}, {"catalogElementId", "seul"}}},
    };
    for (const Case& c : none)
        EXPECT_FALSE(resolverFor(c.background)) << c.what;
    EXPECT_EQ(log.count("[fondResolver] pièce de fond introuvable dans le catalogue absent → repli sur le cover-scale"), 1);
}

class TemplateCollectionsTest : public LibraryTest
{
protected:
    TemplateCollectionsTest()
    {
        const QSize portrait = sizeOf("4x6-1photo-C");
        // ete offers three thumbnails with 4x6-1photo-C also realised, and hiver offers one, four
        // cards in all.
        catalogue.addTemplateCollection(FakeCatalogue::templateCollection("ete", "P1",
            {{"4x6-1photo-A", portrait}, {"4x6-1photo-C", portrait}, {"4x6-1photo-D", portrait}}, {"4x6-1photo-C"}));
        catalogue.addTemplateCollection(FakeCatalogue::templateCollection("hiver", "P1", {{"4x6-1photo-C", portrait}}));
        catalogue.publish();
        CatalogueLimits limits;
        limits.idleMs = 3000;
        context.setLimits(limits);
        // Counts collectionsChanged emissions, so tests can check one per sync, failed or not.
        QObject::connect(&collections, &TemplateCollections::collectionsChanged, [this] { ++notified; });
    }

    // Blocks on the sync and returns its result.
    CollectionsSyncResult sync() { return valueOf(collections.syncCollectionsFromRemote()); }
    QString cached(const QString& relative) const { return collections.cacheDir() + "/" + relative; }
    QString memberPath(const char* slug = "ete", const char* file = "realises/4x6-1photo-C.json") const
    {
        return catalogue.templateFilePath(slug, file);
    }

    TemplateCollections collections{context};
    int notified = 0;
};

TEST_F(TemplateCollectionsTest, SyncBuildsItemsCachesManifestsAndStoresVersions)
{
    const CollectionsSyncResult r = sync();
    // Two collections, four cards and motif "ok".
    EXPECT_EQ(r, (CollectionsSyncResult{2, 4, false, true, "ok"}));
    EXPECT_EQ(collections.getCollectionCards().size(), 4u);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(collections.getCollectionsVersion(), 1);
    EXPECT_TRUE(exists(cached("template-collections.json")));
    EXPECT_TRUE(exists(cached("template-collections/ete/collection.json")));
    // Versions are stored as a JSON object mapping each slug to its manifest version.
    EXPECT_EQ(storage.getItem(COLLECTIONS_VERSIONS_KEY), QString(R"({"ete":1,"hiver":1})"));
    const auto& requests = server.requests(catalogue.serverPath("template-collections.json"));
    ASSERT_EQ(requests.size(), 1);
    // The index request carries the catalogue key as a Bearer token.
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer test-catalogue-key");
}

TEST_F(TemplateCollectionsTest, ManifestsAreFetchedSixAtATime)
{
    for (int i = 0; i < 8; ++i)
        catalogue.addTemplateCollection(FakeCatalogue::templateCollection(
            QString("c%1").arg(i), "P1", {{"4x6-1photo-C", sizeOf("4x6-1photo-C")}}));
    catalogue.publish();
    const QString held = catalogue.serverPath("template-collections/c3/collection.json");
    server.hold(held);
    auto future = collections.syncCollectionsFromRemote();
    // With ten collections and c3's manifest held, the first batch of six is ete, hiver and c0 to
    // c3. The extra 100 ms lets a premature c4 request show up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.heldCount(held) == 1; }, 5000));
    QTest::qWait(100);
    // ete, hiver, c0 … c3 are the first batch: c4 waits for it.
    EXPECT_EQ(server.requestCount(catalogue.serverPath("template-collections/c4/collection.json")), 0);
    server.release(held);
    // Once c3 is released the remaining batch runs and all ten collections are counted.
    EXPECT_EQ(valueOf(future).collections, 10);
}

TEST_F(TemplateCollectionsTest, NewVersionPurgesCachedMembersButNotTheManifest)
{
    sync();
    ASSERT_TRUE(finishes(collections.readCollectionFile("ete", "realises/4x6-1photo-C.json")));
    ASSERT_TRUE(finishes(collections.readCollectionImage("hiver", "thumbs/4x6-1photo-C.png")));
    ASSERT_TRUE(exists(cached("template-collections/ete/realises/4x6-1photo-C.json")));

    // Bumping only ete's version makes the next sync purge its cached members but keep its fresh
    // manifest; hiver's cached thumbnail survives.
    catalogue.findTemplateCollection("ete")->manifest["collection"]["version"] = 2;
    catalogue.publish();
    sync();
    EXPECT_FALSE(exists(cached("template-collections/ete/realises")));
    EXPECT_TRUE(exists(cached("template-collections/ete/collection.json")));
    EXPECT_TRUE(exists(cached("template-collections/hiver/thumbs/4x6-1photo-C.png")));
    EXPECT_EQ(storage.getItem(COLLECTIONS_VERSIONS_KEY), QString(R"({"ete":2,"hiver":1})"));
}

// Each failure falls back on the cache of the last good sync and keeps it.
TEST_F(TemplateCollectionsTest, FailedSyncsFallBackOnTheCache)
{
    sync();
    const QString index = catalogue.serverPath("template-collections.json");
    const QString manifest = catalogue.serverPath("template-collections/hiver/collection.json");
    struct Case
    {
        const char* what;
        std::function<void()> arrange;
        const char* motif;
    };
    // Every failure gives "offline" except a base URL outside the allowed hosts, which gives
    // "hote-non-autorise".
    const Case cases[] = {
        {"index 500", [&] { server.setStatus(index, 500); }, "offline"},
        {"one manifest 404", [&] { server.setStatus(manifest, 404); }, "offline"},
        {"broken manifest", [&] { server.setStatus(manifest, 200, "{\"schema_version\":"); }, "offline"},
        {"manifest 2.0", [&] { server.setStatus(manifest, 200, R"({"schema_version":"2.0","collection":{"slug":"hiver"}})"); },
            "offline"},
        {"silent server", [&] { server.setStall(index, 10); }, "offline"},
        {"dropped connection", [&] { server.setDropConnection(index, 5); }, "offline"},
        {"base outside the scope", [&] { setSetting("catalog_base_url", "http://203.0.113.9/prod/"); },
            "hote-non-autorise"},
    };
    CatalogueLimits limits;
    // Lowered from the fixture's 3000 ms so the silent-server and dropped-connection cases end
    // quickly.
    limits.idleMs = 300;
    context.setLimits(limits);
    for (const Case& c : cases) {
        c.arrange();
        LogCapture log;
        const int before = notified;
        const CollectionsSyncResult r = sync();
        // The third field is true exactly for the offline motif. The cards still come from the
        // last good sync's cache, and a failed sync still notifies once.
        EXPECT_EQ(r, (CollectionsSyncResult{2, 4, QString(c.motif) == "offline", true, c.motif})) << c.what;
        EXPECT_EQ(collections.getCollectionCards().size(), 4u) << c.what;
        EXPECT_EQ(notified, before + 1) << c.what;
        EXPECT_EQ(log.count(QString("[collectionsRemoteLoader] sync échouée (%1) :").arg(c.motif)), 1) << c.what;
        EXPECT_TRUE(exists(cached("template-collections/hiver/collection.json"))) << c.what;
        // Every fault is undone after each case so the next starts with a healthy server and the
        // original base URL.
        server.clearStatus(index);
        server.clearStatus(manifest);
        server.releaseStall(index);
        catalogue.publish();
        setSetting("catalog_base_url", catalogue.baseUrl());
    }
}

TEST_F(TemplateCollectionsTest, OfflineWithoutCacheGivesNothingAndUnreadableManifestsAreSkipped)
{
    server.setStatus(catalogue.serverPath("template-collections.json"), 503);
    // An unreachable index with nothing cached gives zero collections and zero cards.
    EXPECT_EQ(sync(), (CollectionsSyncResult{0, 0, true, true, "offline"}));
    EXPECT_TRUE(collections.getCollectionCards().empty());

    server.clearStatus(catalogue.serverPath("template-collections.json"));
    sync();
    // Truncating ete's cached manifest makes the next offline fallback read two index entries but
    // only hiver's single card, with ete skipped and logged.
    QFile broken(cached("template-collections/ete/collection.json"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("{cut");
    broken.close();
    server.setStatus(catalogue.serverPath("template-collections.json"), 503);
    LogCapture log;
    EXPECT_EQ(sync(), (CollectionsSyncResult{2, 1, true, true, "offline"}));
    EXPECT_EQ(log.count("manifeste en cache illisible (repli offline), ignoré : template-collections/ete/collection.json"), 1);
}

TEST_F(TemplateCollectionsTest, HostileCollectionsAreDroppedAndTheRestKept)
{
    auto evil = FakeCatalogue::templateCollection("evil", "P1", {{"4x6-1photo-C", sizeOf("4x6-1photo-C")}});
    // A slug that climbs with ".." drops that collection alone. The sync stays "ok", and the
    // versions map does not mention it.
    evil.manifest["collection"]["slug"] = "../../outside";
    catalogue.addTemplateCollection(evil);
    catalogue.publish();
    LogCapture log;
    const CollectionsSyncResult r = sync();
    EXPECT_EQ(r.motif, "ok");
    EXPECT_EQ(collections.getCollectionCards().size(), 4u);
    EXPECT_EQ(log.count("collection « ../../outside » ignorée (slug non sûr)"), 1);
    EXPECT_EQ(storage.getItem(COLLECTIONS_VERSIONS_KEY), QString(R"({"ete":1,"hiver":1})"));
}

TEST_F(TemplateCollectionsTest, ReadCollectionFileDownloadsOnceReportsChunksAndCaches)
{
    sync();
    // A roughly 40000-character payload with a one-second stall. After 300 ms the read must still
    // be pending, proving it waits on the network.
    QByteArray big = FakeCatalogue::memberDocument(1200, 1800, 1, QString(40000, 'n'));
    server.setFile(memberPath(), big, "application/json");
    server.setStall(memberPath(), 1000);
    std::vector<qint64> chunks;
    auto future = collections.readCollectionFile(
        "ete", "realises/4x6-1photo-C.json", {}, [&](qint64 received) { chunks.push_back(received); });
    QTest::qWait(300);
    EXPECT_FALSE(future.isFinished());
    server.releaseStall(memberPath());
    const ProjectFile member = valueOf(future);
    ASSERT_FALSE(chunks.empty());
    // The progress callback receives cumulative byte counts, so the last one equals the whole
    // body.
    EXPECT_EQ(chunks.back(), big.size());
    EXPECT_EQ(member.canvas.width(), 1200);
    EXPECT_EQ(contentOf(cached("template-collections/ete/realises/4x6-1photo-C.json")), big);
    // The second read is served from the cache, which is why the server saw one request.
    valueOf(collections.readCollectionFile("ete", "realises/4x6-1photo-C.json"));
    EXPECT_EQ(server.requestCount(memberPath()), 1);
}

TEST_F(TemplateCollectionsTest, CutCachedMemberIsRemovedAndFetchedOnce)
{
    const QString path = cached("template-collections/ete/realises/4x6-1photo-C.json");
    // A truncated member placed in the cache beforehand is treated as unreadable, removed and
    // fetched once. The second read then uses the fresh copy.
    QDir().mkpath(QFileInfo(path).path());
    QFile cut(path);
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write("{\"format_version\": \"1.0\", \"canv");
    cut.close();
    valueOf(collections.readCollectionFile("ete", "realises/4x6-1photo-C.json"));
    valueOf(collections.readCollectionFile("ete", "realises/4x6-1photo-C.json"));
    EXPECT_EQ(server.requestCount(memberPath()), 1);
    EXPECT_NO_THROW(lireFichierProjet(contentOf(path).toStdString()));
}

TEST_F(TemplateCollectionsTest, FailedMemberReadsCacheNothing)
{
    const QString relative = "template-collections/ete/realises/4x6-1photo-C.json";
    struct Case
    {
        const char* what;
        std::function<void()> arrange;
        std::string message;
        bool abortFirst = false;
        // An unannounced body is read up to the limit: 256 MiB through the
        // loopback, which a loaded machine takes a while to move.
        int waitMs = 20000;
    };
    // Cases: a 404 with the relative path in the message; a body over the 256 MiB cap, once
    // announced and once read to the limit; broken JSON with any message; and an abort sent 100 ms
    // in.
    const Case cases[] = {
        {"404", [&] { server.setStatus(memberPath(), 404); },
            "patron introuvable (template-collections/ete/realises/4x6-1photo-C.json) : HTTP 404"},
        {"over 256 MiB", [&] { server.setGeneratedBody(memberPath(), COLLECTION_MEMBER_MAX_BYTES + 1); },
            "réponse trop volumineuse (plus de 268435456 octets)"},
        {"over 256 MiB unannounced",
            [&] { server.setGeneratedBody(memberPath(), COLLECTION_MEMBER_MAX_BYTES + 1, "application/json", {}, true); },
            "réponse trop volumineuse (plus de 268435456 octets)", false, 240000},
        {"broken JSON", [&] { server.setStatus(memberPath(), 200, "{\"format_version\""); }, ""},
        {"aborted", [&] { server.setStall(memberPath(), 10); }, "Lecture abandonnée", true},
    };
    for (const Case& c : cases) {
        c.arrange();
        AbortController controller;
        auto future = collections.readCollectionFile("ete", "realises/4x6-1photo-C.json", controller.signal());
        if (c.abortFirst) {
            QTest::qWait(100);
            controller.abort();
        }
        const std::string failure = failureOf(future, c.waitMs);
        if (c.message.empty())
            EXPECT_FALSE(failure.empty()) << c.what;
        else
            EXPECT_EQ(failure, c.message) << c.what;
        // No case may leave a partial or invalid member in the cache.
        EXPECT_FALSE(exists(cached(relative))) << c.what;
        server.clearStatus(memberPath());
        server.releaseStall(memberPath());
        catalogue.publish();
    }
    // A slug or file that climbs with ".." fails before any download with the same 18-character
    // prefix as a missing member.
    EXPECT_EQ(failureOf(collections.readCollectionFile("../x", "a.json")).substr(0, 18), "patron introuvable");
    EXPECT_EQ(failureOf(collections.readCollectionFile("ete", "../../a.json")).substr(0, 18), "patron introuvable");
}

TEST_F(TemplateCollectionsTest, ImagesAreCachedAndServedFromTheCache)
{
    // The read returns the path of the cached copy, and a second read asks the server nothing.
    const QString path = valueOf(collections.readCollectionImage("ete", "thumbs/4x6-1photo-A.png"));
    EXPECT_EQ(path, cached("template-collections/ete/thumbs/4x6-1photo-A.png"));
    EXPECT_TRUE(QImage(path).width() > 0);
    valueOf(collections.readCollectionImage("ete", "thumbs/4x6-1photo-A.png"));
    EXPECT_EQ(server.requestCount(catalogue.templateFilePath("ete", "thumbs/4x6-1photo-A.png")), 1);
    EXPECT_EQ(failureOf(collections.readCollectionImage("ete", "thumbs/absent.png")),
        "vignette introuvable (template-collections/ete/thumbs/absent.png) : HTTP 404");
}

TEST_F(TemplateCollectionsTest, ClearingTheCacheKeepsTheItems)
{
    // Clearing removes the cached files and resets the versions to "{}", while the cards already
    // built stay available.
    sync();
    valueOf(collections.readCollectionImage("ete", "thumbs/4x6-1photo-A.png"));
    waitDone(collections.clearCollectionsCache());
    EXPECT_FALSE(exists(cached("template-collections")));
    EXPECT_FALSE(exists(cached("template-collections.json")));
    EXPECT_EQ(storage.getItem(COLLECTIONS_VERSIONS_KEY), QString("{}"));
    EXPECT_EQ(collections.getCollectionCards().size(), 4u);
}

TEST_F(TemplateCollectionsTest, SyncOnceRunsOncePerOwnerAndCallsTheLatestCallback)
{
    auto* owner = new QObject;
    int first = 0, latest = 0;
    CollectionsSyncOnce* once = useCollectionsSyncOnce(collections, owner, [&](const CollectionsSyncResult&) { ++first; });
    // setCallback replaces the first callback before the sync ends, so only the latest runs, and
    // it receives the four cards.
    once->setCallback([&](const CollectionsSyncResult& r) { latest += r.cards; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return once->finished(); }, 10000));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(latest, 4);
    EXPECT_EQ(server.requestCount(catalogue.serverPath("template-collections.json")), 1);

    // An owner gone before the end hears nothing.
    useCollectionsSyncOnce(collections, owner, [&](const CollectionsSyncResult&) { ++first; });
    // Deleting the owner before the second sync ends silences its callback, while notified
    // reaching 2 shows that sync still completed.
    delete owner;
    ASSERT_TRUE(QTest::qWaitFor([&] { return notified == 2; }, 10000));
    EXPECT_EQ(first, 0);
}

} // namespace
