/*
 * Filters and sorts library elements. foldForSearch lowercases text and strips diacritics.
 * matchesElementFilters uses folded text for the search field, and sortElements uses it for the
 * name order. matchesElementFilters tests each set filter field against an element. sortElements
 * orders by recent use, name or sort_order, with the id as the final tie-break, then permutes the
 * list in place.
 */
#include "library/ElementFiltering.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <numeric>

namespace vellumo {

namespace {

bool hasAll(const QStringList& held, const QStringList& wanted)
{
    // An empty wanted list always matches.
    for (const QString& w : wanted)
        if (!held.contains(w))
            return false;
    return true;
}

bool anyFoldedContains(const QStringList& values, const QString& needle)
{
    for (const QString& v : values)
        if (foldForSearch(v).contains(needle))
            return true;
    return false;
}

template <class T>
bool differs(const std::optional<T>& wanted, const std::optional<T>& held)
{
    // An unset filter passes; a set filter fails on an element that lacks the value or holds
    // another one.
    return wanted && (!held || *held != *wanted);
}

} // namespace

QString foldForSearch(const QString& text)
{
    // Any code unit at or above 0x80 sends the text down the Unicode path.
    bool ascii = true;
    for (QChar c : text)
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    QString out;
    out.reserve(text.size());
    if (ascii) {
        // The only ASCII diacritics are the circumflex and the grave accent.
        for (QChar c : text)
            if (c != QLatin1Char('^') && c != QLatin1Char('`'))
                out.append(c);
        // For example, "Ca^fe`" becomes "cafe".
        return out.toLower();
    }
    // NFD splits precomposed letters into a base plus combining marks: "é" becomes "e" followed by
    // U+0301, which the loop then drops.
    const QString nfd = text.normalized(QString::NormalizationForm_D);
    for (qsizetype i = 0; i < nfd.size(); ++i) {
        char32_t cp = nfd.at(i).unicode();
        qsizetype units = 1;
        // A surrogate pair is read as one code point, so a character outside the BMP is tested
        // whole and kept or dropped as two units.
        if (nfd.at(i).isHighSurrogate() && i + 1 < nfd.size() && nfd.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(nfd.at(i), nfd.at(i + 1));
            units = 2;
        }
        if (!u_hasBinaryProperty(UChar32(cp), UCHAR_DIACRITIC))
            out.append(nfd.constData() + i, units);
        // Skips the low surrogate when a pair was consumed.
        i += units - 1;
    }
    return out.toLower();
}

bool matchesElementFilters(const LibraryElement& e, const ElementFilters& f)
{
    if (f.source && e.source != *f.source)
        return false;
    if (f.kind && e.kind != *f.kind)
        return false;
    if (differs(f.category, e.category))
        return false;
    // With a collection set, an element of another collection still passes when its id is in
    // includeIds.
    if (f.collection_id && e.collection_id != f.collection_id && !f.includeIds.contains(e.id))
        return false;
    if (differs(f.destination, e.destination))
        return false;
    if (differs(f.tintable, e.tintable))
        return false;
    if (differs(f.orientation, e.orientation))
        return false;
    if (differs(f.family, e.family))
        return false;
    if (f.favorite && e.is_favorite != *f.favorite)
        return false;
    if (!hasAll(e.tags, f.tags) || !hasAll(e.free_tags, f.free_tags) || !hasAll(e.color_tags, f.color_tags)
        || !hasAll(e.material_tags, f.material_tags) || !hasAll(e.occasion_tags, f.occasion_tags))
        return false;
    if (f.search) {
        // The needle is trimmed, then folded; an empty needle matches every element. Only the
        // name, the tags and the free tags are searched.
        const QString needle = foldForSearch(f.search->trimmed());
        if (!needle.isEmpty() && !foldForSearch(e.name).contains(needle) && !anyFoldedContains(e.tags, needle)
            && !anyFoldedContains(e.free_tags, needle))
            return false;
    }
    return true;
}

LibraryElements sortElements(LibraryElements elements, const QString& sort)
{
    // The indices are sorted instead of the elements, so no record moves during the sort.
    std::vector<size_t> order(elements.size());
    std::iota(order.begin(), order.end(), 0);
    const auto byId = [&](size_t a, size_t b) { return elements[a].id < elements[b].id; };

    if (sort == QLatin1String("recent")) {
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            const auto& la = elements[a].last_used_at;
            const auto& lb = elements[b].last_used_at;
            // Elements with last_used_at come first, newest first; the others follow in id order.
            if (la.has_value() != lb.has_value())
                return la.has_value();
            if (la && *la != *lb)
                return *la > *lb;
            return byId(a, b);
        });
    } else if (sort == QLatin1String("name")) {
        // Each name is folded once up front rather than at every comparison.
        std::vector<QString> folded;
        folded.reserve(elements.size());
        for (const LibraryElement& e : elements)
            folded.push_back(foldForSearch(e.name));
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            if (folded[a] != folded[b])
                return folded[a] < folded[b];
            return byId(a, b);
        });
    } else {
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            const auto& sa = elements[a].sort_order;
            const auto& sb = elements[b].sort_order;
            // Elements with a sort_order come first, in ascending order; the others follow in id
            // order.
            if (sa.has_value() != sb.has_value())
                return sa.has_value();
            if (sa && *sa != *sb)
                return *sa < *sb;
            return byId(a, b);
        });
    }
    // Elements move along the cycles of the order, in place: a second list
    // of ten thousand records costs more than the sort.
    for (size_t start = 0; start < order.size(); ++start) {
        // order[i] is the old index of the element that belongs at i. Each cycle is rotated once
        // and its entries reset to identity so later starts skip them. For example, [2,0,1] makes
        // the elements [e2,e0,e1].
        if (order[start] == start)
            continue;
        LibraryElement held = std::move(elements[start]);
        size_t at = start;
        while (order[at] != start) {
            const size_t from = order[at];
            elements[at] = std::move(elements[from]);
            order[at] = at;
            at = from;
        }
        elements[at] = std::move(held);
        order[at] = at;
    }
    return elements;
}

} // namespace vellumo
