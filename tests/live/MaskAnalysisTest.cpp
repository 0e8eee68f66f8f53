/*
 * Tests the mask analysis functions. zonesTransparentes finds transparent windows,
 * parametresDeSeparation sizes the lifting rules, and separerCalques lifts ink pieces off a main
 * layer. analyserMasque and projetDepuisMasque turn a PNG into a Template, and lireMasque fetches
 * a mask from a FakeLiveEngine. Masks are drawn in memory with fills that replace pixels, encoded
 * to PNG where a file is needed, and probed by reading one pixel's alpha. A hand-built PNG that
 * has only a header covers the oversized and broken file cases.
 */
#include "live/MaskAnalysis.h"

#include "LiveTestSupport.h"
#include "core/ImageSource.h"
#include "imaging/ImageDecoder.h"
#include "live/LiveEngineClient.h"
#include "platform/HttpClient.h"
#include "render/Renderer.h"
#include "support/FakeLiveEngine.h"
#include "support/LogCapture.h"

#include <QBuffer>
#include <QPainter>

#include <gtest/gtest.h>

using namespace vellumo;
using namespace vellumo::test;

namespace {

// A mask drawn as the booth would get it: a transparent sheet on which each
// fill replaces the pixels of its rectangle, in order.
struct Fill
{
    QRect rect;
    int alpha = 255;
};
// A fill with this alpha punches a transparent hole, because draw() replaces pixels instead of
// blending them.
constexpr int CLEAR = 0;

QImage draw(QSize size, const std::vector<Fill>& fills)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    // With the default blending, a fill of alpha 0 would leave the opaque pixels below it
    // unchanged, and no window could be cut.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    for (const Fill& f : fills)
        p.fillRect(f.rect, QColor(0, 0, 0, f.alpha));
    p.end();
    // The result is returned as RGBA8888, because windowsOf and alphaAt read the raw bytes with
    // alpha as the fourth byte of each pixel.
    return image.convertToFormat(QImage::Format_RGBA8888);
}

std::vector<ZoneBox> windowsOf(const QImage& rgba)
{
    // The byte count lets the function check the buffer against width × height × 4. The short case
    // at the end of TransparentWindows passes 399 for a 10 × 10 image, one byte under 400.
    return zonesTransparentes(rgba.constBits(), rgba.sizeInBytes(), rgba.width(), rgba.height());
}

QByteArray png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

int alphaAt(const QImage& rgba, int x, int y)
{
    // Only valid for 4-byte pixels that carry alpha in their last byte, such as RGBA8888.
    return rgba.constScanLine(y)[x * 4 + 3];
}

// A bitwise CRC over the bytes given, so the forged header chunk below carries a checksum that
// matches its contents.
quint32 crc32(const QByteArray& data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char c : data) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG whose header claims `w` × `h`, with no pixel data behind it.
QByteArray pngHeaderOnly(quint32 w, quint32 h)
{
    auto be = [](quint32 v) {
        const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return QByteArray(bytes, 4);
    };
    // The IHDR chunk is its type, then width and height written big-endian, then five fixed bytes.
    // That makes 13 data bytes, which is the length written before it.
    const QByteArray ihdr = QByteArray("IHDR") + be(w) + be(h) + QByteArray("\x08\x06\x00\x00\x00", 5);
    // The file ends after the header's checksum, so no pixel data follows it.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + be(13) + ihdr + be(crc32(ihdr));
}

} // namespace

