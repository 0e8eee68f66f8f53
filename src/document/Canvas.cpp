/*
 * Resolves a canvas's background fill from its stored text, or else from whether a gradient is
 * present.
 */
#include "document/Canvas.h"

namespace vellumo {

BackgroundFill Canvas::backgroundFill() const
{
    if (const auto s = string("backgroundFill"))
        if (const auto f = fromString<BackgroundFill>(*s))
            return *f;
    // A stored value that names no known fill also lands here.
    return has("backgroundGradient") ? BackgroundFill::Gradient : BackgroundFill::Solid;
}

} // namespace vellumo
