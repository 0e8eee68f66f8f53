#pragma once

#include "platform/AssetFiles.h"
#include "platform/DeepLinkService.h"
#include "platform/DialogService.h"
#include "platform/FileAccessGrants.h"
#include "platform/FileSystemService.h"
#include "platform/HttpClient.h"
#include "platform/OsInfoService.h"
#include "platform/ProcessRelaunch.h"
#include "platform/ShellService.h"
#include "platform/UpdaterService.h"

#include <QPointer>

#include <memory>
#include <optional>

namespace vellumo {

// The platform services start-up set up, for the interface. A member stays
// empty when start-up ended before its service (a launch handed over to the
// running instance) or in tests that build the shell alone.
struct PlatformServices
{
    std::shared_ptr<ShellService> shell;
    std::shared_ptr<FileAccessGrants> fileAccessGrants;
    std::shared_ptr<FileSystemService> fileSystem;
    std::shared_ptr<DialogService> dialogs;
    QPointer<HttpClient> http;
    QPointer<DeepLinkService> deepLinks;
    std::shared_ptr<OsInfoService> os;
    // Read once at start, before the interface exists.
    std::optional<OsFacts> osFacts;
    std::shared_ptr<ProcessRelaunch> relaunch;
    QPointer<UpdaterService> updater;
    // Local files the interface may load by path (the asset scope).
    std::shared_ptr<AssetFiles> assetFiles;
};

} // namespace vellumo
