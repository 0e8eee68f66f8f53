#pragma once

// Pictures that cost far more memory decoded than their files weigh, and a
// measure of the memory a piece of work takes.
//
//   const QByteArray png = plainPng(16384, 16384, Qt::red); // under 1 MB
//   PeakMemory peak;
//   … the work …
//   EXPECT_LT(peak.growthMb(), 300);

#include <QByteArray>
#include <QColor>

namespace vellumo::test {

// An 8-bit RGB PNG of one colour, `width` x `height` pixels (four bytes a
// pixel once decoded), made without ever holding its pixels: every band of
// rows deflates to the same bytes, so the file is made in milliseconds and
// weighs about a thousandth of its rows.
QByteArray plainPng(int width, int height, QColor colour);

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
