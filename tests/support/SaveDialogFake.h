#pragma once

// A save dialog that answers what the test says: a path, a cancel (empty)
// or a failure, and the services around it with the production capability
// set. Header only; a test folder using it links vellumo_platform.

#include "config/ConfigRecord.h"
#include "core/Futures.h"
#include "platform/DialogService.h"
#include "platform/FileSystemService.h"
#include "platform/PlatformPaths.h"

#include <memory>
#include <optional>
#include <stdexcept>

namespace vellumo::test {

struct SaveDialogFake : FileDialogBackend
{
    // nullopt: the dialog fails.
    std::optional<QString> answer = QString();
    int asked = 0;
    SaveDialogOptions lastSave;

    QFuture<QStringList> open(const OpenDialogOptions&) override { return readyFuture(QStringList()); }
    QFuture<QString> save(const SaveDialogOptions& options) override
    {
        ++asked;
        lastSave = options;
        if (!answer)
            return failedFuture<QString>(std::runtime_error("dialog failed"));
        return readyFuture(*answer);
    }
};

// The dialog and file services over one fake, as the program builds them.
struct SaveServices
{
    std::shared_ptr<const CapabilitySet> capabilities =
        std::make_shared<const CapabilitySet>(CapabilitySet::production(ConfigRecord::defaults()));
    std::shared_ptr<FileAccessGrants> grants = std::make_shared<FileAccessGrants>();
    std::shared_ptr<SaveDialogFake> backend = std::make_shared<SaveDialogFake>();
    std::shared_ptr<DialogService> dialogs = std::make_shared<DialogService>(capabilities, grants, backend);
    std::shared_ptr<const FileSystemService> files =
        std::make_shared<const FileSystemService>(capabilities, grants, PlatformPaths::scopeVariables());
};

} // namespace vellumo::test
