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

#include <functional>
#include <optional>
#include <vector>

namespace vellumo {

enum class GroupKind { Single, Format, Series };

struct ElementGroup
{
    LibraryElement representative;
    LibraryElements variants;
    GroupKind kind = GroupKind::Single;

    // What identifies the group's accordion: its group_id, else the element id.
    QString key() const { return representative.group_id.value_or(representative.id); }
};
using ElementGroups = std::vector<ElementGroup>;

// Without `groupVariants`, every element is a single group of itself, in
// list order. With it, elements sharing a group_id form one group ("format"
// for orientations, "series" otherwise); groups ordered by their first
// element. `limit` keeps the first groups.
ElementGroups groupElementVariants(const LibraryElements& elements, bool groupVariants,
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

// Remembers the mirror files already looked for, shared by every grid of the
// page until cleared (after a forced catalogue refresh).
class ThumbnailUrlCache
{
public:
    struct Roots
    {
        QString catalogueDir;
        QString mesElementsDir;
    };
    // `exists` is asked at most once per mirror path.
    explicit ThumbnailUrlCache(Roots roots, std::function<bool(const QString&)> exists);

    ThumbnailSource elementThumbnailUrl(const LibraryElement& element);
    void clearThumbnailUrlCache();
    // Points the cache at other folders (forgetting what it knew) when they
    // changed.
    void ensureRoots(const Roots& roots);

    // The page's cache over the real folders and files.
    static ThumbnailUrlCache& shared();

private:
    Roots m_roots;
    std::function<bool(const QString&)> m_exists;
    QMutex m_mutex;
    QHash<QString, bool> m_existence;
};

// The ids whose thumbnails are in view for the rendered groups: every
// variant of a series, else the representative; generated backgrounds only
// when they are textures.
LibraryElements elementsInView(const ElementGroups& groups, int firstGroup, int endGroup);

} // namespace vellumo
