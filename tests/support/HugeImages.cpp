/*
 * Builds very large test pictures by writing their compressed bytes directly, and reads the
 * process's memory figures from /proc/self/status. plainPng deflates one band of identical rows
 * once, repeats those bytes, closes the stream with the leftover rows and computes the Adler-32 by
 * combining one row's checksum; appendChunk frames every PNG chunk. bandedJpeg and plainJpeg have
 * Qt encode a single band, splitJpeg cuts it into header and scan, and joinedBands patches the
 * height, adds a restart interval and strings the scans together with restart markers. PeakMemory
 * resets the kernel high-water mark at construction and compares it later with the resident size
 * recorded then.
 */
#include "support/HugeImages.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>

#include <zlib.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace vellumo::test {

namespace {

// Most significant byte first, as PNG lengths, CRCs and IHDR sizes require: 13 becomes 00 00 00
// 0D.
void putBigEndian(QByteArray& out, quint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((value >> shift) & 0xff));
}

// The CRC covers the type and the data but not the length, hence the separate `typed` buffer.
void appendChunk(QByteArray& png, const char* type, const QByteArray& data)
{
    putBigEndian(png, quint32(data.size()));
    const QByteArray typed = QByteArray(type, 4) + data;
    png += typed;
    putBigEndian(png, quint32(crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size()))));
}

// `rows` raw-deflated and closed by a full flush: the bytes stand alone (no
// reference to what came before), so they may be repeated at will.
QByteArray deflateAlone(const QByteArray& rows, bool last)
{
    z_stream z {};
    // Window bits -15 give raw deflate with no zlib header or trailer; plainPng writes those
    // itself around the repeated pieces.
    if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    QByteArray out;
    std::vector<Bytef> buffer(1 << 16);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(rows.constData()));
    z.avail_in = uInt(rows.size());
    int status = Z_OK;
    // Keeps going while deflate filled the whole buffer (more output may be pending) and, for the
    // last piece, until the stream end is reached.
    do {
        z.next_out = buffer.data();
        z.avail_out = uInt(buffer.size());
        status = deflate(&z, last ? Z_FINISH : Z_FULL_FLUSH);
        out.append(reinterpret_cast<const char*>(buffer.data()), qsizetype(buffer.size() - z.avail_out));
    } while (z.avail_out == 0 || (last && status != Z_STREAM_END));
    deflateEnd(&z);
    return out;
}

qint64 statusKb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // A line such as "VmRSS:   123456 kB" yields 123456; a missing field or an unreadable file
    // yields -1.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

} // namespace

QByteArray plainPng(int width, int height, QColor colour)
{
    const bool alpha = colour.alpha() != 255;
    const int channels = alpha ? 4 : 3;
    // Each row starts with its filter-type byte: 16384 RGB pixels give 1 + 49152 = 49153 bytes.
    const qsizetype rowBytes = 1 + qsizetype(width) * channels;
    QByteArray row(rowBytes, '\0'); // filter byte 0: the row as it stands
    for (qsizetype x = 0; x < width; ++x) {
        char* pixel = row.data() + 1 + channels * x;
        pixel[0] = char(colour.red());
        pixel[1] = char(colour.green());
        pixel[2] = char(colour.blue());
        if (alpha)
            pixel[3] = char(colour.alpha());
    }
    // About 1 MiB of rows, at least one: 1048576 / 49153 gives 21 rows a band.
    const int bandRows = std::max(1, int((qsizetype(1) << 20) / rowBytes));
    QByteArray band;
    for (int i = 0; i < bandRows; ++i)
        band += row;
    // The checksum of one row, combined once per row below, so the whole picture's Adler-32 is
    // found without holding all its rows.
    const uLong rowAdler = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(row.constData()), uInt(rowBytes));

    const QByteArray fullBand = deflateAlone(band, false);
    // The two-byte zlib header in front of the raw deflate pieces.
    QByteArray idat = QByteArray::fromHex("789c");
    uLong adler = adler32(0, nullptr, 0);
    int done = 0;
    // With height 16384 and 21 rows a band this appends 780 copies (16380 rows), leaving 4 rows
    // for `rest`.
    for (; done + bandRows <= height; done += bandRows)
        idat += fullBand;
    QByteArray rest;
    for (; done < height; ++done)
        rest += row;
    idat += deflateAlone(rest, true); // the remaining rows (maybe none) close the stream
    for (int y = 0; y < height; ++y)
        adler = adler32_combine(adler, rowAdler, z_off_t(rowBytes));
    // The Adler-32 trailer, big-endian, ends the zlib stream inside IDAT.
    putBigEndian(idat, quint32(adler));

    QByteArray header;
    putBigEndian(header, quint32(width));
    putBigEndian(header, quint32(height));
    // 8 bits, RGB or RGBA, deflate, no filter method, not interlaced.
    header += QByteArray::fromHex(alpha ? "0806000000" : "0802000000");

    QByteArray png = QByteArray::fromHex("89504e470d0a1a0a");
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", idat);
    appendChunk(png, "IEND", {});
    return png;
}

