/*
 * Builds the built-in layout catalog from fixed tables. Each layout row names an arrangement of
 * fractional photo zones and is crossed with the print formats it belongs to, while each video row
 * carries its own canvas size. Print zones get one corner radius per paper, divided by the canvas
 * width, unless the arrangement is full-bleed; video zones get radii per arrangement, some on the
 * top corners only. The catalog is assembled once at startup in display order. popularLayouts and
 * defaultLayout pick print entries out of any entry list.
 */
#include "newproject/TemplateCatalog.h"

#include <algorithm>
#include <map>
#include <string>

namespace vellumo {

namespace {

// A zone of an arrangement: (x, y, w, h) fractions and a rotation in
// degrees, 0 to 360.
struct ZoneRow
{
    // The values are fractions of the canvas size, so x 0.5 on a 2700-wide canvas is 1350 pixels.
    // A rotation such as 356.8 is 3.2 degrees short of a full turn.
    double x, y, w, h;
    double rotation = 0;
};
using Arrangement = std::vector<ZoneRow>;

const std::map<std::string_view, Arrangement>& arrangements()
{
    // Every reference used by the layout and video rows must be a key here. baseEntry's at()
    // throws std::out_of_range for a missing one, and it runs while TEMPLATE_CATALOG is being
    // initialised.
    static const std::map<std::string_view, Arrangement> table = {
        {"H1A", {{0, 0, 1, 1}}},
        {"H1B", {{0, 0, 1, 0.883}}},
        {"H1C", {{0.028, 0.033, 0.944, 0.85}}},
        {"H1D", {{0.361, 0.042, 0.611, 0.917}}},
        {"H2A", {{0.028, 0.183, 0.459, 0.633}, {0.514, 0.183, 0.459, 0.633}}},
        {"H3A", {{0.028, 0.183, 0.633, 0.633}, {0.689, 0.183, 0.283, 0.296}, {0.689, 0.521, 0.283, 0.296}}},
        {"H3B", {{0.028, 0.275, 0.3, 0.45}, {0.35, 0.275, 0.3, 0.45}, {0.672, 0.275, 0.3, 0.45}}},
        {"H3C", {{0.028, 0.184, 0.3, 0.633}, {0.35, 0.184, 0.3, 0.633}, {0.672, 0.184, 0.3, 0.633}}},
        {"P1A", {{0, 0, 1, 1}}},
        {"P1C", {{0.042, 0.028, 0.917, 0.611}}},
        {"P1D", {{0.083, 0.056, 0.833, 0.722}}},
        {"P1F", {{0.067, 0.047, 0.886, 0.833}}},
        {"P2A", {{0.067, 0.047, 0.886, 0.409}, {0.067, 0.471, 0.886, 0.409}}},
        {"P2B", {{0.083, 0.056, 0.833, 0.386, 356.8}, {0.118, 0.424, 0.764, 0.354, 6.6}}},
        {"P3A", {{0.5, 0.028, 0.458, 0.306}, {0.5, 0.347, 0.458, 0.306}, {0.5, 0.667, 0.458, 0.306}}},
        {"P3B", {{0.042, 0.111, 0.917, 0.426}, {0.042, 0.552, 0.448, 0.213}, {0.511, 0.551, 0.448, 0.214}}},
        {"P3D", {{0.049, 0.028, 0.9, 0.405, 357}, {0.049, 0.397, 0.545, 0.242, 353.3},
                    {0.528, 0.397, 0.422, 0.188, 5.3}}},
        {"P4A", {{0.042, 0.028, 0.446, 0.297}, {0.513, 0.028, 0.446, 0.297}, {0.042, 0.34, 0.446, 0.297},
                    {0.512, 0.34, 0.446, 0.297}}},
        {"B3A", {{0.05, 0.033, 0.417, 0.275}, {0.05, 0.322, 0.417, 0.275}, {0.05, 0.611, 0.417, 0.275}}},
        {"B3B", {{0.029, 0.139, 0.45, 0.202}, {0.029, 0.355, 0.45, 0.202}, {0.029, 0.571, 0.45, 0.202}}},
        {"VH-A", {{0, 0, 1, 0.862}}},
        {"VH-B", {{0.021, 0.032, 0.958, 0.83}}},
        {"VC-A", {{0.083, 0.056, 0.833, 0.611}}},
        {"VC-B", {{0.028, 0.028, 0.944, 0.944}}},
        {"VC-C", {{0.028, 0.028, 0.943, 0.943}}},
        {"VP-A", {{0.064, 0.05, 0.873, 0.9}}},
        {"VP-B", {{0.083, 0.056, 0.833, 0.678}}},
        {"VS-A", {{0.067, 0.047, 0.886, 0.852}}},
        {"VS-B", {{0.042, 0.028, 0.917, 0.668}}},
    };
    return table;
}

// Full-bleed and edge-to-edge print arrangements keep square corners; every
// other print zone is rounded by one radius per paper.
bool hasSquareCorners(std::string_view reference)
{
    // The check is on the arrangement, not the format, so H1A is square on every paper. The strip
    // entries never call this and are always rounded.
    return reference == "H1A" || reference == "H1B" || reference == "H1C" || reference == "P1A";
}

int paperRadius(std::string_view paper)
{
    // Keyed by paper, not format id: landscape 7x5 and portrait 5x7 both name paper "5x7" and get
    // 39.
    if (paper == "5x7")
        return 39;
    if (paper == "8x6")
        return 45;
    if (paper == "9x6")
        return 48;
    if (paper == "3.5x5")
        return 27;
    return 32; // "6x4", strips included
}

struct VideoCorners
{
    int radius = 0;
    // Set only for VH-B. It puts the radius on the first two corners of radii and leaves r at its
    // default.
    bool topOnly = false;
};

// Radii are in pixels of the video canvas. Any other reference gets 0 and no top-only flag.
VideoCorners videoCorners(std::string_view reference)
{
    if (reference == "VH-B")
        return {47, true};
    if (reference == "VC-A" || reference == "VC-B")
        return {24};
    if (reference == "VC-C")
        return {540}; // drawn as a circle: renders clamp to half the side
    if (reference == "VP-B")
        return {26};
    if (reference == "VS-A" || reference == "VS-B")
        return {31};
    return {}; // VH-A, VP-A
}

struct Format
{
    std::string_view id;
    int width;
    int height;
    // The key for paperRadius and for the entry's paperSize.
    std::string_view paper;
    std::string_view idPrefix; // differs only for the 3.5 × 5 portraits
};

struct LayoutRow
{
    std::string_view suffix;
    std::string_view reference;
    std::string_view groupe;
    int photos;
    bool inLarge;  // in the four larger formats
    bool inSmall;  // in 5x3.5 or 3.5x5
    // Copied into chefDeGroupe for the entries this row yields in the large and in the small
    // formats respectively.
    bool chefLarge;
    bool chefSmall;
};

constexpr Format LANDSCAPE_FORMATS[] = {
    {"9x6", 2700, 1800, "9x6", "9x6"},
    {"8x6", 2400, 1800, "8x6", "8x6"},
    {"7x5", 2100, 1500, "5x7", "7x5"},
    {"6x4", 1800, 1200, "6x4", "6x4"},
};
// Its paper key "3.5x5" gives it radius 27, as for the portrait small format.
constexpr Format LANDSCAPE_SMALL = {"5x3.5", 1500, 1050, "3.5x5", "5x3.5"};

// Every row here is inLarge, giving 8 × 4 = 32 entries. The rows 1photo-A, B, C and 2photos-A are
// also in the small format, so 36 landscape print entries in all.
constexpr LayoutRow LANDSCAPE_ROWS[] = {
    {"1photo-A", "H1A", "PLEIN", 1, true, true, false, false},
    {"1photo-B", "H1B", "GH2", 1, true, true, true, true},
    {"1photo-C", "H1C", "GH2", 1, true, true, false, false},
    {"1photo-D", "H1D", "GH3", 1, true, false, true, false},
    {"2photos-A", "H2A", "GH5", 2, true, true, false, false},
    {"3photos-A", "H3A", "GH5", 3, true, false, true, false},
    {"3photos-B", "H3B", "GH5", 3, true, false, false, false},
    {"3photos-C", "H3C", "GH5", 3, true, false, false, false},
};

constexpr Format PORTRAIT_FORMATS[] = {
    {"6x9", 1800, 2700, "9x6", "6x9"},
    {"6x8", 1800, 2400, "8x6", "6x8"},
    {"5x7", 1500, 2100, "5x7", "5x7"},
    {"4x6", 1200, 1800, "6x4", "4x6"},
};
// Its id prefix has a comma, so ids read "3,5x5-1photo-A" while the format stays "3.5x5".
constexpr Format PORTRAIT_SMALL = {"3.5x5", 1050, 1500, "3.5x5", "3,5x5"};

// Nine rows are inLarge, giving 36 entries, and four are inSmall, so 40 portrait print entries.
// 1photo-B appears only in 3.5x5, where chefSmall sets chefDeGroupe.
constexpr LayoutRow PORTRAIT_ROWS[] = {
    {"1photo-A", "P1A", "PLEIN", 1, true, true, false, false},
    {"1photo-B", "P1F", "GP5", 1, false, true, false, true},
    {"1photo-C", "P1C", "GP3", 1, true, true, true, false},
    {"1photo-D", "P1D", "GP4", 1, true, false, true, false},
    {"2photos-A", "P2A", "GP5", 2, true, true, false, false},
    {"2photos-B", "P2B", "GP4", 2, true, false, false, false},
    {"3photos-A", "P3A", "GP8", 3, true, false, true, false},
    {"3photos-B", "P3B", "GP4", 3, true, false, false, false},
    {"3photos-D", "P3D", "GP3", 3, true, false, false, false},
    {"4photos-A", "P4A", "GP3", 4, true, false, false, false},
};

struct VideoRow
{
    std::string_view id;
    std::string_view reference;
    std::string_view groupe;
    std::string_view videoFormat;
    int width;
    int height;
    std::string_view orientation;
};

// The square videos are listed with the landscape ones, and their orientation field says
// "landscape".
constexpr VideoRow LANDSCAPE_VIDEOS[] = {
    {"landscape-A", "VH-A", "GH2", "video-landscape", 1920, 1080, "landscape"},
    {"landscape-B", "VH-B", "GH2", "video-landscape", 1920, 1080, "landscape"},
    {"square-A", "VC-A", "GP4", "video-square", 1080, 1080, "landscape"},
    {"square-B", "VC-B", "V-FOND", "video-square", 1080, 1080, "landscape"},
    {"square-C", "VC-C", "V-FOND", "video-square", 1080, 1080, "landscape"},
};

constexpr VideoRow PORTRAIT_VIDEOS[] = {
    {"portrait-A", "VP-A", "V-FOND", "video-portrait", 1080, 1350, "portrait"},
    {"portrait-B", "VP-B", "GP4", "video-portrait", 1080, 1350, "portrait"},
    {"story-A", "VS-A", "GP5", "video-story", 1080, 1920, "portrait"},
    {"story-B", "VS-B", "GP3", "video-story", 1080, 1920, "portrait"},
};

std::string str(std::string_view s)
{
    return std::string(s);
}

TemplateCatalogEntry baseEntry(std::string id, std::string_view format, std::string_view orientation, int width,
    int height, std::string_view reference, std::string_view groupe)
{
    TemplateCatalogEntry e;
    // The file path is built before id is moved from on the next line. For example,
    // "6x4/6x4-1photo-C.vlmdoc".
    e.file = str(format) + "/" + id + ".vlmdoc";
    e.id = std::move(id);
    e.format = str(format);
    e.orientation = str(orientation);
    e.width = width;
    e.height = height;
    e.reference = str(reference);
    e.groupe = str(groupe);
    for (const ZoneRow& z : arrangements().at(reference)) {
        TemplateZone zone;
        zone.x = z.x;
        zone.y = z.y;
        zone.w = z.w;
        zone.h = z.h;
        zone.rotation = z.rotation;
        e.zones.push_back(zone);
    }
    // The photo count comes from the arrangement's zones.
    e.photoCount = static_cast<int>(e.zones.size());
    // For example, {"6x4", "landscape", "1 photo(s)"}.
    e.tags = {e.format, e.orientation, std::to_string(e.photoCount) + " photo(s)"};
    return e;
}

TemplateCatalogEntry printEntry(const Format& f, std::string_view orientation, const LayoutRow& row, bool chef)
{
    // The id is prefix-suffix, for example "7x5-2photos-A". The format field takes the Format's
    // id, not its paper.
    TemplateCatalogEntry e = baseEntry(str(f.idPrefix) + "-" + str(row.suffix), f.id, orientation, f.width,
        f.height, row.reference, row.groupe);
    e.paperSize = str(f.paper);
    e.chefDeGroupe = chef;
    // The radius is divided by the canvas width: 6x4 (1800 wide, radius 32) gives about 0.0178.
    // Square-corner arrangements get 0.
    const double radius = hasSquareCorners(row.reference) ? 0 : paperRadius(f.paper);
    for (TemplateZone& z : e.zones)
        z.r = radius / f.width;
    return e;
}

TemplateCatalogEntry videoEntry(const VideoRow& v)
{
    TemplateCatalogEntry e = baseEntry(str(v.id), v.videoFormat, v.orientation, v.width, v.height, v.reference,
        v.groupe);
    e.paperSize = str(v.videoFormat);
    e.contentType = "video";
    e.videoFormat = str(v.videoFormat);
    const VideoCorners corners = videoCorners(v.reference);
    // VC-B at 1080 wide gives 24 / 1080 ≈ 0.0222, and VC-C's 540 gives 0.5. References without
    // corners get 0.
    const double r = static_cast<double>(corners.radius) / v.width;
    for (TemplateZone& z : e.zones) {
        // topOnly fills the per-corner radii and leaves r untouched; otherwise the single r
        // applies to every corner.
        if (corners.topOnly)
            z.radii = std::array<double, 4>{r, r, 0, 0};
        else
            z.r = r;
    }
    return e;
}

template <size_t N, size_t M>
void addPrint(std::vector<TemplateCatalogEntry>& out, const Format (&large)[N], const Format& small,
    std::string_view orientation, const LayoutRow (&rows)[M])
{
    // Each large format is listed with all its rows, then the small format's rows follow; this
    // loop order is the display order.
    for (const Format& f : large)
        for (const LayoutRow& row : rows)
            if (row.inLarge)
                out.push_back(printEntry(f, orientation, row, row.chefLarge));
    for (const LayoutRow& row : rows)
        if (row.inSmall)
            out.push_back(printEntry(small, orientation, row, row.chefSmall));
}

std::vector<TemplateCatalogEntry> buildCatalog()
{
    std::vector<TemplateCatalogEntry> out;
    // 87 = 36 landscape prints + 5 landscape videos + 40 portrait prints + 4 portrait videos + 2
    // strips.
    out.reserve(87);
    addPrint(out, LANDSCAPE_FORMATS, LANDSCAPE_SMALL, "landscape", LANDSCAPE_ROWS);
    for (const VideoRow& v : LANDSCAPE_VIDEOS)
        out.push_back(videoEntry(v));
    addPrint(out, PORTRAIT_FORMATS, PORTRAIT_SMALL, "portrait", PORTRAIT_ROWS);
    for (const VideoRow& v : PORTRAIT_VIDEOS)
        out.push_back(videoEntry(v));
    // The two 2x6 strips: a 1200 × 1800 canvas cut in two, on 6x4 paper and rounded like it, 32 /
    // 1200 ≈ 0.0267.
    for (const auto& [suffix, reference, groupe] : {std::array<std::string_view, 3>{"3photos-A", "B3A", "GB2"},
             std::array<std::string_view, 3>{"3photos-B", "B3B", "GB3"}}) {
        TemplateCatalogEntry e =
            baseEntry("2x6-" + str(suffix), "2x6", "strip", 1200, 1800, reference, groupe);
        e.paperSize = "6x4";
        e.chefDeGroupe = true;
        e.twoCutEnabled = true;
        for (TemplateZone& z : e.zones)
            z.r = paperRadius("6x4") / 1200.0;
        out.push_back(std::move(e));
    }
    return out;
}

bool isPrint(const TemplateCatalogEntry& e)
{
    // Video entries set contentType, while print and strip entries leave it empty.
    return !e.contentType.has_value();
}

} // namespace

// Built during static initialisation; arrangements() creates its table on the first baseEntry
// call.
const std::vector<TemplateCatalogEntry> TEMPLATE_CATALOG = buildCatalog();

std::vector<TemplateCatalogEntry> popularLayouts(const std::vector<TemplateCatalogEntry>& entries)
{
    std::vector<TemplateCatalogEntry> out;
    // One search per popular id, so the result follows POPULAR_LAYOUT_IDS order and takes the
    // first matching entry for each id.
    for (std::string_view id : POPULAR_LAYOUT_IDS) {
        const auto it = std::find_if(entries.begin(), entries.end(),
            [id](const TemplateCatalogEntry& e) { return isPrint(e) && e.id == id; });
        if (it != entries.end())
            out.push_back(*it);
    }
    return out;
}

std::optional<TemplateCatalogEntry> defaultLayout(const std::vector<TemplateCatalogEntry>& entries)
{
    // Returns a pointer into entries, so each branch below copies the match into the optional.
    const auto firstPrint = [&](auto&& matches) -> const TemplateCatalogEntry* {
        for (const TemplateCatalogEntry& e : entries)
            if (isPrint(e) && matches(e))
                return &e;
        return nullptr;
    };
    // On TEMPLATE_CATALOG this branch matches: the portrait 4x6 format crossed with row 1photo-C.
    if (const auto* e = firstPrint([](const auto& e) { return e.id == "4x6-1photo-C"; }))
        return *e;
    // The fallbacks matter for filtered lists. Without the 4x6 entries, a P1C on 6x4 paper is
    // looked for, and after that any P1C such as 6x9-1photo-C.
    if (const auto* e = firstPrint([](const auto& e) { return e.reference == "P1C" && e.paperSize == "6x4"; }))
        return *e;
    if (const auto* e = firstPrint([](const auto& e) { return e.reference == "P1C"; }))
        return *e;
    // popularLayouts keeps print entries only, so its front is a print entry.
    if (auto popular = popularLayouts(entries); !popular.empty())
        return std::move(popular.front());
    if (const auto* e = firstPrint([](const auto&) { return true; }))
        return *e;
    return std::nullopt;
}

} // namespace vellumo
