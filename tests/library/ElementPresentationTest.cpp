// Names, groups, grid arithmetic, thumbnails and suggestions of the element
// library: the pure parts the grid and the dialog rest on.

#include "library/CatalogVocabulary.h"
#include "library/CollectionSuggestions.h"
#include "library/ElementGroups.h"
#include "library/ElementNames.h"
#include "library/LibraryTags.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace vellumo {
namespace {

// Builds a minimal catalogue element whose name starts out equal to its id. A test can then tell
// whether composeElementName replaced the stored name. The kind defaults to ornament.
LibraryElement piece(const QString& id, const QString& kind = QString::fromLatin1(ELEMENT_KIND_ORNAMENT))
{
    LibraryElement e;
    e.id = id;
    e.source = QString::fromLatin1(ELEMENT_SOURCE_CATALOG);
    e.kind = kind;
    e.name = id;
    return e;
}

LibraryElement background(const QString& id)
{
    return piece(id, QString::fromLatin1(ELEMENT_KIND_BACKGROUND));
}

// A usable vocabulary: the labels the cases need plus filler keys.
const Vocabulary& vocabulary()
{
    // Built once, on the first call, as a function-local static. The filler keys add
    // VOCABULARY_MIN_KEYS entries beyond the labelled ones. The "tiny" case below shows that a
    // vocabulary with too few keys is not used for naming.
    static const Vocabulary v = [] {
        Json keys = Json::array();
        auto add = [&keys](const char* cle, const char* axe, const char* fr, const char* en) {
            keys.push_back({{"cle", cle}, {"axe", axe}, {"libelles", {{"fr", fr}, {"en", en}}}});
        };
        add("etoiles", "motif", "Étoile", "Star");
        add("tartan", "motif", "tartan", "tartan");
        add("fleurs", "motif", "fleurs", "flowers");
        add("rose", "couleur", "rose", "pink");
        add("noir", "couleur", "noir", "black");
        add("blanc", "couleur", "blanc", "white");
        add("uni", "fond", "uni", "plain");
        add("lin", "matiere", "lin", "linen");
        add("papier", "matiere", "papier", "paper");
        add("mariage", "occasion", "mariage", "wedding");
        for (int i = 0; i < VOCABULARY_MIN_KEYS; ++i)
            add(("filler" + std::to_string(i)).c_str(), "motif", "x", "x");
        return Vocabulary::parse(Json {{"cles", keys}}.dump());
    }();
    return v;
}

// The type-label callback turns only "lin" into "Lin" and passes every other type through
// unchanged. "Fond" is the word given for backgrounds.
QString nameOf(const LibraryElement& e, const QString& language = QStringLiteral("fr"))
{
    auto typeLabel = [](const QString& type) {
        return type == QLatin1String("lin") ? QStringLiteral("Lin") : type;
    };
    return composeElementName(e, language, QStringLiteral("Fond"), typeLabel, &vocabulary());
}

// The expected names show which tags win. The ornament takes the label of its "etoiles" tag plus
// the 3 that ends its id. A near-flat background with only a colour reads "uni" plus that colour.
// The texture takes "lin" from its file name. With black and pink, only pink appears. A motif tag
// alone names the tartan and flowered backgrounds. The token is taken from the id after the
// collection prefix. A user element keeps its own name.
TEST(ElementNames, CatalogueElementsAreNamedFromTheirTags)
{
    LibraryElement ornament = piece(QStringLiteral("mariage_orn_etoile_3"));
    ornament.tags = {QStringLiteral("etoiles")};

    LibraryElement plain = background(QStringLiteral("fonds-libre_rose"));
    plain.fond = Json {{"type", "presque-plat"}, {"couleur", "#e3a7b0"}};
    plain.color_tags = {QStringLiteral("rose")};

    LibraryElement texture = background(QStringLiteral("tex"));
    texture.fond = Json {{"type", "texture"}, {"base", "textures/tex_toile_lin.webp"}};
    texture.color_tags = {QStringLiteral("blanc")};

    LibraryElement material = background(QStringLiteral("mat"));
    material.material_tags = {QStringLiteral("papier")};
    material.color_tags = {QStringLiteral("noir"), QStringLiteral("rose")};

    LibraryElement tartan = background(QStringLiteral("tartan"));
    tartan.tags = {QStringLiteral("tartan")};
    tartan.color_tags = {QStringLiteral("rose")};

    LibraryElement neutral = background(QStringLiteral("neutral"));
    neutral.tags = {QStringLiteral("fleurs")};
    neutral.color_tags = {QStringLiteral("noir")};

    LibraryElement token = background(QStringLiteral("noel_fond_mariage_vertical_2"));
    token.collection_id = QStringLiteral("noel");

    LibraryElement mine = ornament;
    mine.source = QString::fromLatin1(ELEMENT_SOURCE_USER);
    mine.name = QStringLiteral("Mon logo");

    const struct
    {
        LibraryElement element;
        const char* expected;
    } cases[] = {
        {ornament, "Étoile 3"},
        {plain, "Fond uni rose"},
        {texture, "Fond lin blanc"},
        {material, "Fond papier rose"},
        {tartan, "Fond tartan"},
        {neutral, "Fond fleurs"},
        {token, "Fond mariage"},
        {mine, "Mon logo"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nameOf(c.element), QString::fromUtf8(c.expected)) << c.element.id.toStdString();

    // The same ornament in English takes the "en" label and keeps its number.
    EXPECT_EQ(nameOf(ornament, QStringLiteral("en")), QStringLiteral("Star 3"));
    // Without a plausible vocabulary the stored name stays.
    const Vocabulary tiny = Vocabulary::parse(R"({"cles":[{"cle":"etoiles","libelles":{"fr":"Étoile"}}]})");
    EXPECT_EQ(composeElementName(ornament, QStringLiteral("fr"), QStringLiteral("Fond"), {}, &tiny), ornament.id);
}

TEST(ElementNames, FondTokensAndUnknownTokenLoggedOnce)
{
    // The collection prefix, the fond marker and a trailing format word are removed, and the
    // remaining underscores become spaces, giving "sapin dore". The "Background" marker, the
    // "ecran-h" format and the number are dropped too. When nothing is left, as with "fond_carre",
    // the token is empty.
    EXPECT_EQ(fondTokenOf(QStringLiteral("noel_fond_sapin_dore_carre"), QStringLiteral("noel")), QStringLiteral("sapin dore"));
    EXPECT_EQ(fondTokenOf(QStringLiteral("Background_ciel_ecran-h_12")), QStringLiteral("ciel"));
    EXPECT_EQ(fondTokenOf(QStringLiteral("fond_carre")), QString());
    EXPECT_EQ(textureKindOf(QStringLiteral("tex_x.webp")), QStringLiteral("texture"));

    // An unknown token comes back as it is. Asking twice still writes the missing-label message
    // only once, which the count of 1 checks. A known token takes the label in the requested
    // language.
    test::LogCapture log;
    EXPECT_EQ(fondTokenLabel(QStringLiteral("zzinconnu"), QStringLiteral("fr"), vocabulary()), QStringLiteral("zzinconnu"));
    EXPECT_EQ(fondTokenLabel(QStringLiteral("zzinconnu"), QStringLiteral("fr"), vocabulary()), QStringLiteral("zzinconnu"));
    EXPECT_EQ(fondTokenLabel(QStringLiteral("mariage"), QStringLiteral("en"), vocabulary()), QStringLiteral("wedding"));
    EXPECT_EQ(log.count(QStringLiteral("jeton de fond absent du dico (reste brut, à ajouter côté Tamise) : \"zzinconnu\"")), 1);
}

// Only names that occur more than once get a two-digit number, counted in list order. "Étoile" is
// left as it is.
TEST(ElementNames, SharedNamesAreNumberedInListOrder)
{
    EXPECT_EQ(numberDuplicateNames({QStringLiteral("Fond rose"), QStringLiteral("Étoile"), QStringLiteral("Fond rose")}),
        QStringList({QStringLiteral("Fond rose 01"), QStringLiteral("Étoile"), QStringLiteral("Fond rose 02")}));
}

// Groups are ordered by the smallest sort order among their members: lone (1), the format group g
// (2), then the series (4). Within a group, variants follow their sort order, and one without a
// sort order goes last. The format group is represented by the preferred orientation, and the
// series by s2, whose sort order of 4 is below s1's 5.
TEST(ElementGroups, FormatsSeriesAndSingles)
{
    auto variant = [](const char* id, const char* group, const char* orientation, std::optional<qint64> order) {
        LibraryElement e = background(QString::fromLatin1(id));
        e.group_id = QString::fromLatin1(group);
        e.orientation = QString::fromLatin1(orientation);
        e.sort_order = order;
        return e;
    };
    LibraryElement s1 = piece(QStringLiteral("s1")), s2 = piece(QStringLiteral("s2"));
    s1.group_id = s2.group_id = QStringLiteral("serie-a");
    s1.group_type = s2.group_type = QStringLiteral("serie");
    s1.sort_order = 5;
    s2.sort_order = 4;
    LibraryElement lone = piece(QStringLiteral("lone"));
    lone.sort_order = 1;

    const LibraryElements list = {variant("p", "g", "portrait", 3), variant("l", "g", "landscape", 2),
        variant("q", "g", "square", std::nullopt), s1, s2, lone};

    const ElementGroups groups = groupElementVariants(list, true, QStringLiteral("landscape"));
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].representative().id, QStringLiteral("lone"));
    EXPECT_EQ(groups[0].kind, GroupKind::Single);
    EXPECT_EQ(groups[1].representative().id, QStringLiteral("l"));
    EXPECT_EQ(groups[1].kind, GroupKind::Format);
    EXPECT_EQ(groups[1].variants.size(), 3u);
    EXPECT_EQ(groups[1].variants.back().id, QStringLiteral("q")); // no sort order: last
    EXPECT_EQ(groups[2].kind, GroupKind::Series);
    EXPECT_EQ(groups[2].variants.size(), 2u);
    EXPECT_EQ(groups[2].representative().id, QStringLiteral("s2"));

