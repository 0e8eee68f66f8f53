#include "render/PngEncoder.h"

#include "render/ParallelRows.h"

#include <QBuffer>
#include <QImageWriter>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <zlib.h>

#include <algorithm>
#include <numeric>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <vector>

namespace vellumo {

namespace {

// Compressing bands smaller than this costs more in lost matches and thread
// hops than it saves.
constexpr size_t MIN_BAND_BYTES = 512 * 1024;
// deflate's window: each band is primed with this much of the data before it.
constexpr size_t WINDOW = 32 * 1024;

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
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(out.constData() + start), uInt(size + 4));
    putU32(out, quint32(crc));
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

// Filters a row with the filter whose output has the smallest sum of
// absolute values (the usual adaptive heuristic), among Sub, Up and Paeth.
// `out` gets the filter byte then the filtered row.
void filterRow(const uint8_t* row, const uint8_t* prev, size_t n, int bpp, uint8_t* out, uint8_t* scratch)
{
    uint8_t* sub = scratch;
    uint8_t* up = scratch + n;
    uint8_t* pa = scratch + 2 * n;
    unsigned long sSub = 0, sUp = 0, sPaeth = 0;
    for (size_t i = 0; i < n; ++i) {
        const int a = i >= size_t(bpp) ? row[i - bpp] : 0;
        const int b = prev ? prev[i] : 0;
        const int c = (prev && i >= size_t(bpp)) ? prev[i - bpp] : 0;
        const uint8_t v = row[i];
        sub[i] = uint8_t(v - a);
        up[i] = uint8_t(v - b);
        pa[i] = uint8_t(v - paeth(a, b, c));
        sSub += unsigned(std::abs(int(int8_t(sub[i]))));
        sUp += unsigned(std::abs(int(int8_t(up[i]))));
        sPaeth += unsigned(std::abs(int(int8_t(pa[i]))));
    }
    const uint8_t* best = sub;
    uint8_t type = 1;
    if (prev && sUp < sSub && sUp <= sPaeth) {
        best = up;
        type = 2;
    } else if (prev && sPaeth < sSub && sPaeth < sUp) {
        best = pa;
        type = 4;
    }
    out[0] = type;
    std::memcpy(out + 1, best, n);
}

struct Band
{
    size_t begin = 0;   // in the filtered data
    size_t end = 0;
    QByteArray deflated;
    uLong adler = 1;
    bool ok = false;
};

// Raw deflate of one band; every band but the last ends on a byte boundary
// (a sync flush), so the bands can simply be joined.
void deflateBand(const std::vector<uint8_t>& data, Band& band, bool last, int level)
{
    z_stream zs{};
    if (deflateInit2(&zs, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return;
    if (band.begin > 0) {
        const size_t dict = std::min(WINDOW, band.begin);
        deflateSetDictionary(&zs, data.data() + band.begin - dict, uInt(dict));
    }
    const size_t size = band.end - band.begin;
    band.deflated.resize(qsizetype(deflateBound(&zs, uLong(size)) + 16));
    zs.next_in = const_cast<Bytef*>(data.data() + band.begin);
    zs.avail_in = uInt(size);
    zs.next_out = reinterpret_cast<Bytef*>(band.deflated.data());
    zs.avail_out = uInt(band.deflated.size());
    const int rc = deflate(&zs, last ? Z_FINISH : Z_SYNC_FLUSH);
    band.ok = last ? rc == Z_STREAM_END : (rc == Z_OK && zs.avail_in == 0);
    band.deflated.resize(qsizetype(zs.total_out));
    deflateEnd(&zs);
    band.adler = adler32(1, data.data() + band.begin, uInt(size));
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

    const int width = image.width();
    const int height = image.height();
    const bool alpha = !isOpaque(image);
    const int bpp = alpha ? 4 : 3;
    const size_t rowBytes = size_t(width) * size_t(bpp);
    const size_t stride = rowBytes + 1;
    std::vector<uint8_t> filtered;
    try {
        filtered.resize(stride * size_t(height));
    } catch (const std::bad_alloc&) {
        return {};
    }

    forEachRowBand(height, width, [&](int y0, int y1) {
        std::vector<uint8_t> prev(rowBytes), row(rowBytes), scratch(3 * rowBytes);
        if (y0 > 0)
            unpackRow(image, y0 - 1, alpha, prev.data());
        for (int y = y0; y < y1; ++y) {
            unpackRow(image, y, alpha, row.data());
            filterRow(row.data(), y > 0 ? prev.data() : nullptr, rowBytes, bpp, filtered.data() + size_t(y) * stride,
                      scratch.data());
            std::swap(row, prev);
        }
    });

    const int level = std::clamp(options.level, 0, 9);
    const int threads = std::max(1, QThreadPool::globalInstance()->maxThreadCount());
    const size_t total = filtered.size();
    const size_t bandCount = std::clamp<size_t>(total / MIN_BAND_BYTES, 1, size_t(threads));
    std::vector<Band> bands(bandCount);
    for (size_t i = 0; i < bandCount; ++i) {
        // Bands start on row boundaries, which keeps them easy to reason about.
        const size_t firstRow = size_t(height) * i / bandCount;
        const size_t endRow = size_t(height) * (i + 1) / bandCount;
        bands[i].begin = firstRow * stride;
        bands[i].end = endRow * stride;
    }
    if (bandCount == 1) {
        deflateBand(filtered, bands[0], true, level);
    } else {
        std::vector<size_t> indices(bandCount);
        for (size_t i = 0; i < bandCount; ++i)
            indices[i] = i;
        QtConcurrent::blockingMap(indices, [&](size_t i) { deflateBand(filtered, bands[i], i + 1 == bandCount, level); });
    }

    QByteArray idat;
    idat.reserve(qsizetype(std::accumulate(bands.begin(), bands.end(), size_t(0),
                                           [](size_t n, const Band& b) { return n + size_t(b.deflated.size()); })) + 6);
    idat.append(char(0x78));
    idat.append(char(level <= 1 ? 0x01 : level <= 5 ? 0x5E : 0x9C));
    uLong adler = 1;
    for (const Band& band : bands) {
        if (!band.ok)
            return {};
        idat.append(band.deflated);
        adler = adler32_combine(adler, band.adler, z_off_t(band.end - band.begin));
    }
    putU32(idat, quint32(adler));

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
