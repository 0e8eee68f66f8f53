/*
 * Restarts the program in two steps. restart() checks the "restart" command, records the request
 * and runs the quit callback. launchIfRequested() later runs the start callback once, on the
 * program's own path, with no arguments.
 */
#include "platform/ProcessRelaunch.h"

#include <QCoreApplication>
#include <QProcess>

namespace vellumo {

ProcessRelaunch::ProcessRelaunch(std::shared_ptr<const CapabilitySet> capabilities, Quit quit, Start start, QString window)
    : m_gate(std::move(capabilities), QStringLiteral("process"), std::move(window))
    , m_quit(quit ? std::move(quit) : Quit([] { QCoreApplication::exit(0); }))
    , m_start(start ? std::move(start) : Start([](const QString& program, const QStringList& arguments) {
        return QProcess::startDetached(program, arguments);
    }))
{
}

void ProcessRelaunch::restart()
{
    m_gate.require(QStringLiteral("restart"));
    m_requested = true;
    m_quit();
}

bool ProcessRelaunch::launchIfRequested()
{
    if (!m_requested)
        return false;
    // The flag is cleared before starting, so a second call never launches another copy, even when
    // this start failed.
    m_requested = false;
    return m_start(QCoreApplication::applicationFilePath(), {});
}

} // namespace vellumo
