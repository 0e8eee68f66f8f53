/*
 * Builds the window title from the dirty flag, the project name and a fixed suffix.
 */
#include "projects/open/WindowTitle.h"

namespace vellumo {

QString titreFenetre(bool dirty, const QString& projectName)
{
    return (dirty ? QStringLiteral("● ") : QString()) + projectName + QString::fromUtf8(TITLE_SUFFIX);
}

} // namespace vellumo
