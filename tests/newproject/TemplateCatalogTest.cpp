// The index of built-in layouts: its shape as the galleries and the
// collections rely on it, and the popular and preselected layouts.

#include "NewProjectTestSupport.h"

#include "newproject/TemplateCatalog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace vellumo;
using vellumo::test::catalogEntry;

namespace {

// Keeps the rows' order, so comparisons check order as well as membership.
std::vector<std::string> idsOf(const std::vector<TemplateCatalogEntry>& entries)
{
    std::vector<std::string> ids;
    for (const auto& e : entries)
        ids.push_back(e.id);
    return ids;
}

// Copies rows by id in the order given; an unknown id throws through catalogEntry.
std::vector<TemplateCatalogEntry> entries(std::initializer_list<std::string_view> ids)
{
    std::vector<TemplateCatalogEntry> out;
    for (std::string_view id : ids)
        out.push_back(catalogEntry(id));
    return out;
}

} // namespace

// Rows are classed in order: a set contentType means video, then the "strip" orientation, then
// landscape, with anything else counted as portrait. The totals 36 + 40 + 2 + 9 add up to the 87
// rows.
TEST(TemplateCatalog, CountsByClassAndZones)
{
    ASSERT_EQ(TEMPLATE_CATALOG.size(), 87u);
    int landscape = 0, portrait = 0, strips = 0, videos = 0, zones = 0;
    for (const auto& e : TEMPLATE_CATALOG) {
        SCOPED_TRACE(e.id);
        zones += static_cast<int>(e.zones.size());
        // Since photoCount equals each row's zone count, the 165 zones are also the sum of the
        // photo counts.
        EXPECT_EQ(e.photoCount, static_cast<int>(e.zones.size()));
        if (e.contentType) {
            ++videos;
            EXPECT_EQ(e.contentType, "video");
            EXPECT_EQ(e.videoFormat, e.format);
            EXPECT_EQ(e.paperSize, e.format);
            EXPECT_EQ(e.zones.size(), 1u);
        } else if (e.orientation == "strip") {
            ++strips;
        } else {
            (e.orientation == "landscape" ? landscape : portrait)++;
        }
        // The two-cut flag is set exactly on strips.
        EXPECT_EQ(e.twoCutEnabled, e.orientation == "strip");
        EXPECT_EQ(e.source, "builtin");
        EXPECT_EQ(e.bgColor, "#ffffff");
        // The file name comes from the format, not from the id. Format 3.5x5 with id
        // 3,5x5-1photo-C gives 3.5x5/3,5x5-1photo-C.vlmdoc.
        EXPECT_EQ(e.file, e.format + "/" + e.id + ".vlmdoc");
        // The tags are the format, the orientation and the count with " photo(s)", so three zones
        // give "3 photo(s)".
        EXPECT_EQ(e.tags, (std::vector<std::string>{e.format, e.orientation,
                              std::to_string(e.photoCount) + " photo(s)"}));
        for (const auto& z : e.zones) {
            EXPECT_GE(z.rotation, 0);
            EXPECT_LT(z.rotation, 360);
        }
    }
    EXPECT_EQ(landscape, 36);
    EXPECT_EQ(portrait, 40);
    EXPECT_EQ(strips, 2);
    EXPECT_EQ(videos, 9);
    EXPECT_EQ(zones, 165);
}

TEST(TemplateCatalog, FormatsInDisplayOrder)
{
    std::vector<std::string> formats;
    std::set<std::string> ids, files;
    for (const auto& e : TEMPLATE_CATALOG) {
        // A format is added only when it changes. A format that came back later in the index would
        // appear twice, so the list also checks that each format's rows sit together.
        if (formats.empty() || formats.back() != e.format)
            formats.push_back(e.format);
        ids.insert(e.id);
        files.insert(e.file);
    }
    EXPECT_EQ(formats, (std::vector<std::string>{"9x6", "8x6", "7x5", "6x4", "5x3.5", "video-landscape",
                           "video-square", "6x9", "6x8", "5x7", "4x6", "3.5x5", "video-portrait", "video-story",
                           "2x6"}));
    // Both sets having 87 members means no two rows share an id or a file.
    EXPECT_EQ(ids.size(), 87u);
    EXPECT_EQ(files.size(), 87u);
    EXPECT_EQ(idsOf({TEMPLATE_CATALOG.begin(), TEMPLATE_CATALOG.begin() + 8}),
        (std::vector<std::string>{"9x6-1photo-A", "9x6-1photo-B", "9x6-1photo-C", "9x6-1photo-D",
            "9x6-2photos-A", "9x6-3photos-A", "9x6-3photos-B", "9x6-3photos-C"}));
    EXPECT_EQ(idsOf({TEMPLATE_CATALOG.end() - 2, TEMPLATE_CATALOG.end()}),
        (std::vector<std::string>{"2x6-3photos-A", "2x6-3photos-B"}));
}

