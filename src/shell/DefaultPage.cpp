#include "shell/Run.h"

#include "frame/base/I18n.h"
#include "frame/base/Theme.h"

namespace vellumo {

// The interface the program shows in window `main`: the page root creates
// itself here, as a child of shell.mainWindow(), and takes the window's
// central widget. Texts and the theme are ready before the window first shows.
void mountDefaultPage(NativeShell& /*shell*/)
{
    I18n::instance();
    Theme::applyTheme();
}

} // namespace vellumo