// A sheet 1000 × 800, white with windows punched out.
TEST(MaskAnalysis, TransparentWindows)
{
    struct Case
    {
        const char* name;
        std::vector<Fill> fills;
        std::vector<ZoneBox> expected;
    };
    const QRect sheet(0, 0, 1000, 800);
    // Boxes are {left, top, right, bottom} with right and bottom exclusive: QRect(50, 50, 600,
    // 400) gives {50, 50, 650, 450}. The 80 px wide window is dropped, and the 600 × 400 window is
    // listed before the 150 × 150 one. A hole inside an island gets no box of its own. A
    // transparent area touching the edge is reported as one box for the whole sheet, with the
    // window inside it unlisted. Squares that touch only at a corner form one box. Alpha 127
    // counts as transparent and 128 as opaque.
    const std::vector<Case> cases = {
        {"narrow window dropped, largest first",
            {{sheet}, {QRect(50, 50, 600, 400), CLEAR}, {QRect(700, 50, 150, 150), CLEAR},
                {QRect(700, 300, 80, 300), CLEAR}},
            {{50, 50, 650, 450}, {700, 50, 850, 200}}},
        {"window inside a ring around an island",
            {{sheet}, {QRect(100, 100, 400, 400), CLEAR}, {QRect(150, 150, 300, 300)},
                {QRect(200, 200, 200, 200), CLEAR}},
            {{100, 100, 500, 500}}},
        {"fully opaque", {{sheet}}, {}},
        {"transparent surround swallows the windows", {{QRect(50, 50, 900, 700)}, {QRect(100, 100, 300, 300), CLEAR}},
            {{0, 0, 1000, 800}}},
        {"diagonal neighbours join", {{sheet}, {QRect(100, 100, 100, 100), CLEAR}, {QRect(200, 200, 100, 100), CLEAR}},
            {{100, 100, 300, 300}}},
        {"faint pixels are transparent, half-opaque ones are not",
            {{sheet}, {QRect(100, 100, 200, 200), 127}, {QRect(500, 100, 200, 200), 128}}, {{100, 100, 300, 300}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(windowsOf(draw(sheet.size(), c.fills)), c.expected) << c.name;
    const QImage short_ = draw(QSize(10, 10), {});
    EXPECT_THROW(zonesTransparentes(short_.constBits(), 399, 10, 10), std::invalid_argument);
}

TEST(MaskAnalysis, SeparationParameters)
{
    // For 1200 × 1800 the cap is 40 pieces, a piece needs at least 216 ink pixels, and marks are
    // grouped across a gap of 12. A 100 × 100 sheet gets 25 and 2.
    const auto p = parametresDeSeparation(1200, 1800);
    EXPECT_EQ(p.plafond, 40);
    EXPECT_EQ(p.pixelsMin, 216);
    EXPECT_EQ(p.ecartDeRegroupement, 12);
    const auto small = parametresDeSeparation(100, 100);
    EXPECT_EQ(small.pixelsMin, 25);
    EXPECT_EQ(small.ecartDeRegroupement, 2);
}

// A 1200 × 1800 mask: a frame drawn over the top 1000 rows, one window, and
// a logo some pixels below the frame (gap 12, so marks grow by 6).
TEST(MaskAnalysis, LogoApartFromTheFrameIsLifted)
{
    struct Case
    {
        const char* name;
        int gap;
        QSize logo;
        bool lifted;
    };
    // A 12 × 18 logo has 216 ink pixels, exactly the minimum, so it is lifted. A 5 × 43 logo has
    // 215 and is not. At a gap of 8, both marks grow by 6: the frame reaches row 1006 and the logo
    // starts at 1002, so they merge. At a gap of 40 the logo starts at 1034 and stays apart.
    const std::vector<Case> cases = {
        {"40 px away, 216 ink pixels", 40, {12, 18}, true},
        {"40 px away, 215 ink pixels", 40, {5, 43}, false},
        {"8 px away merges with the frame", 8, {12, 18}, false},
    };
    for (const Case& c : cases) {
        const QRect logo(QPoint(500, 1000 + c.gap), c.logo);
        const QImage mask =
            draw({1200, 1800}, {{QRect(0, 0, 1200, 1000)}, {logo}, {QRect(100, 100, 1000, 800), CLEAR}});
        const auto windows = windowsOf(mask);
        const auto separation = separerCalques(mask, windows);
        // separerCalques returns an empty optional when nothing is lifted.
        ASSERT_EQ(separation.has_value(), c.lifted) << c.name;
        if (!c.lifted)
            continue;
        ASSERT_EQ(separation->calques.size(), 1u);
        const CalqueSepare& piece = separation->calques[0];
        EXPECT_EQ(QRect(piece.x, piece.y, piece.image.width(), piece.image.height()), logo);
        // (505, 1045) lies inside the logo, which spans x 500–511 and y 1040–1057.
        EXPECT_EQ(alphaAt(separation->principal, 505, 1045), 0);   // gone from the main layer
        EXPECT_EQ(alphaAt(separation->principal, 300, 50), 255);   // the frame stays
        EXPECT_EQ(alphaAt(separation->principal, 300, 300), 0);    // so does its window
    }
}

TEST(MaskAnalysis, AtMostFortyPiecesWithTheMostInk)
{
    // A frame, then 45 blobs 40 px apart; blob i holds 15 × (16 + i) pixels.
    std::vector<Fill> fills{{QRect(0, 0, 1200, 400)}};
    // Blob i holds at least 240 ink pixels, above the minimum of 216, so all 45 qualify. The 40
    // cap keeps the 40 largest, and blobs 0–4 stay on the main layer.
    for (int i = 0; i < 45; ++i)
        fills.push_back({QRect(20 + (i % 15) * 75, 500 + (i / 15) * 200, 15, 16 + i)});
    const auto separation = separerCalques(draw({1200, 1800}, fills), {});
    ASSERT_TRUE(separation);
    ASSERT_EQ(separation->calques.size(), 40u);
    // The five smallest stay on the main layer, the others leave it.
    for (int i = 0; i < 45; ++i) {
        const QRect& blob = fills[i + 1].rect;
        EXPECT_EQ(alphaAt(separation->principal, blob.x(), blob.y()), i < 5 ? 255 : 0) << i;
    }
    // Top to bottom, then left to right.
    EXPECT_EQ(separation->calques[0].y, 500);
    // Blobs 0–4 stay, so the first piece in the top row is blob 5, at column 5.
    EXPECT_EQ(separation->calques[0].x, 20 + 5 * 75);
    // The last piece is in the third row, at y 500 + 2 × 200.
    EXPECT_EQ(separation->calques.back().y, 900);
}

TEST(MaskAnalysis, FaintPixelsMoveWithTheirPiece)
{
    // A faint halo pixel beside the piece, and a faint mark far from any ink.
    const QImage mask = draw({400, 400}, {{QRect(0, 0, 400, 200)}, {QRect(200, 300, 10, 10)},
                                             {QRect(211, 305, 1, 1), 20}, {QRect(100, 390, 1, 1), 20}});
    // The parameters are given directly: a cap of 40, a minimum of 25 ink pixels, and a grouping
    // gap of 4. The halo at x 211 is one column from the piece's right edge at 209. It falls
    // within the gap, so the piece widens to 12 columns and takes the halo along. The faint mark
    // at (100, 390) has no ink within reach and stays.
    const auto separation = separerCalques(mask, {}, ParametresDeSeparation{40, 25, 4});
    ASSERT_TRUE(separation);
    ASSERT_EQ(separation->calques.size(), 1u);
    const CalqueSepare& piece = separation->calques[0];
    EXPECT_EQ(QRect(piece.x, piece.y, piece.image.width(), piece.image.height()), QRect(200, 300, 12, 10));
    EXPECT_EQ(alphaAt(piece.image, 11, 5), 20);
    EXPECT_EQ(alphaAt(separation->principal, 211, 305), 0);
    EXPECT_EQ(alphaAt(separation->principal, 100, 390), 20); // no ink near it: stays
}

// The decoder's own format for a mask with transparency is separated as
// RGBA is, pixel for pixel, and the pieces keep the format they came in.
TEST(MaskAnalysis, TheDecodersFormatIsSeparatedAsRgbaIs)
{
    const QImage rgba = draw({400, 400}, {{QRect(0, 0, 400, 200)}, {QRect(200, 300, 10, 10)},
                                             {QRect(211, 305, 1, 1), 20}, {QRect(60, 260, 30, 40), 120}});
    const auto expected = separerCalques(rgba, {}, ParametresDeSeparation{40, 25, 4});
    ASSERT_TRUE(expected);
    const QImage argb = rgba.convertToFormat(QImage::Format_ARGB32);
    const auto separated = separerCalques(argb, {}, ParametresDeSeparation{40, 25, 4});
    ASSERT_TRUE(separated);
    EXPECT_EQ(separated->principal.format(), QImage::Format_ARGB32);
    // Converting back to RGBA8888 shows the ARGB32 result holds the same pixels as the RGBA run.
    EXPECT_EQ(separated->principal.convertToFormat(QImage::Format_RGBA8888), expected->principal);
    ASSERT_EQ(separated->calques.size(), expected->calques.size());
    for (size_t i = 0; i < expected->calques.size(); ++i) {
        const CalqueSepare& got = separated->calques[i];
        const CalqueSepare& want = expected->calques[i];
        EXPECT_EQ(QPoint(got.x, got.y), QPoint(want.x, want.y)) << i;
        EXPECT_EQ(got.image.format(), QImage::Format_ARGB32) << i;
        EXPECT_EQ(got.image.convertToFormat(QImage::Format_RGBA8888), want.image) << i;
    }
    // A premultiplied image is rejected outright rather than separated.
    EXPECT_THROW(separerCalques(rgba.convertToFormat(QImage::Format_ARGB32_Premultiplied), {}), std::invalid_argument);
}

TEST(MaskAnalysis, AnalysisBuildsTheProject)
{
    const QImage mask = draw({1200, 1800}, {{QRect(0, 0, 1200, 1000)}, {QRect(500, 1040, 12, 18)},
                                               {QRect(100, 100, 600, 400), CLEAR}, {QRect(100, 600, 150, 150), CLEAR}});
    const MasqueAnalyse analyse = analyserMasque(png(mask));
    EXPECT_EQ(analyse.largeur, 1200);
    // The transparent area below the frame touches the edge and comes first as the largest box,
    // 1200 × 800. The windows follow, 600 × 400 and then 150 × 150.
    EXPECT_EQ(analyse.zones, (std::vector<ZoneBox>{{0, 1000, 1200, 1800}, {100, 100, 700, 500}, {100, 600, 250, 750}}));
    ASSERT_EQ(analyse.calques.size(), 1u);
    // The main layer lost the logo; the piece holds it.
    const QImage main = decodeImage(ImageSource(analyse.source.toStdString())).convertToFormat(QImage::Format_RGBA8888);
    EXPECT_EQ(alphaAt(main, 505, 1045), 0);
    EXPECT_EQ(decodeImage(ImageSource(analyse.calques[0].source.toStdString())).size(), QSize(12, 18));

    int next = 0;
    const Template doc = projetDepuisMasque(
        analyse, "Masque", CaptureMode::Gif, [&] { return "id" + std::to_string(++next); });
    EXPECT_EQ(doc.id, "id6");
    EXPECT_EQ(doc.contentType, ContentType::Video);
    // The three zones come first from z 0, then the locked main layer at z 3 spanning the full
    // width, then the lifted logo, unlocked, at its own position.
    ASSERT_EQ(doc.elements.size(), 5u);
    EXPECT_TRUE(doc.elements[0].is(ElementType::PhotoZone));
    EXPECT_EQ(doc.elements[0].zIndex(), 0);
    EXPECT_TRUE(doc.elements[0].locked());
    EXPECT_EQ(doc.elements[3].zIndex(), 3);
    EXPECT_TRUE(doc.elements[3].locked());
    EXPECT_EQ(doc.elements[3].width(), 1200);
    EXPECT_EQ(doc.elements[4].x(), 500);
    EXPECT_FALSE(doc.elements[4].locked());
    EXPECT_EQ(doc.canvas.backgroundColor(), "transparent");
    // A Gif capture gives Video content, and PhotoNoAi gives Layout.
    EXPECT_EQ(projetDepuisMasque(analyse, "M", CaptureMode::PhotoNoAi).contentType, ContentType::Layout);

    // Nothing lifted: the file itself is the source.
    const QByteArray plain = png(draw({300, 300}, {{QRect(0, 0, 300, 300)}, {QRect(50, 50, 200, 200), CLEAR}}));
    // With a single window and no lifted piece, the source is the PNG data URL of the file's own
    // bytes.
    EXPECT_EQ(analyserMasque(plain).source, pngDataUrl(plain));
}

TEST(MaskAnalysis, UnreadableMasks)
{
    struct Case
    {
        const char* name;
        QByteArray file;
    };
    // All four fail as Illisible. These are an empty file, non-image bytes, a header claiming
    // 40000 × 40000, and a 100 × 100 header with no pixel data.
    const std::vector<Case> cases = {
        {"empty", {}},
        {"not an image", "<html>Not found</html>"},
        {"larger than a render may be", pngHeaderOnly(40000, 40000)},
        {"broken PNG", pngHeaderOnly(100, 100)},
    };
    for (const Case& c : cases) {
        try {
            analyserMasque(c.file);
            ADD_FAILURE() << c.name;
        } catch (const EchecDuMasque& e) {
            EXPECT_EQ(e.raison(), RaisonEchecMasque::Illisible) << c.name;
        }
    }
}

TEST(MaskAnalysis, FetchingAMask)
{
    FakeLiveEngine engine;
    HttpClient http(engine.capabilities());
    LiveEngineClient client(http, engine.endpoint());
    // The first of two gif masks in ev1 is the one fetched. The photo_ia mask's thumbnail path is
    // then set to answer 500.
    const QString id = engine.addMask("ev1", "gif", "PNGBYTES");
    engine.addMask("ev1", "gif", "other");
    const QString broken = engine.addMask("ev1", "photo_ia");
    engine.server().setStatus(FakeLiveEngine::path("/events/ev1/masks/" + broken + "/thumbnail"), 500);

    auto fetched = lireMasque(client, "ev1", id);
    ASSERT_TRUE(waitFor(fetched));
    EXPECT_EQ(fetched.result(), "PNGBYTES");

    struct Case
    {
        QString mask;
        RaisonEchecMasque raison;
    };
    // An unknown mask id fails as Introuvable, while a server error on the thumbnail fails as
    // Injoignable.
    for (const Case& c : {Case{"missing", RaisonEchecMasque::Introuvable}, Case{broken, RaisonEchecMasque::Injoignable}}) {
        auto f = lireMasque(client, "ev1", c.mask);
        ASSERT_TRUE(waitFor(f));
        try {
            // waitForFinished rethrows the exception stored in the future, which is how the
            // failure reason reaches the catch.
            f.waitForFinished();
            (void)f.result();
            ADD_FAILURE() << c.mask.toStdString();
        } catch (const EchecDuMasque& e) {
            EXPECT_EQ(e.raison(), c.raison) << c.mask.toStdString();
        }
    }
}
