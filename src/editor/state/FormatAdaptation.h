#pragma once

// Re-laying a design onto another canvas size, another screen format or the
// photo-zone arrangement of another layout: duplication to other formats,
// gallery previews and template collections. Pure functions.

#include "document/Template.h"

#include <QRectF>

#include <functional>
#include <optional>
#include <string_view>

namespace vellumo {

// An image that stands for the background: marked so, or covering at least
// 85 % of the canvas area.
inline constexpr double BACKGROUND_AREA_SHARE = 0.85;
bool isBackgroundLike(const Element& element, double canvasWidth, double canvasHeight);

// Given the background-like element (nullptr when the source has none) and
// the target (a template whose canvas has the target size; the whole target
// template for adaptToLayout), the element to use instead, or nothing to keep
// the element.
using BackgroundResolver = std::function<std::optional<Element>(const Element* background, const Template& target)>;

struct AdaptOptions
{
    AdaptOptions(double targetWidth, double targetHeight) : width(targetWidth), height(targetHeight) {}

    double width = 0;
    double height = 0;
    BackgroundResolver resolveBackground;
    std::optional<ContentType> contentType;
    std::optional<bool> twoCutEnabled;
};

// Centres keep their place as fractions of the canvas; sizes and font sizes
// scale by the geometric mean of the two axis scales; background-like images
// are scaled to cover the new canvas with 1 % to spare.
Template adaptToSize(const Template& source, const AdaptOptions& options);

// adaptToSize without photo zones and texts; the content type defaults to "screen".
Template adaptToScreen(const Template& source, const AdaptOptions& options);

// The shape of a layout, for matching it with another.
struct LayoutDescriptor
{
    bool portrait = false;             // height at least width
    bool twoCut = false;
    std::optional<double> ligneBasse;  // lowest bottom of the photo zones / canvas height
};

enum class LayoutMatch { Exact, Proche, Eloigne };
std::string_view toString(LayoutMatch match);

LayoutMatch layoutMatchQuality(const LayoutDescriptor& a, const LayoutDescriptor& b);

// The source design re-laid onto the target's canvas and photo zones: the
// target's zones (styled like the source's first zone) take the place of the
// source's zones in the stacking order, what lies above and below the zone
// band keeps its distance to the nearer edge, and rectangles and lines keep
// touching the same edges. Sizes scale by the work area's width over the
// source's (its height over the source's for a top or bottom half).
Template adaptToLayout(const Template& source, const Template& target,
                       const BackgroundResolver& resolveBackground = {});

// The rectangle of the target canvas that adaptToLayout lays the design in:
// on a two-cut sheet whose zones fit in one half (at most 55 % of a side),
// that half; else the whole canvas.
QRectF layoutWorkArea(const Template& target);

} // namespace vellumo
