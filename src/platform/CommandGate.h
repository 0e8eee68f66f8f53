#pragma once

#include "config/CapabilitySet.h"

#include <QString>

#include <memory>
#include <optional>

namespace vellumo {

// One service's door to the capability set: every entry point of the
// service asks it first.
class CommandGate
{
public:
    CommandGate(std::shared_ptr<const CapabilitySet> capabilities, QString service,
        QString window = QString::fromLatin1(CapabilitySet::MAIN_WINDOW));

    // The command's merged scope; throws ServiceError::commandNotAllowed.
    CommandScope require(const QString& command) const;
    // The command's merged scope, or nothing when it is not granted.
    std::optional<CommandScope> find(const QString& command) const;

    QString key(const QString& command) const { return CapabilitySet::commandKey(m_service, command); }
    const QString& service() const { return m_service; }

private:
    std::shared_ptr<const CapabilitySet> m_capabilities;
    QString m_service;
    QString m_window;
};

} // namespace vellumo
