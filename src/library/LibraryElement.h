#pragma once

// One element of the library (an image the user imported, or a piece of the
// online catalogue) as a plain value, the filters the library lists it by,
// and the normalisation every record goes through before it is stored.

#include "core/Json.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vellumo {

inline constexpr char ELEMENT_SOURCE_USER[] = "user";
inline constexpr char ELEMENT_SOURCE_CATALOG[] = "catalog";

inline constexpr char ELEMENT_KIND_ORNAMENT[] = "ornament";
inline constexpr char ELEMENT_KIND_BACKGROUND[] = "background";
inline constexpr char ELEMENT_KIND_LOGO[] = "logo";

inline constexpr char ELEMENT_ORIENTATION_SQUARE[] = "square";
inline constexpr char ELEMENT_ORIENTATION_LANDSCAPE[] = "landscape";
inline constexpr char ELEMENT_ORIENTATION_PORTRAIT[] = "portrait";

inline constexpr char ELEMENT_TILE_CLAIRE[] = "claire";
inline constexpr char ELEMENT_TILE_SOMBRE[] = "sombre";

// Field order is the key order of the record (and of the user-elements
// manifest). `kind`, `destination` and `orientation` keep catalogue values
// the program has no name for, so they stay text.
struct LibraryElement
{
    QString id;
    QString source; // "user" or "catalog"
    QString kind;
    QString name;
    std::optional<QString> collection_id;
    std::optional<QString> collection_type;
    std::optional<QString> group_id;
    std::optional<QString> group_type;
    std::optional<QString> destination;
    std::optional<bool> tintable;
    std::optional<QString> tile; // "claire", "sombre" or absent
    std::optional<QString> category;
    QStringList tags;
    QStringList free_tags;
    // User element: absolute path. Catalogue piece: relative to the
    // catalogue folder ("collections/…"), "" for a generated background.
    QString file_path;
    std::optional<QString> thumbnail_path;
    std::optional<qint64> width;
    std::optional<qint64> height;
    std::optional<qint64> file_size;
    std::optional<QString> media_type;
    bool is_downloaded = false;
    std::optional<QString> downloaded_at;
    std::optional<QString> last_used_at;
    qint64 use_count = 0;
    bool is_favorite = false;
    QString created_at;
    std::optional<QString> orientation;
    QStringList color_tags;
    QStringList material_tags;
    QStringList occasion_tags;
    std::optional<QString> family;
    std::optional<qint64> sort_order;
    std::optional<QString> content_hash;
    // Only for a background drawn from a pattern instead of a file.
    std::optional<Json> fond;

    bool isUser() const { return source == QLatin1String(ELEMENT_SOURCE_USER); }
    bool isCatalog() const { return source == QLatin1String(ELEMENT_SOURCE_CATALOG); }
    // A catalogue background drawn from `fond`: it has no file.
    bool isGeneratedBackground() const { return fond.has_value() && file_path.isEmpty(); }

    bool operator==(const LibraryElement&) const = default;
};

using LibraryElements = std::vector<LibraryElement>;

// Every field may be absent; an absent field does not filter, nor does an
// empty tag list or a blank search.
struct ElementFilters
{
    std::optional<QString> source;
    std::optional<QString> kind;
    std::optional<QString> category;
    std::optional<QString> collection_id;
    // Only with collection_id: ids admitted besides the collection's own.
    QStringList includeIds;
    std::optional<QString> destination;
    std::optional<bool> tintable;
    std::optional<QString> orientation;
    std::optional<QString> family;
    std::optional<bool> favorite;
    QStringList tags;
    QStringList free_tags;
    QStringList color_tags;
    QStringList material_tags;
    QStringList occasion_tags;
    std::optional<QString> search;
    // "recent", "name" or "catalog" (the default, also for any other value).
    std::optional<QString> sort;
};

// The record as it is stored: the user state is never written through a
// record (is_favorite false), created_at defaults to `nowIso`.
LibraryElement normalizeElement(LibraryElement element, const QString& nowIso);

// The record as JSON, keys in the record's order (the manifest's form).
Json elementToJson(const LibraryElement& element);

} // namespace vellumo
