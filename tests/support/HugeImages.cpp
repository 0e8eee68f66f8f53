#include "support/HugeImages.h"

#include <QFile>

#include <zlib.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace vellumo::test {

namespace {

void putBigEndian(QByteArray& out, quint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((value >> shift) & 0xff));
}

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
    if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    QByteArray out;
    std::vector<Bytef> buffer(1 << 16);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(rows.constData()));
    z.avail_in = uInt(rows.size());
    int status = Z_OK;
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
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

} // namespace

QByteArray plainPng(int width, int height, QColor colour)
{
    const qsizetype rowBytes = 1 + qsizetype(width) * 3;
    QByteArray row(rowBytes, '\0'); // filter byte 0: the row as it stands
    for (qsizetype x = 0; x < width; ++x) {
        row[1 + 3 * x] = char(colour.red());
        row[2 + 3 * x] = char(colour.green());
        row[3 + 3 * x] = char(colour.blue());
    }
    const int bandRows = std::max(1, int((qsizetype(1) << 20) / rowBytes));
    QByteArray band;
    for (int i = 0; i < bandRows; ++i)
        band += row;
    const uLong rowAdler = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(row.constData()), uInt(rowBytes));

    const QByteArray fullBand = deflateAlone(band, false);
    QByteArray idat = QByteArray::fromHex("789c");
    uLong adler = adler32(0, nullptr, 0);
    int done = 0;
    for (; done + bandRows <= height; done += bandRows)
        idat += fullBand;
    QByteArray rest;
    for (; done < height; ++done)
        rest += row;
    idat += deflateAlone(rest, true); // the remaining rows (maybe none) close the stream
    for (int y = 0; y < height; ++y)
        adler = adler32_combine(adler, rowAdler, z_off_t(rowBytes));
    putBigEndian(idat, quint32(adler));

    QByteArray header;
    putBigEndian(header, quint32(width));
    putBigEndian(header, quint32(height));
    header += QByteArray::fromHex("0802000000"); // 8 bits, RGB, deflate, no filter method, not interlaced

    QByteArray png = QByteArray::fromHex("89504e470d0a1a0a");
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", idat);
    appendChunk(png, "IEND", {});
    return png;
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
    return (statusKb("VmHWM:") - m_startKb) / 1024;
}

} // namespace vellumo::test
