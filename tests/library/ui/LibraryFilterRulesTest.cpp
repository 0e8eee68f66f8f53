// The image library's filter rules on hand-made elements: what each filter
// lets through, what the store is asked, the facets a view offers and the
// orientation the canvas prefers.

#include "library/ui/LibraryFilterRules.h"

#include "LibraryTestSupport.h"

#include <gtest/gtest.h>

namespace vellumo::test {
namespace {

// Minimal catalogue ornament whose name equals its id. Its non-empty file_path makes it a picture
// rather than a generated background; each case then reshapes it as needed.
LibraryElement ruleElement(const QString& id, const char* source = ELEMENT_SOURCE_CATALOG)
{
    LibraryElement e;
    e.id = id;
    e.name = id;
    e.source = QString::fromLatin1(source);
    e.kind = QString::fromLatin1(ELEMENT_KIND_ORNAMENT);
    e.file_path = id + QStringLiteral(".png");
    return e;
}

// State opened on a view and a catalogue tab. The tab defaults to "ornements", so cases that do
// not set one never fall under the backgrounds tab's rules.
ImageLibraryState ruleState(const QString& view, const QString& tab = QStringLiteral("ornements"))
{
    ImageLibraryState s;
    s.view = view;
    s.catalogTab = tab;
    return s;
}

// One post-filter case. set adjusts the state and shape adjusts the element. usedKnown decides
// whether the placed pieces are passed at all, and passes is the predicate's expected answer.
struct PostFilterCase
{
    const char* name;
    std::function<void(ImageLibraryState&)> set;
    std::function<void(LibraryElement&)> shape;
    bool usedKnown;
    bool passes;
};

TEST(LibraryFilterRules, PostFilterLetsThroughWhatEachFilterAsks)
{
    UsedPieces used;
    // Catalogue pieces are matched as used by id.
    used.catalogue = {QStringLiteral("placed-piece")};
    // User images are matched as used by their content_hash against these fingerprints.
    used.empreintes = {QStringLiteral("placed-hash")};
    auto userView = [](ImageLibraryState& s) { s.view = QStringLiteral("user"); };
    auto asUser = [](LibraryElement& e) { e.source = QString::fromLatin1(ELEMENT_SOURCE_USER); };
    const std::vector<PostFilterCase> cases = {
        {"free-form piece among the catalogue's backgrounds",
            [](ImageLibraryState& s) { s.catalogTab = QStringLiteral("fonds"); },
            [](LibraryElement& e) { e.collection_type = QStringLiteral("libre"); }, false, false},
        {"signed piece among the catalogue's backgrounds",
            [](ImageLibraryState& s) { s.catalogTab = QStringLiteral("fonds"); },
            [](LibraryElement& e) { e.collection_type = QStringLiteral("signee"); }, false, true},
        {"one of the colours asked", [](ImageLibraryState& s) { s.filters.colours = {QStringLiteral("rouge"), QStringLiteral("bleu")}; },
            [](LibraryElement& e) { e.color_tags = {QStringLiteral("bleu")}; }, false, true},
        {"none of the colours asked", [](ImageLibraryState& s) { s.filters.colours = {QStringLiteral("rouge")}; },
            [](LibraryElement& e) { e.color_tags = {QStringLiteral("vert")}; }, false, false},
        {"untagged asked, image has a tag",
            [&](ImageLibraryState& s) {
                // The untagged filter only applies in the user view, so these cases switch view
                // and make the element a user image.
                userView(s);
                s.filters.untagged = true;
            },
            [&](LibraryElement& e) {
                asUser(e);
                // A single tag is enough to exclude the image. The next case shows that a free tag
                // excludes it too.
                e.tags = {QStringLiteral("fleurs")};
            },
            false, false},
        {"untagged asked, image has a free tag",
            [&](ImageLibraryState& s) {
                userView(s);
                s.filters.untagged = true;
            },
            [&](LibraryElement& e) {
                asUser(e);
                e.free_tags = {QStringLiteral("mariage Léa")};
            },
            false, false},
        {"untagged asked, image has none",
            [&](ImageLibraryState& s) {
                userView(s);
                s.filters.untagged = true;
            },
            asUser, false, true},
        {"untagged ignored outside the user's images",
            [](ImageLibraryState& s) {
                // In the catalogue view untagged is ignored. The colour is added so a predicate
                // still exists, and the red colour tag lets the element through.
                s.filters.untagged = true;
                s.filters.colours = {QStringLiteral("rouge")};
            },
            [](LibraryElement& e) {
                e.tags = {QStringLiteral("fleurs")};
                e.color_tags = {QStringLiteral("rouge")};
            },
            false, true},
        {"used asked, piece placed", [](ImageLibraryState& s) { s.filters.usage = QStringLiteral("utilises"); },
            [](LibraryElement& e) { e.id = QStringLiteral("placed-piece"); }, true, true},
        {"used asked, piece never placed", [](ImageLibraryState& s) { s.filters.usage = QStringLiteral("utilises"); },
            [](LibraryElement&) {}, true, false},
        {"never used asked, piece placed", [](ImageLibraryState& s) { s.filters.usage = QStringLiteral("jamais"); },
            [](LibraryElement& e) { e.id = QStringLiteral("placed-piece"); }, true, false},
        {"used asked, user image placed by its fingerprint", [](ImageLibraryState& s) { s.filters.usage = QStringLiteral("utilises"); },
            [&](LibraryElement& e) {
                asUser(e);
                e.content_hash = QStringLiteral("placed-hash");
            },
            true, true},
        {"never used asked, user image without a fingerprint", [](ImageLibraryState& s) { s.filters.usage = QStringLiteral("jamais"); },
            asUser, true, false},
        {"usage ignored until the placed pieces are known", [](ImageLibraryState& s) {
             // With usedKnown false the usage filter is skipped. The search "piece" matches the
             // element's name, so the element passes even though it was never placed.
             s.filters.usage = QStringLiteral("utilises");
             s.filters.search = QStringLiteral("piece");
         },
            [](LibraryElement&) {}, false, true},
        {"search in the name", [](ImageLibraryState& s) { s.filters.search = QStringLiteral("  couronne "); },
            [](LibraryElement& e) { e.name = QStringLiteral("Couronne de fleurs"); }, false, true},
        {"search matching nothing", [](ImageLibraryState& s) { s.filters.search = QStringLiteral("licorne"); },
            [](LibraryElement&) {}, false, false},
    };
    // Each case starts from the catalogue view, "ornements" tab, and an ornament named "piece".
    for (const PostFilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        ImageLibraryState state = ruleState(QStringLiteral("catalog"));
        c.set(state);
        LibraryElement e = ruleElement(QStringLiteral("piece"));
        c.shape(e);
        const ElementPredicate check =
            postFilterFor(state, c.usedKnown ? std::optional<UsedPieces>(used) : std::nullopt, nullptr, QStringLiteral("fr"));
        // Every case sets at least one filter that applies, so a predicate must be returned before
        // it is called.
        ASSERT_TRUE(bool(check));
        EXPECT_EQ(check(e), c.passes);
    }
}

TEST(LibraryFilterRules, NothingToCheckGivesNoPostFilter)
{
    // A blank search and a usage filter whose placed pieces are not yet known leave nothing to
    // check, so no predicate is built. Turning on untagged in the user view is enough to get one.
    ImageLibraryState state = ruleState(QStringLiteral("user"));
    state.filters.search = QStringLiteral("   ");
    state.filters.usage = QStringLiteral("jamais"); // not known yet
    EXPECT_FALSE(bool(postFilterFor(state, std::nullopt, nullptr, QStringLiteral("fr"))));
    state.filters.untagged = true;
    EXPECT_TRUE(bool(postFilterFor(state, std::nullopt, nullptr, QStringLiteral("fr"))));
}

TEST(LibraryFilterRules, StoreFiltersFollowTheTabAndTheChosenCollection)
{
    LibraryCollection boheme;
    boheme.id = QStringLiteral("boheme");
    boheme.invitedIds = {QStringLiteral("invitee")};
    boheme.suggested = {ruleElement(QStringLiteral("fond-suggere"))};
    const std::vector<LibraryCollection> collections = {boheme};

    // The backgrounds tab asks for backgrounds whatever the type filter says.
    ImageLibraryState fonds = ruleState(QStringLiteral("catalog"), QStringLiteral("fonds"));
    // The type filter asks for logos, yet the "fonds" tab forces the kind to backgrounds. The
    // orientation is passed through unchanged.
    fonds.filters.type = QString::fromLatin1(ELEMENT_KIND_LOGO);
    fonds.filters.orientation = QStringLiteral("portrait");
    ElementFilters f = storeFiltersFor(fonds, collections);
    EXPECT_EQ(f.kind, QString::fromLatin1(ELEMENT_KIND_BACKGROUND));
    EXPECT_EQ(f.orientation, QStringLiteral("portrait"));

    ImageLibraryState catalog = ruleState(QStringLiteral("catalog"), QStringLiteral("collections"));
    catalog.filters.type = QString::fromLatin1(ELEMENT_KIND_ORNAMENT);
    catalog.filters.collection = QStringLiteral("boheme");
    catalog.filters.motif = QStringLiteral("fleurs");
    catalog.filters.material = QStringLiteral("bois");
    catalog.filters.occasion = QStringLiteral("mariage");
    f = storeFiltersFor(catalog, collections);
    EXPECT_EQ(f.kind, QString::fromLatin1(ELEMENT_KIND_ORNAMENT));
    EXPECT_EQ(f.collection_id, QStringLiteral("boheme"));
    // The collection's invited ids come first, followed by the ids of its suggested elements, in
    // that order.
    EXPECT_EQ(f.includeIds, QStringList({QStringLiteral("invitee"), QStringLiteral("fond-suggere")}));
    EXPECT_EQ(f.tags, QStringList {QStringLiteral("fleurs")});
    EXPECT_EQ(f.material_tags, QStringList {QStringLiteral("bois")});
    EXPECT_EQ(f.occasion_tags, QStringList {QStringLiteral("mariage")});

    // The user's images belong to no collection: the filter left over from
    // the catalogue does not empty their view.
    ImageLibraryState user = catalog;
    // The same filters in the user view drop both the collection and the ids it would add.
    user.view = QStringLiteral("user");
    f = storeFiltersFor(user, collections);
    EXPECT_FALSE(f.collection_id.has_value());
    EXPECT_TRUE(f.includeIds.isEmpty());
}

TEST(LibraryFilterRules, ColourAdaptablePiecesAreTintableAndNotAlreadyOfTheColour)
{
    const QStringList rouge = {QStringLiteral("rouge")};
    // A piece adapts to the asked colours only if it is tintable, matches the search and is not
    // already tagged with one of those colours. The four checks flip one condition at a time.
    LibraryElement e = ruleElement(QStringLiteral("couronne"));
    EXPECT_FALSE(adaptsToColours(e, rouge, {}, nullptr, QStringLiteral("fr")));
    e.tintable = true;
    EXPECT_TRUE(adaptsToColours(e, rouge, {}, nullptr, QStringLiteral("fr")));
    EXPECT_FALSE(adaptsToColours(e, rouge, QStringLiteral("licorne"), nullptr, QStringLiteral("fr")));
    e.color_tags = rouge;
    EXPECT_FALSE(adaptsToColours(e, rouge, {}, nullptr, QStringLiteral("fr")));
}

TEST(LibraryFilterRules, BackgroundFacetsLeaveOutOrnamentsFreeFormAndGeneratedPieces)
{
    // Builds a portrait element of the given kind whose only motif is a unique tag, so each facet
    // set shows which elements were counted.
    auto tagged = [](const QString& id, const char* kind, const QString& motif) {
        LibraryElement e = ruleElement(id);
        e.kind = QString::fromLatin1(kind);
        e.tags = {motif};
        e.orientation = QStringLiteral("portrait");
        return e;
    };
    LibraryElement libre = tagged(QStringLiteral("libre"), ELEMENT_KIND_BACKGROUND, QStringLiteral("m-libre"));
    libre.collection_type = QStringLiteral("libre");
    LibraryElement generated = tagged(QStringLiteral("genere"), ELEMENT_KIND_BACKGROUND, QStringLiteral("m-genere"));
    // A fond description and no file make this a generated background.
    generated.fond = Json {{"type", "degrade"}};
    generated.file_path.clear();
    const LibraryElements catalog = {tagged(QStringLiteral("fond"), ELEMENT_KIND_BACKGROUND, QStringLiteral("m-fond")),
        tagged(QStringLiteral("orn"), ELEMENT_KIND_ORNAMENT, QStringLiteral("m-orn")), libre, generated};
    const LibraryElements mine = {tagged(QStringLiteral("mien"), ELEMENT_KIND_LOGO, QStringLiteral("m-mien"))};

    // On "fonds" only the plain background counts: the ornament, the free-form piece and the
    // generated one are all left out. On "ornements" only the ornament counts.
    EXPECT_EQ(facetsOf(ruleState(QStringLiteral("catalog"), QStringLiteral("fonds")), catalog, mine).motifs,
        QSet<QString> {QStringLiteral("m-fond")});
    EXPECT_EQ(facetsOf(ruleState(QStringLiteral("catalog"), QStringLiteral("ornements")), catalog, mine).motifs,
        QSet<QString> {QStringLiteral("m-orn")});
    // The collections tab counts all four catalogue elements.
    EXPECT_EQ(facetsOf(ruleState(QStringLiteral("catalog"), QStringLiteral("collections")), catalog, mine).motifs.size(), 4);
    // The user view takes its facets from the user's elements only, here a single logo.
    const LibraryFacets user = facetsOf(ruleState(QStringLiteral("user")), catalog, mine);
    EXPECT_EQ(user.motifs, QSet<QString> {QStringLiteral("m-mien")});
    EXPECT_EQ(user.orientations, QSet<QString> {QStringLiteral("portrait")});
}

TEST(LibraryFilterRules, PreferredOrientationFollowsTheFilterThenTheCanvas)
{
    struct Case
    {
        const char* filter;
        const char* contentType;
        double width, height;
        const char* expected;
    };
    // A set orientation filter wins. Otherwise a layout compares width with height, so 1800 × 1200
    // gives landscape. A screen uses its own names, and 1920 × 1920 counts as landscape. A zero
    // dimension gives no preference.
    const Case cases[] = {
        {"square", "layout", 1800, 1200, "square"},
        {"", "layout", 1800, 1200, "landscape"},
        {"", "layout", 1200, 1800, "portrait"},
        {"", "layout", 0, 0, ""},
        {"", "screen", 1080, 1920, "screen-portrait"},
        {"", "screen", 1920, 1920, "screen-landscape"},
        {"", "screen", 1920, 0, ""},
    };
    for (const Case& c : cases) {
        LibraryFilterState f;
        f.orientation = QLatin1String(c.filter);
        EXPECT_EQ(preferredOrientationFor(f, QLatin1String(c.contentType), c.width, c.height), QLatin1String(c.expected))
            << c.contentType << ' ' << c.width << 'x' << c.height;
    }
}

} // namespace
} // namespace vellumo::test
