/*
 * Builds font fixtures: reads Liberation faces from the system font directory and repacks an sfnt
 * file as WOFF2. woff2Of reads the sfnt table directory, drops DSIG, moves loca right after glyf,
 * and writes a WOFF2 table directory with every table untransformed. It then compresses all table
 * data as one Brotli stream and writes the 48-byte header, patching the total length in last.
 * put16, put32 and putBase128 are the big-endian and base-128 writers that the header and
 * directory use.
 */
#include "FontFixtures.h"

#include <QFile>
#include <QList>
#include <QString>
#include <QtEndian>

#include <brotli/encode.h>

#include <array>

namespace vellumo::test {

namespace {

// The tables WOFF2 names by their index in this list.
constexpr std::array<const char*, 63> KNOWN_TAGS = {"cmap", "head", "hhea", "hmtx", "maxp", "name", "OS/2", "post",
    "cvt ", "fpgm", "glyf", "loca", "prep", "CFF ", "VORG", "EBDT", "EBLC", "gasp", "hdmx", "kern", "LTSH", "PCLT",
    "VDMX", "vhea", "vmtx", "BASE", "GDEF", "GPOS", "GSUB", "EBSC", "JSTF", "MATH", "CBDT", "CBLC", "COLR", "CPAL",
    "SVG ", "sbix", "acnt", "avar", "bdat", "bloc", "bsln", "cvar", "fdsc", "feat", "fmtx", "fvar", "gvar", "hsty",
    "just", "lcar", "mort", "morx", "opbd", "prop", "trak", "Zapf", "Silf", "Glat", "Gloc", "Feat", "Sill"};

// Appends v as two bytes, most significant first.
void put16(QByteArray& out, quint16 v)
{
    char b[2];
    qToBigEndian(v, b);
    out.append(b, 2);
}

// Appends v as four bytes, most significant first.
void put32(QByteArray& out, quint32 v)
{
    char b[4];
    qToBigEndian(v, b);
    out.append(b, 4);
}

// Collects 7-bit groups from the least significant up, then writes them from the most significant
// down with the high bit set on every byte but the last. For example, 300 gives groups 0x2C and
// 0x02 and is written as 0x82 0x2C, while 0 still writes one byte. Five groups cover 32 bits.
void putBase128(QByteArray& out, quint32 v)
{
    char digits[5];
    int n = 0;
    do {
        digits[n++] = char(v & 0x7f);
        v >>= 7;
    } while (v != 0);
    for (int i = n - 1; i >= 0; --i)
        out.append(char(digits[i] | (i > 0 ? 0x80 : 0)));
}

} // namespace

// Gives an empty array when the file cannot be opened.
QByteArray liberationFont(const char* fileName)
{
    QFile file(QStringLiteral("/usr/share/fonts/truetype/liberation2/") + QString::fromLatin1(fileName));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray woff2Of(const QByteArray& sfnt)
{
    // Reads the sfnt offset table: the flavor at 0 and the table count at 4, then 16-byte entries
    // from 12 with the offset at +8 and the length at +12.
    const auto* d = reinterpret_cast<const uchar*>(sfnt.constData());
    const quint32 flavor = qFromBigEndian<quint32>(d);
    const int count = qFromBigEndian<quint16>(d + 4);
    struct Table
    {
        QByteArray tag;
        QByteArray data;
    };
    QList<Table> tables;
    for (int i = 0; i < count; ++i) {
        const uchar* entry = d + 12 + 16 * i;
        const QByteArray tag(reinterpret_cast<const char*>(entry), 4);
        // The DSIG table is left out of the repacked file.
        if (tag != "DSIG")
            tables.append({tag, sfnt.mid(qFromBigEndian<quint32>(entry + 8), qFromBigEndian<quint32>(entry + 12))});
    }
    // Readers expect loca right after glyf.
    qsizetype glyf = -1;
    // glyf keeps the index of the last glyf entry, or -1 if there is none, in which case loca
    // stays where it is.
    for (qsizetype i = 0; i < tables.size(); ++i)
        if (tables[i].tag == "glyf")
            glyf = i;
    for (qsizetype i = 0; i < tables.size() && glyf >= 0; ++i) {
        if (tables[i].tag == "loca") {
            const Table loca = tables.takeAt(i);
            // Removing loca shifts glyf down by one when loca came first, so the old glyf index
            // lands just after glyf. For example, [loca, glyf] with glyf 1 becomes [glyf] and then
            // [glyf, loca], while [glyf, x, loca] with glyf 0 becomes [glyf, loca, x].
            tables.insert(i < glyf ? glyf : glyf + 1, loca);
            break;
        }
    }

    QByteArray directory;
    QByteArray stream;
    // Starts with the rebuilt sfnt header and directory, then adds each table padded to 4 bytes;
    // for example, a 13-byte table adds 16.
    quint32 totalSfntSize = 12 + 16 * quint32(tables.size());
    for (const Table& table : tables) {
        // 0x3f marks a tag missing from KNOWN_TAGS, and the four tag bytes then follow the flag
        // byte.
        int index = 0x3f;
        for (int k = 0; k < int(KNOWN_TAGS.size()); ++k)
            if (table.tag == KNOWN_TAGS[size_t(k)])
                index = k;
        // glyf and loca say "untransformed" with version 3, the others with 0.
        const bool glyfOrLoca = table.tag == "glyf" || table.tag == "loca";
        // The low six bits hold the tag index and the top two the transform version, so 0xC0 means
        // version 3.
        directory.append(char(index | (glyfOrLoca ? 0xC0 : 0)));
        if (index == 0x3f)
            directory.append(table.tag);
        putBase128(directory, quint32(table.data.size()));
        stream += table.data;
        totalSfntSize += (quint32(table.data.size()) + 3) & ~3u;
    }
    // The buffer is sized for Brotli's worst case and shrunk to the bytes actually written.
    size_t compressedSize = BrotliEncoderMaxCompressedSize(size_t(stream.size()));
    QByteArray compressed(qsizetype(compressedSize), '\0');
    // Quality 5 with the font mode, over the table data in directory order.
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_FONT, size_t(stream.size()),
        reinterpret_cast<const uint8_t*>(stream.constData()), &compressedSize, reinterpret_cast<uint8_t*>(compressed.data()));
    compressed.resize(qsizetype(compressedSize));

    QByteArray out;
    put32(out, 0x774F4632); // "wOF2"
    put32(out, flavor);
    put32(out, 0); // the length, set below
    put16(out, quint16(tables.size()));
    // Reserved field, zero.
    put16(out, 0);
    // The sfnt size a decoder rebuilds, followed by the compressed stream's length.
    put32(out, totalSfntSize);
    put32(out, quint32(compressed.size()));
    // WOFF2 major and minor version fields.
    put16(out, 1);
    put16(out, 0);
    for (int i = 0; i < 5; ++i)
        put32(out, 0); // no metadata, no private block
    out += directory;
    out += compressed;
    // Pads the file to a multiple of 4 bytes.
    while (out.size() % 4 != 0)
        out.append('\0');
    // The length field at offset 8 is written only now that the padded size is known.
    qToBigEndian<quint32>(quint32(out.size()), out.data() + 8);
    return out;
}

} // namespace vellumo::test

// Converts through toStdString, which yields UTF-8, and wraps the text in double quotes without
// escaping any characters.
void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
