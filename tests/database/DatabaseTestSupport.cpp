#include "DatabaseTestSupport.h"

#include <ostream>

namespace vellumo::test {

std::vector<ColumnShape> columnsOf(Database& db, const QString& table)
{
    std::vector<ColumnShape> columns;
    for (const SqlRow& row : db.select(QStringLiteral("SELECT * FROM pragma_table_info(?)"), { table })) {
        // A NULL dflt_value becomes a null QString, the same as the tests' NONE.
        columns.push_back({ row.text(u"name"), row.text(u"type"), row.integer(u"notnull") != 0,
            row.optionalText(u"dflt_value").value_or(QString()), static_cast<int>(row.integer(u"pk")) });
    }
    return columns;
}

std::map<QString, IndexShape> indexesOf(Database& db)
{
    std::map<QString, IndexShape> indexes;
    // sqlite_autoindex_ names belong to indexes SQLite makes for PRIMARY KEY and UNIQUE
    // constraints; leaving them out keeps only indexes the schema creates by name.
    const SqlRows rows = db.select(QStringLiteral(
        "SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite_autoindex_%'"));
    for (const SqlRow& row : rows) {
        IndexShape shape { row.text(u"tbl_name"), {}, false };
        // seqno orders the columns by their place in the index key.
        for (const SqlRow& col :
            db.select(QStringLiteral("SELECT name FROM pragma_index_info(?) ORDER BY seqno"), { row.text(u"name") }))
            shape.columns.append(col.text(u"name"));
        // The unique flag comes from the owning table's index list, filtered by index name; no
        // matching row counts as not unique.
        const auto unique = db.selectValue(
            QStringLiteral("SELECT \"unique\" FROM pragma_index_list(?) WHERE name = ?"), { shape.table, row.text(u"name") });
        shape.unique = unique && unique->toInteger() != 0;
        indexes[row.text(u"name")] = shape;
    }
    return indexes;
}

QStringList tablesOf(Database& db)
{
    QStringList tables;
    // Skips SQLite's own tables such as sqlite_sequence, which recent_files' AUTOINCREMENT
    // creates, and sorts by name.
    for (const SqlRow& row : db.select(QStringLiteral(
             "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name")))
        tables.append(row.text(u"name"));
    return tables;
}

// Prints a column like its SQL declaration, with the default shown only when one exists.
std::ostream& operator<<(std::ostream& os, const ColumnShape& c)
{
    return os << c.name.toStdString() << " " << c.type.toStdString() << (c.notNull ? " NOT NULL" : "")
              << (c.defaultValue.isNull() ? "" : " DEFAULT " + c.defaultValue.toStdString()) << " pk=" << c.primaryKey;
}

std::ostream& operator<<(std::ostream& os, const IndexShape& i)
{
    return os << i.table.toStdString() << "(" << i.columns.join(',').toStdString() << ")"
              << (i.unique ? " UNIQUE" : "");
}

} // namespace vellumo::test
