#include "shell/Run.h"

namespace vellumo {

// The interface the program shows in window `main`: the page root creates
// itself here, as a child of shell.mainWindow(), and takes the window's
// central widget.
void mountDefaultPage(NativeShell& /*shell*/)
{
}

} // namespace vellumo
