#pragma once

// Pictures that cost far more memory decoded than their files weigh, made
// without ever holding their pixels, and measures of the memory a piece of
// work takes or keeps.
//
//   const QByteArray png = plainPng(16384, 16384, Qt::red); // under 1 MB
//   PeakMemory peak;
//   … the work …
//   EXPECT_LT(peak.growthMb(), 300);

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>

#include <functional>

namespace vellumo::test {

// An 8-bit RGB PNG of one colour, `width` x `height` pixels (four bytes a
// pixel once decoded), made without ever holding its pixels: every band of
// rows deflates to the same bytes, so the file is made in milliseconds and
// weighs about a thousandth of its rows.
// With a colour that is not opaque, an RGBA PNG.
QByteArray plainPng(int width, int height, QColor colour);

// `png` with a private ancillary chunk of `bytes` bytes after its header:
// readers skip it, so the file weighs what it likes for the same picture.
QByteArray withPaddingChunk(const QByteArray& png, qsizetype bytes);

// A baseline JPEG of `size`, encoded band by band: `paint` fills each band
// (`band` holds rows `top` onwards of the picture), the bands are joined by
// restart markers. Only one band is ever held.
QByteArray bandedJpeg(QSize size, int quality, const std::function<void(QImage& band, int top)>& paint);
// A JPEG of one colour, made in milliseconds whatever its size.
QByteArray plainJpeg(int width, int height, QColor colour);

// `size` bytes that neither compress nor repeat, made at once: a picture's
// data as far as a reader can tell. Each `variant` (a shift, 0 to 31) gives
// other bytes.
QByteArray scrambledBytes(qsizetype size, int variant);

// The resident memory of the process now; -1 where it cannot be read.
qint64 residentMb();

// The highest resident memory of the process since construction, above the
// resident memory at construction (Linux: the kernel's high-water mark is
// reset first). Worker threads count: they share the process's memory.
class PeakMemory
{
public:
    PeakMemory();
    // False where the high-water mark cannot be reset: skip the check.
    bool available() const { return m_available; }
    qint64 growthMb() const;

private:
    bool m_available = false;
    qint64 m_startKb = 0;
};

} // namespace vellumo::test