    // Without a preferred orientation the first variant stands for the group.
    EXPECT_EQ(groupElementVariants(list, true)[1].representative().id, QStringLiteral("l"));
    EXPECT_EQ(groupElementVariants(list, true, QStringLiteral("portrait"))[1].representative().id, QStringLiteral("p"));
    // A fourth argument of 2 leaves two groups. With grouping turned off, each of the six elements
    // forms its own group.
    EXPECT_EQ(groupElementVariants(list, true, {}, 2).size(), 2u);
    EXPECT_EQ(groupElementVariants(list, false).size(), list.size());
}

// The copy is the only survivor once the list and the original groups leave the scope. Allocating
// 64 elements afterwards reuses freed memory, so correct reads from the copy show that it holds
// the element list itself, which elements() exposes with all 3 entries.
TEST(ElementGroups, GroupsKeepTheirListAndShareItWhenCopied)
{
    ElementGroups copy;
    {
        LibraryElements list;
        for (const char* id : {"a2", "a1", "solo"}) {
            LibraryElement e = piece(QString::fromLatin1(id));
            if (id[0] == 'a')
                e.group_id = QStringLiteral("a");
            list.push_back(e);
        }
        const ElementGroups groups = groupElementVariants(std::move(list), true);
        copy = groups;
    }
    // The list and the first groups are gone; the copy still reads its own.
    LibraryElements noise(64, piece(QStringLiteral("noise")));
    ASSERT_EQ(copy.size(), 2u);
    EXPECT_EQ(copy[0].variants.size(), 2u);
    // a1 comes first even though a2 was listed first. The group's key is its group id.
    EXPECT_EQ(copy[0].variants.front().id, QStringLiteral("a1"));
    EXPECT_EQ(copy[0].key(), QStringLiteral("a"));
    EXPECT_EQ(copy[1].representative().id, QStringLiteral("solo"));
    EXPECT_EQ(copy.elements()->size(), 3u);
}

