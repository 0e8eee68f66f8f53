/*
 * Checks the pure rules behind the print and digital gallery pages: which source is shown for a
 * chosen one, how the gallery states follow filters, layouts and collections, what each source
 * creates, the labels and thumbnail sizes, and how collection items are grouped into series.
 * Creation answers are a GalleryCreation variant whose alternative names what to build: nothing
 * (std::monostate), a blank page, a built-in template, a collection member or a collection format.
 * The helpers look entries up by id in TEMPLATE_CATALOG and build collection items with every
 * field filled, deriving the theme name and thumbnail path so expected values can be worked out by
 * hand.
 */
#include "support/Translations.h"
#include "kit/I18n.h"
#include "newproject/TemplateRegistry.h"
#include "newproject/gallery/DigitalGalleryRules.h"
#include "newproject/gallery/GalleryRules.h"
#include "newproject/gallery/GallerySeries.h"
#include "newproject/TemplateCatalog.h"

#include <gtest/gtest.h>

namespace vellumo {
namespace {

// A linear search by id; an unknown id records a non-fatal failure and returns the first entry, so
// the test goes on with a valid reference.
const TemplateCatalogEntry& catalogEntry(std::string_view id)
{
    for (const TemplateCatalogEntry& entry : TEMPLATE_CATALOG) {
        if (entry.id == id)
            return entry;
    }
    ADD_FAILURE() << "no layout " << id;
    return TEMPLATE_CATALOG.front();
}

// The print entries among the built-in templates, the list the filters and default layouts are
// checked against.
std::vector<TemplateCatalogEntry> builtinPrint()
{
    return printEntries(BUILTIN_TEMPLATES);
}

TEST(GallerySource, UserChoiceHoldsAndEmptyCollectionsShowBlank)
{
    struct Case
    {
        std::optional<GallerySource> chosen;
        bool hasCollections;
        GallerySource shown;
    };
    // A chosen Blank or Canvas holds either way; a chosen Collections shows Blank while none is
    // listed, and no choice shows Collections only when some are.
    const Case cases[] = {
        {std::nullopt, false, GallerySource::Blank},
        {std::nullopt, true, GallerySource::Collections},
        {GallerySource::Blank, true, GallerySource::Blank},
        {GallerySource::Canvas, false, GallerySource::Canvas},
        {GallerySource::Collections, false, GallerySource::Blank},
        {GallerySource::Collections, true, GallerySource::Collections},
    };
    for (const Case& c : cases)
        EXPECT_EQ(effectiveSource(c.chosen, c.hasCollections), c.shown) << int(c.shown);
}

TEST(PrintGallery, FreshPageCreatesTheBlankPortraitPage)
{
    PrintGalleryState state;
    ASSERT_TRUE(canCreatePrint(state, GallerySource::Blank, std::nullopt));
    // A fresh state makes the blank page {1200, 1800, false} with no content type; only the
    // digital pages set one.
    const GalleryCreation creation = printCreation(state, GallerySource::Blank, builtinPrint(), std::nullopt);
    ASSERT_TRUE(std::holds_alternative<CreateBlank>(creation));
    EXPECT_EQ(std::get<CreateBlank>(creation), (CreateBlank{{1200, 1800, false}, std::nullopt}));
    // The same state has nothing to create from the series list.
    EXPECT_FALSE(canCreatePrint(state, GallerySource::Collections, std::nullopt));
}

TEST(PrintGallery, NewPaperResetsOrientationAndFallsBackToTheDefaultLayout)
{
    const auto entries = builtinPrint();
    PrintGalleryState state;
    // Picking paper and orientation chooses a 5x7 layout and leaves the empty page.
    changeFilter(state, PrintFilter::Paper, "5x7", entries);
    changeFilter(state, PrintFilter::Orientation, "portrait", entries);
    ASSERT_TRUE(state.layoutId);
    EXPECT_EQ(catalogEntry(*state.layoutId).paperSize, "5x7");
    EXPECT_FALSE(state.emptyPage);

    // A new paper puts orientation back to FILTER_ALL and the layout falls to 4x6-1photo-C.
    changeFilter(state, PrintFilter::Paper, "6x4", entries);
    EXPECT_EQ(state.filters.orientation, FILTER_ALL);
    EXPECT_EQ(state.layoutId, "4x6-1photo-C");
}

TEST(PrintGallery, FiltersThatLeaveNothingDisableCreation)
{
    const auto entries = builtinPrint();
    PrintGalleryState state;
    // No built-in 3.5x5 layout has four or more photos, so the filtered list is empty, the layout
    // goes and Blank creates nothing.
    changeFilter(state, PrintFilter::Paper, "3.5x5", entries);
    changeFilter(state, PrintFilter::Photos, "4+", entries);
    EXPECT_TRUE(filterLayouts(entries, state.filters).empty());
    EXPECT_FALSE(state.layoutId);
    EXPECT_FALSE(canCreatePrint(state, GallerySource::Blank, std::nullopt));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(printCreation(state, GallerySource::Blank, entries, std::nullopt)));
}

TEST(PrintGallery, CurrentLayoutStaysWhileItPassesTheFilters)
{
    const auto entries = builtinPrint();
    PrintGalleryState state;
    selectLayout(state, catalogEntry("6x4-1photo-C"));
    // The chosen layout stays through "1" photo and "landscape", both of which it passes; "2"
    // photos excludes it, so a two-photo layout replaces it.
    changeFilter(state, PrintFilter::Photos, "1", entries);
    EXPECT_EQ(state.layoutId, "6x4-1photo-C");
    changeFilter(state, PrintFilter::Orientation, "landscape", entries);
    EXPECT_EQ(state.layoutId, "6x4-1photo-C");
    changeFilter(state, PrintFilter::Photos, "2", entries);
    ASSERT_TRUE(state.layoutId);
    EXPECT_EQ(catalogEntry(*state.layoutId).photoCount, 2);
}

TEST(PrintGallery, PhotoFilterTable)
{
    struct Case
    {
        const char* photos;
        int count;
        bool passes;
    };
    // "all" passes any count, a number passes only itself, and "4+" passes four and more.
    const Case cases[] = {
        {"all", 7, true}, {"1", 1, true}, {"1", 2, false}, {"3", 3, true}, {"4+", 3, false}, {"4+", 4, true}, {"4+", 9, true},
    };
    for (const Case& c : cases) {
        TemplateCatalogEntry entry;
        entry.paperSize = "6x4";
        entry.orientation = "landscape";
        entry.photoCount = c.count;
        // The filters are given as paper, orientation and photo count, so only the photo filter
        // varies here.
        EXPECT_EQ(passesPrintFilters(entry, {"6x4", FILTER_ALL, c.photos}), c.passes) << c.photos << " " << c.count;
    }
    TemplateCatalogEntry other;
    other.paperSize = "5x7";
    // Default filters reject this 5x7 entry, whose orientation and count are left unset.
    EXPECT_FALSE(passesPrintFilters(other, {}));
}

TEST(PrintGallery, CollectionsRememberTheirLayoutAndBlankResetsAll)
{
    const std::vector<TemplateCatalogEntry> entries = {
        catalogEntry("6x4-1photo-C"), catalogEntry("4x6-1photo-C"), catalogEntry("2x6-3photos-A")};
    const QString mariage = QStringLiteral("mariage");
    PrintGalleryState state;
    // With no remembered layout, opening a collection picks 4x6-1photo-C from its entries.
    openCollection(state, mariage, entries);
    EXPECT_EQ(state.layoutId, "4x6-1photo-C");
    // Choosing inside "mariage" remembers the layout for it and moves the paper filter to the
    // strip's paper.
    selectLayout(state, entries[2], mariage);
    EXPECT_EQ(state.filters.paper, entries[2].paperSize);
    openCollection(state, QStringLiteral("noel"), entries);
    EXPECT_EQ(state.layoutId, "4x6-1photo-C");
    // A layout chosen outside any collection is remembered by none.
    selectLayout(state, entries[0]);
    openCollection(state, mariage, entries);
    EXPECT_EQ(state.layoutId, "2x6-3photos-A");
    // A remembered layout the collection no longer has gives way to the default.
    openCollection(state, mariage, {entries[0], entries[1]});
    EXPECT_EQ(state.layoutId, "4x6-1photo-C");

    // Creating from the open collection names its slug and the layout now held, 4x6-1photo-C.
    const GalleryCreation fromCollection = printCreation(state, GallerySource::Collections, entries, mariage);
    EXPECT_EQ(std::get<CreateFromCollection>(fromCollection), (CreateFromCollection{"mariage", "4x6-1photo-C"}));
    // The same choice with no collection open creates nothing from the collections.
    EXPECT_FALSE(canCreatePrint(state, GallerySource::Collections, std::nullopt));

    // Back to blank: no layout, the empty page, and every filter at its default.
    resetToBlank(state);
    EXPECT_FALSE(state.layoutId);
    EXPECT_TRUE(state.emptyPage);
    EXPECT_EQ(state.filters, PrintFilters{});
}

TEST(PrintGallery, CanvasSourceNeedsAValidSize)
{
    struct Case
    {
        BlankCanvas canvas;
        bool creates;
    };
    // The rows put the accepted sides between 100 and 6000: widths 99, 6001 and 0 fail, while 100
    // by 6000 passes.
    const Case cases[] = {
        {{1200, 1800, true}, true}, {{99, 1800, false}, false}, {{100, 6000, false}, true}, {{6001, 1000, false}, false}, {{0, 1800, false}, false}};
    for (const Case& c : cases) {
        PrintGalleryState state;
        state.canvas = c.canvas;
        EXPECT_EQ(canCreatePrint(state, GallerySource::Canvas, std::nullopt), c.creates) << c.canvas.width;
        if (c.creates) {
            // The blank page takes the canvas unchanged, third field included.
            EXPECT_EQ(std::get<CreateBlank>(printCreation(state, GallerySource::Canvas, {}, std::nullopt)).canvas, c.canvas);
        }
    }
}

TEST(PrintGallery, BuiltinLayoutCreatesFromItsDocument)
{
    const auto entries = builtinPrint();
    PrintGalleryState state;
    selectLayout(state, catalogEntry("6x4-1photo-C"));
    // A chosen built-in layout turns the Blank source into a document made from that template.
    const GalleryCreation creation = printCreation(state, GallerySource::Blank, entries, std::nullopt);
    ASSERT_TRUE(std::holds_alternative<CreateFromTemplate>(creation));
    EXPECT_EQ(std::get<CreateFromTemplate>(creation).entry.id, "6x4-1photo-C");
}

TEST(PrintGallery, LayoutLabels)
{
    // Labels are read in French, so the expected strings are French.
    test::translations().changeLanguage(QStringLiteral("fr"));
    EXPECT_EQ(layoutLabel(catalogEntry("4x6-1photo-C")).text(), QStringLiteral("Portrait · photo carrée"));
    EXPECT_EQ(layoutLabel(catalogEntry("6x4-1photo-C")).text(), QStringLiteral("Paysage encadré"));
    EXPECT_EQ(layoutLabel(catalogEntry("2x6-3photos-A")).text(), QStringLiteral("Bandelette · photos carrées"));
    TemplateCatalogEntry entry = catalogEntry("6x4-1photo-C");
    // Under another id the named label gives way to reference, orientation and photo count, with
    // "photo" singular for one.
    entry.id = "other";
    entry.reference = "H2A";
    entry.photoCount = 2;
    EXPECT_EQ(layoutLabel(entry).text(), QStringLiteral("H2A · Paysage · 2 photos"));
    entry.photoCount = 1;
    entry.orientation = "half-portrait";
    EXPECT_EQ(layoutLabel(entry).text(), QStringLiteral("H2A · Demi-portrait · 1 photo"));
    EXPECT_TRUE(isMostPopular(catalogEntry("4x6-1photo-C")));
    EXPECT_FALSE(isMostPopular(catalogEntry("6x4-1photo-C")));
    // The "x" of a paper size is shown as "×".
    EXPECT_EQ(paperLabel("3.5x5"), QStringLiteral("3.5×5"));
}

TEST(PrintGallery, ThumbnailSizeClampsItsFactor)
{
    // The factor scales every measure: at 120, 173 becomes 207.6 and is rounded to 208.
    EXPECT_EQ(thumbnailSizeStyle(100), (ThumbnailSizeStyle{270, 315, 145, 173, 135}));
    EXPECT_EQ(thumbnailSizeStyle(120), (ThumbnailSizeStyle{324, 378, 174, 208, 162}));
    // Outside the range the factor is clamped: 60 gives what 100 gives and 400 what 150 gives.
    EXPECT_EQ(thumbnailSizeStyle(60), thumbnailSizeStyle(100));
    EXPECT_EQ(thumbnailSizeStyle(400), thumbnailSizeStyle(150));
}

// ---- series ------------------------------------------------------------------

CollectionTemplateItem item(const char* slug, const char* nom, std::string_view layoutId, QStringList occasions = {},
    const char* theme = "floral")
{
    // The theme name is the slug upper-cased, so "floral" shows as "FLORAL", and the thumbnail
    // path is built from the layout id.
    CollectionTemplateItem one;
    one.collectionSlug = QLatin1String(slug);
    one.collectionNom = QString::fromUtf8(nom);
    one.themeSlug = QLatin1String(theme);
    one.themeNom = QString::fromLatin1(theme).toUpper();
    one.occasions = occasions;
    one.entry = catalogEntry(layoutId);
    one.thumbnail = QStringLiteral("thumbs/%1.webp").arg(QString::fromStdString(one.entry.id));
    one.provenance = QStringLiteral("decline");
    return one;
}

CollectionFormatItem format(const char* slug, const char* formatId, int width, int height)
{
    // Name and theme slug are both the collection slug, so the series name of a format-only
    // collection is its slug.
    CollectionFormatItem one;
    one.collectionSlug = QLatin1String(slug);
    one.collectionNom = QLatin1String(slug);
    one.themeSlug = QLatin1String(slug);
    one.formatId = QLatin1String(formatId);
    one.width = width;
    one.height = height;
    one.patron = QStringLiteral("screens/%1.json").arg(QLatin1String(formatId));
    return one;
}

TEST(GallerySeries, PrintSeriesGroupBySlugAndSortByLocalName)
{
    CollectionTemplateItem named = item("zen", "Zen", "6x4-1photo-C", {"mariage"});
    // A German name for "zen" only, to see that the local name wins under that language.
    named.i18n = QHash<QString, QString>{{QStringLiteral("de"), QStringLiteral("Alpen")}};
    const std::vector<CollectionTemplateItem> items = {
        named,
        item("boheme", "Bohème", "6x4-1photo-C", {"anniversaire"}),
        item("zen", "Zen", "4x6-1photo-C", {"bapteme", "mariage"}),
        item("zen", "Zen", "4x6-1photo-C"), // the same layout twice
        item("zen", "Zen", "story-A"),
    };
    // Items are grouped by slug into two series and sorted by name, Bohème before Zen.
    const auto fr = printCollectionSeries(items, QStringLiteral("fr"));
    ASSERT_EQ(fr.size(), 2u);
    EXPECT_EQ(fr[0].name, QStringLiteral("Bohème"));
    EXPECT_EQ(fr[1].slug, QStringLiteral("zen"));
    ASSERT_EQ(fr[1].cards.size(), 2u) << "one card per layout, video layouts left out";
    EXPECT_EQ(fr[1].cover.entry.id, "4x6-1photo-C");
    // Occasions are merged in first-seen order without repeats: "mariage" from the first zen item,
    // then "bapteme".
    EXPECT_EQ(fr[1].occasions, (QStringList{"mariage", "bapteme"}));
    EXPECT_EQ(fr[1].theme, QStringLiteral("FLORAL"));

    const auto de = printCollectionSeries(items, QStringLiteral("de"));
    // Under German, "zen" is named Alpen and so sorts before Bohème.
    EXPECT_EQ(de[0].name, QStringLiteral("Alpen"));
}

TEST(GallerySeries, FiltersByThemeAndOccasion)
{
    const std::vector<CollectionTemplateItem> items = {
        item("a", "A", "6x4-1photo-C", {"mariage"}, "floral"),
        item("b", "B", "6x4-1photo-C", {"noel"}, "neon"),
        item("c", "C", "6x4-1photo-C", {"mariage", "noel"}, "neon"),
    };
    const auto series = printCollectionSeries(items, QStringLiteral("fr"));
    const auto headings = headingsOf(series);
    // Each theme appears once, as slug and name, as do the occasions.
    EXPECT_EQ(seriesThemes(headings), (std::vector<SeriesFilterOption>{{"floral", "FLORAL"}, {"neon", "NEON"}}));
    EXPECT_EQ(seriesOccasions(headings), (QStringList{"mariage", "noel"}));
    struct Case
    {
        const char* theme;
        const char* occasion;
        QStringList slugs;
    };
    // "all" turns a filter off; a collection must match both filters, and no collection is both
    // floral and for "noel".
    const Case cases[] = {
        {"all", "all", {"a", "b", "c"}},
        {"neon", "all", {"b", "c"}},
        {"all", "mariage", {"a", "c"}},
        {"neon", "mariage", {"c"}},
        {"floral", "noel", {}},
    };
    for (const Case& c : cases) {
        QStringList slugs;
        for (const PrintCollectionSeries* one : filterSeries(series, QLatin1String(c.theme), QLatin1String(c.occasion)))
            slugs << one->slug;
        EXPECT_EQ(slugs, c.slugs) << c.theme << " " << c.occasion;
    }
}

TEST(GallerySeries, VideoMembersHideTheSameFormatOfTheirCollection)
{
    const std::vector<CollectionTemplateItem> items = {item("zen", "Zen", "square-A"), item("zen", "Zen", "6x4-1photo-C")};
    const std::vector<CollectionFormatItem> videos = {
        format("zen", "video-square", 1080, 1080), format("zen", "video-story", 1080, 1920), format("neon", "video-square", 1080, 1080)};
    const std::vector<CollectionFormatItem> screens = {format("zen", "screen-portrait", 1080, 1920), format("zen", "screen-landscape", 1920, 1080)};

    // Video series cover both collections, "neon" with a video format alone ahead of "zen".
    const auto video = digitalCollectionSeries(DigitalCanvasKind::Video, items, screens, videos, QStringLiteral("fr"));
    ASSERT_EQ(video.size(), 2u);
    EXPECT_EQ(video[0].slug, QStringLiteral("neon"));
    const DigitalCollectionSeries& zen = video[1];
    QStringList keys;
    for (const DigitalVariant& variant : zen.variants)
        keys << variant.key;
    // The square member stands in for zen's video-square format, which is not listed again;
    // video-story has no member and stays as a format.
    EXPECT_EQ(keys, (QStringList{"member:square-A", "support:video-story"}));
    EXPECT_EQ(zen.cover.key, QStringLiteral("support:video-story"));
    // The member variant carries the hidden format's id and size.
    EXPECT_EQ(zen.variants[0].formatId, QStringLiteral("video-square"));
    EXPECT_EQ(zen.variants[0].width, 1080);

    const auto screen = digitalCollectionSeries(DigitalCanvasKind::Screen, items, screens, videos, QStringLiteral("fr"));
    // Only zen has screen formats; its two screens are its variants and the landscape one is the
    // cover.
    ASSERT_EQ(screen.size(), 1u);
    EXPECT_EQ(screen[0].variants.size(), 2u);
    EXPECT_EQ(screen[0].cover.formatId, QStringLiteral("screen-landscape"));
}

TEST(DigitalGallery, CreationFollowsTheChoice)
{
    const std::vector<CollectionTemplateItem> items = {item("zen", "Zen", "square-A")};
    const std::vector<CollectionFormatItem> videos = {format("zen", "video-story", 1080, 1920)};
    const auto series = digitalCollectionSeries(DigitalCanvasKind::Video, items, {}, videos, QStringLiteral("fr"));
    const DigitalCollectionSeries& zen = series.at(0);
    const auto layouts = videoLayoutsOf(BUILTIN_TEMPLATES, "video-story");
    ASSERT_FALSE(layouts.empty());

    DigitalGalleryState state = freshDigitalState(DigitalCanvasKind::Video);
    // A fresh video state starts on the video-story format.
    EXPECT_EQ(state.format, "video-story");
    // Blank, the empty format.
    EXPECT_EQ(std::get<CreateBlank>(digitalCreation(state, GallerySource::Blank, nullptr, layouts)),
        (CreateBlank{{1080, 1920, false}, ContentType::Video}));
    // Blank, a video layout.
    chooseVideoLayout(state, layouts.front().id);
    EXPECT_EQ(digitalProjectSize(state, GallerySource::Blank, nullptr, layouts), QSize(1080, 1920));
    EXPECT_EQ(std::get<CreateFromTemplate>(digitalCreation(state, GallerySource::Blank, nullptr, layouts)).entry.id,
        layouts.front().id);
    // Another format drops the layout.
    chooseFormat(state, "video-square");
    EXPECT_FALSE(state.videoLayoutId);
    // Collections: nothing until a variant is chosen; then the cover, then a member.
    EXPECT_FALSE(canCreateDigital(state, GallerySource::Collections, &zen));
    // Opening the collection selects its cover, the video-story format, so creation comes from
    // that format.
    openDigitalCollection(state, zen);
    EXPECT_EQ(std::get<CreateFromCollectionFormat>(digitalCreation(state, GallerySource::Collections, &zen, layouts)),
        (CreateFromCollectionFormat{"zen", "video-story", true}));
    // The member variant gives the square size and creates from the collection's square-A member.
    selectVariant(state, zen.variants[0]);
    EXPECT_EQ(digitalProjectSize(state, GallerySource::Collections, &zen, layouts), QSize(1080, 1080));
    EXPECT_EQ(std::get<CreateFromCollection>(digitalCreation(state, GallerySource::Collections, &zen, layouts)),
        (CreateFromCollection{"zen", "square-A"}));
    // Reopening the collection finds the member again.
    resetDigitalToBlank(state);
    openDigitalCollection(state, zen);
    EXPECT_EQ(state.variantKey, QStringLiteral("member:square-A"));
    // Canvas.
    state.canvas = {99, 500, false};
    // A 99-pixel side fails here as on the print page; 800 by 500 makes a video blank page.
    EXPECT_FALSE(canCreateDigital(state, GallerySource::Canvas, &zen));
    state.canvas = {800, 500, false};
    EXPECT_EQ(std::get<CreateBlank>(digitalCreation(state, GallerySource::Canvas, &zen, layouts)),
        (CreateBlank{{800, 500, false}, ContentType::Video}));
}

} // namespace
} // namespace vellumo
