#include "shell/Run.h"

#include "frame/base/I18n.h"
#include "frame/base/Theme.h"
#include "live/DeepLinkListener.h"
#include "live/DeepLinkLog.h"
#include "live/DeepLinkModel.h"
#include "shell/NativeShell.h"

namespace vellumo {

// The interface the program shows in window `main`: the page root creates
// itself here, as a child of shell.mainWindow(), and takes the window's
// central widget. Texts and the theme are ready before the window first shows.
void mountDefaultPage(NativeShell& shell)
{
    I18n::instance();
    Theme::applyTheme();

    // Links are received and traced from the start, so a link that starts
    // the program or reaches it later is never lost.
    QObject* owner = shell.mainWindow() ? static_cast<QObject*>(shell.mainWindow()) : &shell;
    auto* deepLinks = new DeepLinkModel(owner);
    auto* listener =
        new DeepLinkListener(*deepLinks, std::make_shared<DeepLinkLog>(shell.services().fileSystem), deepLinks);
    QObject::connect(&shell, &NativeShell::deepLinkReceived, listener, &DeepLinkListener::onDeepLinkReceived);
    listener->mount(shell.deepLinks());
}

} // namespace vellumo