// The second argument is the offline flag. While offline, a catalogue element counts only once it
// is downloaded, and a user element always counts. While online, even a missing element counts.
TEST(ElementGroups, AvailabilityOffline)
{
    LibraryElement fetched = piece(QStringLiteral("a")), missing = piece(QStringLiteral("b"));
    fetched.is_downloaded = true;
    LibraryElement mine = piece(QStringLiteral("c"));
    mine.source = QString::fromLatin1(ELEMENT_SOURCE_USER);
    EXPECT_TRUE(isElementAvailable(missing, false));
    EXPECT_FALSE(isElementAvailable(missing, true));
    EXPECT_TRUE(isElementAvailable(fetched, true));
    EXPECT_TRUE(isElementAvailable(mine, true));
}

TEST(GridLayout, ColumnsTilesAndRows)
{
    // At 700 wide there are 4 columns. Tiles share 670 after 30 is taken off for gaps, a row adds
    // the caption and a gap to the tile width, and 9 elements fill 3 rows. An unmeasured width
    // falls back to DEFAULT_COLUMNS tiles of width 160. A narrow compact grid has one column of
    // fixed-height rows.
    const GridLayout wide = gridLayout(700.0, false, 9);
    EXPECT_EQ(wide.columns, 4);
    EXPECT_DOUBLE_EQ(wide.tileWidth, (700.0 - 30) / 4);
    EXPECT_DOUBLE_EQ(wide.rowHeight, (700.0 - 30) / 4 + CAPTION_HEIGHT + TILE_GAP);
    EXPECT_EQ(wide.rows, 3);

    const GridLayout unmeasured = gridLayout(std::nullopt, false, 13);
    EXPECT_EQ(unmeasured.columns, DEFAULT_COLUMNS);
    EXPECT_DOUBLE_EQ(unmeasured.tileWidth, 160);
    EXPECT_EQ(unmeasured.rows, 3);

    EXPECT_EQ(gridLayout(90.0, true, 2).columns, 1);
    EXPECT_DOUBLE_EQ(gridLayout(90.0, true, 2).rowHeight, COMPACT_TILE_HEIGHT + TILE_GAP);
}

