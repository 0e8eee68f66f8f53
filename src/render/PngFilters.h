#pragma once

// The row filtering of the PNG writer: each row unpacked from Qt's pixels
// to straight-alpha RGB or RGBA bytes, then filtered by whichever of the
// five filters leaves the smallest residuals. Uses SSE2, SSSE3 or AVX2 where
// the processor has them (checked at run time), plain code elsewhere; all
// give the same bytes.

#include <QImage>

#include <cstddef>
#include <cstdint>

namespace vellumo {

enum class PngPixels {
    Rgb,                   // opaque: the alpha byte is dropped
    Rgba,                  // straight alpha (QImage::Format_ARGB32)
    RgbaFromPremultiplied, // QImage::Format_ARGB32_Premultiplied
};

// Bytes per pixel in the file.
inline int pngBytesPerPixel(PngPixels pixels)
{
    return pixels == PngPixels::Rgb ? 3 : 4;
}

// Whether every pixel of `image` (RGB32, ARGB32 or premultiplied ARGB32)
// is fully opaque.
bool allOpaque(const QImage& image);

enum class PngFilterCode {
    Fastest,   // the vector instructions this processor has
    Portable,  // plain code, as on processors without them
};

// Writes rows [first, end) of `image` (RGB32, ARGB32 or premultiplied
// ARGB32) to `out`, each as its filter type byte then its filtered bytes:
// width * bytes per pixel + 1 bytes a row.
void filterPngRows(const QImage& image, PngPixels pixels, int first, int end, uint8_t* out,
                   PngFilterCode code = PngFilterCode::Fastest);

// The instructions PngFilterCode::Fastest uses here: "AVX2", "SSE2" or
// "portable" (for the benchmarks' figures).
const char* pngFilterInstructions();

} // namespace vellumo
