#include "render/PngEncoder.h"

#include "render/ParallelRows.h"

#include <QBuffer>
#include <QImageWriter>
#include <QThreadPool>

#include <libdeflate.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <cstdlib>
#include <vector>

namespace vellumo {

namespace {

// Filtering bands smaller than this costs more in thread hops than it saves.
constexpr size_t MIN_BAND_BYTES = 512 * 1024;

void putU32(QByteArray& out, quint32 v)
{
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(b, 4);
}

void putChunk(QByteArray& out, const char type[4], const char* data, size_t size)
{
    putU32(out, quint32(size));
    const qsizetype start = out.size();
    out.append(type, 4);
    if (size > 0)
        out.append(data, qsizetype(size));
    putU32(out, quint32(libdeflate_crc32(0, out.constData() + start, size + 4)));
}

inline uint8_t paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return uint8_t(a);
    return uint8_t(pb <= pc ? b : c);
}

// One row as straight-alpha RGB(A) bytes.
void unpackRow(const QImage& image, int y, bool alpha, uint8_t* out)
{
    const auto* src = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    const int w = image.width();
    const bool premultiplied = image.format() == QImage::Format_ARGB32_Premultiplied;
    if (alpha) {
        for (int x = 0; x < w; ++x) {
            const QRgb p = premultiplied ? qUnpremultiply(src[x]) : src[x];
            out[0] = uint8_t(qRed(p));
            out[1] = uint8_t(qGreen(p));
            out[2] = uint8_t(qBlue(p));
            out[3] = uint8_t(qAlpha(p));
            out += 4;
        }
    } else {
        for (int x = 0; x < w; ++x) {
            const QRgb p = src[x];
            out[0] = uint8_t(qRed(p));
            out[1] = uint8_t(qGreen(p));
            out[2] = uint8_t(qBlue(p));
            out += 3;
        }
    }
}

enum FilterType : uint8_t { FILTER_SUB = 1, FILTER_UP = 2, FILTER_PAETH = 4 };

// Every how many pixels the filters are tried when choosing one for a row.
constexpr size_t CHOICE_STRIDE = 4;

// The filter whose output has the smallest sum of absolute values (the
// usual adaptive heuristic) among Sub, Up and Paeth, judged on every
// CHOICE_STRIDE-th pixel: nearly the choice a full pass makes, for a
// fraction of the work.
FilterType chooseFilter(const uint8_t* row, const uint8_t* prev, size_t n, int bpp)
{
    if (!prev)
        return FILTER_SUB;
    unsigned long sSub = 0, sUp = 0, sPaeth = 0;
    const size_t step = CHOICE_STRIDE * size_t(bpp);
    for (size_t p = size_t(bpp); p < n; p += step) {
        for (size_t i = p; i < p + size_t(bpp) && i < n; ++i) {
            const int a = row[i - bpp], b = prev[i], c = prev[i - bpp];
            const uint8_t v = row[i];
            sSub += unsigned(std::abs(int(int8_t(uint8_t(v - a)))));
            sUp += unsigned(std::abs(int(int8_t(uint8_t(v - b)))));
            sPaeth += unsigned(std::abs(int(int8_t(uint8_t(v - paeth(a, b, c))))));
        }
    }
    if (sUp < sSub && sUp <= sPaeth)
        return FILTER_UP;
    if (sPaeth < sSub && sPaeth < sUp)
        return FILTER_PAETH;
    return FILTER_SUB;
}

// Writes the filter byte, then the row filtered by it.
void filterRow(const uint8_t* row, const uint8_t* prev, size_t n, int bpp, uint8_t* out)
{
    const FilterType type = chooseFilter(row, prev, n, bpp);
    *out++ = type;
    const size_t head = std::min(n, size_t(bpp));
    switch (type) {
    case FILTER_SUB:
        std::memcpy(out, row, head);
        for (size_t i = head; i < n; ++i)
            out[i] = uint8_t(row[i] - row[i - bpp]);
        break;
    case FILTER_UP:
        for (size_t i = 0; i < n; ++i)
            out[i] = uint8_t(row[i] - prev[i]);
        break;
    case FILTER_PAETH:
        // Left of the first pixel, a and c are 0: the predictor is b.
        for (size_t i = 0; i < head; ++i)
            out[i] = uint8_t(row[i] - prev[i]);
        for (size_t i = head; i < n; ++i)
            out[i] = uint8_t(row[i] - paeth(row[i - bpp], prev[i], prev[i - bpp]));
        break;
    }
}

struct Layout
{
    const QImage* image = nullptr;
    bool alpha = false;
    int bpp = 3;
    size_t rowBytes = 0;
    size_t stride = 0;   // filter byte + row
};

// Filters rows [first, end) into `out` (stride bytes each).
void filterRows(const Layout& l, int first, int end, uint8_t* out)
{
    std::vector<uint8_t> prev(l.rowBytes), row(l.rowBytes);
    if (first > 0)
        unpackRow(*l.image, first - 1, l.alpha, prev.data());
    for (int y = first; y < end; ++y) {
        unpackRow(*l.image, y, l.alpha, row.data());
        filterRow(row.data(), y > 0 ? prev.data() : nullptr, l.rowBytes, l.bpp, out);
        out += l.stride;
        std::swap(row, prev);
    }
}

// The whole image filtered (rows in bands on several threads when allowed),
// then deflated in one zlib stream by libdeflate, which on one thread beats
// zlib deflating in bands on several, with smaller files.
QByteArray deflateWhole(const Layout& l, int height, int level, int threads)
{
    const size_t total = l.stride * size_t(height);
    std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[total]);
    if (!data)
        return {};
    const int bandCount = int(std::clamp<size_t>(total / MIN_BAND_BYTES, 1, size_t(std::min(threads, height))));
    forBands(height, bandCount, [&](int first, int end) {
        filterRows(l, first, end, data.get() + size_t(first) * l.stride);
    });

