/*
 * Chooses what to show around a collection from elements already in memory.
 * collectionPreviewPieces splits the collection's backgrounds from its ornaments and passes each
 * list through pickPreview. pickPreview orders by the preview list, then by whether an element can
 * be shown, then by sort_order, and keeps one element per group. recommendedFonts matches the
 * collection's title and text fonts against the built-in fonts and the imported families.
 * suggestedBackgrounds counts the colour tags of the collection's pieces and ranks the plain
 * "fonds-libre" backgrounds by their best match among the most frequent colours.
 */
#include "library/CollectionSuggestions.h"

#include "fonts/BuiltinFonts.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace vellumo {

namespace {

QString groupOf(const LibraryElement& e)
{
    // An element with no group, or an empty one, is its own group under its id.
    return e.group_id && !e.group_id->isEmpty() ? *e.group_id : e.id;
}

QString fondType(const LibraryElement& e)
{
    // A missing or non-object fond gives an empty type, which never equals "presque-plat".
    return e.fond && e.fond->is_object() ? QString::fromStdString(jsonStringOr(*e.fond, "type", "")) : QString();
}

LibraryElements pickPreview(LibraryElements members, const QStringList& order, int limit)
{
    auto rank = [&order](const LibraryElement& e) {
        // An element whose group is listed takes the group's position; otherwise its own id is
        // looked up.
        int at = e.group_id && !e.group_id->isEmpty() ? int(order.indexOf(*e.group_id)) : -1;
        if (at < 0)
            at = int(order.indexOf(e.id));
        // Unlisted elements rank last, at order.size(). For example, with order ["g2", "a"], an
        // element of group g2 ranks 0, a groupless element with id "a" ranks 1 and any other
        // element ranks 2.
        return at < 0 ? int(order.size()) : at;
    };
    auto showable = [](const LibraryElement& e) {
        // An element can be shown when it has a thumbnail or is already downloaded.
        return (e.thumbnail_path && !e.thumbnail_path->isEmpty()) || e.is_downloaded;
    };
    // Ties on rank, showability and sort_order keep catalogue order; a missing sort_order counts
    // as 0.
    std::stable_sort(members.begin(), members.end(), [&](const LibraryElement& a, const LibraryElement& b) {
        const int ra = rank(a), rb = rank(b);
        if (ra != rb)
            return ra < rb;
        const bool sa = showable(a), sb = showable(b);
        if (sa != sb)
            return sa;
        return a.sort_order.value_or(0) < b.sort_order.value_or(0);
    });
    LibraryElements out;
    QSet<QString> groups;
    for (LibraryElement& e : members) {
        if (int(out.size()) >= limit)
            break;
        const QString g = groupOf(e);
        // Only the first element of each group after sorting is kept, and the limit counts kept
        // elements.
        if (groups.contains(g))
            continue;
        groups.insert(g);
        out.push_back(std::move(e));
    }
    return out;
}

} // namespace

QString fondColour(const LibraryElement& element)
{
    return element.fond && element.fond->is_object()
        ? QString::fromStdString(jsonStringOr(*element.fond, "couleur", ""))
        : QString();
}

LibraryElements collectionPreviewPieces(const LibraryElements& catalog, const QString& collectionId,
    const QStringList& invitedIds, const CollectionPreview& order)
{
    const QSet<QString> invited(invitedIds.begin(), invitedIds.end());
    LibraryElements backgrounds, ornaments;
    for (const LibraryElement& e : catalog) {
        // Invited pieces from other collections join the candidates; elements of any other kind
        // are skipped.
        if (e.collection_id != collectionId && !invited.contains(e.id))
            continue;
        if (e.kind == QLatin1String(ELEMENT_KIND_BACKGROUND))
            backgrounds.push_back(e);
        else if (e.kind == QLatin1String(ELEMENT_KIND_ORNAMENT))
            ornaments.push_back(e);
    }
    LibraryElements out = pickPreview(std::move(backgrounds), order.fonds, PREVIEW_BACKGROUNDS);
    LibraryElements orn = pickPreview(std::move(ornaments), order.ornements, PREVIEW_ORNAMENTS);
    // Backgrounds come first, then ornaments.
    out.insert(out.end(), std::make_move_iterator(orn.begin()), std::make_move_iterator(orn.end()));
    return out;
}

