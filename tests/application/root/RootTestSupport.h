#pragma once

// What the page root's tests share: a root environment that reaches no
// network and installs nothing process-wide, and the overlay shown over the
// root's window.

#include "config/CapabilitySet.h"
#include "kit/OverlayHost.h"
#include "application/root/AppRoot.h"
#include "platform/FileAccessGrants.h"
#include "platform/FileSystemService.h"
#include "platform/PlatformPaths.h"

#include <QCoreApplication>

#include <memory>

namespace vellumo::test {

// How long a root test waits for a screen, a dialog or a save.
inline constexpr int LIMIT_MS = 10000;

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

// Runs what is queued, the deletions of screens and dialogs left behind
// included, as the event loop would before the user's next gesture.
inline void flushDeletes()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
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

// The overlay named `name` shown over the root's window, if any: for those
// whose header cannot share a file with the test's others.
inline QWidget* shownOverlayNamed(QWidget* root, const QString& name)
{
    OverlayHost* host = OverlayHost::find(root);
    if (!host)
        return nullptr;
    for (QWidget* overlay : host->overlays()) {
        if (overlay->objectName() == name && overlay->isVisible())
            return overlay;
    }
    return nullptr;
}

} // namespace vellumo::test