QByteArray withPaddingChunk(const QByteArray& png, qsizetype bytes)
{
    // "vpAd": ancillary, private, safe to copy. It goes right after IHDR
    // (8 bytes of signature, then 4 + 4 + 13 + 4).
    constexpr qsizetype afterHeader = 8 + 25;
    QByteArray chunk;
    appendChunk(chunk, "vpAd", QByteArray(bytes, '\x5a'));
    // The new chunk goes at offset 33, between the IHDR and IDAT chunks.
    return png.left(afterHeader) + chunk + png.mid(afterHeader);
}

namespace {

// Reads a big-endian 16-bit number.
int bigEndian16(const QByteArray& bytes, qsizetype at)
{
    return (quint8(bytes[at]) << 8) | quint8(bytes[at + 1]);
}

struct JpegParts
{
    QByteArray header;   // SOI up to the start-of-scan segment, both included
    QByteArray scan;     // the entropy-coded data
    qsizetype heightAt = -1;   // where the frame header states the height
    int mcuWidth = 8;
    int mcuHeight = 8;
};

// The parts of a baseline JPEG as Qt writes it (no restart markers).
JpegParts splitJpeg(const QByteArray& jpeg)
{
    JpegParts parts;
    // Starts after the two-byte SOI marker.
    qsizetype at = 2;
    while (at + 4 <= jpeg.size()) {
        if (quint8(jpeg[at]) != 0xff)
            throw std::runtime_error("JPEG segment expected");
        const int marker = quint8(jpeg[at + 1]);
        const int length = bigEndian16(jpeg, at + 2);
        // In SOF0 the height sits 5 bytes past the marker, and each component's sampling byte sits
        // at 11 + 3c. The MCU is 8 times the largest factor, so 2x2 sampling gives 16 x 16.
        if (marker == 0xc0) {
            parts.heightAt = at + 5;
            const int components = quint8(jpeg[at + 9]);
            int h = 1, v = 1;
            for (int c = 0; c < components; ++c) {
                const int sampling = quint8(jpeg[at + 11 + 3 * c]);
                h = std::max(h, sampling >> 4);
                v = std::max(v, sampling & 15);
            }
            parts.mcuWidth = 8 * h;
            parts.mcuHeight = 8 * v;
        } else if (marker != 0xc4 && marker != 0xdb && marker != 0xda && (marker & 0xf0) != 0xe0 && marker != 0xfe) {
            throw std::runtime_error("unexpected JPEG segment");
        }
        at += 2 + length;
        // The header ends after the SOS segment. The scan runs up to the last FFD9, which
        // joinedBands writes back itself.
        if (marker == 0xda) {
            parts.header = jpeg.left(at);
            const qsizetype end = jpeg.lastIndexOf(QByteArray::fromHex("ffd9"));
            parts.scan = jpeg.mid(at, end - at);
            return parts;
        }
    }
    throw std::runtime_error("no JPEG scan");
}

QByteArray encodedJpeg(const QImage& image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(image))
        throw std::runtime_error("JPEG band not written");
    return bytes;
}

} // namespace

