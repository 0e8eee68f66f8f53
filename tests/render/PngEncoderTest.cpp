// The PNG writer against decoders other than its own assumptions: zlib
// with a filter-undoing reader written here, Qt's reader, and pngcheck;
// the deflate parts, the vector row filters against the plain ones.

#include "render/DeflateParts.h"
#include "render/PngEncoder.h"
#include "render/PngFilters.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace vellumo;

namespace {

// Reads four bytes as one big-endian unsigned number, the byte order PNG uses for chunk lengths,
// image sizes and CRCs; the bytes 00 00 01 2C give 300.
uint32_t be32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The Paeth predictor estimates p = a + b - c from the left, upper and upper-left bytes, then
// returns whichever of the three lies nearest p. With a = 10, b = 20 and c = 15, p is 15, pa and
// pb are 5 and pc is 0, so c is returned.
uint8_t paethPredictor(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    // Ties go to a first, then b, then c; any other order would unfilter some rows into different
    // bytes.
    return uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// A PNG read without Qt: every chunk's CRC checked, the IDAT data inflated
// by zlib (which checks the stream's Adler-32 and that it ends where the
// data ends), the row filters undone.
struct ReadPng
{
    // Empty when the file reads well; readPng sets it at the first problem and returns with the
    // other fields only partly filled.
    std::string error;
    // These stay 0, 0 and -1 when there is no IHDR chunk; readPng then treats the pixels as
    // three-byte RGB, because only colour type 6 counts as RGBA.
    int width = 0, height = 0, colourType = -1;
    std::vector<uint8_t> pixels;   // RGB or RGBA rows
    std::set<int> filters;         // the filter types of the rows
};

// Walks the chunks starting just past the 8-byte signature and checks each CRC. It joins the IDAT
// data in file order and stops at IEND. Then it inflates all of that data in one call and undoes
// each row's filter into plain RGB or RGBA bytes.
ReadPng readPng(const QByteArray& file)
{
    ReadPng r;
    const auto* p = reinterpret_cast<const uint8_t*>(file.constData());
    const size_t size = size_t(file.size());
    if (size < 8 || std::memcmp(p, "\x89PNG\r\n\x1a\n", 8) != 0) {
        r.error = "no signature";
        return r;
    }
    std::vector<uint8_t> idat;
    bool ended = false;
    // The loop ends at IEND, so any bytes after it are never read.
    for (size_t at = 8; at < size && !ended;) {
        // Besides its data, a chunk needs 12 bytes: 4 for the length, 4 for the type and 4 for the
        // CRC.
        if (size - at < 12) {
            r.error = "truncated chunk";
            return r;
        }
        const uint32_t length = be32(p + at);
        const std::string type(reinterpret_cast<const char*>(p + at + 4), 4);
        // Written as a subtraction from the remaining size, which the check above keeps at 12 or
        // more, so a huge length cannot make at + 12 + length wrap around.
        if (size - at - 12 < length) {
            r.error = "chunk runs past the end";
            return r;
        }
        const uint8_t* data = p + at + 8;
        // The CRC covers the type and the data but not the length field, hence the start at at + 4
        // and the count of length + 4.
        if (uint32_t(crc32(0, p + at + 4, length + 4)) != be32(data + length)) {
            r.error = "bad CRC in " + type;
            return r;
        }
        if (type == "IHDR") {
            r.width = int(be32(data));
            r.height = int(be32(data + 4));
            // IHDR holds the width (4 bytes), the height (4) and the bit depth (1), then the
            // colour type at offset 9; the bit depth is not read and is taken to be 8.
            r.colourType = data[9];
        } else if (type == "IDAT") {
            idat.insert(idat.end(), data, data + length);
        } else if (type == "IEND") {
            ended = true;
        }
        at += 12 + length;
    }
    if (!ended) {
        r.error = "no IEND";
        return r;
    }
    const int bpp = r.colourType == 6 ? 4 : 3;
    const size_t rowBytes = size_t(r.width) * size_t(bpp);
    // One byte more than the filtered rows need, where each row is a filter byte plus rowBytes. A
    // stream that inflates to more fills this spare byte and fails the length check below. A 2x2
    // RGB image needs 2 x 7 = 14 bytes, held in a buffer of 15.
    std::vector<uint8_t> raw((rowBytes + 1) * size_t(r.height) + 1);
    z_stream z{};
    inflateInit(&z);
    z.next_in = idat.data();
    z.avail_in = uInt(idat.size());
    z.next_out = raw.data();
    z.avail_out = uInt(raw.size());
    // With all input and all output given at once, one call with Z_FINISH either ends the stream,
    // which also means zlib found the Adler-32 correct, or returns some other code.
    const int result = inflate(&z, Z_FINISH);
    const size_t produced = raw.size() - z.avail_out;
    const uInt unread = z.avail_in;
    inflateEnd(&z);
    if (result != Z_STREAM_END) {
        r.error = "zlib: " + std::to_string(result);
        return r;
    }
    // Both bytes left over after the end of the stream and fewer bytes than the rows need count as
    // failures.
    if (unread != 0 || produced != raw.size() - 1) {
        r.error = "image data of the wrong length";
        return r;
    }
    r.pixels.assign(rowBytes * size_t(r.height), 0);
    for (int y = 0; y < r.height; ++y) {
        const uint8_t* in = raw.data() + size_t(y) * (rowBytes + 1);
        uint8_t* row = r.pixels.data() + size_t(y) * rowBytes;
        // The row above, already unfiltered, because PNG filters predict from reconstructed bytes.
        // The first row has no row above, so b and c are 0 there.
        const uint8_t* prev = y > 0 ? row - rowBytes : nullptr;
        r.filters.insert(in[0]);
        for (size_t i = 0; i < rowBytes; ++i) {
            // The same channel of the pixel to the left, bpp bytes back, or 0 for the first pixel
            // of a row.
            const int a = i >= size_t(bpp) ? row[i - size_t(bpp)] : 0;
            const int b = prev ? prev[i] : 0;
            const int c = prev && i >= size_t(bpp) ? prev[i - size_t(bpp)] : 0;
            int predicted = 0;
            switch (in[0]) {
            case 0: break;
            case 1: predicted = a; break;
            case 2: predicted = b; break;
            // Average rounds down: a = 5 and b = 8 predict 6.
            case 3: predicted = (a + b) / 2; break;
            case 4: predicted = paethPredictor(a, b, c); break;
            default: r.error = "filter type " + std::to_string(in[0]); return r;
            }
            // The sum wraps modulo 256 through the uint8_t cast, which undoes the encoder's
            // wrapping subtraction.
            row[i] = uint8_t(in[1 + i] + predicted);
        }
    }
    return r;
}

// Decodes with Qt's reader, naming the format as png rather than letting Qt guess it; a null
// QImage means Qt could not read the file.
QImage readWithQt(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer, "png").read();
}

// The straight-alpha RGB(A) bytes the file should hold for `image` (RGB32,
// ARGB32 or premultiplied, unpremultiplied as Qt's qUnpremultiply does).
std::vector<uint8_t> expectedBytes(const QImage& image, bool alpha)
{
    // Only premultiplied pixels are unpremultiplied; RGB32 and straight ARGB32 values are used as
    // they are.
    const bool premultiplied = image.format() == QImage::Format_ARGB32_Premultiplied;
    std::vector<uint8_t> out;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = premultiplied ? qUnpremultiply(line[x]) : line[x];
            out.push_back(uint8_t(qRed(p)));
            out.push_back(uint8_t(qGreen(p)));
            out.push_back(uint8_t(qBlue(p)));
            // Without alpha, the fourth byte is dropped, matching colour type 2.
            if (alpha)
                out.push_back(uint8_t(qAlpha(p)));
        }
    }
    return out;
}

