#pragma once

// How a LibraryElement is kept in the `elements` table and how the user's
// own state (favourite, uses) from `element_user_state` is merged into it.

#include "database/SqlRow.h"
#include "database/SqlValue.h"
#include "library/LibraryElement.h"

#include <QHash>
#include <QString>

#include <array>
#include <optional>

namespace vellumo {

// The 33 columns written for a record, in binding order.
inline constexpr std::array<const char*, 33> ELEMENT_COLUMNS { "id", "source", "kind", "name", "collection_id",
    "collection_type", "group_id", "destination", "tintable", "category", "tags", "free_tags", "file_path",
    "thumbnail_path", "width", "height", "file_size", "media_type", "is_downloaded", "downloaded_at", "last_used_at",
    "use_count", "created_at", "orientation", "color_tags", "family", "sort_order", "content_hash", "group_type",
    "material_tags", "occasion_tags", "fond", "tile" };

inline constexpr char USER_STATE_SELECT[] = "SELECT element_id, is_favorite, use_count, last_used_at FROM element_user_state";

// One row of element_user_state.
struct ElementUserState
{
    bool is_favorite = false;
    qint64 use_count = 0;
    std::optional<QString> last_used_at;
};

using UserStates = QHash<QString, ElementUserState>;

// The record's 33 values in ELEMENT_COLUMNS order.
SqlParams elementToRow(const LibraryElement& element);

// "INSERT OR REPLACE INTO elements (…33 columns…) VALUES (?, …), (?, …)"
// with `records` groups of placeholders.
QString elementInsertSql(int records);

// Reads `elements` rows; the column positions are looked up once per result
// set. The user state fields are left at "never used".
class ElementRowReader
{
public:
    LibraryElement read(const SqlRow& row);

private:
    void locate(const SqlRow& row);

    const QStringList* m_columns = nullptr;
    std::array<int, ELEMENT_COLUMNS.size()> m_index {};
};

LibraryElement rowToElement(const SqlRow& row);

// A user_state row read into its values.
ElementUserState userStateFromRow(const SqlRow& row);
UserStates userStatesFromRows(const SqlRows& rows);

// The element with `state` merged in; without one, not a favourite and
// never used.
LibraryElement mergeUserState(LibraryElement element, const ElementUserState* state);

// A stored tag column: a JSON array of texts; anything else reads as empty.
QStringList parseTagColumn(const QString& text);

} // namespace vellumo