TEST(TemplateCatalog, RowsTheCollectionsAndGalleriesRelyOn)
{
    // Two papers carry the reference P1C, and only the 4x6 row leads its group.
    const auto& p1c4x6 = catalogEntry("4x6-1photo-C");
    const auto& p1cSmall = catalogEntry("3,5x5-1photo-C");
    EXPECT_EQ(p1c4x6.reference, "P1C");
    EXPECT_TRUE(p1c4x6.chefDeGroupe);
    EXPECT_EQ(p1cSmall.reference, "P1C");
    EXPECT_FALSE(p1cSmall.chefDeGroupe);
    // The id keeps the comma, while the folder and paperSize use a dot.
    EXPECT_EQ(p1cSmall.file, "3.5x5/3,5x5-1photo-C.vlmdoc");
    EXPECT_EQ(p1cSmall.paperSize, "3.5x5");

    std::vector<std::string> p1f;
    for (const auto& e : TEMPLATE_CATALOG)
        if (e.reference == "P1F")
            p1f.push_back(e.id);
    EXPECT_EQ(p1f, std::vector<std::string>{"3,5x5-1photo-B"});

    const auto& sevenByFive = catalogEntry("7x5-1photo-A");
    // The 7x5 row's paper size is written the other way round, as 5x7.
    EXPECT_EQ(sevenByFive.paperSize, "5x7");
    EXPECT_EQ(sevenByFive.width, 2100);
    EXPECT_EQ(sevenByFive.height, 1500);
    EXPECT_EQ(catalogEntry("5x3.5-2photos-A").file, "5x3.5/5x3.5-2photos-A.vlmdoc");

    const auto& strip = catalogEntry("2x6-3photos-B");
    EXPECT_EQ(strip.reference, "B3B");
    EXPECT_EQ(strip.groupe, "GB3");
    EXPECT_TRUE(strip.chefDeGroupe);
    // The strip row prints on 6x4 paper.
    EXPECT_EQ(strip.paperSize, "6x4");

    const auto& square = catalogEntry("square-A");
    // The video-square row is classed with landscape orientation.
    EXPECT_EQ(square.orientation, "landscape");
    EXPECT_EQ(square.format, "video-square");
    EXPECT_EQ(square.file, "video-square/square-A.vlmdoc");

    // Turned zones are stored 0 to 360: −3.2° reads 356.8.
    const auto& tilted = catalogEntry("6x8-2photos-B");
    EXPECT_DOUBLE_EQ(tilted.zones[0].rotation, 356.8);
    EXPECT_DOUBLE_EQ(tilted.zones[1].rotation, 6.6);
}

