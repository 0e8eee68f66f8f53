#pragma once

// PNG and JPEG encoding of renders. The PNG writer is our own over zlib:
// adaptive row filters, fully opaque images written without their alpha
// channel, and the deflate stream built in bands on several threads (each
// band primed with the end of the previous one, so the file stays close to
// a single-threaded one) at a level chosen for speed. Qt's writer takes
// several times longer for a photo-like print.

#include <QByteArray>
#include <QImage>

namespace vellumo {

struct PngOptions
{
    // zlib level, 0 to 9.
    int level = 2;
    // Write the physical pixel size from the image's dots per metre.
    bool writeResolution = true;
};

// The PNG bytes of `image` (any format; straight alpha in the file). Empty
// for a null image or when memory runs out.
QByteArray encodePng(const QImage& image, const PngOptions& options = {});

// The JPEG bytes at `quality` (0 to 1); transparent pixels come out black.
// Empty on failure.
QByteArray encodeJpeg(const QImage& image, double quality);

} // namespace vellumo
