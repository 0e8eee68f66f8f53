#include "render/PngEncoder.h"

#include "render/DeflateParts.h"
#include "render/ParallelRows.h"
#include "render/PngFilters.h"

#include <QBuffer>
#include <QImageWriter>
#include <QThread>
#include <QThreadPool>

#include <libdeflate.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace vellumo {

namespace {

// Image data per deflated part when the caller names no count: enough
// parts for every thread to take several (so that a slow one is not waited
// for long), few enough that what each costs on its own (32 KiB of history
// to take in, a flush) stays small.
constexpr size_t PART_BYTES = 1 << 20;
// A part's matches reach this far back, into the part before.
constexpr size_t DEFLATE_WINDOW = 32768;
// Filtering bands smaller than this cost more in thread hops than they
// save (levels other than 1).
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

struct Layout
{
    const QImage* image = nullptr;
    PngPixels pixels = PngPixels::Rgb;
    size_t stride = 0;   // filter byte + row
    int height = 0;
};

// What a thread filters and deflates in: lent to one encoding at a time
// and kept for the next, since on this kind of machine touching fresh
// memory costs more than the work done in it.
struct Scratch
{
    DeflatePartEncoder encoder;
    std::vector<uint8_t> rows;
    std::vector<uint8_t> deflated;   // the parts this thread took, one after another
};

class ScratchShelf
{
public:
    std::unique_ptr<Scratch> take()
    {
        {
            std::lock_guard guard(m_lock);
            if (!m_free.empty()) {
                std::unique_ptr<Scratch> s = std::move(m_free.back());
                m_free.pop_back();
                return s;
            }
        }
        return std::make_unique<Scratch>();
    }

    void give(std::unique_ptr<Scratch> s)
    {
        s->deflated.clear();
        // A huge image's buffers are not worth keeping.
        if (s->deflated.capacity() > KEEP_BYTES)
            s->deflated.shrink_to_fit();
        if (s->rows.capacity() > KEEP_BYTES) {
            s->rows.clear();
            s->rows.shrink_to_fit();
        }
        // As many as may work at once: every pool thread and a caller or two.
        const int keep = std::max(QThreadPool::globalInstance()->maxThreadCount(), QThread::idealThreadCount()) + 2;
        std::lock_guard guard(m_lock);
        if (m_free.size() < size_t(keep))
            m_free.push_back(std::move(s));
    }

private:
    static constexpr size_t KEEP_BYTES = 8 << 20;
    std::mutex m_lock;
    std::vector<std::unique_ptr<Scratch>> m_free;
};

ScratchShelf& scratchShelf()
{
    static ScratchShelf shelf;
    return shelf;
}

// One part of the image data: rows [first, end), deflated into
// scratch->deflated at [offset, offset + size).
struct Part
{
    int first = 0;
    int end = 0;
    const Scratch* scratch = nullptr;
    size_t offset = 0;
    size_t size = 0;
    uint32_t adler = 1;
};

// Filters and deflates one part. The rows just before it are filtered too
// (into the same buffer, ahead of the part's own) so that its matches may
// reach back into them as the decoder will see them.
void compressPart(const Layout& l, Part& part, bool last, Scratch& scratch)
{
    const int lookback = std::min(part.first, int((DEFLATE_WINDOW + l.stride - 1) / l.stride));
    const int top = part.first - lookback;
    std::vector<uint8_t>& rows = scratch.rows;
    rows.resize(size_t(part.end - top) * l.stride);
    filterPngRows(*l.image, l.pixels, top, part.end, rows.data());
    const size_t begin = size_t(lookback) * l.stride;
    part.adler = uint32_t(libdeflate_adler32(1, rows.data() + begin, rows.size() - begin));
    part.scratch = &scratch;
    part.offset = scratch.deflated.size();
    scratch.encoder.compress(rows.data(), begin, rows.size(), last, scratch.deflated);
    part.size = scratch.deflated.size() - part.offset;
}

// A zlib stream held in pieces: header, deflated parts, checksum.
struct ZlibStream
{
    std::vector<Part> parts;
    std::vector<std::unique_ptr<Scratch>> lent;   // where the parts are
    std::vector<uint8_t> whole;   // without parts, the stream in one piece
    uint8_t header[2] = {0, 0};
    uint8_t adler[4] = {0, 0, 0, 0};

    ZlibStream() = default;
    ZlibStream(ZlibStream&&) = default;
    ZlibStream& operator=(ZlibStream&&) = default;
    ~ZlibStream()
    {
        for (std::unique_ptr<Scratch>& s : lent)
            if (s)
                scratchShelf().give(std::move(s));
    }

    template <typename Visit>
    void forEachPiece(const Visit& visit) const
    {
        if (parts.empty()) {
            visit(whole.data(), whole.size());
            return;
        }
        visit(header, sizeof header);
        for (const Part& p : parts)
            visit(p.scratch->deflated.data() + p.offset, p.size);
        visit(adler, sizeof adler);
    }