// Chooses the QImage format that sample builds, and so the colour type the file should have: RGB32
// for Opaque, and one of the two ARGB32 formats for the others.
enum class Kind { Opaque, Premultiplied, Straight };

// Flat areas, gradients, grain and repeated stretches (which deflate
// matches across part boundaries); with alpha, clear, opaque and partly
// transparent pixels.
QImage sample(int w, int h, Kind kind, quint32 seed = 7)
{
    QImage image(w, h, kind == Kind::Opaque ? QImage::Format_RGB32
                     : kind == Kind::Premultiplied ? QImage::Format_ARGB32_Premultiplied
                                                   : QImage::Format_ARGB32);
    // A fixed seed gives the same image for the same arguments, so files from separate calls can
    // be compared byte for byte.
    QRandomGenerator rng(seed);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // The bands are 17 columns wide and 11 rows tall and cycle through four kinds: at x =
            // 20, y = 0 the band is (1 + 0) % 4 = 1, a gradient.
            const int band = (x / 17 + y / 11) % 4;
            int r = 0, g = 0, b = 0;
            switch (band) {
            case 0: r = 240, g = 240, b = 235; break;
            case 1: r = (x * 3) & 255, g = (y * 2) & 255, b = (x + y) & 255; break;
            case 2: r = 120 + int(rng.bounded(9)), g = 80 + int(rng.bounded(9)), b = 60; break;
            default: r = int(rng.bounded(256)), g = int(rng.bounded(256)), b = int(rng.bounded(256)); break;
            }
            int a = 255;
            if (kind != Kind::Opaque) {
                // Out of every 23 diagonal steps, 5 are fully clear, 4 take a random alpha and 14
                // are opaque.
                const int zone = (x * 7 + y * 3) % 23;
                a = zone < 5 ? 0 : zone < 9 ? int(rng.bounded(256)) : 255;
            }
            const QRgb straight = qRgba(r, g, b, a);
            // A clear pixel premultiplies to all zeros, so its colour does not survive into the
            // image.
            line[x] = kind == Kind::Premultiplied ? qPremultiply(straight) : straight;
        }
    }
    return image;
}

