/*
 * Groups a shared element list into grid tiles, sizes the grid, picks the rows worth painting, and
 * resolves where each tile's thumbnail comes from. groupElementVariants stores the list in its
 * result and builds one flat vector of pointers into it. Each group's ElementRefs reads a stretch
 * of that vector, so the vector must stop growing before the refs are taken. gridLayout's row
 * height and row count feed visibleRowRange, and elementsInView picks which elements of the
 * rendered groups need pictures. ThumbnailUrlCache then resolves those pictures, remembering files
 * found under a mutex shared by all its calls.
 */
#include "library/ElementGroups.h"

#include "core/Ids.h"
#include "core/SafePath.h"
#include "library/LibraryFolders.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vellumo {

namespace {

// Elements with a sort_order come before those without, then by sort_order ascending, then by id:
// orders 2, unset and 1 sort as 1, 2, unset.
bool firstBefore(const LibraryElement& a, const LibraryElement& b)
{
    // A missing sort order sorts last.
    const bool ha = a.sort_order.has_value(), hb = b.sort_order.has_value();
    if (ha != hb)
        return ha;
    if (ha && *a.sort_order != *b.sort_order)
        return *a.sort_order < *b.sort_order;
    return a.id < b.id;
}

// The match is case-insensitive, so "HTTPS:x" counts as a scheme; prefixes other than these five
// are handled as paths.
bool startsWithScheme(const QString& path)
{
    for (const char* scheme : {"data:", "http:", "https:", "asset:", "blob:"})
        if (path.startsWith(QLatin1String(scheme), Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace

ElementGroups groupElementVariants(std::shared_ptr<const LibraryElements> list, bool groupVariants,
    const QString& preferredOrientation, std::optional<int> limit)
{
    ElementGroups out;
    // A null list becomes an empty one, so elements() is non-null after any grouping and the
    // result simply has no groups.
    if (!list)
        list = std::make_shared<const LibraryElements>();
    const LibraryElements& elements = *list;
    // The result holds the list from here; `elements` still names the same vector, so pointers
    // into it live as long as the result or any copy of it.
    out.m_elements = std::move(list);
    auto members = std::make_shared<std::vector<const LibraryElement*>>();
    // Reserving every element up front means push_back never reallocates, so the refs taken right
    // after each push in the ungrouped branch stay valid.
    members->reserve(elements.size());
    std::vector<ElementGroup>& groups = out.m_groups;
    if (!groupVariants) {
        groups.reserve(elements.size());
        for (const LibraryElement& e : elements) {
            members->push_back(&e);
            // Each group is just the pointer pushed above: one variant, representative 0, kind
            // Single.
            groups.push_back({ElementRefs(members->data() + members->size() - 1, 1), 0, GroupKind::Single});
        }
        out.m_members = std::move(members);
        return out;
    }
    // Buckets of positions in the list, in the order their groups first
    // appear.
    QHash<QString, int> byGroup;
    byGroup.reserve(qsizetype(elements.size()));
    std::vector<std::vector<int>> buckets;
    buckets.reserve(elements.size());
    for (int i = 0; i < int(elements.size()); ++i) {
        const LibraryElement& e = elements[size_t(i)];
        // An element without a group_id, or with an empty one, gets a bucket of its own and is
        // never merged, not even with other ungrouped elements.
        if (!e.group_id || e.group_id->isEmpty()) {
            buckets.push_back({i});
            continue;
        }
        const auto it = byGroup.constFind(*e.group_id);
        if (it != byGroup.constEnd()) {
            buckets[size_t(*it)].push_back(i);
        } else {
            // The bucket index is recorded under the group_id so later elements with that id join
            // it; buckets stay in first-appearance order.
            byGroup.insert(*e.group_id, int(buckets.size()));
            buckets.push_back({i});
        }
    }
    // Each group sorted, then the groups ordered by their first element:
    // positions are sorted, never the elements.
    for (std::vector<int>& bucket : buckets)
        if (bucket.size() > 1)
            std::stable_sort(bucket.begin(), bucket.end(),
                [&elements](int a, int b) { return firstBefore(elements[size_t(a)], elements[size_t(b)]); });
    // Buckets are ordered by their front, which after the sort above is each bucket's first
    // element by firstBefore: buckets [order 3, order 1] and [unset] lead with 1 and unset, so the
    // first comes first.
    std::vector<int> order(buckets.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return firstBefore(elements[size_t(buckets[size_t(a)].front())], elements[size_t(buckets[size_t(b)].front())]);
    });
    // A negative limit is ignored and 0 leaves no groups; truncation comes after ordering, so the
    // kept groups are the first in sort order.
    if (limit && *limit >= 0 && order.size() > size_t(*limit))
        order.resize(size_t(*limit));
    // Positions first, pointers into `members` once it no longer grows.
    std::vector<std::pair<size_t, size_t>> stretches;
    stretches.reserve(order.size());
    for (int b : order) {
        // Each stretch is the group's offset in `members` and its length: buckets of sizes 2 and 1
        // give (0, 2) and (2, 1).
        stretches.emplace_back(members->size(), buckets[size_t(b)].size());
        for (int i : buckets[size_t(b)])
            members->push_back(&elements[size_t(i)]);
    }
    groups.reserve(order.size());
    for (const auto& [first, count] : stretches) {
        ElementGroup group {ElementRefs(members->data() + first, count), 0, GroupKind::Single};
        if (count > 1) {
            const ElementRefs& variants = group.variants;
            // Only the first variant's group_type is read; the other variants' types are not
            // consulted.
            const QString type = variants.front().group_type.value_or(QString());
            bool severalOrientations = false;
            for (const LibraryElement& e : variants)
                if (e.orientation.value_or(QString()) != variants.front().orientation.value_or(QString())) {
                    severalOrientations = true;
                    break;
                }
            // Format when the type is "formats", or when orientations differ and the type is not
            // "serie": an untyped group with "carre" and "vertical" variants is Format, while
            // "serie" and single-orientation untyped groups are Series.
            if (type == QLatin1String("formats") || (type != QLatin1String("serie") && severalOrientations)) {
                group.kind = GroupKind::Format;
                for (size_t k = 0; k < variants.size(); ++k)
                    if (!preferredOrientation.isEmpty() && variants[k].orientation == preferredOrientation) {
                        group.representativeIndex = k;
                        break;
                    }
            } else {
                group.kind = GroupKind::Series;
            }
        }
        groups.push_back(group);
    }
    out.m_members = std::move(members);
    return out;
}

ElementGroups groupElementVariants(LibraryElements elements, bool groupVariants, const QString& preferredOrientation,
    std::optional<int> limit)
{
    // The vector is moved into a new shared list, which the returned groups then hold.
    return groupElementVariants(std::make_shared<const LibraryElements>(std::move(elements)), groupVariants,
        preferredOrientation, limit);
}

bool isElementAvailable(const LibraryElement& element, bool offline)
{
    // User elements always, catalogue ones when downloaded or online; an element that is neither
    // is available only when is_downloaded.
    return element.isUser() || element.is_downloaded || (!offline && element.isCatalog());
}

GridLayout gridLayout(std::optional<double> containerWidth, bool compact, int groupCount)
{
    GridLayout layout;
    if (containerWidth && *containerWidth > 0) {
        // Whole tiles are counted without gaps, at least one: width 500 gives floor(3.125) = 3
        // columns of (500 − 2 × 10) / 3 = 160.
        layout.columns = std::max(1, int(std::floor(*containerWidth / TILE_WIDTH)));
        layout.tileWidth = (*containerWidth - TILE_GAP * (layout.columns - 1)) / layout.columns;
    }
    // Compact rows have a fixed height, others the tile width plus caption, gap added either way:
    // width 500 gives 160 + 24 + 10 = 194.
    layout.rowHeight = (compact ? COMPACT_TILE_HEIGHT : layout.tileWidth + CAPTION_HEIGHT) + TILE_GAP;
    // Ceiling division: 13 groups over 3 columns take 5 rows.
    layout.rows = groupCount <= 0 ? 0 : (groupCount + layout.columns - 1) / layout.columns;
    return layout;
}

RowRange visibleRowRange(double scrollTop, double viewportHeight, double rowHeight, int rowCount, int overscan)
{
    RowRange range;
    // Any non-positive measure renders every row with no padding; a negative rowCount gives an
    // empty range.
    if (viewportHeight <= 0 || rowHeight <= 0 || rowCount <= 0) {
        range.last = std::max(0, rowCount);
        return range;
    }
    // Scroll 1000, row 194, viewport 600, overscan 2, 20 rows: first = 5 − 2 = 3, last = min(20, 3
    // + 4 + 4) = 11, padTop 582, padBottom 9 × 194 = 1746.
    range.first = std::max(0, int(std::floor(scrollTop / rowHeight)) - overscan);
    range.last = std::min(rowCount, range.first + int(std::ceil(viewportHeight / rowHeight)) + 2 * overscan);
    // Scrolled past the end, first can exceed last (25 against 20); clamping leaves an empty range
    // instead of an inverted one.
    range.first = std::min(range.first, range.last);
    // The paddings stand for the rows not rendered, so the scroll height stays that of all rows.
    range.padTop = range.first * rowHeight;
    range.padBottom = (rowCount - range.last) * rowHeight;
    return range;
}

ThumbnailUrlCache::ThumbnailUrlCache(Roots roots, std::function<bool(const QString&)> exists)
    : m_roots(std::move(roots))
    , m_exists(std::move(exists))
{
}

// The lock is released before calling `exists`, so a slow file check never holds the mutex; two
// threads may check one file together, and inserting it twice changes nothing.
bool ThumbnailUrlCache::isThere(const QString& file)
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_found.contains(file))
            return true;
    }
    // Only files found are remembered: a missing one may arrive with the
    // next download, and is looked for again at the next resolution.
    const bool there = m_exists && m_exists(file);
    if (there) {
        QMutexLocker lock(&m_mutex);
        m_found.insert(file);
    }
    return there;
}

