/*
 * Answers, for one service and window, whether commands are granted by a shared capability set; a
 * null set is replaced by a default-constructed one.
 */
#include "platform/CommandGate.h"

#include "config/ServiceError.h"

namespace vellumo {

CommandGate::CommandGate(std::shared_ptr<const CapabilitySet> capabilities, QString service, QString window)
    : m_capabilities(capabilities ? std::move(capabilities) : std::make_shared<const CapabilitySet>())
    , m_service(std::move(service))
    , m_window(std::move(window))
{
}

CommandScope CommandGate::require(const QString& command) const
{
    return m_capabilities->authorize(m_window, m_service, command);
}

std::optional<CommandScope> CommandGate::find(const QString& command) const
{
    // The grant is tested first so an ungranted command yields nothing instead of the exception
    // that require gets from authorize.
    if (!m_capabilities->allows(m_window, key(command)))
        return std::nullopt;
    return m_capabilities->authorize(m_window, m_service, command);
}

} // namespace vellumo
