/*
 * Collects the facts for the "app.environment" event. The system fields come from the given
 * OsFacts. The screen fields come from the primary screen when a GUI application exists, and the
 * memory comes from a per-platform query rounded by approximateRamMb.
 */
#include "telemetry/AppEnvironmentFacts.h"

#include "platform/OsInfoService.h"

#include <QGuiApplication>
#include <QScreen>

#if defined(Q_OS_WIN)
#include <windows.h>
#elif defined(Q_OS_MACOS)
#include <sys/sysctl.h>
#include <sys/types.h>
#else
#include <unistd.h>
#endif

namespace vellumo {

std::optional<int> approximateRamMb(std::optional<quint64> physicalBytes)
{
    // Zero bytes is treated like an unknown size.
    if (!physicalBytes || *physicalBytes == 0)
        return std::nullopt;
    const double gib = double(*physicalBytes) / (1024.0 * 1024.0 * 1024.0);
    // From 8 GiB down to a quarter, the largest power of two not above.
    double power = 8;
    // Halves from 8 until the power fits under the GiB count or reaches 0.25. For example, 6 GiB
    // goes 8 then 4, giving 4096; 0.1 GiB gives 256; 32 GiB stays 8, giving 8192.
    while (power > 0.25 && power > gib)
        power /= 2;
    return int(power * 1024);
}

std::optional<quint64> physicalMemoryBytes()
{
#if defined(Q_OS_WIN)
    MEMORYSTATUSEX status;
    // GlobalMemoryStatusEx requires dwLength to be set before the call.
    status.dwLength = sizeof(status);
    if (GlobalMemoryStatusEx(&status))
        return quint64(status.ullTotalPhys);
    return std::nullopt;
#elif defined(Q_OS_MACOS)
    int64_t bytes = 0;
    size_t size = sizeof(bytes);
    if (sysctlbyname("hw.memsize", &bytes, &size, nullptr, 0) == 0 && bytes > 0)
        return quint64(bytes);
    return std::nullopt;
#else
    // Total memory is the page count times the page size; a failed sysconf returns -1 and leads to
    // nothing.
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        return quint64(pages) * quint64(pageSize);
    return std::nullopt;
#endif
}

AppEnvironment gatherAppEnvironment(const std::optional<OsFacts>& os)
{
    AppEnvironment e;
    auto known = [](const QString& value) { return value.isEmpty() ? QStringLiteral("unknown") : value; };
    // Without OS facts the system fields keep their AppEnvironment defaults.
    if (os) {
        e.os = known(os->platform);
        e.osVersion = known(os->version);
        e.arch = known(os->arch);
    }
    // The primary screen is only asked for under a QGuiApplication; under a plain QCoreApplication
    // the screen fields stay unset.
    if (const QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
            ? QGuiApplication::primaryScreen()
            : nullptr) {
        e.screenWidth = screen->size().width();
        e.screenHeight = screen->size().height();
        // A pixel ratio that is not positive is reported as 1.
        e.scale = screen->devicePixelRatio() > 0 ? screen->devicePixelRatio() : 1;
    }
    e.ramMb = approximateRamMb(physicalMemoryBytes());
    return e;
}

} // namespace vellumo
