/*
 * Starts the shell's run loop with the application root mounted as its page.
 */
#include "application/root/AppRoot.h"
#include "shell/Run.h"

int main(int argc, char* argv[])
{
    vellumo::RunOptions options;
    options.mountPage = vellumo::mountAppRoot;
    return vellumo::run(argc, argv, std::move(options));
}
