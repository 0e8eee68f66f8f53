#pragma once

// What the page root's tests share: a root environment that reaches no
// network and installs nothing process-wide, and the overlay shown over the
// root's window.

#include "config/CapabilitySet.h"
#include "frame/base/OverlayHost.h"
#include "frame/root/AppRoot.h"
#include "platform/FileAccessGrants.h"
#include "platform/FileSystemService.h"
#include "platform/PlatformPaths.h"

#include <memory>

namespace vellumo::test {

// The production file system in the scratch root; no Google Fonts, no
// telemetry, no warm-up.
inline AppRoot::Environment quietRootEnvironment()
{
    AppRoot::Environment environment;
    environment.services.fileSystem = std::make_shared<FileSystemService>(
        std::make_shared<const CapabilitySet>(CapabilitySet::production(ConfigRecord::defaults())),
        std::make_shared<FileAccessGrants>(), PlatformPaths::scopeVariables());
    environment.loadGoogleFonts = false;
    environment.installTelemetry = false;
    environment.warmUp = false;
    return environment;
}

// The overlay of kind T shown over the root's window, if any.
template <class T>
T* shownOverlay(QWidget* root)
{
    OverlayHost* host = OverlayHost::find(root);
    if (!host)
        return nullptr;
    for (QWidget* overlay : host->overlays()) {
        T* found = qobject_cast<T*>(overlay);
        if (!found)
            found = overlay->findChild<T*>();
        if (found && found->isVisible())
            return found;
    }
    return nullptr;
}

} // namespace vellumo::test
