/*
 * Turns the dialog's remembered state into the filters the element list is built with. These are a
 * set of store filters for the repository, plus a predicate for the checks the store does not make
 * (colours, untagged, usage, vocabulary search, the backgrounds tab). It also gathers the facet
 * values to offer and picks a default orientation from the canvas. All of these are pure functions
 * of their arguments.
 */
#include "library/ui/LibraryFilterRules.h"

#include "library/CatalogVocabulary.h"
#include "library/ElementFiltering.h"
#include "library/ImageUtilities.h"

#include <algorithm>

namespace vellumo {

namespace {

bool isCatalogTab(const ImageLibraryState& state, const char* tab)
{
    // A tab counts only in the catalogue view; the same tab name remembered in another view does
    // not match.
    return state.view == QLatin1String("catalog") && state.catalogTab == QLatin1String(tab);
}

bool carriesAnyColour(const LibraryElement& e, const QStringList& colours)
{
    // An empty colour list never matches.
    return std::any_of(colours.begin(), colours.end(), [&e](const QString& c) { return e.color_tags.contains(c); });
}

} // namespace

bool matchesLibrarySearch(const LibraryElement& e, const QString& text, const Vocabulary* vocabulary, const QString& language)
{
    // The element's own text is tried first, with a filter that sets only the search. The
    // vocabulary is consulted only when that fails, and only over the tags, colour tags and
    // material tags.
    ElementFilters f;
    f.search = text;
    if (matchesElementFilters(e, f))
        return true;
    if (!vocabulary)
        return false;
    for (const QStringList* list : {&e.tags, &e.color_tags, &e.material_tags})
        for (const QString& tag : *list)
            if (vocabulary->tagMatches(tag, text, language))
                return true;
    return false;
}

ElementFilters storeFiltersFor(const ImageLibraryState& state, const std::vector<LibraryCollection>& collections)
{
    const LibraryFilterState& f = state.filters;
    ElementFilters out;
    // The catalogue's backgrounds and ornaments tabs fix the element kind, overriding the type
    // filter.
    if (isCatalogTab(state, "fonds"))
        out.kind = QString::fromLatin1(ELEMENT_KIND_BACKGROUND);
    else if (isCatalogTab(state, "ornements"))
        out.kind = QString::fromLatin1(ELEMENT_KIND_ORNAMENT);
    else if (!f.type.isEmpty())
        out.kind = f.type;
    if (!f.orientation.isEmpty())
        out.orientation = f.orientation;
    if (!f.motif.isEmpty())
        out.tags = {f.motif};
    if (!f.material.isEmpty())
        out.material_tags = {f.material};
    if (!f.occasion.isEmpty())
        out.occasion_tags = {f.occasion};
    // A collection filter applies only in the catalogue view. Its invited ids and its suggested
    // elements become the ids to include; an unknown collection id leaves that list empty.
    if (!f.collection.isEmpty() && state.view == QLatin1String("catalog")) {
        out.collection_id = f.collection;
        for (const LibraryCollection& c : collections)
            if (c.id == f.collection) {
                out.includeIds = c.invitedIds;
                for (const LibraryElement& s : c.suggested)
                    out.includeIds << s.id;
            }
    }
    return out;
}

ElementPredicate postFilterFor(const ImageLibraryState& state, const std::optional<UsedPieces>& used,
    std::shared_ptr<const Vocabulary> vocabulary, const QString& language)
{
    const LibraryFilterState f = state.filters;
    const bool fondsTab = isCatalogTab(state, "fonds");
    const bool untagged = state.view == QLatin1String("user") && f.untagged;
    // The usage filter is ignored when no used-pieces data is available.
    const bool usage = f.usage != QLatin1String("tous") && used.has_value();
    const QString search = f.search.trimmed();
    // Returning an empty predicate when there is nothing to check lets the caller skip the
    // post-filter entirely.
    if (f.colours.isEmpty() && search.isEmpty() && !untagged && !fondsTab && !usage)
        return {};
    const std::optional<UsedPieces> usedNow = usage ? used : std::nullopt;
    return [f, fondsTab, untagged, usedNow, search, vocabulary, language](const LibraryElement& e) {
        if (fondsTab && e.collection_type == QStringLiteral("libre"))
            return false;
        if (!f.colours.isEmpty() && !carriesAnyColour(e, f.colours))
            return false;
        if (untagged && (!e.tags.isEmpty() || !e.free_tags.isEmpty()))
            return false;
        // User images are matched by content hash, so one without a hash is excluded by both
        // "utilises" and "jamais". Catalogue elements are matched by id. For example, with
        // "jamais", a catalogue element found in the used set gives true, which differs from
        // false, so it is excluded.
        if (usedNow) {
            bool isUsed;
            if (e.isUser()) {
                if (!e.content_hash)
                    return false;
                isUsed = usedNow->empreintes.contains(*e.content_hash);
            } else {
                isUsed = usedNow->catalogue.contains(e.id);
            }
            if (isUsed != (f.usage == QLatin1String("utilises")))
                return false;
        }
        if (!search.isEmpty() && !matchesLibrarySearch(e, search, vocabulary.get(), language))
            return false;
        return true;
    };
}

bool adaptsToColours(const LibraryElement& e, const QStringList& colours, const QString& search,
    const Vocabulary* vocabulary, const QString& language)
{
    // With no colours selected, carriesAnyColour is false, so every tintable element that matches
    // the search qualifies.
    return e.tintable.value_or(false) && !carriesAnyColour(e, colours)
        && (search.isEmpty() || matchesLibrarySearch(e, search, vocabulary, language));
}

LibraryFacets facetsOf(const ImageLibraryState& state, const LibraryElements& catalog, const LibraryElements& userElements)
{
    LibraryFacets out;
    auto take = [&out](const LibraryElement& e) {
        for (const QString& t : e.tags)
            out.motifs.insert(t);
        for (const QString& t : e.color_tags)
            out.colours.insert(t);
        for (const QString& t : e.material_tags)
            out.materials.insert(t);
        for (const QString& t : e.occasion_tags)
            out.occasions.insert(t);
        if (e.orientation && !e.orientation->isEmpty())
            out.orientations.insert(*e.orientation);
    };
    // In the user view, facets come only from the user's images, and the catalogue is not looked
    // at.
    if (state.view == QLatin1String("user")) {
        for (const LibraryElement& e : userElements)
            take(e);
        return out;
    }
    for (const LibraryElement& e : catalog) {
        // On the backgrounds tab, free-collection and generated backgrounds are skipped, matching
        // what the post-filter hides there.
        if (state.catalogTab == QLatin1String("fonds")
            && (e.kind != QLatin1String(ELEMENT_KIND_BACKGROUND) || e.collection_type == QStringLiteral("libre")
                || e.isGeneratedBackground()))
            continue;
        if (state.catalogTab == QLatin1String("ornements") && e.kind != QLatin1String(ELEMENT_KIND_ORNAMENT))
            continue;
        take(e);
    }
    return out;
}

QString preferredOrientationFor(
    const LibraryFilterState& filters, const QString& contentType, double canvasWidth, double canvasHeight)
{
    if (!filters.orientation.isEmpty())
        return filters.orientation;
    // The canvas size is truncated to whole numbers. Outside layouts, 1920×1080 gives
    // "screen-landscape", a square canvas also gives landscape, and a zero or negative side gives
    // no preference.
    const qint64 w = qint64(canvasWidth), h = qint64(canvasHeight);
    if (contentType == QLatin1String("layout"))
        return orientationOf(w, h).value_or(QString());
    if (w <= 0 || h <= 0)
        return {};
    return w >= h ? QStringLiteral("screen-landscape") : QStringLiteral("screen-portrait");
}

} // namespace vellumo
