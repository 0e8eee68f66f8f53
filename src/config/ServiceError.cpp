#include "config/ServiceError.h"

#include <string_view>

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

bool isScopeRefusal(const std::exception& error)
{
    if (const auto* service = dynamic_cast<const ServiceError*>(&error); service && service->kind() == ServiceError::Kind::UrlNotAllowed)
        return true;
    return std::string_view(error.what()).find("url not allowed on the configured scope") != std::string_view::npos;
}

bool isScopeRefusal(const std::exception_ptr& error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return isScopeRefusal(e);
    } catch (const QString& text) {
        return text.contains(QLatin1String("url not allowed on the configured scope"));
    } catch (...) {
        return false;
    }
}

} // namespace vellumo