// last is one past the final row, as the 50 in a 50-row list shows. Zero viewport or zero row
// height gives every row, and zero rows gives an empty range. Scrolling past a list that shrank to
// 3 rows gives the empty range 3..3 at its end.
TEST(GridLayout, VisibleRowRange)
{
    const struct
    {
        double scrollTop, viewport, rowHeight;
        int rows;
        int first, last;
    } cases[] = {
        {0, 400, 100, 50, 0, 8},        // top: nothing above, two rows below the view
        {1000, 400, 100, 50, 8, 16},    // middle: two rows each side
        {1050, 400, 100, 50, 8, 16},    // part of a row scrolled off still counts from its start
        {4800, 400, 100, 50, 46, 50},   // bottom: clamped to the rows there are
        {0, 0, 100, 50, 0, 50},         // not measured yet: every row
        {0, 400, 0, 50, 0, 50},
        {0, 400, 100, 0, 0, 0},
        {99999, 400, 100, 3, 3, 3},     // scrolled past a list that shrank
    };
    for (const auto& c : cases) {
        const RowRange r = visibleRowRange(c.scrollTop, c.viewport, c.rowHeight, c.rows);
        EXPECT_EQ(r.first, c.first) << c.scrollTop << " " << c.rows;
        EXPECT_EQ(r.last, c.last) << c.scrollTop << " " << c.rows;
        // The padding above and below equals the rows left out times the row height, so the scroll
        // height stays that of all rows. It is checked only where everything was measured.
        if (c.viewport > 0 && c.rowHeight > 0 && c.rows > 0) {
            EXPECT_DOUBLE_EQ(r.padTop, r.first * c.rowHeight);
            EXPECT_DOUBLE_EQ(r.padBottom, (c.rows - r.last) * c.rowHeight);
        }
    }
}

