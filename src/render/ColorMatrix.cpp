/*
 * Builds a 3 x 3 colour matrix for each CSS filter step and runs the steps over an image's pixels
 * in fixed point. applyColorFilter converts each step's matrix once, then for every pixel applies
 * the steps in order on premultiplied channels, clamping between steps; the pixel loop runs over
 * the row ranges forEachRowBand hands it.
 */
#include "render/ColorMatrix.h"

#include "render/ParallelRows.h"

#include <QtMath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vellumo {

// At 0 degrees c = 1 and s = 0, and each row reduces to the identity, e.g. the first to 1, 0, 0.
ColorMatrix hueRotateMatrix(double degrees)
{
    const double a = qDegreesToRadians(degrees);
    const double c = std::cos(a);
    const double s = std::sin(a);
    return {0.213 + c * 0.787 - s * 0.213, 0.715 - c * 0.715 - s * 0.715, 0.072 - c * 0.072 + s * 0.928,
            0.213 - c * 0.213 + s * 0.143, 0.715 + c * 0.285 + s * 0.140, 0.072 - c * 0.072 - s * 0.283,
            0.213 - c * 0.213 - s * 0.787, 0.715 - c * 0.715 + s * 0.715, 0.072 + c * 0.928 + s * 0.072};
}

// s = 1 gives the identity; s = 0 gives three equal rows of 0.213, 0.715, 0.072, one grey value
// per pixel.
ColorMatrix saturateMatrix(double s)
{
    // CSS clamps a negative amount to 0 (fully grey); above 1 oversaturates.
    s = std::max(0.0, s);
    return {0.213 + 0.787 * s, 0.715 - 0.715 * s, 0.072 - 0.072 * s,
            0.213 - 0.213 * s, 0.715 + 0.285 * s, 0.072 - 0.072 * s,
            0.213 - 0.213 * s, 0.715 - 0.715 * s, 0.072 + 0.928 * s};
}

ColorMatrix brightnessMatrix(double b)
{
    // Negative brightness is held at 0, turning every channel black.
    b = std::max(0.0, b);
    return {b, 0, 0, 0, b, 0, 0, 0, b};
}

ColorMatrix matrixOf(const ColorFilterStep& step)
{
    switch (step.kind) {
    case ColorFilterStep::Kind::HueRotate:
        return hueRotateMatrix(step.amount);
    case ColorFilterStep::Kind::Saturate:
        return saturateMatrix(step.amount);
    case ColorFilterStep::Kind::Brightness:
        return brightnessMatrix(step.amount);
    }
    // Reached only for a kind outside the switch; brightness 1 is the identity, so such a step
    // changes nothing.
    return brightnessMatrix(1);
}

void applyColorFilter(QImage& image, const ColorFilter& filter)
{
    if (filter.empty() || image.isNull())
        return;
    // Other formats are converted in place, so each pixel can be read as one QRgb word below.
    if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_RGB32)
        image.convertTo(QImage::Format_ARGB32_Premultiplied);

    // Fixed point, 16 fractional bits. The matrices are linear, so they work
    // on premultiplied values directly as long as each step clamps to alpha.
    // Factors past 256 saturate every lit channel anyway; the cap keeps the
    // fixed-point sums in range for any stored value.
    std::vector<std::array<long long, 9>> matrices;
    // Each entry becomes round(m × 65536) after clamping to [-256, 256]; 0.213 becomes 13959.
    for (const auto& step : filter) {
        const ColorMatrix m = matrixOf(step);
        std::array<long long, 9> fixed{};
        for (size_t i = 0; i < 9; ++i)
            fixed[i] = std::llround(std::clamp(m[i], -256.0, 256.0) * 65536.0);
        matrices.push_back(fixed);
    }

    const int width = image.width();
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    forEachRowBand(image.height(), width, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            auto* line = reinterpret_cast<QRgb*>(bits + stride * y);
            for (int x = 0; x < width; ++x) {
                const QRgb p = line[x];
                const int a = qAlpha(p);
                // Fully transparent pixels are skipped: clamping to an alpha of 0 would keep every
                // channel at 0 anyway.
                if (a == 0)
                    continue;
                int r = qRed(p), g = qGreen(p), b = qBlue(p);
                for (const auto& m : matrices) {
                    // Adding 32768 before the 16-bit shift rounds to nearest; clamping to a keeps
                    // each channel a valid premultiplied value for the next step.
                    const long long nr = (m[0] * r + m[1] * g + m[2] * b + 32768) >> 16;
                    const long long ng = (m[3] * r + m[4] * g + m[5] * b + 32768) >> 16;
                    const long long nb = (m[6] * r + m[7] * g + m[8] * b + 32768) >> 16;
                    r = int(std::clamp<long long>(nr, 0, a));
                    g = int(std::clamp<long long>(ng, 0, a));
                    b = int(std::clamp<long long>(nb, 0, a));
                }
                // Alpha is written back as read.
                line[x] = qRgba(r, g, b, a);
            }
        }
    });
}

} // namespace vellumo
