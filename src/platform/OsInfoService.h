#pragma once

#include "config/CapabilitySet.h"
#include "platform/CommandGate.h"

#include <QString>

#include <memory>
#include <optional>

namespace vellumo {

// The operating-system facts the interface is given at start.
struct OsFacts
{
    QString eol;          // "\r\n" on Windows, "\n" elsewhere
    QString osType;       // "windows", "linux", "macos"
    QString platform;     // same values
    QString family;       // "windows" or "unix"
    QString version;      // "10.0.22631" on Windows, the distribution's version elsewhere
    QString arch;         // "x86_64", "aarch64", "x86", …
    QString exeExtension; // "exe" on Windows, empty elsewhere
};

class OsInfoService
{
public:
    explicit OsInfoService(std::shared_ptr<const CapabilitySet> capabilities,
        QString window = QString::fromLatin1(CapabilitySet::MAIN_WINDOW));

    // Read once at start, before the interface exists: no command is asked.
    static OsFacts facts();

    QString platform() const;
    QString version() const;
    QString arch() const;
    QString family() const;
    QString osType() const;
    QString exeExtension() const;
    QString hostname() const;
    // BCP 47 ("fr-FR"); nothing when the system names none.
    std::optional<QString> locale() const;

private:
    CommandGate m_gate;
};

} // namespace vellumo
