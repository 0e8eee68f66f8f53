/*
 * Free functions over a DigitalGalleryState: the setters change the state in place, and
 * digitalProjectSize, canCreateDigital and digitalCreation read it together with the page's
 * GallerySource, the open collection's series and the video layouts of the chosen format.
 * digitalCreation asks canCreateDigital first and falls back on digitalProjectSize for a blank
 * project, so the three agree on which choice counts for each source. The per-collection memory
 * lives in the state and survives closing a collection.
 */
#include "newproject/gallery/DigitalGalleryRules.h"

#include "document/PrintFormats.h"

namespace vellumo {

DigitalGalleryState freshDigitalState(DigitalCanvasKind kind)
{
    DigitalGalleryState state;
    state.kind = kind;
    // Blank creation is allowed only while printFormatById finds this id, and it is also the last
    // fallback for the project size.
    state.format = kind == DigitalCanvasKind::Video ? "video-story" : "screen-landscape";
    state.canvas = defaultDigitalCanvas(kind);
    return state;
}

void selectVariant(DigitalGalleryState& state, const DigitalVariant& variant)
{
    state.variantKey = variant.key;
    // Keyed by the collection's slug, so reopening that collection picks this variant again; a
    // later choice in the same collection overwrites it.
    state.memory.insert(variant.slug, variant.key);
}

void openDigitalCollection(DigitalGalleryState& state, const DigitalCollectionSeries& series)
{
    const DigitalVariant* remembered = series.variant(state.memory.value(series.slug));
    // Either way the choice goes through selectVariant, so the cover also becomes the remembered
    // variant.
    selectVariant(state, remembered ? *remembered : series.cover);
}

void chooseFormat(DigitalGalleryState& state, const std::string& formatId)
{
    state.format = formatId;
    // Layouts are filtered by format in videoLayoutsOf, so a new format drops the old layout id.
    state.videoLayoutId.reset();
}

void chooseVideoLayout(DigitalGalleryState& state, std::optional<std::string> layoutId)
{
    state.videoLayoutId = std::move(layoutId);
}

void resetDigitalToBlank(DigitalGalleryState& state)
{
    // Only the selection goes: memory is kept, so reopening the collection brings its variant
    // back.
    state.variantKey.reset();
}

std::vector<TemplateCatalogEntry> videoLayoutsOf(const std::vector<TemplateCatalogEntry>& entries, const std::string& format)
{
    std::vector<TemplateCatalogEntry> found;
    for (const TemplateCatalogEntry& entry : entries) {
        // An entry without a videoFormat is matched by its own format; non-video entries never
        // match.
        if (entry.contentType == "video" && entry.videoFormat.value_or(entry.format) == format)
            found.push_back(entry);
    }
    return found;
}

namespace {

const DigitalVariant* selectedVariant(const DigitalGalleryState& state, const DigitalCollectionSeries* series)
{
    if (!series || !state.variantKey)
        return nullptr;
    return series->variant(*state.variantKey);
}

const TemplateCatalogEntry* selectedVideoLayout(
    const DigitalGalleryState& state, const std::vector<TemplateCatalogEntry>& videoLayouts)
{
    // Only an id present in the given list counts; a remembered id missing from it sizes and
    // creates nothing.
    if (!state.videoLayoutId)
        return nullptr;
    for (const TemplateCatalogEntry& entry : videoLayouts) {
        if (entry.id == *state.videoLayoutId)
            return &entry;
    }
    return nullptr;
}

} // namespace

QSize digitalProjectSize(const DigitalGalleryState& state, GallerySource source, const DigitalCollectionSeries* series,
    const std::vector<TemplateCatalogEntry>& videoLayouts)
{
    // Example: source Blank with no layout chosen and format "video-story" falls past both
    // branches to that format's size; Collections with no variant selected falls there too.
    if (source == GallerySource::Canvas)
        return {state.canvas.width, state.canvas.height};
    if (source == GallerySource::Collections) {
        if (const DigitalVariant* variant = selectedVariant(state, series))
            return {variant->width, variant->height};
    }
    if (source == GallerySource::Blank) {
        if (const TemplateCatalogEntry* layout = selectedVideoLayout(state, videoLayouts))
            return {layout->width, layout->height};
    }
    if (const PrintFormat* format = printFormatById(state.format))
        return {int(format->width), int(format->height)};
    // An empty QSize when the format id is unknown.
    return {};
}

bool canCreateDigital(const DigitalGalleryState& state, GallerySource source, const DigitalCollectionSeries* series)
{
    switch (source) {
    case GallerySource::Collections:
        return selectedVariant(state, series) != nullptr;
    case GallerySource::Canvas:
        return isValidCanvasSize(state.canvas.width, state.canvas.height);
    case GallerySource::Blank:
        return printFormatById(state.format) != nullptr;
    }
    // Reached only for a value outside the three sources.
    return false;
}

GalleryCreation digitalCreation(const DigitalGalleryState& state, GallerySource source,
    const DigitalCollectionSeries* series, const std::vector<TemplateCatalogEntry>& videoLayouts)
{
    // For Collections this check guarantees a selected variant, which the dereference below relies
    // on.
    if (!canCreateDigital(state, source, series))
        return std::monostate{};
    const bool video = state.kind == DigitalCanvasKind::Video;
    if (source == GallerySource::Collections) {
        const DigitalVariant& variant = *selectedVariant(state, series);
        // A variant tied to a member creates from that entry; otherwise from the collection's
        // format, with the video flag of the page kind.
        if (variant.member)
            return CreateFromCollection{variant.slug.toStdString(), variant.member->entry.id};
        return CreateFromCollectionFormat{variant.slug.toStdString(), variant.formatId.toStdString(), video};
    }
    if (source == GallerySource::Blank) {
        if (const TemplateCatalogEntry* layout = selectedVideoLayout(state, videoLayouts))
            return CreateFromTemplate{*layout};
    }
    // Reached for Canvas, or Blank without a layout: the size is the canvas's or the format's, and
    // the content type follows the page kind.
    const QSize size = digitalProjectSize(state, source, series, videoLayouts);
    return CreateBlank{BlankCanvas{size.width(), size.height(), false}, video ? ContentType::Video : ContentType::Screen};
}

} // namespace vellumo