    std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> compressor(
        libdeflate_alloc_compressor(level), libdeflate_free_compressor);
    if (!compressor)
        return {};
    QByteArray out;
    out.resize(qsizetype(libdeflate_zlib_compress_bound(compressor.get(), total)));
    const size_t written = libdeflate_zlib_compress(compressor.get(), data.get(), total, out.data(), size_t(out.size()));
    if (written == 0)
        return {};
    out.resize(qsizetype(written));
    return out;
}

bool isOpaque(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return true;
    const int w = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x)
            if (qAlpha(line[x]) != 255)
                return false;
    }
    return true;
}

} // namespace

QByteArray encodePng(const QImage& input, const PngOptions& options)
{
    if (input.isNull())
        return {};
    QImage image = input;
    if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_ARGB32
        && image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull())
        return {};

    Layout layout;
    layout.image = &image;
    layout.alpha = !isOpaque(image);
    layout.bpp = layout.alpha ? 4 : 3;
    layout.rowBytes = size_t(image.width()) * size_t(layout.bpp);
    layout.stride = layout.rowBytes + 1;
    const int width = image.width();
    const int height = image.height();
    const bool alpha = layout.alpha;

    const int threads = options.threads > 0 ? options.threads : std::max(1, QThreadPool::globalInstance()->maxThreadCount());
    const QByteArray idat = deflateWhole(layout, height, std::clamp(options.level, 0, 12), threads);
    if (idat.isEmpty())
        return {};

    QByteArray out;
    out.reserve(idat.size() + 128);
    out.append("\x89PNG\r\n\x1a\n", 8);
    char ihdr[13];
    const auto be32 = [](char* p, quint32 v) {
        p[0] = char(v >> 24);
        p[1] = char(v >> 16);
        p[2] = char(v >> 8);
        p[3] = char(v);
    };
    be32(ihdr, quint32(width));
    be32(ihdr + 4, quint32(height));
    ihdr[8] = 8;                  // bit depth
    ihdr[9] = alpha ? 6 : 2;      // RGBA or RGB
    ihdr[10] = 0;                 // deflate
    ihdr[11] = 0;                 // adaptive filtering
    ihdr[12] = 0;                 // no interlace
    putChunk(out, "IHDR", ihdr, sizeof ihdr);
    if (options.writeResolution && input.dotsPerMeterX() > 0 && input.dotsPerMeterY() > 0) {
        char phys[9];
        be32(phys, quint32(input.dotsPerMeterX()));
        be32(phys + 4, quint32(input.dotsPerMeterY()));
        phys[8] = 1;              // metres
        putChunk(out, "pHYs", phys, sizeof phys);
    }
    // IDAT in pieces of at most 1 MiB, as readers expect of large files.
    constexpr qsizetype PIECE = 1 << 20;
    for (qsizetype at = 0; at < idat.size(); at += PIECE)
        putChunk(out, "IDAT", idat.constData() + at, size_t(std::min(PIECE, idat.size() - at)));
    putChunk(out, "IEND", nullptr, 0);
    return out;
}

QByteArray encodeJpeg(const QImage& image, double quality)
{
    if (image.isNull())
        return {};
    // Premultiplied transparent pixels are black once the alpha is dropped.
    const QImage opaque = image.convertToFormat(QImage::Format_RGB32);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    const double q = std::isfinite(quality) ? std::clamp(quality, 0.0, 1.0) : 0.92;
    writer.setQuality(int(std::lround(q * 100)));
    if (!writer.write(opaque))
        return {};
    return bytes;
}

} // namespace vellumo
