#pragma once

// What the snapping of a drag or resize reports for the stage to draw: the
// lines the box snapped to and the equal-gap guides.

#include <functional>
#include <vector>

namespace vellumo {

struct SnapLine
{
    enum class Type { Vertical, Horizontal };   // "v": x = position; "h": y = position
    Type type;
    double position;
    bool operator==(const SnapLine&) const = default;
};

struct GapGuide
{
    enum class Axis { Horizontal, Vertical };   // "h": boxes side by side; "v": stacked
    Axis axis;
    double crossPosition;
    double from;
    double to;
    double gap;
    bool operator==(const GapGuide&) const = default;
};

using SnapOverlayUpdater = std::function<void(const std::vector<SnapLine>&, const std::vector<GapGuide>&)>;

} // namespace vellumo