// The radius of a zone, in pixels, as the index gives it.
TEST(TemplateCatalog, CornerRadiiPerPaper)
{
    // r is a fraction of the entry's width, so r times width must give the pixel radius within
    // 1e-9. Rows with no rounding still carry an r of 0 rather than none.
    struct Case
    {
        const char* id;
        double px;
    };
    for (const Case& c : std::initializer_list<Case>{{"9x6-1photo-D", 48}, {"8x6-2photos-A", 45},
             {"7x5-3photos-A", 39}, {"6x4-3photos-C", 32}, {"5x3.5-2photos-A", 27}, {"6x9-4photos-A", 48},
             {"5x7-1photo-C", 39}, {"3,5x5-1photo-B", 27}, {"2x6-3photos-A", 32}, {"6x4-1photo-C", 0},
             {"9x6-1photo-A", 0}, {"8x6-1photo-B", 0}, {"4x6-1photo-A", 0}, {"landscape-A", 0},
             {"square-A", 24}, {"square-C", 540}, {"portrait-A", 0}, {"portrait-B", 26}, {"story-B", 31}}) {
        SCOPED_TRACE(c.id);
        const auto& e = catalogEntry(c.id);
        for (const auto& z : e.zones) {
            ASSERT_TRUE(z.r.has_value());
            EXPECT_NEAR(*z.r * e.width, c.px, 1e-9);
            EXPECT_FALSE(z.radii.has_value());
        }
    }
    // landscape-B instead carries four corner radii, scaled here by 1920: the first two are 47 px
    // and the last two are 0.
    const auto& vhb = catalogEntry("landscape-B");
    ASSERT_TRUE(vhb.zones[0].radii.has_value());
    const auto& radii = *vhb.zones[0].radii;
    EXPECT_NEAR(radii[0] * 1920, 47, 1e-9);
    EXPECT_NEAR(radii[1] * 1920, 47, 1e-9);
    EXPECT_EQ(radii[2], 0);
    EXPECT_EQ(radii[3], 0);
}

TEST(TemplateCatalog, PopularLayoutsKeepTheirOrderAndSkipVideos)
{
    // The result follows a fixed popular order, not input order. The input 2x6, 9x6, 6x4 still
    // yields 6x4 before 2x6.
    EXPECT_EQ(idsOf(popularLayouts(TEMPLATE_CATALOG)),
        (std::vector<std::string>{"4x6-1photo-C", "6x4-1photo-C", "2x6-3photos-A"}));
    EXPECT_EQ(idsOf(popularLayouts(entries({"2x6-3photos-A", "9x6-1photo-A", "6x4-1photo-C"}))),
        (std::vector<std::string>{"6x4-1photo-C", "2x6-3photos-A"}));

    // The row keeps its video content type, so giving it a popular id does not get it chosen.
    TemplateCatalogEntry videoNamedLikeAPrint = catalogEntry("story-A");
    videoNamedLikeAPrint.id = "4x6-1photo-C";
    EXPECT_TRUE(popularLayouts({videoNamedLikeAPrint}).empty());
    EXPECT_TRUE(popularLayouts(entries({"9x6-1photo-A", "6x9-3photos-D"})).empty());
    EXPECT_TRUE(popularLayouts({}).empty());
}

TEST(TemplateCatalog, DefaultLayoutByRule)
{
    TemplateCatalogEntry collectionP1cOn6x4 = catalogEntry("5x7-1photo-C");
    collectionP1cOn6x4.id = "collection-P1C";
    collectionP1cOn6x4.paperSize = "6x4";
    TemplateCatalogEntry videoP1c = catalogEntry("story-B");
    videoP1c.reference = "P1C";
    videoP1c.paperSize = "6x4";

    struct Case
    {
        const char* name;
        std::vector<TemplateCatalogEntry> list;
        std::optional<std::string> expected;
    };
    // The cases trace the rule order. A P1C row on 6x4 paper wins, then the first P1C row, then
    // the first popular row, then the first non-video row. Video rows and empty lists give
    // nothing.
    const std::vector<Case> cases = {
        {"whole index", TEMPLATE_CATALOG, "4x6-1photo-C"},
        {"P1C on 6x4 before another P1C", {catalogEntry("5x7-1photo-C"), collectionP1cOn6x4}, "collection-P1C"},
        {"any P1C", entries({"9x6-1photo-A", "6x9-1photo-C", "5x7-1photo-C"}), "6x9-1photo-C"},
        {"first popular", entries({"9x6-1photo-A", "2x6-3photos-A"}), "2x6-3photos-A"},
        {"first print entry", entries({"story-A", "8x6-1photo-A", "9x6-1photo-A"}), "8x6-1photo-A"},
        {"videos never chosen", {videoP1c, catalogEntry("9x6-1photo-B")}, "9x6-1photo-B"},
        {"video only", entries({"story-A", "landscape-B"}), std::nullopt},
        {"empty", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto chosen = defaultLayout(c.list);
        // Ids are compared, with nullopt standing for no choice.
        EXPECT_EQ(chosen ? std::optional<std::string>(chosen->id) : std::nullopt, c.expected);
    }
}
