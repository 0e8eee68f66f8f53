#pragma once

// PNG and JPEG encoding of renders. The PNG writer is our own over
// libdeflate: adaptive row filters (worked out in bands on several threads),
// fully opaque images written without their alpha channel, and one deflate
// stream at a level chosen for speed. Qt's writer takes several times longer
// for a photo-like print.

#include <QByteArray>
#include <QImage>

namespace vellumo {

struct PngOptions
{
    // libdeflate's level: 0 stores, 1 (fastest) to 12 (smallest).
    int level = 1;
    // Write the physical pixel size from the image's dots per metre.
    bool writeResolution = true;
    // Threads the row filters may use; 0: as many as the worker pool has.
    int threads = 0;
};

// The PNG bytes of `image` (any format; straight alpha in the file). Empty
// for a null image or when memory runs out.
QByteArray encodePng(const QImage& image, const PngOptions& options = {});

// The JPEG bytes at `quality` (0 to 1); transparent pixels come out black.
// Empty on failure.
QByteArray encodeJpeg(const QImage& image, double quality);

} // namespace vellumo
