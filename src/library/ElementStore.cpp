/*
 * Serves the element library from the `elements` and `element_user_state` tables over one open
 * Database. Every read fetches element rows first, then the matching user-state rows, and merges
 * the two in memory with mergeUserState. A write that may touch a user element checks that
 * element's source and, for a user element, rewrites the mes-elements manifest from the user rows.
 * Catalogue replacement deletes and reinserts every catalogue row inside one Transaction and
 * leaves user rows and user state untouched.
 */
#include "library/ElementStore.h"

#include "core/JsonWriter.h"
#include "database/Database.h"
#include "database/SqlError.h"
#include "database/Transaction.h"
#include "library/ElementFiltering.h"
#include "library/ElementRows.h"
#include "library/LibraryFolders.h"
#include "library/MirrorFiles.h"
#include "platform/FileSystemService.h"

#include <QDebug>

namespace vellumo {

namespace {

// Callers append their WHERE, ORDER or LIMIT text to this base query; ElementRowReader looks the
// columns up in each result set, so `*` needs no fixed column order.
const QString SELECT_ELEMENTS = QStringLiteral("SELECT * FROM elements");

// Loads every user-state row into a hash keyed by element id. An SqlError, such as a missing
// table, answers an empty hash, so each element merges as not a favourite and never used.
UserStates readUserStates(Database& db)
{
    try {
        return userStatesFromRows(db.select(QString::fromLatin1(USER_STATE_SELECT)));
    } catch (const SqlError&) {
        // Without the state table the library still lists, unfavoured.
        return {};
    }
}

// Unlike readUserStates, an SqlError here reaches the caller. When no row is found the answer is
// nullopt, which mergeUserState reads as never used.
std::optional<ElementUserState> readUserState(Database& db, const QString& id)
{
    const auto row = db.selectOne(QString::fromLatin1(USER_STATE_SELECT) + QStringLiteral(" WHERE element_id = ?"), {id});
    if (!row)
        return std::nullopt;
    return userStateFromRow(*row);
}

} // namespace

ElementStore::ElementStore(Database& db, const FileSystemService* files, std::function<QString()> nowIso)
    : m_db(db)
    , m_files(files)
    , m_nowIso(std::move(nowIso))
{
}

// Each filter that is set adds one condition, and its value is pushed into `params` in the same
// order as its placeholder; the conditions are joined with AND. matchesElementFilters then checks
// the merged elements in memory, and sortElements orders the result, by "catalog" when no sort is
// given.
LibraryElements ElementStore::listElements(const ElementFilters& filters)
{
    QStringList conditions;
    SqlParams params;
    const auto equal = [&](const char* column, const std::optional<QString>& value) {
        if (!value)
            return;
        conditions.append(QLatin1String(column) + QStringLiteral(" = ?"));
        params.emplace_back(*value);
    };
    equal("source", filters.source);
    equal("kind", filters.kind);
    equal("category", filters.category);
    if (filters.collection_id) {
        // With include ids the collection's rows and the listed ids are both kept: collection "c1"
        // with ids a and b gives "(collection_id = ? OR id IN (?, ?))" with params c1, a, b.
        // Include ids without a collection_id add no condition here.
        if (!filters.includeIds.isEmpty()) {
            QStringList marks;
            for (qsizetype i = 0; i < filters.includeIds.size(); ++i)
                marks.append(QStringLiteral("?"));
            conditions.append(QStringLiteral("(collection_id = ? OR id IN (") + marks.join(QStringLiteral(", ")) + QStringLiteral("))"));
            params.emplace_back(*filters.collection_id);
            for (const QString& id : filters.includeIds)
                params.emplace_back(id);
        } else {
            equal("collection_id", filters.collection_id);
        }
    }
    equal("destination", filters.destination);
    if (filters.tintable) {
        conditions.append(QStringLiteral("tintable = ?"));
        // tintable is compared as an integer, 1 for true and 0 for false.
        params.emplace_back(*filters.tintable ? 1 : 0);
    }
    equal("orientation", filters.orientation);
    equal("family", filters.family);

    QString sql = SELECT_ELEMENTS;
    if (!conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    const SqlRows rows = m_db.select(sql, params);
    const UserStates states = readUserStates(m_db);

    LibraryElements out;
    out.reserve(rows.size());
    // One reader per result set, since it locates the column positions once and reuses them for
    // the later rows.
    ElementRowReader reader;
    for (const SqlRow& row : rows) {
        LibraryElement e = reader.read(row);
        const auto it = states.constFind(e.id);
        // An id with no state row passes nullptr, so the element reads as not a favourite and
        // never used.
        e = mergeUserState(std::move(e), it == states.constEnd() ? nullptr : &*it);
        if (matchesElementFilters(e, filters))
            out.push_back(std::move(e));
    }
    return sortElements(std::move(out), filters.sort.value_or(QStringLiteral("catalog")));
}

std::optional<LibraryElement> ElementStore::getElement(const QString& id)
{
    const auto row = m_db.selectOne(SELECT_ELEMENTS + QStringLiteral(" WHERE id = ?"), {id});
    if (!row)
        return std::nullopt;
    const auto state = readUserState(m_db, id);
    return mergeUserState(rowToElement(*row), state ? &*state : nullptr);
}

std::optional<LibraryElement> ElementStore::getUserElementByContentHash(const QString& hash)
{
    // Only rows whose source is 'user' match; if several share the hash, LIMIT 1 answers whichever
    // the database returns first.
    const auto row = m_db.selectOne(
        SELECT_ELEMENTS + QStringLiteral(" WHERE source = 'user' AND content_hash = ? LIMIT 1"), {hash});
    if (!row)
        return std::nullopt;
    LibraryElement e = rowToElement(*row);
    const auto state = readUserState(m_db, e.id);
    return mergeUserState(std::move(e), state ? &*state : nullptr);
}

void ElementStore::upsertElement(const LibraryElement& element)
{
    // Normalised with the current time, then written as one record of insert-or-replace.
    const LibraryElement record = normalizeElement(element, m_nowIso());
    m_db.exec(elementInsertSql(1), elementToRow(record));
    if (record.isUser())
        writeMesElementsManifest();
}

std::optional<QString> ElementStore::sourceOf(const QString& id)
{
    const auto value = m_db.selectValue(QStringLiteral("SELECT source FROM elements WHERE id = ?"), {id});
    if (!value)
        return std::nullopt;
    return value->toText();
}

void ElementStore::rewriteManifestIfUser(const std::optional<QString>& source)
{
    if (source && *source == QLatin1String(ELEMENT_SOURCE_USER))
        writeMesElementsManifest();
}

void ElementStore::deleteElement(const QString& id)
{
    // The source is read before the row is deleted; afterwards it could no longer tell whether the
    // manifest needs rewriting.
    const auto source = sourceOf(id);
    m_db.exec(QStringLiteral("DELETE FROM elements WHERE id = ?"), {id});
    // The user state goes too, so no favourite or use count is left behind for the id.
    m_db.exec(QStringLiteral("DELETE FROM element_user_state WHERE element_id = ?"), {id});
    rewriteManifestIfUser(source);
}

void ElementStore::markUsed(const QString& id)
{
    const QString now = m_nowIso();
    // An upsert: the first use inserts a count of 1, and each later use adds 1 and takes the new
    // last_used_at. It succeeds even when no elements row has this id.
    m_db.exec(QStringLiteral("INSERT INTO element_user_state (element_id, use_count, last_used_at)\n"
                             "VALUES (?, 1, ?)\n"
                             "ON CONFLICT(element_id) DO UPDATE SET use_count = use_count + 1, last_used_at = "
                             "excluded.last_used_at"),
        {id, now});
    // An id with no elements row gives no source, so the manifest is left as it is.
    rewriteManifestIfUser(sourceOf(id));
}

void ElementStore::setFavorite(const QString& id, bool on)
{
    // On conflict only is_favorite is updated; use_count and last_used_at keep their values.
    m_db.exec(QStringLiteral("INSERT INTO element_user_state (element_id, is_favorite)\n"
                             "VALUES (?, ?)\n"
                             "ON CONFLICT(element_id) DO UPDATE SET is_favorite = excluded.is_favorite"),
        {id, on ? 1 : 0});
    rewriteManifestIfUser(sourceOf(id));
}

void ElementStore::replaceCatalogElements(LibraryElements records)
{
    const QString now = m_nowIso();
    for (LibraryElement& r : records) {
        // Every record is forced to the catalogue source before normalising, and all of them share
        // one timestamp.
        r.source = QString::fromLatin1(ELEMENT_SOURCE_CATALOG);
        r = normalizeElement(std::move(r), now);
    }
    // All or nothing: a catalogue cut short would later load as "unchanged".
    Transaction tx(m_db);
    // Only catalogue rows are deleted. User rows and element_user_state stay, so favourites and
    // uses carry over to catalogue ids that come back.
    m_db.exec(QStringLiteral("DELETE FROM elements WHERE source = 'catalog'"));
    std::optional<Statement> full;
    // Records go in groups of CATALOG_INSERT_BATCH: 65 records run as two full groups of 30
    // through the prepared statement, then one exec of 5 records with SQL built for 5.
    for (size_t start = 0; start < records.size(); start += CATALOG_INSERT_BATCH) {
        const size_t count = std::min<size_t>(CATALOG_INSERT_BATCH, records.size() - start);
        SqlParams params;
        // 33 values per record, one for each ELEMENT_COLUMNS entry, in the order of elementToRow.
        params.reserve(count * 33);
        for (size_t i = start; i < start + count; ++i) {
            SqlParams row = elementToRow(records[i]);
            std::move(row.begin(), row.end(), std::back_inserter(params));
        }
        if (count == CATALOG_INSERT_BATCH) {
            // The full-group statement is prepared once, on the first full group, and is reset
            // before each new binding.
            if (!full)
                full.emplace(m_db.prepare(elementInsertSql(CATALOG_INSERT_BATCH)));
            full->reset();
            full->bindAll(params);
            full->run();
        } else {
            m_db.exec(elementInsertSql(int(count)), params);
        }
    }
    full.reset();
    tx.commit();
}

bool ElementStore::hasCatalogElements()
{
    return m_db.selectValue(QStringLiteral("SELECT 1 FROM elements WHERE source = 'catalog' LIMIT 1")).has_value();
}

QHash<QString, std::optional<qint64>> ElementStore::catalogFileSizes()
{
    QHash<QString, std::optional<qint64>> sizes;
    // A null file_size stays nullopt rather than zero.
    for (const SqlRow& row : m_db.select(QStringLiteral("SELECT id, file_size FROM elements WHERE source = 'catalog'")))
        sizes.insert(row.text(u"id"), row.optionalInteger(u"file_size"));
    return sizes;
}

void ElementStore::writeMesElementsManifest()
{
    // Without a file service no manifest is written at all.
    if (!m_files)
        return;
    const SqlRows rows =
        m_db.select(SELECT_ELEMENTS + QStringLiteral(" WHERE source = 'user' ORDER BY created_at DESC, id ASC"));
    const UserStates states = readUserStates(m_db);
    Json elements = Json::array();
    ElementRowReader reader;
    for (const SqlRow& row : rows) {
        LibraryElement e = reader.read(row);
        const auto it = states.constFind(e.id);
        // Each entry carries the merged favourite and use state, not only the stored row.
        elements.push_back(elementToJson(mergeUserState(std::move(e), it == states.constEnd() ? nullptr : &*it)));
    }
    Json manifest = Json::object();
    manifest["manifest_version"] = 1;
    manifest["kind"] = "mes-elements";
    manifest["generated_at"] = m_nowIso().toStdString();
    manifest["elements"] = std::move(elements);

    const QString dir = getMesElementsDir();
    // A failure to create the folder or replace the file is only logged; the database change that
    // came before stays made.
    try {
        makeFolderQuietly(*m_files, dir);
        replaceFile(*m_files, dir + QLatin1Char('/') + QLatin1String(MES_ELEMENTS_MANIFEST),
            QByteArray::fromStdString(toJsonText(manifest, 2)));
    } catch (const std::exception& e) {
        qWarning().noquote() << "[myElementsService] manifest.json non écrit (la base fait foi) :" << e.what();
    }
}

} // namespace vellumo