// Gives the name of a Kind for trace messages.
const char* kindName(Kind kind)
{
    return kind == Kind::Opaque ? "opaque" : kind == Kind::Premultiplied ? "premultiplied" : "straight";
}

} // namespace

// For each size and kind, encodes with several part counts and with one or three threads. It reads
// every file back both with readPng and with Qt. It also requires the three-thread file to match
// the one-thread file byte for byte.
TEST(PngEncoder, AnotherDecoderAndQtReadEveryPixelWhateverTheParts)
{
    struct Size
    {
        int w, h;
    };
    // One pixel, one row, one column, a few rows, and an image of several
    // default parts.
    const Size sizes[] = {{1, 1}, {301, 1}, {1, 257}, {13, 7}, {640, 480}};
    for (const Size& size : sizes)
        for (Kind kind : {Kind::Opaque, Kind::Premultiplied, Kind::Straight}) {
            const QImage image = sample(size.w, size.h, kind);
            const bool alpha = kind != Kind::Opaque;
            const std::vector<uint8_t> expected = expectedBytes(image, alpha);
            // Holds the one-thread file for the current part count; threads runs 1 before 3, so it
            // is always set before it is compared.
            QByteArray firstFile;
            // 0: as many as the image's size calls for; 1000: more than rows.
            for (int parts : {0, 1, 2, 8, 1000})
                for (int threads : {1, 3}) {
                    SCOPED_TRACE(testing::Message() << size.w << "x" << size.h << " " << kindName(kind) << ", " << parts
                                                    << " parts, " << threads << " threads");
                    PngOptions options;
                    options.parts = parts;
                    options.threads = threads;
                    const QByteArray png = encodePng(image, options);
                    const ReadPng read = readPng(png);
                    // ASSERT returns from the whole test, so the first unreadable file ends every
                    // remaining combination.
                    ASSERT_EQ(read.error, "");
                    EXPECT_EQ(read.width, size.w);
                    EXPECT_EQ(read.height, size.h);
                    EXPECT_EQ(read.colourType, alpha ? 6 : 2);
                    // Using == inside EXPECT_TRUE reports only that the bytes differ, without
                    // printing both vectors.
                    EXPECT_TRUE(read.pixels == expected);

                    const QImage back = readWithQt(png);
                    ASSERT_EQ(back.size(), image.size());
                    // Qt's decode is converted to the source's format so that the whole images can
                    // be compared with ==.
                    if (kind == Kind::Premultiplied)
                        EXPECT_EQ(back.convertToFormat(QImage::Format_ARGB32_Premultiplied), image);
                    else
                        EXPECT_EQ(back.convertToFormat(image.format()), image);

                    // The threads change nothing in the file.
                    if (threads == 1)
                        firstFile = png;
                    else
                        EXPECT_EQ(png, firstFile);
                }
        }
}

