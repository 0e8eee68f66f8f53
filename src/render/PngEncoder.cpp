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
#include <memory>
#include <new>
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
    int firstRow = 0;
    int endRow = 0;
    QByteArray deflated;
    uLong adler = 1;
    size_t size = 0;   // uncompressed bytes
    bool ok = false;
};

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
    std::vector<uint8_t> prev(l.rowBytes), row(l.rowBytes), scratch(3 * l.rowBytes);
    if (first > 0)
        unpackRow(*l.image, first - 1, l.alpha, prev.data());
    for (int y = first; y < end; ++y) {
        unpackRow(*l.image, y, l.alpha, row.data());
        filterRow(row.data(), y > 0 ? prev.data() : nullptr, l.rowBytes, l.bpp, out, scratch.data());
        out += l.stride;
        std::swap(row, prev);
    }
}

// Filters and deflates one band of rows. Every band but the last ends on a
// byte boundary (a sync flush), so the raw deflate streams can simply be
// joined; each is primed with the data just before it (filtered again here,
// filtering being a pure function of two rows), as if one stream had run.
void encodeBand(const Layout& l, Band& band, bool last, int level)
{
    int primeRows = 0;
    while (band.firstRow - primeRows > 0 && size_t(primeRows) * l.stride < WINDOW)
        ++primeRows;
    const size_t primeBytes = size_t(primeRows) * l.stride;
    band.size = size_t(band.endRow - band.firstRow) * l.stride;
    std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[primeBytes + band.size]);
    if (!data)
        return;
    filterRows(l, band.firstRow - primeRows, band.endRow, data.get());

    z_stream zs{};
    if (deflateInit2(&zs, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return;
    if (primeBytes > 0) {
        const size_t dict = std::min(WINDOW, primeBytes);
        deflateSetDictionary(&zs, data.get() + primeBytes - dict, uInt(dict));
    }
    band.deflated.resize(qsizetype(deflateBound(&zs, uLong(band.size)) + 16));
    zs.next_in = data.get() + primeBytes;
    zs.avail_in = uInt(band.size);
    zs.next_out = reinterpret_cast<Bytef*>(band.deflated.data());
    zs.avail_out = uInt(band.deflated.size());
    const int rc = deflate(&zs, last ? Z_FINISH : Z_SYNC_FLUSH);
    band.ok = last ? rc == Z_STREAM_END : (rc == Z_OK && zs.avail_in == 0);
    band.deflated.resize(qsizetype(zs.total_out));
    deflateEnd(&zs);
    band.adler = adler32(1, data.get() + primeBytes, uInt(band.size));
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

    const int level = std::clamp(options.level, 0, 9);
    const int threads = std::max(1, QThreadPool::globalInstance()->maxThreadCount());
    const size_t total = layout.stride * size_t(height);
    const int bandCount = int(std::clamp<size_t>(total / MIN_BAND_BYTES, 1, size_t(std::min(threads, height))));
    std::vector<Band> bands(static_cast<size_t>(bandCount));
    for (int i = 0; i < bandCount; ++i) {
        bands[size_t(i)].firstRow = int(qint64(height) * i / bandCount);
        bands[size_t(i)].endRow = int(qint64(height) * (i + 1) / bandCount);
    }
    if (bandCount == 1) {
        encodeBand(layout, bands[0], true, level);
    } else {
        QtConcurrent::blockingMap(bands, [&](Band& band) { encodeBand(layout, band, &band == &bands.back(), level); });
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
        adler = adler32_combine(adler, band.adler, z_off_t(band.size));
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