namespace {

// The bands of a JPEG of `size` joined into one: the first band's header
// stating the whole height and a restart interval of one band, then each
// band's scan (`scanOf`), restart markers between them.
QByteArray joinedBands(QSize size, const JpegParts& first, const std::function<QByteArray(int index)>& scanOf)
{
    // One restart interval spans one MCU row: a width of 1000 with 16-pixel MCUs gives 63.
    const int mcusPerBand = (size.width() + first.mcuWidth - 1) / first.mcuWidth;
    if (mcusPerBand > 0xffff)
        throw std::runtime_error("JPEG too wide for one restart interval a band");
    QByteArray out = first.header;
    // The frame header now states the whole picture's height rather than the band's.
    out[first.heightAt] = char((size.height() >> 8) & 0xff);
    out[first.heightAt + 1] = char(size.height() & 0xff);
    QByteArray dri = QByteArray::fromHex("ffdd0004");
    dri += char(mcusPerBand >> 8);
    dri += char(mcusPerBand & 0xff);
    // The DRI segment must come before the scan starts, so it is inserted ahead of the SOS marker.
    out.insert(out.lastIndexOf(QByteArray::fromHex("ffda")), dri);
    // One band per MCU row: a height of 1000 with 16-row MCUs gives 63 bands.
    const int bands = (size.height() + first.mcuHeight - 1) / first.mcuHeight;
    for (int index = 0; index < bands; ++index) {
        if (index > 0) {
            out += char(0xff);
            // Restart markers cycle RST0 to RST7, so the marker before band 9 is RST0 again.
            out += char(0xd0 + (index - 1) % 8);
        }
        out += scanOf(index);
    }
    out += QByteArray::fromHex("ffd9");
    return out;
}

int jpegBandHeight(int quality)
{
    // Encoding a 16 x 16 probe at this quality shows the MCU height, so each band is exactly one
    // MCU row.
    return splitJpeg(encodedJpeg(QImage(16, 16, QImage::Format_RGB32), quality)).mcuHeight;
}

} // namespace

QByteArray bandedJpeg(QSize size, int quality, const std::function<void(QImage& band, int top)>& paint)
{
    const int bandHeight = jpegBandHeight(quality);
    QImage band(size.width(), bandHeight, QImage::Format_RGB32);
    const auto bandParts = [&](int index) {
        // The one band image is reused for every band, so `paint` must redraw all of it; `top` is
        // index times the band height.
        paint(band, index * bandHeight);
        return splitJpeg(encodedJpeg(band, quality));
    };
    const JpegParts first = bandParts(0);
    return joinedBands(size, first, [&](int index) {
        if (index == 0)
            return first.scan;
        const JpegParts parts = bandParts(index);
        // Every band must be coded with the same tables.
        if (parts.header != first.header)
            throw std::runtime_error("JPEG bands coded with different tables");
        return parts.scan;
    });
}

QByteArray scrambledBytes(qsizetype size, int variant)
{
    QByteArray bytes(size, Qt::Uninitialized);
    char* at = bytes.data();
    for (qsizetype i = 0; i < size; ++i)
        at[i] = char((i * 2654435761u) >> variant);
    return bytes;
}

QByteArray plainJpeg(int width, int height, QColor colour)
{
    // Every band is the same: coded once, repeated.
    QImage band(width, jpegBandHeight(90), QImage::Format_RGB32);
    band.fill(colour);
    const JpegParts parts = splitJpeg(encodedJpeg(band, 90));
    return joinedBands(QSize(width, height), parts, [&](int) { return parts.scan; });
}

PeakMemory::PeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // "5" resets the peak resident size to the current one.
    m_available = clear.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && clear.write("5") == 1;
    m_startKb = statusKb("VmRSS:");
    m_available = m_available && m_startKb >= 0;
}

qint64 PeakMemory::growthMb() const
{
    // Kilobytes truncated to megabytes: a peak of 512000 kB over a start of 200000 kB gives 304.
    return (statusKb("VmHWM:") - m_startKb) / 1024;
}

qint64 residentMb()
{
    const qint64 kb = statusKb("VmRSS:");
    // Passes -1 through when the figure cannot be read.
    return kb < 0 ? -1 : kb / 1024;
}

} // namespace vellumo::test
