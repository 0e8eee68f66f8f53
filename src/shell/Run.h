#pragma once

#include "config/ApplicationContext.h"
#include "shell/SingleInstanceGuard.h"
#include "shell/SurveillanceFermeture.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace vellumo {

class NativeShell;

// Builds the application context on the context thread. Throws when the
// context cannot be built.
using ContextBuilder = std::function<void(const EmbeddedResources&, std::optional<ApplicationContext>&)>;

// Mounts the interface in window `main` (the page root). Runs once, after
// the window exists and before it is shown.
using PageMount = std::function<void(NativeShell&)>;

struct RunOptions
{
    static constexpr unsigned CONTEXT_STACK_SIZE = 8u * 1024u * 1024u;

    ContextBuilder buildContext = creation_contexte;
    // Empty: window `main` shows without a page.
    PageMount mountPage;
    unsigned contextStackSize = CONTEXT_STACK_SIZE;
    std::chrono::milliseconds closeWatchdogDelay = SurveillanceFermeture::DELAI;
    SingleInstanceGuard::Options singleInstance;
    // Receives each start-up step ("setup <service>", "window main"), for
    // tests that watch a whole process.
    std::function<void(const QString&)> trace;
};

// Exit codes of the program.
inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_STARTUP_FAILED = 101;

// Starts the program and runs it to its end; answers the process's exit
// code: 0 for every normal end (including a launch handed over to the
// running instance), 101 when start-up fails.
int run(int argc, char** argv, RunOptions options = {});

} // namespace vellumo
