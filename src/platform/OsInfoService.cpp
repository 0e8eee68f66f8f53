/*
 * Reports operating-system facts. facts() fills a struct from compile-time platform branches and
 * QSysInfo, with no command asked. Each instance getter first asks its CommandGate for the
 * matching "os" command, then recomputes facts() just to return one field.
 */
#include "platform/OsInfoService.h"

#include <QLocale>
#include <QSysInfo>

namespace vellumo {

OsInfoService::OsInfoService(std::shared_ptr<const CapabilitySet> capabilities, QString window)
    : m_gate(std::move(capabilities), QStringLiteral("os"), std::move(window))
{
}

OsFacts OsInfoService::facts()
{
    OsFacts f;
#if defined(Q_OS_WIN)
    f.eol = QStringLiteral("\r\n");
    f.osType = QStringLiteral("windows");
    f.family = QStringLiteral("windows");
    f.version = QSysInfo::kernelVersion();
    f.exeExtension = QStringLiteral("exe");
#elif defined(Q_OS_MACOS)
    f.eol = QStringLiteral("\n");
    f.osType = QStringLiteral("macos");
    f.family = QStringLiteral("unix");
    f.version = QSysInfo::productVersion();
#else
    f.eol = QStringLiteral("\n");
    // The kernel type reported by QSysInfo becomes the type, so "linux" on Linux and the reported
    // name on any other Unix kernel.
    f.osType = QSysInfo::kernelType() == QLatin1String("linux") ? QStringLiteral("linux") : QSysInfo::kernelType();
    f.family = QStringLiteral("unix");
    f.version = QSysInfo::productVersion();
#endif
    f.platform = f.osType;
    const QString cpu = QSysInfo::currentCpuArchitecture();
    // Qt's "arm64" and "i386" are renamed to "aarch64" and "x86"; other names such as "x86_64"
    // pass through unchanged.
    if (cpu == QLatin1String("arm64"))
        f.arch = QStringLiteral("aarch64");
    else if (cpu == QLatin1String("i386"))
        f.arch = QStringLiteral("x86");
    else
        f.arch = cpu;
    return f;
}

QString OsInfoService::platform() const
{
    m_gate.require(QStringLiteral("platform"));
    return facts().platform;
}

QString OsInfoService::version() const
{
    m_gate.require(QStringLiteral("version"));
    return facts().version;
}

QString OsInfoService::arch() const
{
    m_gate.require(QStringLiteral("arch"));
    return facts().arch;
}

QString OsInfoService::family() const
{
    m_gate.require(QStringLiteral("family"));
    return facts().family;
}

QString OsInfoService::osType() const
{
    m_gate.require(QStringLiteral("os_type"));
    return facts().osType;
}

QString OsInfoService::exeExtension() const
{
    m_gate.require(QStringLiteral("exe_extension"));
    return facts().exeExtension;
}

QString OsInfoService::hostname() const
{
    m_gate.require(QStringLiteral("hostname"));
    // The host name is not part of facts() and is read on each call.
    return QSysInfo::machineHostName();
}

std::optional<QString> OsInfoService::locale() const
{
    m_gate.require(QStringLiteral("locale"));
    const QString name = QLocale::system().bcp47Name();
    // An empty name or "C" (the POSIX default locale) means the system names no locale, so nothing
    // is returned.
    if (name.isEmpty() || name == QLatin1String("C"))
        return std::nullopt;
    return name;
}

} // namespace vellumo
