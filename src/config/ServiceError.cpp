/*
 * Builds the service failure exceptions with their fixed refusal texts. It also recognises a scope
 * refusal in whatever form an error arrives: a ServiceError, any std::exception, a thrown QString,
 * or an exception_ptr that is rethrown to inspect it.
 */
#include "config/ServiceError.h"


namespace vellumo {

namespace {
const QLatin1String SCOPE_REFUSAL("url not allowed on the configured scope");
}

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
    // The message begins with SCOPE_REFUSAL, which is how isScopeRefusal recognises it as text.
    return {Kind::UrlNotAllowed, QStringLiteral("url not allowed on the configured scope: ") + url};
}

ServiceError ServiceError::programNotFound(const QString& name)
{
    return {Kind::ProgramNotFound, QStringLiteral("Scoped command ") + name + QStringLiteral(" not found")};
}

bool isScopeRefusal(const QString& message)
{
    return message.contains(SCOPE_REFUSAL);
}

bool isScopeRefusal(const std::exception& error)
{
    if (const auto* service = dynamic_cast<const ServiceError*>(&error))
        return service->kind() == ServiceError::Kind::UrlNotAllowed || isScopeRefusal(service->message());
    return isScopeRefusal(QString::fromUtf8(error.what()));
}

bool isScopeRefusal(const std::exception_ptr& error)
{
    // A null pointer is not a refusal, and neither is anything thrown that is neither a
    // std::exception nor a QString.
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return isScopeRefusal(e);
    } catch (const QString& text) {
        return text.contains(SCOPE_REFUSAL);
    } catch (...) {
        return false;
    }
}

} // namespace vellumo
