#pragma once

#include "platform/DialogService.h"

namespace vellumo {

class NativeShell;

// File dialogs shown modal to window `main`. The dialog service is set up
// before the window exists, so the window is looked up at each call.
class MainWindowDialogs : public FileDialogBackend
{
public:
    explicit MainWindowDialogs(const NativeShell& shell);

    QFuture<QStringList> open(const OpenDialogOptions& options) override;
    QFuture<QString> save(const SaveDialogOptions& options) override;

private:
    const NativeShell& m_shell;
};

} // namespace vellumo
