#pragma once

// PNG and JPEG encoding of renders. The PNG writer is our own: adaptive row
// filters in vector instructions, fully opaque images written without their
// alpha channel, and the image data deflated in parts on several threads
// that decoders read as one stream. Qt's writer takes several times longer
// for a photo-like print.

#include <QByteArray>
#include <QImage>

#include <cstddef>

namespace vellumo {

struct PngOptions
{
    // 1 (the default) is the fastest, deflated in parts on several threads;
    // 2 to 12 make smaller files, more slowly and on one thread (12 the
    // smallest); 0 stores.
    int level = 1;
    // Write the physical pixel size from the image's dots per metre.
    bool writeResolution = true;
    // Threads the encoding may use; 0: as many as the worker pool has.
    int threads = 0;
    // Parts deflated separately at level 1; 0: one per megabyte or so of
    // image data. The file depends on the parts, never on the threads.
    int parts = 0;
};

// The PNG bytes of `image` (any format; straight alpha in the file). Empty
// for a null image or when memory runs out.
QByteArray encodePng(const QImage& image, const PngOptions& options = {});

// How many parts encodePng deflates an image of `dataBytes` bytes of
// filtered rows (`rows` rows) in when the options name no count.
int defaultPngPartCount(size_t dataBytes, int rows);

// The JPEG bytes at `quality` (0 to 1); transparent pixels come out black.
// Empty on failure.
QByteArray encodeJpeg(const QImage& image, double quality);

} // namespace vellumo