std::vector<RecommendedFont> recommendedFonts(
    const std::optional<CollectionFonts>& polices, const QStringList& importedFamilies)
{
    std::vector<RecommendedFont> out;
    if (!polices)
        return out;
    const std::pair<const char*, std::optional<QString>> roles[] = {{"titre", polices->titre}, {"texte", polices->texte}};
    for (const auto& [role, value] : roles) {
        // An absent or blank role is skipped, so the result has zero, one or two entries.
        const QString name = value.value_or(QString()).trimmed();
        if (name.isEmpty())
            continue;
        const auto builtin = std::find_if(BUILTIN_FONTS.begin(), BUILTIN_FONTS.end(), [&name](const BuiltinFont& f) {
            // Built-in names match case-insensitively, and the entry carries the built-in's own
            // spelling and family.
            return QString::fromUtf8(f.name.data(), qsizetype(f.name.size())).compare(name, Qt::CaseInsensitive) == 0;
        });
        if (builtin != BUILTIN_FONTS.end())
            out.push_back({QLatin1String(role), QString::fromUtf8(builtin->name.data(), qsizetype(builtin->name.size())),
                QString::fromUtf8(builtin->family.data(), qsizetype(builtin->family.size()))});
        else if (importedFamilies.contains(name))
            out.push_back({QLatin1String(role), name, name});
    }
    return out;
}

LibraryElements suggestedBackgrounds(const std::optional<QString>& collectionId, const LibraryElements& catalog)
{
    if (!collectionId || collectionId->isEmpty())
        return {};
    QHash<QString, int> counts;
    QStringList metOrder;
    for (const LibraryElement& e : catalog) {
        // Generated backgrounds are left out of the count, so only the collection's other pieces
        // set the palette.
        if (e.collection_id != *collectionId || e.isGeneratedBackground())
            continue;
        for (const QString& c : e.color_tags) {
            // metOrder records the order in which colours first appear; the stable sort keeps that
            // order among colours with equal counts.
            if (!counts.contains(c))
                metOrder << c;
            ++counts[c];
        }
    }
    if (metOrder.isEmpty())
        return {};
    std::stable_sort(metOrder.begin(), metOrder.end(),
        [&counts](const QString& a, const QString& b) { return counts.value(a) > counts.value(b); });
    // For example, counts bleu 5, rouge 5, vert 2, with rouge met first, give the palette rouge,
    // bleu, vert; past six colours, only the first six stay.
    if (metOrder.size() > PALETTE_COLOURS)
        metOrder = metOrder.mid(0, PALETTE_COLOURS);

    struct Ranked
    {
        int rank;
        size_t index;
    };
    std::vector<Ranked> ranked;
    for (size_t i = 0; i < catalog.size(); ++i) {
        const LibraryElement& e = catalog[i];
        if (e.collection_id != QLatin1String(FONDS_LIBRE_COLLECTION) || fondType(e) != QLatin1String("presque-plat"))
            continue;
        // An element's rank is the lowest palette index among its tags; an element with no palette
        // tag is dropped.
        int best = -1;
        for (const QString& c : e.color_tags) {
            const int r = int(metOrder.indexOf(c));
            if (r >= 0 && (best < 0 || r < best))
                best = r;
        }
        if (best >= 0)
            ranked.push_back({best, i});
    }
    // Equal ranks keep catalogue order.
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) { return a.rank < b.rank; });
    LibraryElements out;
    QSet<QString> colours;
    for (const Ranked& r : ranked) {
        if (int(out.size()) >= SUGGESTED_BACKGROUNDS)
            break;
        const LibraryElement& e = catalog[r.index];
        const QString colour = fondColour(e);
        // One background per distinct `couleur`; elements without a colour all share the empty
        // value, so at most one of them is kept.
        if (colours.contains(colour))
            continue;
        colours.insert(colour);
        out.push_back(e);
    }
    return out;
}

} // namespace vellumo