// The cache resolves element paths under two roots: the catalogue mirror and the user folder. It
// asks the callback whether each file exists, and "asked" records every such question. The
// callback makes every file exist except those named "gone", and makes no generated thumbnail
// exist.
TEST(Thumbnails, LocalFilesOnlyAndHostileRowsNeverRead)
{
    QStringList asked;
    ThumbnailUrlCache cache({QStringLiteral("/data/catalogue"), QStringLiteral("/docs/mes-elements")},
        [&asked](const QString& path) {
            asked << path;
            // Every file is there but the "gone" ones; no thumbnail was generated.
            return !path.contains(QLatin1String("gone")) && !path.contains(QLatin1String("/thumbnails/"));
        });
    auto sourceOf = [&cache](const QString& path, bool user = false, bool downloaded = true) {
        LibraryElement e = piece(QStringLiteral("x"));
        if (user)
            e.source = QString::fromLatin1(ELEMENT_SOURCE_USER);
        e.file_path = path;
        e.is_downloaded = downloaded;
        return cache.elementThumbnailUrl(e);
    };
    using K = ThumbnailSource::Kind;
    // A relative catalogue path is joined to the first root and reported as a file.
    EXPECT_EQ(sourceOf(QStringLiteral("collections/noel/a.png")),
        (ThumbnailSource {K::File, QStringLiteral("/data/catalogue/collections/noel/a.png"), {}}));
    EXPECT_EQ(sourceOf(QStringLiteral("collections/noel/gone.png")).kind, K::None);
    // The file exists but the element is not downloaded, so no source is given.
    EXPECT_EQ(sourceOf(QStringLiteral("collections/noel/a.png"), false, false).kind, K::None); // not downloaded
    EXPECT_EQ(sourceOf(QStringLiteral("/docs/mes-elements/img.png"), true).kind, K::File);
    EXPECT_EQ(sourceOf(QStringLiteral("data:image/png;base64,AAAA")).kind, K::DataUrl);
    // Parent references, absolute paths outside the roots, drive letters, backslashes, remote URLs
    // and other schemes all give no source, for catalogue and user elements alike. The check on
    // the callback log below shows they are refused before any file lookup.
    for (const char* hostile : {"collections/../../etc/passwd", "/etc/passwd", "C:/Windows/win.ini", "..",
             "collections/a\\..\\b.png", "https://example.com/a.png", "asset://x", "/docs/mes-elements/../x.png"})
        for (bool user : {false, true})
            EXPECT_EQ(sourceOf(QString::fromLatin1(hostile), user).kind, K::None) << hostile;
    // A mirror path found is looked for once, until the cache is cleared.
    sourceOf(QStringLiteral("collections/noel/a.png"));
    // The lookups above and here asked only once, because a found path is kept. Clearing the cache
    // forces a second lookup.
    EXPECT_EQ(asked.count(QStringLiteral("/data/catalogue/collections/noel/a.png")), 1);
    cache.clearThumbnailUrlCache();
    sourceOf(QStringLiteral("collections/noel/a.png"));
    EXPECT_EQ(asked.count(QStringLiteral("/data/catalogue/collections/noel/a.png")), 2);
    EXPECT_FALSE(asked.join(QLatin1Char(' ')).contains(QLatin1String("passwd")));

    LibraryElement texture = background(QStringLiteral("t"));
    texture.fond = Json {{"type", "texture"}, {"base", "textures/tex_a_lin.webp"}, {"couleur", "#aa0000"}};
    // A texture source carries the texture path and the colour from the element's fond rather than
    // a local file. Stripes give a generated pattern.
    EXPECT_EQ(cache.elementThumbnailUrl(texture),
        (ThumbnailSource {K::Texture, QStringLiteral("textures/tex_a_lin.webp"), QStringLiteral("#aa0000")}));
    LibraryElement stripes = background(QStringLiteral("r"));
    stripes.fond = Json {{"type", "rayures"}};
    EXPECT_EQ(cache.elementThumbnailUrl(stripes).kind, K::Pattern);

    // Generated backgrounds other than textures have nothing to fetch.
    const ElementGroups groups = groupElementVariants({stripes, texture, piece(QStringLiteral("o"))}, false);
    // The stripes background is left out of the three elements in view, so two remain and the
    // texture comes first.
    const LibraryElements inView = elementsInView(groups, 0, 3);
    ASSERT_EQ(inView.size(), 2u);
    EXPECT_EQ(inView[0].id, QStringLiteral("t"));
}

