#pragma once

#include "config/CapabilitySet.h"
#include "platform/CommandGate.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace vellumo {

// Restarts the program (after an update is installed). The new process must
// not meet the single-instance guard of the old one, or it would hand itself
// over and end: so restart() only asks the event loop to end, and the shell
// calls launchIfRequested() once the loop has returned and the guard is gone.
// The new process gets no arguments: a deep link of this launch is not
// replayed.
class ProcessRelaunch
{
public:
    using Quit = std::function<void()>;
    using Start = std::function<bool(const QString& program, const QStringList& arguments)>;

    // By default the loop ends with QCoreApplication::exit(0) and the program
    // starts again detached.
    explicit ProcessRelaunch(std::shared_ptr<const CapabilitySet> capabilities, Quit quit = {}, Start start = {},
        QString window = QString::fromLatin1(CapabilitySet::MAIN_WINDOW));

    // Throws "Command plugin:process|restart not allowed by ACL" when refused.
    void restart();

    bool requested() const { return m_requested; }
    // Starts the program again if restart() was called; false when not asked
    // or when the start failed.
    bool launchIfRequested();

private:
    CommandGate m_gate;
    Quit m_quit;
    Start m_start;
    bool m_requested = false;
};

} // namespace vellumo
