#pragma once

// CSS colour filters (hue-rotate, saturate, brightness) as colour matrices
// applied to pixels, the way a browser applies a 2D context's filter: in
// sRGB, each step clamped before the next.

#include "render/StyleFunctions.h"

#include <QImage>

#include <array>

namespace vellumo {

// A 3 x 3 matrix over (r, g, b), rows giving r', g', b'.
using ColorMatrix = std::array<double, 9>;

ColorMatrix hueRotateMatrix(double degrees);
ColorMatrix saturateMatrix(double amount);
ColorMatrix brightnessMatrix(double amount);
ColorMatrix matrixOf(const ColorFilterStep& step);

// Applies the filter to every pixel of `image`, which must be
// Format_ARGB32_Premultiplied or Format_RGB32; alpha is unchanged.
void applyColorFilter(QImage& image, const ColorFilter& filter);

} // namespace vellumo
