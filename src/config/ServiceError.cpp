#include "config/ServiceError.h"

namespace vellumo {

ServiceError::ServiceError(Kind kind, QString message)
    : m_kind(kind)
    , m_message(std::move(message))
    , m_what(m_message.toStdString())
{
}

ServiceError ServiceError::commandNotAllowed(const QString& key)
{
    return {Kind::CommandNotAllowed, QStringLiteral("Command ") + key + QStringLiteral(" not allowed by ACL")};
}

ServiceError ServiceError::forbiddenPath(const QString& path)
{
    return {Kind::ForbiddenPath, QStringLiteral("forbidden path: ") + path};
}

ServiceError ServiceError::urlNotAllowed(const QString& url)
{
    return {Kind::UrlNotAllowed, QStringLiteral("url not allowed on the configured scope: ") + url};
}

ServiceError ServiceError::programNotFound(const QString& name)
{
    return {Kind::ProgramNotFound, QStringLiteral("Scoped command ") + name + QStringLiteral(" not found")};
}

} // namespace vellumo
