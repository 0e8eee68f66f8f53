/*
 * Forwards open and save requests to a file dialog backend built at each call on the shell's
 * current main window, so a window created later is used.
 */
#include "shell/MainWindowDialogs.h"

#include "shell/NativeShell.h"
#include "shell/QtFileDialogBackend.h"

namespace vellumo {

MainWindowDialogs::MainWindowDialogs(const NativeShell& shell)
    : m_shell(shell)
{
}

QFuture<QStringList> MainWindowDialogs::open(const OpenDialogOptions& options)
{
    return QtFileDialogBackend(m_shell.mainWindow()).open(options);
}

QFuture<QString> MainWindowDialogs::save(const SaveDialogOptions& options)
{
    return QtFileDialogBackend(m_shell.mainWindow()).save(options);
}

} // namespace vellumo
