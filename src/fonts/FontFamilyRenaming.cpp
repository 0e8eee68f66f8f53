/*
 * Rebuilds a font as an uncompressed OpenType file with a fresh name table. Qt loads the data,
 * each listed table present is copied out, and a five-record name table is written for the new
 * family while the old style name is kept. The tables are then packed into a new sfnt with its
 * directory, checksums and head adjustment recomputed. A process-wide counter supplies distinct
 * family names.
 */
#include "fonts/FontFamilyRenaming.h"

#include <QRawFont>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <atomic>
#include <vector>

namespace vellumo {

namespace {

// Every table a font engine draws with (the tables WOFF2 knows by number and
// the later variation and layout ones). "name" is written anew and "DSIG" is
// left out: a signature no longer matches a renamed file.
constexpr std::array<const char*, 71> TABLE_TAGS = {"cmap", "head", "hhea", "hmtx", "maxp", "OS/2", "post", "cvt ",
    "fpgm", "glyf", "loca", "prep", "CFF ", "CFF2", "VORG", "EBDT", "EBLC", "gasp", "hdmx", "kern", "LTSH", "PCLT",
    "VDMX", "vhea", "vmtx", "BASE", "GDEF", "GPOS", "GSUB", "EBSC", "JSTF", "MATH", "CBDT", "CBLC", "COLR", "CPAL",
    "SVG ", "sbix", "acnt", "avar", "bdat", "bloc", "bsln", "cvar", "fdsc", "feat", "fmtx", "fvar", "gvar", "hsty",
    "just", "lcar", "mort", "morx", "opbd", "prop", "trak", "Zapf", "Silf", "Glat", "Gloc", "Feat", "Sill", "STAT",
    "MVAR", "HVAR", "VVAR", "meta", "kerx", "ankr", "ltag"};

// Every name record written uses these platform, encoding and language values, and subfamilyOf
// considers only records of this platform.
constexpr quint16 PLATFORM_WINDOWS = 3;
constexpr quint16 ENCODING_UNICODE_BMP = 1;
constexpr quint16 LANGUAGE_EN_US = 0x409;

struct Table
{
    QByteArray tag;
    QByteArray data;
};

void append16(QByteArray& out, quint16 value)
{
    char bytes[2];
    qToBigEndian(value, bytes);
    out.append(bytes, 2);
}

void append32(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

// Reads big-endian; an offset past the end gives 0, so a truncated name table reads as having no
// records.
quint16 read16(const QByteArray& data, qsizetype at)
{
    return at + 2 <= data.size() ? qFromBigEndian<quint16>(data.constData() + at) : 0;
}

// Sums the data as big-endian 32-bit words, zero-padding the last word and wrapping on overflow:
// bytes 01 02 03 04 05 give 0x01020304 + 0x05000000 = 0x06020304.
quint32 checksum(const QByteArray& data)
{
    quint32 sum = 0;
    for (qsizetype i = 0; i < data.size(); i += 4) {
        quint32 word = 0;
        for (qsizetype k = 0; k < 4; ++k)
            word = (word << 8) | (i + k < data.size() ? quint8(data[i + k]) : 0);
        sum += word;
    }
    return sum;
}

// The style the file names itself by (name 2 in a Windows Unicode record).
QString subfamilyOf(const QByteArray& name)
{
    const quint16 count = read16(name, 2);
    const quint16 strings = read16(name, 4);
    for (quint16 i = 0; i < count; ++i) {
        // Records follow the 6-byte header at 12 bytes each: platform at +0, name id at +6, length
        // at +8, and string offset at +10. The string offset is counted from the storage start
        // read at offset 4.
        const qsizetype record = 6 + qsizetype(i) * 12;
        if (read16(name, record) != PLATFORM_WINDOWS || read16(name, record + 6) != 2)
            continue;
        const qsizetype length = read16(name, record + 8);
        const qsizetype offset = qsizetype(strings) + read16(name, record + 10);
        // Empty or out-of-range strings are skipped; with no usable record, the style defaults to
        // Regular.
        if (length == 0 || offset + length > name.size())
            continue;
        QString text;
        // The string is UTF-16 big-endian at two bytes per unit, and an odd trailing byte is
        // ignored.
        for (qsizetype k = 0; k + 1 < length; k += 2)
            text.append(QChar(read16(name, offset + k)));
        if (!text.trimmed().isEmpty())
            return text.trimmed();
    }
    return QStringLiteral("Regular");
}

QString postScriptName(const QString& family)
{
    QString out;
    for (const QChar c : family)
        if (c.unicode() < 128 && (c.isLetterOrNumber() || c == QLatin1Char('-')))
            out.append(c);
    // Keeps ASCII letters, digits and hyphens, capped at 63 characters: "My Font-Bold" becomes
    // "MyFont-Bold".
    return out.left(63);
}

QByteArray nameTable(const QString& family, const QString& subfamily)
{
    // A Regular style is left out of the full name: family X with Bold gives "X Bold", and X with
    // Regular gives "X".
    const QString full = subfamily.compare(QLatin1String("Regular"), Qt::CaseInsensitive) == 0
        ? family
        : family + QLatin1Char(' ') + subfamily;
    const QString ps = postScriptName(family + QLatin1Char('-') + subfamily);
    const std::array<std::pair<quint16, QString>, 5> names = {{{1, family}, {2, subfamily}, {3, ps}, {4, full}, {6, ps}}};

    QByteArray records;
    QByteArray strings;
    for (const auto& [id, text] : names) {
        const QByteArray utf16 = [&text] {
            QByteArray out;
            for (const QChar c : text)
                append16(out, c.unicode());
            return out;
        }();
        append16(records, PLATFORM_WINDOWS);
        append16(records, ENCODING_UNICODE_BMP);
        append16(records, LANGUAGE_EN_US);
        append16(records, id);
        // The offset is the string's position within the storage area, which grows as each string
        // is appended.
        append16(records, quint16(utf16.size()));
        append16(records, quint16(strings.size()));
        strings += utf16;
    }
    QByteArray table;
    append16(table, 0);
    append16(table, quint16(names.size()));
    // Storage starts after the 6-byte header and five 12-byte records, at 66.
    append16(table, quint16(6 + records.size()));
    return table + records + strings;
}

QByteArray sfnt(std::vector<Table> tables)
{
    // Directory entries must be sorted by tag. QByteArray compares bytewise, so upper-case tags
    // such as OS/2 sort before lower-case ones.
    std::sort(tables.begin(), tables.end(), [](const Table& a, const Table& b) { return a.tag < b.tag; });
    const bool cff = std::any_of(tables.begin(), tables.end(), [](const Table& t) { return t.tag.startsWith("CFF"); });
    const quint16 count = quint16(tables.size());
    quint16 power = 1;
    quint16 log2 = 0;
    // Finds the largest power of two not above the table count, for the directory's search fields.
    // With 13 tables, power is 8 and log2 is 3, and the fields written are 128, 3 and 13*16-128 =
    // 80.
    while (power * 2 <= count) {
        power *= 2;
        ++log2;
    }

    QByteArray out;
    // The version marks CFF outlines when any CFF table is present, and TrueType outlines
    // otherwise.
    append32(out, cff ? 0x4F54544F : 0x00010000);
    append16(out, count);
    append16(out, quint16(power * 16));
    append16(out, log2);
    append16(out, quint16(count * 16 - power * 16));
    qsizetype offset = 12 + qsizetype(count) * 16;
    qsizetype headOffset = -1;
    QByteArray body;
    for (Table& table : tables) {
        if (table.tag == "head" && table.data.size() >= 12) {
            // head's adjustment field must be zero while checksums are taken, both head's own and
            // the whole file's.
            qToBigEndian<quint32>(0, table.data.data() + 8); // the whole-file sum, set below
            headOffset = offset;
        }
        out.append(table.tag);
        append32(out, checksum(table.data));
        append32(out, quint32(offset));
        append32(out, quint32(table.data.size()));
        body += table.data;
        while (body.size() % 4 != 0)
            body.append('\0');
        // Each table starts on a 4-byte boundary. Offsets count from the file start, past the
        // 12-byte header and 16 bytes per directory entry.
        offset = 12 + qsizetype(count) * 16 + body.size();
    }
    out += body;
    // The adjustment is the constant the OpenType format fixes minus the whole file's sum, taken
    // with the field at zero.
    if (headOffset >= 0)
        qToBigEndian<quint32>(0xB1B0AFBA - checksum(out), out.data() + headOffset + 8);
    return out;
}

} // namespace

QByteArray fontWithFamilyName(const QByteArray& data, const QString& family)
{
    QRawFont font;
    // Loading through QRawFont lets Qt unpack the data; the tables are then read back one by one
    // by tag.
    font.loadFromData(data, 12, QFont::PreferNoHinting);
    if (!font.isValid())
        return {};
    std::vector<Table> tables;
    for (const char* tag : TABLE_TAGS) {
        QByteArray table = font.fontTable(tag);
        // Tables the font lacks come back empty and are left out.
        if (!table.isEmpty())
            tables.push_back({QByteArray(tag), std::move(table)});
    }
    // Data with no outline or bitmap glyph table yields an empty result.
    const bool outlines = std::any_of(tables.begin(), tables.end(), [](const Table& t) {
        return t.tag == "glyf" || t.tag.startsWith("CFF") || t.tag == "CBDT" || t.tag == "sbix" || t.tag == "EBDT";
    });
    if (!outlines)
        return {};
    // The old name table supplies only the style; everything else in it is replaced.
    tables.push_back({QByteArray("name"), nameTable(family, subfamilyOf(font.fontTable("name")))});
    return sfnt(std::move(tables));
}

QString uniqueInnerFamilyName(const QString& family)
{
    // An atomic counter gives concurrent calls different numbers. The first call gets 1, and the
    // display name follows the number.
    static std::atomic_int next = 0;
    return QStringLiteral("Vellumo import %1 %2").arg(++next).arg(family);
}

} // namespace vellumo