    size_t size() const
    {
        size_t total = 0;
        forEachPiece([&](const uint8_t*, size_t n) { total += n; });
        return total;
    }
};

// The filtered image deflated in parts on up to `threads` threads: each
// thread takes the next part left until none is.
ZlibStream deflateInParts(const Layout& l, int partCount, int threads)
{
    ZlibStream stream;
    stream.parts.resize(size_t(partCount));
    for (int i = 0; i < partCount; ++i) {
        stream.parts[size_t(i)].first = int(int64_t(l.height) * i / partCount);
        stream.parts[size_t(i)].end = int(int64_t(l.height) * (i + 1) / partCount);
    }
    std::atomic<int> next{0};
    const int workers = std::clamp(threads, 1, partCount);
    stream.lent.resize(size_t(workers));
    forBands(workers, workers, [&](int worker, int) {
        std::unique_ptr<Scratch>& scratch = stream.lent[size_t(worker)];
        for (int i = next.fetch_add(1); i < partCount; i = next.fetch_add(1)) {
            if (!scratch)
                scratch = scratchShelf().take();
            compressPart(l, stream.parts[size_t(i)], i == partCount - 1, *scratch);
        }
    });

    // Deflate with a 32 KiB window, the fastest level; 0x7801 is a multiple
    // of 31 as the header's check bits require.
    stream.header[0] = 0x78;
    stream.header[1] = 0x01;
    uint32_t adler = 1;
    for (const Part& p : stream.parts)
        adler = adler32Combine(adler, p.adler, size_t(p.end - p.first) * l.stride);
    for (int i = 0; i < 4; ++i)
        stream.adler[i] = uint8_t(adler >> (24 - 8 * i));
    return stream;
}

// The whole image filtered (rows in bands on several threads when allowed),
// then deflated in one zlib stream by libdeflate at `level`.
ZlibStream deflateWhole(const Layout& l, int level, int threads)
{
    const size_t total = l.stride * size_t(l.height);
    std::unique_ptr<uint8_t[]> data(new uint8_t[total]);
    const int bandCount = int(std::clamp<size_t>(total / MIN_BAND_BYTES, 1, size_t(std::min(threads, l.height))));
    forBands(l.height, bandCount, [&](int first, int end) {
        filterPngRows(*l.image, l.pixels, first, end, data.get() + size_t(first) * l.stride);
    });

    std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> compressor(
        libdeflate_alloc_compressor(level), libdeflate_free_compressor);
    if (!compressor)
        throw std::bad_alloc();
    ZlibStream stream;
    stream.whole.resize(libdeflate_zlib_compress_bound(compressor.get(), total));
    const size_t written = libdeflate_zlib_compress(compressor.get(), data.get(), total, stream.whole.data(),
                                                    stream.whole.size());
    stream.whole.resize(written);   // none written: a failure, an empty stream
    return stream;
}

// The stream as IDAT chunks of at most 1 MiB, as readers expect of large
// files.
void putImageData(QByteArray& out, const ZlibStream& stream)
{
    constexpr size_t PIECE = 1 << 20;
    size_t left = stream.size();
    size_t room = 0;          // bytes the current chunk still takes
    qsizetype chunkStart = 0; // where its type begins in `out`
    const auto closeChunk = [&] {
        putU32(out, quint32(libdeflate_crc32(0, out.constData() + chunkStart, size_t(out.size() - chunkStart))));
    };
    stream.forEachPiece([&](const uint8_t* data, size_t n) {
        while (n > 0) {
            if (room == 0) {
                room = std::min(PIECE, left);
                putU32(out, quint32(room));
                chunkStart = out.size();
                out.append("IDAT", 4);
            }
            const size_t take = std::min(n, room);
            out.append(reinterpret_cast<const char*>(data), qsizetype(take));
            data += take;
            n -= take;
            room -= take;
            left -= take;
            if (room == 0)
                closeChunk();
        }
    });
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
    layout.pixels = allOpaque(image) ? PngPixels::Rgb
        : image.format() == QImage::Format_ARGB32_Premultiplied ? PngPixels::RgbaFromPremultiplied
                                                                : PngPixels::Rgba;
    layout.stride = size_t(image.width()) * size_t(pngBytesPerPixel(layout.pixels)) + 1;
    layout.height = image.height();
    const int width = image.width();
    const bool alpha = layout.pixels != PngPixels::Rgb;

    const int threads = options.threads > 0 ? options.threads : std::max(1, QThreadPool::globalInstance()->maxThreadCount());
    const int level = std::clamp(options.level, 0, 12);
    const int parts = options.parts > 0 ? std::min(options.parts, layout.height)
                                        : defaultPngPartCount(layout.stride * size_t(layout.height), layout.height);
    ZlibStream stream;
    try {
        stream = level == 1 ? deflateInParts(layout, parts, threads) : deflateWhole(layout, level, threads);
    } catch (const std::bad_alloc&) {
        return {};
    }
    const size_t streamSize = stream.size();
    if (streamSize == 0)
        return {};

    QByteArray out;
    out.reserve(qsizetype(streamSize + streamSize / (1 << 20) * 12 + 128));
    out.append("\x89PNG\r\n\x1a\n", 8);
    char ihdr[13];
    const auto be32 = [](char* p, quint32 v) {
        p[0] = char(v >> 24);
        p[1] = char(v >> 16);
        p[2] = char(v >> 8);
        p[3] = char(v);
    };
    be32(ihdr, quint32(width));
    be32(ihdr + 4, quint32(layout.height));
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
    putImageData(out, stream);
    putChunk(out, "IEND", nullptr, 0);
    return out;
}

int defaultPngPartCount(size_t dataBytes, int rows)
{
    return int(std::clamp<size_t>((dataBytes + PART_BYTES / 2) / PART_BYTES, 1, size_t(std::max(rows, 1))));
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
