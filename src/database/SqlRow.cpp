/*
 * Resolves a column name or position to the row's value, and answers a single shared null value
 * for anything out of range. This lets every getter return a reference.
 */
#include "database/SqlRow.h"

namespace vellumo {

namespace {

const SqlValue& nullValue()
{
    // A function-local static, built once and never destroyed before exit, so the references
    // handed out by at() stay valid.
    static const SqlValue null;
    return null;
}

} // namespace

SqlRow::SqlRow(std::shared_ptr<const QStringList> columns, std::vector<SqlValue> values)
    : m_columns(std::move(columns))
    , m_values(std::move(values))
{
}

const QStringList& SqlRow::columns() const
{
    static const QStringList none;
    return m_columns ? *m_columns : none;
}

int SqlRow::indexOf(QStringView column) const
{
    if (!m_columns)
        return -1;
    // The search stops at the shorter of the name list and the value list, so a name without a
    // value reads as absent. If names repeat, the first match wins.
    for (int i = 0; i < m_columns->size() && i < size(); ++i) {
        if (m_columns->at(i) == column)
            return i;
    }
    return -1;
}

const SqlValue& SqlRow::at(int index) const
{
    // The -1 from indexOf lands here, so an unknown column reads as null.
    if (index < 0 || index >= size())
        return nullValue();
    return m_values[static_cast<size_t>(index)];
}

const SqlValue& SqlRow::value(QStringView column) const
{
    return at(indexOf(column));
}

} // namespace vellumo