// Pictures that arrive during the session: a file missing at one resolution
// shows at the next; a piece whose remote thumbnail is missing shows the one
// generated from its downloaded image.
TEST(Thumbnails, FilesThatArriveLaterShow)
{
    QSet<QString> files;
    ThumbnailUrlCache cache({QStringLiteral("/data/catalogue"), QStringLiteral("/docs/mes-elements")},
        [&files](const QString& path) { return files.contains(path); });
    using K = ThumbnailSource::Kind;
    const QString remote = QStringLiteral("/data/catalogue/collections/noel/x_thumb.png");
    const QString generated = QStringLiteral("/data/catalogue/thumbnails/x.png");
    struct Row
    {
        const char* name;
        std::optional<QString> thumbnailPath;
        bool downloaded;
        QStringList present;
        ThumbnailSource expected;
    };
    // Each row starts from an empty file set and a cleared cache. The table shows that the
    // generated thumbnail is used in place of a missing remote one only for a downloaded element.
    // With no thumbnail path at all, the generated one shows even when nothing was downloaded.
    const Row rows[] = {
        {"remote thumbnail not there yet", QStringLiteral("collections/noel/x_thumb.png"), false, {}, {}},
        {"remote thumbnail written", QStringLiteral("collections/noel/x_thumb.png"), false, {remote},
         {K::File, remote, {}}},
        {"remote thumbnail missing, generated one there", QStringLiteral("collections/noel/x_thumb.png"), true,
         {generated}, {K::File, generated, {}}},
        {"no thumbnail, nothing downloaded", std::nullopt, false, {}, {}},
        {"no thumbnail, generated one there", std::nullopt, false, {generated}, {K::File, generated, {}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        cache.clearThumbnailUrlCache();
        files.clear();
        LibraryElement e = piece(QStringLiteral("x"));
        e.file_path = QStringLiteral("collections/noel/x.png");
        e.thumbnail_path = row.thumbnailPath;
        e.is_downloaded = row.downloaded;
        // Asked before the file arrives, then after: the miss is not kept.
        const ThumbnailSource before = cache.elementThumbnailUrl(e);
        for (const QString& f : row.present)
            files.insert(f);
        EXPECT_EQ(cache.elementThumbnailUrl(e), row.expected);
        if (!row.present.isEmpty()) {
            EXPECT_EQ(before.kind, K::None);
        }
    }
}

// The collection's colour tags count 5 pink, 3 gold, 3 white and 1 green. Plain backgrounds from
// the free collection are suggested in that order, with gold before white at an equal count. A
// second background with the same colour value is left out, and so is blue, which the collection
// lacks. No collection, or one with no elements, gives nothing.
TEST(Suggestions, BackgroundsFollowTheCollectionsColours)
{
    LibraryElements catalog;
    auto tagged = [&catalog](const char* colour, int times) {
        for (int i = 0; i < times; ++i) {
            LibraryElement e = piece(QStringLiteral("n_%1_%2").arg(QLatin1String(colour)).arg(i));
            e.collection_id = QStringLiteral("noel");
            e.color_tags = {QString::fromLatin1(colour)};
            catalog.push_back(e);
        }
    };
    tagged("or", 3);
    tagged("rose", 5);
    tagged("blanc", 3);
    tagged("vert", 1);
    auto plain = [&catalog](const char* id, const char* colour, const char* value) {
        LibraryElement e = background(QString::fromLatin1(id));
        e.collection_id = QString::fromLatin1(FONDS_LIBRE_COLLECTION);
        e.fond = Json {{"type", "presque-plat"}, {"couleur", value}};
        e.color_tags = {QString::fromLatin1(colour)};
        catalog.push_back(e);
    };
    plain("f-vert", "vert", "#00ff00");
    plain("f-blanc", "blanc", "#ffffff");
    plain("f-rose", "rose", "#ff00ff");
    plain("f-rose-bis", "rose", "#ff00ff"); // same colour value: left out
    plain("f-or", "or", "#d4af37");
    plain("f-bleu", "bleu", "#0000ff"); // not a colour of the collection

    LibraryElements suggested = suggestedBackgrounds(QStringLiteral("noel"), catalog);
    QStringList ids;
    for (const auto& e : suggested)
        ids << e.id;
    EXPECT_EQ(ids, QStringList({QStringLiteral("f-rose"), QStringLiteral("f-or"), QStringLiteral("f-blanc"),
                       QStringLiteral("f-vert")}));
    EXPECT_TRUE(suggestedBackgrounds(std::nullopt, catalog).empty());
    EXPECT_TRUE(suggestedBackgrounds(QStringLiteral("vide"), catalog).empty());
}

// The unknown font is dropped. " arial " is trimmed and matched regardless of case to "Arial", in
// the "texte" role. A font found in the user's own list is kept, and no collection fonts give an
// empty list.
TEST(Suggestions, RecommendedFontsAndPreview)
{
    const auto fonts = recommendedFonts(CollectionFonts {QStringLiteral("Police Inconnue"), QStringLiteral(" arial ")},
        {QStringLiteral("Ma Police")});
    ASSERT_EQ(fonts.size(), 1u);
    EXPECT_EQ(fonts[0], (RecommendedFont {QStringLiteral("texte"), QStringLiteral("Arial"), QStringLiteral("Arial")}));
    EXPECT_EQ(recommendedFonts(CollectionFonts {QStringLiteral("Ma Police"), std::nullopt}, {QStringLiteral("Ma Police")})
                  .size(),
        1u);
    EXPECT_TRUE(recommendedFonts(std::nullopt, {}).empty());

    // b0 to b4 get sort orders 10 down to 6 and form the groups g0 (b0, b1), g1 (b2, b3) and g2
    // (b4). The preview takes the piece with the lowest sort order from each group: b4 (6), b3
    // (7), then b1 (9). The downloaded guest from another collection is added at the end because
    // its id was passed in.
    LibraryElements catalog;
    for (int i = 0; i < 5; ++i) {
        LibraryElement b = background(QStringLiteral("b%1").arg(i));
        b.collection_id = QStringLiteral("noel");
        b.group_id = QStringLiteral("g%1").arg(i / 2); // b0,b1 share a group
        b.sort_order = 10 - i;
        catalog.push_back(b);
    }
    LibraryElement guest = piece(QStringLiteral("guest"));
    guest.collection_id = QStringLiteral("autre");
    guest.is_downloaded = true;
    catalog.push_back(guest);
    const LibraryElements preview = collectionPreviewPieces(catalog, QStringLiteral("noel"), {QStringLiteral("guest")},
        CollectionPreview {{QStringLiteral("g2")}, {}});
    QStringList ids;
    for (const auto& e : preview)
        ids << e.id;
    EXPECT_EQ(ids, QStringList({QStringLiteral("b4"), QStringLiteral("b3"), QStringLiteral("b1"), QStringLiteral("guest")}));
}

TEST(LibraryTags, ColourChipsSplitTagsAndPlacementCache)
{
    // Tag names are matched after trimming, and accents and spaces are kept. An unknown colour
    // such as "fuchsia" gives an empty optional.
    EXPECT_EQ(colourOfTag(QStringLiteral(" Doré ")), QColor(0xc9a227));
    EXPECT_EQ(colourOfTag(QStringLiteral("bleu ciel")), QColor(0x8ec9e6));
    EXPECT_FALSE(colourOfTag(QStringLiteral("fuchsia")));

    auto keyOf = [](const QString& t) { return normaliseTagKey(vocabulary().resolveTagAlias(t)); };
    // "etoile" goes to the vocabulary group because its resolved, normalised key is a vocabulary
    // key. "xyz" appears in both inputs but lands once among the other tags, after "perso".
    EXPECT_EQ(splitTags({QStringLiteral("etoile"), QStringLiteral("xyz")}, {QStringLiteral("perso"), QStringLiteral("xyz")},
                  vocabulary().vocabularyKeys(), keyOf),
        (SplitTags {{QStringLiteral("etoile")}, {QStringLiteral("perso"), QStringLiteral("xyz")}}));

    // The cache is filled to PLACEMENT_CACHE_SIZE with "first" inserted first. Reading "first"
    // does not protect it: one more insertion evicts it while p0 stays, so eviction follows
    // insertion order, not the last read.
    PlacementCache cache;
    const ImageSourcePtr first = ImageSource::make("data:1");
    cache.cachePlacement(QStringLiteral("first"), ImagePlacement {first, 1, 1, {}});
    for (int i = 0; i < PLACEMENT_CACHE_SIZE - 1; ++i)
        cache.cachePlacement(QStringLiteral("p%1").arg(i), {});
    ASSERT_TRUE(cache.getCachedPlacement(QStringLiteral("first")));
    EXPECT_EQ(cache.getCachedPlacement(QStringLiteral("first"))->source, first);
    cache.cachePlacement(QStringLiteral("one-more"), {});
    EXPECT_FALSE(cache.getCachedPlacement(QStringLiteral("first"))); // reading did not keep it
    EXPECT_TRUE(cache.getCachedPlacement(QStringLiteral("p0")));
}

} // namespace
} // namespace vellumo
