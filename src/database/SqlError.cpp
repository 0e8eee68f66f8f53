/*
 * Builds the exception from SQLite's code, message and failing statement text.
 */
#include "database/SqlError.h"

namespace vellumo {

SqlError::SqlError(int code, const QString& message, const QString& sql)
    : std::runtime_error(message.toStdString())
    , m_code(code)
    , m_message(message)
    , m_sql(sql)
{
}

} // namespace vellumo
