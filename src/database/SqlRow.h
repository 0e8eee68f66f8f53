/*
 * Declares a result row that holds its values in a vector and its column names in a list shared
 * through shared_ptr. This lets rows from one statement point at the same names. Every named
 * getter goes through value(), which turns the name into a position and falls back to a shared
 * null. Each typed read therefore applies SqlValue's null conversions to a missing column.
 */
#pragma once

#include "database/SqlValue.h"

#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace vellumo {

// One result row: its values by column position or by column name.
// A name the row does not have reads as null.
class SqlRow
{
public:
    // A default row has no names and no values: size() is 0 and every read is null.
    SqlRow() = default;
    SqlRow(std::shared_ptr<const QStringList> columns, std::vector<SqlValue> values);

    int size() const { return static_cast<int>(m_values.size()); }
    const QStringList& columns() const;
    bool has(QStringView column) const { return indexOf(column) >= 0; }

    const SqlValue& at(int index) const;
    const SqlValue& value(QStringView column) const;

    bool isNull(QStringView column) const { return value(column).isNull(); }
    QString text(QStringView column) const { return value(column).toText(); }
    std::optional<QString> optionalText(QStringView column) const { return value(column).toOptionalText(); }
    qint64 integer(QStringView column) const { return value(column).toInteger(); }
    std::optional<qint64> optionalInteger(QStringView column) const { return value(column).toOptionalInteger(); }
    double real(QStringView column) const { return value(column).toReal(); }

private:
    int indexOf(QStringView column) const;

    // Null in a default row; columns() then answers an empty list.
    std::shared_ptr<const QStringList> m_columns;
    std::vector<SqlValue> m_values;
};

using SqlRows = std::vector<SqlRow>;

} // namespace vellumo