// Writes each case to a temporary folder and runs pngcheck -v on it. A case passes only with exit
// code 0 and the phrase pngcheck prints for a file without errors.
TEST(PngEncoder, PngcheckFindsNoErrors)
{
    const QString pngcheck = QStandardPaths::findExecutable(QStringLiteral("pngcheck"));
    // A missing pngcheck fails the test instead of skipping it.
    ASSERT_FALSE(pngcheck.isEmpty()) << "pngcheck is not installed (debian-packages.txt lists it)";
    QTemporaryDir dir;
    struct Case
    {
        const char* name;
        QImage image;
        int parts;
    };
    // Sets 11811 dots per metre on both axes, so the file also carries resolution data for
    // pngcheck to check.
    QImage resolution = sample(90, 60, Kind::Opaque);
    resolution.setDotsPerMeterX(11811);
    resolution.setDotsPerMeterY(11811);
    const Case cases[] = {
        {"one-pixel", sample(1, 1, Kind::Premultiplied), 0},
        {"one-row", sample(500, 1, Kind::Opaque), 0},
        {"parts", sample(700, 500, Kind::Premultiplied), 8},
        {"more-parts-than-rows", sample(40, 5, Kind::Straight), 50},
        {"resolution", resolution, 0},
    };
    for (const Case& c : cases) {
        PngOptions options;
        options.parts = c.parts;
        const QString path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".png"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(encodePng(c.image, options));
        file.close();
        QProcess check;
        check.start(pngcheck, {QStringLiteral("-v"), path});
        // Waits at most 10 seconds, so a hung pngcheck fails the case instead of blocking the run.
        ASSERT_TRUE(check.waitForFinished(10000));
        const QString report = QString::fromUtf8(check.readAllStandardOutput());
        EXPECT_EQ(check.exitCode(), 0) << c.name << ":\n" << report.toStdString();
        EXPECT_TRUE(report.contains(QStringLiteral("No errors detected"))) << c.name << ":\n" << report.toStdString();
    }
}

