/*
 * Holds the print page's rules as free functions over plain values: which source applies, which
 * catalog layouts pass the paper, orientation and photos filters, and which papers and
 * orientations those filters can offer. A PrintGalleryState changes through selectLayout,
 * openCollection, changeFilter and resetToBlank. Between them they keep the chosen layout passing
 * the current filters, and they remember one layout per collection. canCreatePrint and
 * printCreation then read that state to decide whether, and what, to create. Labels and the
 * thumbnail size style are derived here too.
 */
#include "newproject/gallery/GalleryRules.h"

#include "newproject/TemplateCatalog.h"

#include <algorithm>
#include <cmath>

namespace vellumo {

GallerySource effectiveSource(std::optional<GallerySource> chosen, bool hasCollections)
{
    // With no choice made, the source is collections when any exist, otherwise blank.
    if (!chosen)
        return hasCollections ? GallerySource::Collections : GallerySource::Blank;
    // A choice of collections when none exist falls back to blank; any other choice stands as
    // made.
    if (*chosen == GallerySource::Collections && !hasCollections)
        return GallerySource::Blank;
    return *chosen;
}

bool passesPrintFilters(const TemplateCatalogEntry& entry, const PrintFilters& filters)
{
    // The paper has no "all" value: an entry must match it exactly.
    if (entry.paperSize != filters.paper)
        return false;
    if (filters.orientation != FILTER_ALL && entry.orientation != filters.orientation)
        return false;
    if (filters.photos == FILTER_ALL)
        return true;
    // "4+" groups every count of four or more. Any other value is compared as decimal text, so
    // photos "2" passes an entry with photoCount 2.
    if (filters.photos == "4+")
        return entry.photoCount >= 4;
    return std::to_string(entry.photoCount) == filters.photos;
}

std::vector<TemplateCatalogEntry> filterLayouts(const std::vector<TemplateCatalogEntry>& entries, const PrintFilters& filters)
{
    std::vector<TemplateCatalogEntry> kept;
    for (const TemplateCatalogEntry& entry : entries) {
        if (passesPrintFilters(entry, filters))
            kept.push_back(entry);
    }
    return kept;
}

namespace {

// Keeps the first-seen order of the values, with no duplicates.
void addOnce(std::vector<std::string>& list, const std::string& value)
{
    if (std::find(list.begin(), list.end(), value) == list.end())
        list.push_back(value);
}

} // namespace

std::vector<std::string> papersOf(const std::vector<TemplateCatalogEntry>& entries)
{
    std::vector<std::string> papers;
    for (const TemplateCatalogEntry& entry : entries) {
        // Entries with a contentType are not print layouts, so their papers are not offered.
        if (!entry.contentType)
            addOnce(papers, entry.paperSize);
    }
    return papers;
}

std::vector<std::string> orientationsOf(const std::vector<TemplateCatalogEntry>& entries, const std::string& paper)
{
    std::vector<std::string> found;
    for (const TemplateCatalogEntry& entry : entries) {
        if (!entry.contentType && entry.paperSize == paper)
            addOnce(found, entry.orientation);
    }
    return found;
}

QString paperLabel(const std::string& paper)
{
    // For example, "4x6" reads "4×6".
    return QString::fromStdString(paper).replace(QLatin1Char('x'), QStringLiteral("×"));
}

std::vector<TemplateCatalogEntry> printEntries(const std::vector<TemplateCatalogEntry>& entries)
{
    std::vector<TemplateCatalogEntry> print;
    std::copy_if(entries.begin(), entries.end(), std::back_inserter(print),
        [](const TemplateCatalogEntry& entry) { return !entry.contentType; });
    return print;
}

void selectLayout(PrintGalleryState& state, const TemplateCatalogEntry& entry, const QString& collection)
{
    state.layoutId = entry.id;
    state.emptyPage = false;
    // Picking a layout sets the filters to its paper with orientation and photos on all, so the
    // chosen layout always passes the filters shown.
    state.filters = PrintFilters{entry.paperSize, FILTER_ALL, FILTER_ALL};
    // Remembered per collection, so that openCollection can return to this layout.
    if (!collection.isEmpty())
        state.memory.insert(collection, QString::fromStdString(entry.id));
}

void openCollection(PrintGalleryState& state, const QString& slug, const std::vector<TemplateCatalogEntry>& entries)
{
    state.layoutId.reset();
    // An unknown slug gives an empty string, which the isEmpty test keeps from matching any entry.
    const QString remembered = state.memory.value(slug);
    const auto kept = std::find_if(entries.begin(), entries.end(),
        [&](const TemplateCatalogEntry& entry) { return !remembered.isEmpty() && entry.id == remembered.toStdString(); });
    if (kept != entries.end()) {
        selectLayout(state, *kept, slug);
        return;
    }
    // When nothing is remembered, or the remembered layout is no longer listed, the default layout
    // is taken; if there is none, layoutId stays reset.
    if (std::optional<TemplateCatalogEntry> chosen = defaultLayout(entries))
        selectLayout(state, *chosen, slug);
}

void changeFilter(PrintGalleryState& state, PrintFilter filter, const std::string& value,
    const std::vector<TemplateCatalogEntry>& entries)
{
    state.emptyPage = false;
    switch (filter) {
    case PrintFilter::Paper:
        state.filters.paper = value;
        // The old orientation may not exist on the new paper, so it goes back to all.
        state.filters.orientation = FILTER_ALL;
        break;
    case PrintFilter::Orientation:
        state.filters.orientation = value;
        break;
    case PrintFilter::Photos:
        state.filters.photos = value;
        break;
    }
    const std::vector<TemplateCatalogEntry> passing = filterLayouts(entries, state.filters);
    // The current layout stays if it still passes the new filters. Otherwise the default among the
    // passing layouts takes its place, or no layout if none pass.
    const bool stays = state.layoutId
        && std::any_of(passing.begin(), passing.end(), [&](const TemplateCatalogEntry& e) { return e.id == *state.layoutId; });
    if (stays)
        return;
    std::optional<TemplateCatalogEntry> chosen = defaultLayout(passing);
    if (chosen)
        state.layoutId = chosen->id;
    else
        state.layoutId.reset();
}

void resetToBlank(PrintGalleryState& state)
{
    state.layoutId.reset();
    state.emptyPage = true;
    state.filters = PrintFilters{};
}

bool canCreatePrint(const PrintGalleryState& state, GallerySource source, const std::optional<QString>& collection)
{
    // On the canvas source, only the canvas size counts.
    if (source == GallerySource::Canvas)
        return isValidCanvasSize(state.canvas.width, state.canvas.height);
    // With a layout chosen, the collections source also needs an open collection. Without a
    // layout, only the blank source with emptyPage set can create.
    if (state.layoutId)
        return source != GallerySource::Collections || collection.has_value();
    return source == GallerySource::Blank && state.emptyPage;
}

GalleryCreation printCreation(const PrintGalleryState& state, GallerySource source,
    const std::vector<TemplateCatalogEntry>& entries, const std::optional<QString>& collection)
{
    if (!canCreatePrint(state, source, collection))
        return std::monostate{};
    if (source == GallerySource::Canvas)
        return CreateBlank{state.canvas, std::nullopt};
    if (source == GallerySource::Collections)
        return CreateFromCollection{collection->toStdString(), *state.layoutId};
    // The blank source with no layout makes the default blank canvas.
    if (!state.layoutId)
        return CreateBlank{DEFAULT_BLANK_CANVAS, std::nullopt};
    const auto found = std::find_if(
        entries.begin(), entries.end(), [&](const TemplateCatalogEntry& e) { return e.id == *state.layoutId; });
    // A layout id missing from the entries creates nothing.
    if (found == entries.end())
        return std::monostate{};
    return CreateFromTemplate{*found};
}

Tr orientationWord(const std::string& orientation)
{
    if (orientation == "landscape")
        return Tr(QStringLiteral("newProject.filterLandscape"));
    if (orientation == "portrait")
        return Tr(QStringLiteral("newProject.filterPortrait"));
    if (orientation == "strip")
        return Tr(QStringLiteral("newProject.filterStrip"));
    if (orientation == "half-landscape")
        return Tr(QStringLiteral("newProject.filterHalfLandscape"));
    if (orientation == "half-portrait")
        return Tr(QStringLiteral("newProject.filterHalfPortrait"));
    // Any other orientation shows as its raw word, untranslated.
    return Tr::plain(QString::fromStdString(orientation));
}

Tr layoutLabel(const TemplateCatalogEntry& entry)
{
    if (entry.id == "4x6-1photo-C")
        return Tr(QStringLiteral("projectGallery.portraitSquare"));
    if (entry.id == "6x4-1photo-C")
        return Tr(QStringLiteral("projectGallery.landscapeFrame"));
    // These three popular layouts get labels of their own; all others are composed from
    // orientation, reference and photo count.
    if (entry.id == POPULAR_LAYOUT_IDS[2])
        return Tr(QStringLiteral("projectGallery.stripSquare"));
    const Tr word = orientationWord(entry.orientation);
    const QString reference = QString::fromStdString(entry.reference);
    const int count = entry.photoCount;
    // The closure captures copies of the word, reference and count, so the label does not depend
    // on the entry outliving it.
    return Tr::computed([word, reference, count] {
        return Tr(QStringLiteral("projectGallery.layout"),
            {{QStringLiteral("reference"), reference}, {QStringLiteral("orientation"), word.text()},
                {QStringLiteral("count"), count}})
            .text();
    });
}

bool isMostPopular(const TemplateCatalogEntry& entry)
{
    return entry.id == POPULAR_LAYOUT_IDS[0];
}

ThumbnailSizeStyle thumbnailSizeStyle(int value)
{
    // The value is clamped and read as a percentage. A value of 120 gives a factor of 1.2, so the
    // sizes become 324, 378, 174, 208 and 162.
    const double factor = std::clamp(value, THUMBNAIL_SIZE_MIN, THUMBNAIL_SIZE_MAX) / 100.0;
    const auto scaled = [factor](int base) { return int(std::lround(base * factor)); };
    return {scaled(270), scaled(315), scaled(145), scaled(173), scaled(135)};
}

Orientation canvasOrientation(const BlankCanvas& canvas)
{
    // A square canvas counts as portrait.
    return canvas.width > canvas.height ? Orientation::Landscape : Orientation::Portrait;
}

} // namespace vellumo
