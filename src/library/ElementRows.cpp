/*
 * Converts library elements to and from rows of the elements table and overlays per-user state
 * read separately. elementToRow pushes values in ELEMENT_COLUMNS order, which the placeholders of
 * elementInsertSql and the Column enum both rely on. Tag lists travel as JSON array text, and the
 * fond as JSON text. ElementRowReader remembers column positions per column list, so rows sharing
 * one list are located once. mergeUserState then sets favourite and use fields from a UserStates
 * entry or resets them.
 */
#include "library/ElementRows.h"

#include "core/JsonWriter.h"
#include "document/JsonParser.h"

namespace vellumo {

namespace {

// The enumerators must follow ELEMENT_COLUMNS order: locate fills m_index by position in
// ELEMENT_COLUMNS, and read indexes m_index by these values.
enum Column {
    C_ID, C_SOURCE, C_KIND, C_NAME, C_COLLECTION_ID, C_COLLECTION_TYPE, C_GROUP_ID, C_DESTINATION, C_TINTABLE,
    C_CATEGORY, C_TAGS, C_FREE_TAGS, C_FILE_PATH, C_THUMBNAIL_PATH, C_WIDTH, C_HEIGHT, C_FILE_SIZE, C_MEDIA_TYPE,
    C_IS_DOWNLOADED, C_DOWNLOADED_AT, C_LAST_USED_AT, C_USE_COUNT, C_CREATED_AT, C_ORIENTATION, C_COLOR_TAGS,
    C_FAMILY, C_SORT_ORDER, C_CONTENT_HASH, C_GROUP_TYPE, C_MATERIAL_TAGS, C_OCCASION_TAGS, C_FOND, C_TILE
};

// An empty list is stored as "[]"; otherwise each tag is written as a JSON string: {"a", "b"}
// gives ["a","b"].
SqlValue tagColumn(const QStringList& tags)
{
    if (tags.isEmpty())
        return QStringLiteral("[]");
    std::string out;
    out.push_back('[');
    for (qsizetype i = 0; i < tags.size(); ++i) {
        if (i)
            out.push_back(',');
        appendJsonString(out, tags[i].toStdString());
    }
    out.push_back(']');
    return QString::fromStdString(out);
}

// A static null, so missing columns can be returned by reference after the call ends.
const SqlValue& nullValue()
{
    static const SqlValue v;
    return v;
}

} // namespace

// Values are pushed in ELEMENT_COLUMNS order; tintable is NULL when unset, else 1 or 0, and
// is_downloaded is always 1 or 0.
SqlParams elementToRow(const LibraryElement& e)
{
    SqlParams p;
    p.reserve(ELEMENT_COLUMNS.size());
    p.emplace_back(e.id);
    p.emplace_back(e.source);
    p.emplace_back(e.kind);
    p.emplace_back(e.name);
    p.emplace_back(e.collection_id);
    p.emplace_back(e.collection_type);
    p.emplace_back(e.group_id);
    p.emplace_back(e.destination);
    p.emplace_back(e.tintable ? SqlValue(*e.tintable ? 1 : 0) : SqlValue());
    p.emplace_back(e.category);
    p.push_back(tagColumn(e.tags));
    p.push_back(tagColumn(e.free_tags));
    p.emplace_back(e.file_path);
    p.emplace_back(e.thumbnail_path);
    p.emplace_back(e.width);
    p.emplace_back(e.height);
    p.emplace_back(e.file_size);
    p.emplace_back(e.media_type);
    p.emplace_back(e.is_downloaded ? 1 : 0);
    p.emplace_back(e.downloaded_at);
    p.emplace_back(e.last_used_at);
    p.emplace_back(e.use_count);
    p.emplace_back(e.created_at);
    p.emplace_back(e.orientation);
    p.push_back(tagColumn(e.color_tags));
    p.emplace_back(e.family);
    p.emplace_back(e.sort_order);
    p.emplace_back(e.content_hash);
    p.emplace_back(e.group_type);
    p.push_back(tagColumn(e.material_tags));
    p.push_back(tagColumn(e.occasion_tags));
    // An absent fond is stored as NULL, any other as its JSON text.
    p.push_back(e.fond ? SqlValue(QString::fromStdString(toJsonText(*e.fond, 0))) : SqlValue());
    p.emplace_back(e.tile);
    return p;
}

// One statement for several records: 2 records give two "(?, …, ?)" groups separated by a comma;
// SQLite's INSERT OR REPLACE replaces rows that conflict on a key.
QString elementInsertSql(int records)
{
    QString sql = QStringLiteral("INSERT OR REPLACE INTO elements (");
    for (size_t i = 0; i < ELEMENT_COLUMNS.size(); ++i) {
        if (i)
            sql += QStringLiteral(", ");
        sql += QLatin1String(ELEMENT_COLUMNS[i]);
    }
    sql += QStringLiteral(") VALUES ");
    QString group = QStringLiteral("(");
    for (size_t i = 0; i < ELEMENT_COLUMNS.size(); ++i)
        group += i ? QStringLiteral(", ?") : QStringLiteral("?");
    group += QLatin1Char(')');
    for (int r = 0; r < records; ++r) {
        if (r)
            sql += QStringLiteral(", ");
        sql += group;
    }
    return sql;
}

QStringList parseTagColumn(const QString& text)
{
    QStringList out;
    // Empty or "[]" text skips parsing; a non-array value, non-string items and parse errors give
    // fewer tags, never an exception.
    if (text.isEmpty() || text == QLatin1String("[]"))
        return out;
    try {
        const Json value = parseJson(text.toStdString());
        if (!value.is_array())
            return out;
        for (const Json& item : value)
            if (item.is_string())
                out.append(QString::fromStdString(item.get<std::string>()));
    } catch (const std::exception&) {
        // A damaged column must not hide the whole library.
    }
    return out;
}

void ElementRowReader::locate(const SqlRow& row)
{
    // The address of the row's column list is kept, so locate reruns only when a row brings a
    // different list object.
    m_columns = &row.columns();
    for (size_t c = 0; c < ELEMENT_COLUMNS.size(); ++c)
        m_index[c] = int(m_columns->indexOf(QLatin1String(ELEMENT_COLUMNS[c])));
}

LibraryElement ElementRowReader::read(const SqlRow& row)
{
    if (m_columns != &row.columns())
        locate(row);
    const auto v = [&](Column c) -> const SqlValue& {
        const int i = m_index[c];
        // An index outside the row, a missing column included, reads as the shared null, so older
        // rows with fewer columns still load.
        return i >= 0 && i < row.size() ? row.at(i) : nullValue();
    };
    const auto optText = [&](Column c) { return v(c).toOptionalText(); };
    const auto optInt = [&](Column c) { return v(c).toOptionalInteger(); };

    LibraryElement e;
    e.id = v(C_ID).toText();
    e.source = v(C_SOURCE).toText();
    e.kind = v(C_KIND).toText();
    e.name = v(C_NAME).toText();
    e.collection_id = optText(C_COLLECTION_ID);
    e.collection_type = optText(C_COLLECTION_TYPE);
    e.group_id = optText(C_GROUP_ID);
    e.group_type = optText(C_GROUP_TYPE);
    e.destination = optText(C_DESTINATION);
    // A NULL tintable stays unset; any integer other than 1 reads as false.
    if (!v(C_TINTABLE).isNull())
        e.tintable = v(C_TINTABLE).toInteger() == 1;
    // The tile is kept only when it is one of the two known values; any other text leaves it
    // unset.
    if (const auto tile = optText(C_TILE);
        tile && (*tile == QLatin1String(ELEMENT_TILE_SOMBRE) || *tile == QLatin1String(ELEMENT_TILE_CLAIRE)))
        e.tile = tile;
    e.category = optText(C_CATEGORY);
    e.tags = parseTagColumn(v(C_TAGS).toText());
    e.free_tags = parseTagColumn(v(C_FREE_TAGS).toText());
    e.file_path = v(C_FILE_PATH).toText();
    e.thumbnail_path = optText(C_THUMBNAIL_PATH);
    e.width = optInt(C_WIDTH);
    e.height = optInt(C_HEIGHT);
    e.file_size = optInt(C_FILE_SIZE);
    e.media_type = optText(C_MEDIA_TYPE);
    // Only 1 counts as downloaded.
    e.is_downloaded = v(C_IS_DOWNLOADED).toInteger() == 1;
    e.downloaded_at = optText(C_DOWNLOADED_AT);
    e.created_at = v(C_CREATED_AT).toText();
    e.orientation = optText(C_ORIENTATION);
    e.color_tags = parseTagColumn(v(C_COLOR_TAGS).toText());
    e.material_tags = parseTagColumn(v(C_MATERIAL_TAGS).toText());
    e.occasion_tags = parseTagColumn(v(C_OCCASION_TAGS).toText());
    e.family = optText(C_FAMILY);
    e.sort_order = optInt(C_SORT_ORDER);
    e.content_hash = optText(C_CONTENT_HASH);
    // Empty or unparseable fond text leaves fond unset.
    if (const auto fond = optText(C_FOND); fond && !fond->isEmpty()) {
        try {
            e.fond = parseJson(fond->toStdString());
        } catch (const std::exception&) {
            // Unreadable: read as a piece without a pattern.
        }
    }
    return e;
}

LibraryElement rowToElement(const SqlRow& row)
{
    // A fresh reader locates the columns on every call; reading many rows through one
    // ElementRowReader locates them once.
    ElementRowReader reader;
    return reader.read(row);
}

ElementUserState userStateFromRow(const SqlRow& row)
{
    ElementUserState s;
    const SqlValue& favourite = row.value(u"is_favorite");
    // The favourite flag accepts integer 1 or the text "true".
    s.is_favorite = favourite.toInteger() == 1 || favourite.toText() == QLatin1String("true");
    s.use_count = row.integer(u"use_count");
    s.last_used_at = row.optionalText(u"last_used_at");
    return s;
}

UserStates userStatesFromRows(const SqlRows& rows)
{
    UserStates states;
    states.reserve(qsizetype(rows.size()));
    for (const SqlRow& row : rows)
        states.insert(row.text(u"element_id"), userStateFromRow(row));
    return states;
}

LibraryElement mergeUserState(LibraryElement element, const ElementUserState* state)
{
    // A null state resets the user fields to not favourite, 0 uses and no last use, whatever the
    // element held before.
    element.is_favorite = state && state->is_favorite;
    element.use_count = state ? state->use_count : 0;
    element.last_used_at = state ? state->last_used_at : std::nullopt;
    return element;
}

} // namespace vellumo