// Encodes each of four images once on its own. Then it encodes all four at the same time, 15 times
// each, with one thread per image, and counts every file that differs from the lone encoding.
TEST(PngEncoder, EncodingsOnSeveralThreadsAtOnceKeepTheirOwnParts)
{
    // Each encoding spreads its parts over pool threads and keeps the
    // buffers they were written in until its file is put together, while
    // the others do the same.
    std::vector<QImage> images;
    std::vector<QByteArray> alone;
    PngOptions options;
    options.parts = 8;
    options.threads = 3;
    for (quint32 seed = 1; seed <= 4; ++seed) {
        // Widths from 310 to 340 and alternating kinds make each image's file distinct, so a part
        // taken from another encoding would show up as a difference.
        images.push_back(sample(300 + int(seed) * 10, 200, seed % 2 ? Kind::Premultiplied : Kind::Opaque, seed));
        alone.push_back(encodePng(images.back(), options));
    }
    std::vector<std::thread> threads;
    // The four threads count mismatches in an atomic, which is checked once after every thread has
    // joined.
    std::atomic<int> wrong{0};
    for (size_t i = 0; i < images.size(); ++i)
        threads.emplace_back([&, i] {
            for (int round = 0; round < 15; ++round)
                if (encodePng(images[i], options) != alone[i])
                    ++wrong;
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(PngEncoder, LargeImagesSpreadTheirDataOverSeveralChunks)
{
    // Noise, which deflate stores: several megabytes of image data, in IDAT
    // chunks of at most 1 MiB.
    QImage image(1400, 1000, QImage::Format_ARGB32);
    // generate fills all 32 bits, alpha included, so every alpha value appears with arbitrary
    // straight colours.
    QRandomGenerator rng(5);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = rng.generate();
    }
    // 1400 x 1000 x 4 bytes plus 1000 filter bytes make 5,601,000 bytes, over five MiB. In chunks
    // of at most 1 MiB, stored data needs six or more IDATs; the test asks for at least 4.
    const QByteArray png = encodePng(image);
    const ReadPng read = readPng(png);
    ASSERT_EQ(read.error, "");
    EXPECT_TRUE(read.pixels == expectedBytes(image, true));
    int chunks = 0;
    // Walks only the chunk headers, since readPng has already checked the CRCs; at + 8 <= size
    // keeps the length and the type inside the file.
    for (qsizetype at = 8; at + 8 <= png.size();) {
        const uint32_t length = be32(reinterpret_cast<const uint8_t*>(png.constData() + at));
        if (png.mid(at + 4, 4) == "IDAT") {
            ++chunks;
            EXPECT_LE(length, 1u << 20);
        }
        at += 12 + qsizetype(length);
    }
    EXPECT_GE(chunks, 4);
}

namespace {

// The zlib stream of `data` deflated in parts cut at `cuts`.
std::vector<uint8_t> zlibInParts(const std::vector<uint8_t>& data, const std::vector<size_t>& cuts,
                                 std::vector<std::vector<uint8_t>>* partsOut = nullptr)
{
    // Puts the two-byte zlib header before the raw deflate parts and the Adler-32 after them, so
    // parts compressed one at a time form a single zlib stream.
    std::vector<uint8_t> stream = {0x78, 0x01};
    DeflatePartEncoder encoder;
    // 1 is the Adler-32 of no bytes; each part's own checksum is folded in together with its
    // length.
    uint32_t adler = 1;
    size_t begin = 0;
    // n cuts give n + 1 parts, the last ending at data.size(), and only that last part is
    // compressed as final. The cuts {0} on one byte give an empty part, then the range [0, 1).
    for (size_t i = 0; i <= cuts.size(); ++i) {
        const size_t end = i < cuts.size() ? cuts[i] : data.size();
        std::vector<uint8_t> part;
        // The encoder gets the whole buffer plus a range rather than a copy of the range, and the
        // same encoder serves every part.
        encoder.compress(data.data(), begin, end, i == cuts.size(), part);
        stream.insert(stream.end(), part.begin(), part.end());
        adler = adler32Combine(adler, uint32_t(adler32(1, data.data() + begin, uInt(end - begin))), end - begin);
        if (partsOut)
            partsOut->push_back(part);
        begin = end;
    }
    // The Adler-32 trailer, most significant byte first.
    for (int shift = 24; shift >= 0; shift -= 8)
        stream.push_back(uint8_t(adler >> shift));
    return stream;
}

// Inflates into one byte more than expected. A stream that decodes to more still fits and shows up
// as a longer result, and an expected size of zero still gets a buffer. uncompress's return code
// goes to result.
std::vector<uint8_t> inflated(const std::vector<uint8_t>& stream, size_t expected, int* result)
{
    std::vector<uint8_t> out(expected + 1);
    uLongf length = uLongf(out.size());
    *result = uncompress(out.data(), &length, stream.data(), uLong(stream.size()));
    out.resize(length);
    return out;
}

} // namespace

TEST(DeflateParts, PartsReadAsOneZlibStream)
{
    QRandomGenerator rng(11);
    const auto bytes = [&](size_t n, const auto& make) {
        std::vector<uint8_t> v(n);
        for (size_t i = 0; i < n; ++i)
            v[i] = make(i);
        return v;
    };
    // 300,000 random bytes; compressed whole, their stream must stay under 300,364 bytes, which is
    // the input plus one thousandth plus 64 bytes for the header, the trailer and block overhead.
    const std::vector<uint8_t> random = bytes(300000, [&](size_t) { return uint8_t(rng.bounded(256)); });
    // In every run of 251 positions, the first 40 bytes take i % 7 and the rest are 0.
    std::vector<uint8_t> repeated = bytes(200000, [&](size_t i) { return uint8_t(i % 251 < 40 ? i % 7 : 0); });
    struct Case
    {
        const char* name;
        const std::vector<uint8_t>& data;
        std::vector<size_t> cuts;
    };
    const std::vector<uint8_t> empty, one = {42};
    const std::vector<uint8_t> zeros(400000, 0);
    const Case cases[] = {
        {"empty", empty, {}},
        {"one byte", one, {}},
        {"one byte after an empty part", one, {0}},
        {"zeros", zeros, {}},
        {"zeros in uneven parts", zeros, {3, 70000, 70001, 333333}},
        {"random (stored blocks)", random, {}},
        {"random in parts", random, {100000, 200000}},
        {"repeated stretches cut mid-match", repeated, {1000, 1001, 50000, 150007}},
        {"empty last part", repeated, {200000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<uint8_t>> parts;
        const std::vector<uint8_t> stream = zlibInParts(c.data, c.cuts, &parts);
        int result = 0;
        // uncompress also checks the header and the Adler-32 trailer, so Z_OK together with equal
        // bytes means the joined parts form one valid stream.
        EXPECT_TRUE(inflated(stream, c.data.size(), &result) == c.data);
        EXPECT_EQ(result, Z_OK);
        // Only the last part closes the stream: a decoder given the first
        // part alone is still waiting for more.
        if (parts.size() > 1 && !parts.front().empty()) {
            // A raw inflate (window bits -15, so no header) is given only the first part, with
            // Z_SYNC_FLUSH; it must consume every byte without reaching the end of the stream.
            z_stream z{};
            inflateInit2(&z, -15);
            std::vector<uint8_t> out(c.data.size() + 1);
            z.next_in = parts.front().data();
            z.avail_in = uInt(parts.front().size());
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            EXPECT_NE(inflate(&z, Z_SYNC_FLUSH), Z_STREAM_END);
            EXPECT_EQ(z.avail_in, 0u);
            inflateEnd(&z);
        }
    }
    // Random data is stored rather than expanded.
    EXPECT_LT(zlibInParts(random, {}).size(), random.size() + random.size() / 1000 + 64);
}

TEST(DeflateParts, CodeLengthsStayWithinTheirLimitAndMakeACompleteCode)
{
    struct Case
    {
        const char* name;
        std::vector<uint32_t> freq;
        int maxLength;
    };
    // Fibonacci frequencies make the deepest Huffman trees: 30 symbols
    // would need 29 bits, 19 would need 18.
    std::vector<uint32_t> fibonacci30 = {1, 1}, fibonacci19 = {1, 1};
    // Builds the sequence 1, 1, 2, 3, 5 and so on, up to 30 values.
    while (fibonacci30.size() < 30)
        fibonacci30.push_back(fibonacci30[fibonacci30.size() - 1] + fibonacci30[fibonacci30.size() - 2]);
    fibonacci19.assign(fibonacci30.begin(), fibonacci30.begin() + 19);
    // 286 entries, the size of deflate's literal/length alphabet, with only symbols 7, 256 and 285
    // in use.
    std::vector<uint32_t> sparse(286, 0);
    sparse[7] = 1000;
    sparse[256] = 1;
    sparse[285] = 3;
    const Case cases[] = {
        {"fibonacci, 15 bits", fibonacci30, 15},
        {"fibonacci, 7 bits", fibonacci19, 7},
        {"even", std::vector<uint32_t>(286, 5), 15},
        {"sparse", sparse, 15},
        {"one symbol", {0, 0, 9, 0}, 15},
        {"none", {0, 0, 0}, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = int(c.freq.size());
        // Prefilled with 99, so any entry the function leaves unset fails the length limit.
        std::vector<uint8_t> lengths(size_t(n), 99);
        huffmanCodeLengths(c.freq.data(), n, c.maxLength, lengths.data());
        // Kraft's sum exactly one: complete, as zlib insists.
        uint64_t kraft = 0;
        int codes = 0;
        for (int s = 0; s < n; ++s) {
            // ASSERT runs before the shift below, whose amount would be negative for a length over
            // the limit.
            ASSERT_LE(int(lengths[size_t(s)]), c.maxLength);
            if (c.freq[size_t(s)] > 0) {
                EXPECT_GT(int(lengths[size_t(s)]), 0) << s;
            }
            if (lengths[size_t(s)]) {
                // Kraft's sum is scaled by 2^maxLength to stay an integer: a code of length l adds
                // 2^(maxLength - l). With maxLength 15, two codes of length 1 add 2^14 each, 2^15
                // in all.
                kraft += uint64_t(1) << (c.maxLength - lengths[size_t(s)]);
                ++codes;
            }
        }
        EXPECT_EQ(kraft, uint64_t(1) << c.maxLength);
        // A complete code needs at least two codes, so the one-symbol and no-symbol cases must
        // also be given a second length.
        EXPECT_GE(codes, 2);
        // A more frequent symbol never has the longer code.
        for (int s = 0; s < n; ++s)
            for (int t = 0; t < n; ++t)
                if (c.freq[size_t(s)] > c.freq[size_t(t)] && c.freq[size_t(t)] > 0) {
                    // Only used symbols are compared as t; an unused symbol may have length 0, or
                    // a length given only to complete the code.
                    EXPECT_LE(lengths[size_t(s)], lengths[size_t(t)]) << s << " " << t;
                }
    }
}

// Splits 200,000 random bytes at several points and requires adler32Combine of the two halves'
// checksums to equal zlib's checksum of the whole.
TEST(DeflateParts, CombinedAdlerIsTheAdlerOfTheWhole)
{
    std::vector<uint8_t> data(200000);
    QRandomGenerator rng(3);
    for (auto& b : data)
        b = uint8_t(rng.bounded(256));
    const uint32_t whole = uint32_t(adler32(1, data.data(), uInt(data.size())));
    // Cuts at 0 and at the end leave one half empty, with an Adler-32 of 1; 65521 is the Adler-32
    // modulus.
    for (size_t cut : {size_t(0), size_t(1), size_t(65521), size_t(100000), data.size()}) {
        const uint32_t first = uint32_t(adler32(1, data.data(), uInt(cut)));
        const uint32_t second = uint32_t(adler32(1, data.data() + cut, uInt(data.size() - cut)));
        EXPECT_EQ(adler32Combine(first, second, data.size() - cut), whole) << cut;
    }
}

// For every kind and many widths, the Fastest and Portable filter code must write the same bytes,
// and a band must match the whole image. Across all runs, each of the five filter types must be
// chosen at least once.
TEST(PngFilters, VectorCodeGivesThePlainCodesBytes)
{
    // Widths around the vector sizes (16 and 32 bytes), so that rows end
    // in every kind of tail; rows on which each filter gets chosen.
    std::set<int> chosen;
    for (Kind kind : {Kind::Opaque, Kind::Premultiplied, Kind::Straight}) {
        const PngPixels pixels = kind == Kind::Opaque ? PngPixels::Rgb
            : kind == Kind::Premultiplied               ? PngPixels::RgbaFromPremultiplied
                                                        : PngPixels::Rgba;
        for (int width : {1, 2, 3, 4, 5, 7, 8, 11, 15, 16, 17, 31, 33, 64, 97, 300}) {
            SCOPED_TRACE(testing::Message() << kindName(kind) << " width " << width);
            constexpr int height = 48;
            // Seeded with the width, so each width gets its own grain.
            QImage image = sample(width, height, kind, quint32(width));
            QRandomGenerator rng(static_cast<quint32>(width));
            // Below the sampled rows, opaque ones: smooth (Up, Paeth), dark
            // grain under bright grain (None), and each value the average of
            // its left and upper neighbours (Average).
            std::vector<int> above(size_t(width) * 3);
            for (int y = 16; y < height; ++y) {
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
                // Each row starts from three random values, which the Average rows use as the left
                // neighbour of their first pixel.
                int left[3] = {int(rng.bounded(256)), int(rng.bounded(256)), int(rng.bounded(256))};
                for (int x = 0; x < width; ++x) {
                    int v[3];
                    for (int ch = 0; ch < 3; ++ch) {
                        // Holds each channel's value on the previous generated row; it is updated
                        // on every row from 16 on, so the Average rows read the row above them.
                        int& up = above[size_t(x) * 3 + size_t(ch)];
                        if (y < 26)
                            v[ch] = (x * 5 + y * 9 + ch * 40) & 255;
                        else if (y < 36)
                            v[ch] = y % 2 ? 200 + int(rng.bounded(56)) : int(rng.bounded(4));
                        else
                            v[ch] = x == 0 ? left[ch] : (left[ch] + up) / 2;
                        left[ch] = v[ch];
                        up = v[ch];
                    }
                    line[x] = qRgb(v[0], v[1], v[2]);
                }
            }
            // Each filtered row is a filter-type byte followed by the pixel bytes: a width of 5 in
            // RGB gives 16.
            const size_t stride = size_t(width) * size_t(pngBytesPerPixel(pixels)) + 1;
            std::vector<uint8_t> fast(stride * height), plain(stride * height);
            // The ASSERT below ends the test at the first width whose two codes disagree.
            filterPngRows(image, pixels, 0, height, fast.data(), PngFilterCode::Fastest);
            filterPngRows(image, pixels, 0, height, plain.data(), PngFilterCode::Portable);
            ASSERT_TRUE(fast == plain);
            // A band filtered on its own gives the same bytes as in the
            // whole.
            std::vector<uint8_t> band(stride * 15);
            // Filters rows 17 to 31 on their own, with the default filter code, and compares them
            // with the same 15 rows of the whole image.
            filterPngRows(image, pixels, 17, 32, band.data());
            EXPECT_TRUE(std::equal(band.begin(), band.end(), fast.begin() + ptrdiff_t(17 * stride)));
            for (int y = 0; y < height; ++y)
                chosen.insert(fast[size_t(y) * stride]);
        }
    }
    // Filter types 0 to 4 are None, Sub, Up, Average and Paeth.
    EXPECT_EQ(chosen, (std::set<int>{0, 1, 2, 3, 4}));

    // Every alpha with every colour value, as premultiplied pixels (even
    // those whose colour exceeds their alpha): the vector unpremultiplying
    // gives Qt's bytes.
    QImage all(256, 256, QImage::Format_ARGB32_Premultiplied);
    // The row number is the alpha; the column c sets red to c, green to 255 - c and blue to c / 2,
    // so many pixels hold colours above their alpha, such as alpha 0 with red 255.
    for (int alpha = 0; alpha < 256; ++alpha) {
        auto* line = reinterpret_cast<quint32*>(all.scanLine(alpha));
        for (int c = 0; c < 256; ++c)
            line[c] = quint32(alpha) << 24 | quint32(c) << 16 | quint32(255 - c) << 8 | quint32(c / 2);
    }
    const size_t stride = 256 * 4 + 1;
    std::vector<uint8_t> fast(stride * 256), plain(stride * 256);
    filterPngRows(all, PngPixels::RgbaFromPremultiplied, 0, 256, fast.data(), PngFilterCode::Fastest);
    filterPngRows(all, PngPixels::RgbaFromPremultiplied, 0, 256, plain.data(), PngFilterCode::Portable);
    EXPECT_TRUE(fast == plain);
}
