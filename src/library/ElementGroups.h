#pragma once

// The arithmetic of the element grid, kept apart from any widget: how the
// variants of one piece are grouped behind one tile, which tiles can be
// picked, the column and row layout, the rows worth painting, and where a
// tile's thumbnail comes from. Pure functions, cheap enough for every
// scroll step.

#include "library/LibraryElement.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>

#include <compare>
#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

namespace vellumo {

enum class GroupKind { Single, Format, Series };

// Some elements of a grouped list, in group order, read through references
// into that list: a group never copies its elements.
class ElementRefs
{
public:
    class const_iterator
    {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = LibraryElement;
        using difference_type = std::ptrdiff_t;
        using pointer = const LibraryElement*;
        using reference = const LibraryElement&;

        const_iterator() = default;
        explicit const_iterator(const LibraryElement* const* at)
            : m_at(at)
        {
        }
        reference operator*() const { return **m_at; }
        pointer operator->() const { return *m_at; }
        reference operator[](difference_type n) const { return *m_at[n]; }
        const_iterator& operator++() { ++m_at; return *this; }
        const_iterator operator++(int) { const_iterator old = *this; ++m_at; return old; }
        const_iterator& operator--() { --m_at; return *this; }
        const_iterator operator--(int) { const_iterator old = *this; --m_at; return old; }
        const_iterator& operator+=(difference_type n) { m_at += n; return *this; }
        const_iterator& operator-=(difference_type n) { m_at -= n; return *this; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const_iterator a, const_iterator b) { return a.m_at - b.m_at; }
        auto operator<=>(const const_iterator&) const = default;

    private:
        const LibraryElement* const* m_at = nullptr;
    };

    ElementRefs() = default;
    ElementRefs(const LibraryElement* const* first, size_t count)
        : m_first(first)
        , m_count(count)
    {
    }

    size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    const LibraryElement& operator[](size_t i) const { return *m_first[i]; }
    const LibraryElement& front() const { return *m_first[0]; }
    const LibraryElement& back() const { return *m_first[m_count - 1]; }
    const_iterator begin() const { return const_iterator(m_first); }
    const_iterator end() const { return const_iterator(m_first + m_count); }

private:
    const LibraryElement* const* m_first = nullptr;
    size_t m_count = 0;
};

struct ElementGroup
{
    ElementRefs variants;
    size_t representativeIndex = 0; // in `variants`
    GroupKind kind = GroupKind::Single;

    const LibraryElement& representative() const { return variants[representativeIndex]; }
    // What identifies the group's accordion: its group_id, else the element id.
    QString key() const { return representative().group_id.value_or(representative().id); }
};

// The groups of one list. They keep that list alive and read their elements
// from it, so copies of the groups share it.
class ElementGroups
{
public:
    using const_iterator = std::vector<ElementGroup>::const_iterator;

    size_t size() const { return m_groups.size(); }
    bool empty() const { return m_groups.empty(); }
    const ElementGroup& operator[](size_t i) const { return m_groups[i]; }
    const ElementGroup& front() const { return m_groups.front(); }
    const ElementGroup& back() const { return m_groups.back(); }
    const_iterator begin() const { return m_groups.begin(); }
    const_iterator end() const { return m_groups.end(); }
    // The list grouped, in its own order; null before any grouping.
    const std::shared_ptr<const LibraryElements>& elements() const { return m_elements; }

private:
    friend ElementGroups groupElementVariants(std::shared_ptr<const LibraryElements> elements, bool groupVariants,
        const QString& preferredOrientation, std::optional<int> limit);

    std::shared_ptr<const LibraryElements> m_elements;
    // Every group's elements one after the other; each group's variants are
    // a stretch of it.
    std::shared_ptr<const std::vector<const LibraryElement*>> m_members;
    std::vector<ElementGroup> m_groups;
};

// Without `groupVariants`, every element is a single group of itself, in
// list order. With it, elements sharing a group_id form one group ("format"
// for orientations, "series" otherwise); groups ordered by their first
// element. `limit` keeps the first groups.
ElementGroups groupElementVariants(std::shared_ptr<const LibraryElements> elements, bool groupVariants,
    const QString& preferredOrientation = {}, std::optional<int> limit = std::nullopt);
ElementGroups groupElementVariants(LibraryElements elements, bool groupVariants,
    const QString& preferredOrientation = {}, std::optional<int> limit = std::nullopt);

// A user element, a downloaded piece, and any piece while online.
bool isElementAvailable(const LibraryElement& element, bool offline);

inline constexpr int TILE_WIDTH = 160;
inline constexpr int DEFAULT_COLUMNS = 6;
inline constexpr int CAPTION_HEIGHT = 24;
inline constexpr int TILE_GAP = 10;
inline constexpr int COMPACT_TILE_HEIGHT = 74;
inline constexpr int ROW_OVERSCAN = 2;
inline constexpr int HOVER_PREFETCH_DELAY_MS = 120;

struct GridLayout
{
    int columns = DEFAULT_COLUMNS;
    double tileWidth = TILE_WIDTH;
    double rowHeight = TILE_WIDTH + CAPTION_HEIGHT + TILE_GAP;
    int rows = 0;
};

// `containerWidth` absent until the container was measured.
GridLayout gridLayout(std::optional<double> containerWidth, bool compact, int groupCount);

struct RowRange
{
    int first = 0;
    int last = 0; // exclusive
    double padTop = 0;
    double padBottom = 0;
};

// The rows to render for a scroll position, `overscan` rows beyond the view
// on each side; every row when a measure is not positive.
RowRange visibleRowRange(double scrollTop, double viewportHeight, double rowHeight, int rowCount,
    int overscan = ROW_OVERSCAN);

// Where a tile's picture comes from. The grid reads local files only.
struct ThumbnailSource
{
    enum class Kind { None, File, Texture, Pattern, DataUrl };
    Kind kind = Kind::None;
    QString path; // the file, the texture's base, or the data URL
    QString tint; // a texture's colour

    bool operator==(const ThumbnailSource&) const = default;
};

// Remembers the mirror files already found, kept by the page's image library
// for every grid it shows until cleared (after a forced catalogue refresh). A file not found is
// looked for again at each resolution, so a picture downloaded during the
// session shows as soon as the grids resolve their thumbnails again.
class ThumbnailUrlCache
{
public:
    struct Roots
    {
        QString catalogueDir;
        QString mesElementsDir;
    };
    // `exists` is asked until it finds a mirror path, then no more.
    explicit ThumbnailUrlCache(Roots roots, std::function<bool(const QString&)> exists);
    // The catalogue's mirror and the user's elements folder, as they are now.
    static Roots libraryRoots();

    ThumbnailSource elementThumbnailUrl(const LibraryElement& element);
    void clearThumbnailUrlCache();
    // Points the cache at other folders (forgetting what it knew) when they
    // changed.
    void ensureRoots(const Roots& roots);

private:
    bool isThere(const QString& file);

    Roots m_roots;
    std::function<bool(const QString&)> m_exists;
    QMutex m_mutex;
    QSet<QString> m_found;
};

// The ids whose thumbnails are in view for the rendered groups: every
// variant of a series, else the representative; generated backgrounds only
// when they are textures.
LibraryElements elementsInView(const ElementGroups& groups, int firstGroup, int endGroup);

} // namespace vellumo