ThumbnailSource ThumbnailUrlCache::elementThumbnailUrl(const LibraryElement& element)
{
    try {
        // The roots are copied under the lock so an ensureRoots in another thread cannot change
        // them midway.
        Roots roots;
        {
            QMutexLocker lock(&m_mutex);
            roots = m_roots;
        }
        // A texture fond yields its base and its "couleur" tint, or None without a base; every
        // other generated fond is a Pattern.
        if (element.isGeneratedBackground()) {
            const Json& fond = *element.fond;
            if (fond.is_object() && jsonStringOr(fond, "type", "") == "texture") {
                const QString base = QString::fromStdString(jsonStringOr(fond, "base", ""));
                if (base.isEmpty())
                    return {};
                return {ThumbnailSource::Kind::Texture, base, QString::fromStdString(jsonStringOr(fond, "couleur", ""))};
            }
            return {ThumbnailSource::Kind::Pattern, {}, {}};
        }
        // A catalogue piece whose picture is not in the mirror (yet) shows
        // the thumbnail generated from its downloaded image, once there is one.
        const auto generated = [&]() -> ThumbnailSource {
            // The id becomes part of a file name,
            // catalogueDir/CATALOGUE_THUMBNAILS_FOLDER/<id>.png, so only catalogue ids passing
            // isSafeId are looked up.
            if (!element.isCatalog() || !isSafeId(element.id.toStdString()))
                return {};
            const QString file = roots.catalogueDir + QLatin1Char('/') + QLatin1String(CATALOGUE_THUMBNAILS_FOLDER)
                + QLatin1Char('/') + element.id + QStringLiteral(".png");
            if (!isThere(file))
                return {};
            return {ThumbnailSource::Kind::File, file, {}};
        };
        QString path = element.thumbnail_path.value_or(QString());
        // User elements and downloaded pieces fall back to their own image; a piece not downloaded
        // and without a thumbnail path goes to the generated thumbnail.
        if (path.isEmpty() && (element.isUser() || (element.isCatalog() && element.is_downloaded)))
            path = element.file_path;
        if (path.isEmpty())
            return generated();
        // "data:" paths become DataUrl; http, https, asset and blob paths give None.
        if (startsWithScheme(path)) {
            // Only embedded pictures: the grid never goes to the network.
            if (path.startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
                return {ThumbnailSource::Kind::DataUrl, path, {}};
            return {};
        }
        std::optional<QString> local;
        // Mirror paths are resolved by safeRelativePath under catalogueDir; a rejected path gives
        // None, and a file not there yet falls back to the generated thumbnail.
        if (element.isCatalog() && path.startsWith(QLatin1String("collections/"))) {
            local = safeRelativePath(roots.catalogueDir, path);
            if (!local)
                return {};
            if (!isThere(*local))
                return generated();
            return {ThumbnailSource::Kind::File, *local, {}};
        }
        // Other paths are kept when pathInside places them in the catalogue folder, else in the
        // user's elements folder, without an existence check; anything else gives None.
        local = pathInside(roots.catalogueDir, path);
        if (!local)
            local = pathInside(roots.mesElementsDir, path);
        if (!local)
            return {};
        return {ThumbnailSource::Kind::File, *local, {}};
    } catch (...) {
        return {};
    }
}

void ThumbnailUrlCache::clearThumbnailUrlCache()
{
    QMutexLocker lock(&m_mutex);
    m_found.clear();
}

void ThumbnailUrlCache::ensureRoots(const Roots& roots)
{
    QMutexLocker lock(&m_mutex);
    // Same folders keep the found set; new folders clear it, since every remembered path lay under
    // the old ones.
    if (roots.catalogueDir == m_roots.catalogueDir && roots.mesElementsDir == m_roots.mesElementsDir)
        return;
    m_roots = roots;
    m_found.clear();
}

ThumbnailUrlCache::Roots ThumbnailUrlCache::libraryRoots()
{
    // Reads the folders at each call.
    return {getCatalogueDir(), getMesElementsDir()};
}

LibraryElements elementsInView(const ElementGroups& groups, int firstGroup, int endGroup)
{
    LibraryElements out;
    // Bounds are clamped to the groups; an empty or inverted range gives an empty list.
    firstGroup = std::max(0, firstGroup);
    endGroup = std::min(int(groups.size()), endGroup);
    auto take = [&out](const LibraryElement& e) {
        // Generated backgrounds are taken only when their fond is a texture; every other element
        // is taken.
        if (!e.isGeneratedBackground() || (e.fond->is_object() && jsonStringOr(*e.fond, "type", "") == "texture"))
            out.push_back(e);
    };
    for (int i = firstGroup; i < endGroup; ++i) {
        const ElementGroup& g = groups[size_t(i)];
        // A series shows each variant, so each needs its thumbnail; Format and Single groups show
        // only the representative.
        if (g.kind == GroupKind::Series)
            for (const LibraryElement& e : g.variants)
                take(e);
        else
            take(g.representative());
    }
    return out;
}

} // namespace vellumo
