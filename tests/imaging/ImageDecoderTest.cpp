#include "imaging/ImageDecoder.h"

#include "imaging/FileThumbnailLoader.h"
#include "imaging/ImageFixtures.h"
#include "support/HugeImages.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace vellumo;
using namespace vellumo::test;

namespace {

bool isReddish(QRgb p) { return qRed(p) > 200 && qBlue(p) < 80; }
bool isBluish(QRgb p) { return qBlue(p) > 200 && qRed(p) < 80; }

} // namespace

TEST(ImageDecoder, ReadsEveryDataUrlForm)
{
    const QImage red = filled(3, 2, Qt::red);
    const QByteArray png = encodeImage(red, "png");
    QByteArray wrapped = png.toBase64();
    wrapped.insert(8, "\n  ");
    while (wrapped.endsWith('='))
        wrapped.chop(1);
    const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"><rect width="4" height="4" fill="#00ff00"/></svg>)";

    const struct { const char* name; ImageSourcePtr source; QSize size; } cases[] = {
        {"base64 png", pngUrl(red), {3, 2}},
        {"base64 with blanks, no padding", ImageSource::make("data:image/png;base64," + wrapped.toStdString()), {3, 2}},
        {"upper-case BASE64 marker", ImageSource::make("data:image/png;BASE64," + png.toBase64().toStdString()), {3, 2}},
        {"media type that lies", dataUrl(encodeImage(red, "jpeg"), "image/png"), {3, 2}},
        {"raw utf8 svg", ImageSource::make("data:image/svg+xml;utf8," + svg), {4, 4}},
        {"percent-encoded svg", ImageSource::make("data:image/svg+xml," + QByteArray(svg.c_str()).toPercentEncoding().toStdString()), {4, 4}},
        {"base64 svg", dataUrl(QByteArray(svg.c_str()), "image/svg+xml"), {4, 4}},
        {"webp", dataUrl(encodeImage(red, "webp", 100), "image/webp"), {3, 2}},
        {"gif", ImageSource::make("data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7"), {1, 1}},
    };
    for (const auto& c : cases) {
        const QImage image = decodeImage(*c.source);
        ASSERT_FALSE(image.isNull()) << c.name;
        EXPECT_EQ(image.size(), c.size) << c.name;
        EXPECT_EQ(naturalImageSize(*c.source), c.size) << c.name;
    }
}

// The bytes of a base64 data URL are what QByteArray::fromBase64 reads, in
// every form browsers accept, whole groups decoded at once or not.
TEST(ImageDecoder, ABase64PayloadReadsAsQtReadsIt)
{
    QByteArray bytes(1000, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 37 + 11) & 0xff);
    const QByteArray clean = bytes.toBase64();
    const auto with = [&](qsizetype at, const char* text) { return QByteArray(clean).insert(at, text); };
    const struct
    {
        const char* name;
        QByteArray payload;
    } cases[] = {
        {"clean", clean},
        {"wrapped every 76", [&] {
             QByteArray wrapped;
             for (qsizetype i = 0; i < clean.size(); i += 76)
                 wrapped += clean.mid(i, 76) + "\r\n";
             return wrapped;
         }()},
        {"a blank in a group", with(501, " ")},
        {"a foreign character", with(700, "-")},
        {"no padding", clean.left(clean.size() - 2)},
        {"a short last group", clean.left(clean.size() - 3)},
        {"empty", QByteArray()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ImageSourcePtr source = ImageSource::make("data:application/octet-stream;base64," + c.payload.toStdString());
        EXPECT_EQ(dataUrlBytes(*source), QByteArray::fromBase64(c.payload));
    }
}

TEST(ImageDecoder, RefusesWhatIsNoImage)
{
    const ImageSourcePtr cases[] = {
        ImageSource::make("asset://abc"),
        ImageSource::make("https://example.com/a.png"),
        ImageSource::make("data:image/png;base64,"),
        ImageSource::make("data:image/png;base64,bm90IGFuIGltYWdl"),
        ImageSource::make("data:image/svg+xml,<svg"),
    };
    for (const auto& source : cases) {
        EXPECT_TRUE(decodeImage(*source).isNull()) << source->toText();
        EXPECT_FALSE(naturalImageSize(*source).isValid()) << source->toText();
    }
}

TEST(ImageDecoder, PixelLayoutFollowsTransparency)
{
    EXPECT_EQ(decodeImage(*dataUrl(encodeImage(filled(2, 2, Qt::red, QImage::Format_RGB32), "jpeg"), "image/jpeg")).format(),
              QImage::Format_RGB32);
    const QImage translucent = decodeImage(*pngUrl(filled(2, 2, QColor(255, 0, 0, 128))));
    EXPECT_EQ(translucent.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_NEAR(qAlpha(translucent.pixel(0, 0)), 128, 1);
}

TEST(ImageDecoder, AppliesExifOrientationAsBrowsersDo)
{
    // 40 x 20, red top-left square on blue; orientation 6 turns it a quarter clockwise.
    QImage photo = filled(40, 20, Qt::blue, QImage::Format_RGB32);
    QPainter(&photo).fillRect(0, 0, 10, 10, Qt::red);
    const QByteArray jpeg = withExifOrientation(encodeImage(photo, "jpeg", 95), 6);
    const ImageSourcePtr source = dataUrl(jpeg, "image/jpeg");

    const QImage upright = decodeImage(*source);
    ASSERT_EQ(upright.size(), QSize(20, 40));
    EXPECT_EQ(naturalImageSize(*source), QSize(20, 40));
    EXPECT_TRUE(isReddish(upright.pixel(15, 5)));
    EXPECT_TRUE(isBluish(upright.pixel(5, 5)));
    EXPECT_TRUE(isBluish(upright.pixel(15, 35)));
}

TEST(ImageDecoder, DrawsSvgSharpAtItsDrawnSize)
{
    const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10" viewBox="0 0 2 1">)"
                            R"(<rect width="1" height="1" fill="#ff0000"/></svg>)";
    const ImageSourcePtr source = ImageSource::make("data:image/svg+xml;utf8," + svg);
    EXPECT_EQ(decodeImage(*source).size(), QSize(20, 10));
    // Covering a square box keeps the drawing's own aspect ratio.
    const QImage big = decodeImage(*source, QSize(200, 200));
    ASSERT_EQ(big.size(), QSize(400, 200));
    // The edge of the red half is crisp, not an upscaled blur.
    EXPECT_EQ(qAlpha(big.pixel(198, 100)), 255);
    EXPECT_EQ(qAlpha(big.pixel(201, 100)), 0);

    // Neither a size nor a viewBox: browsers' 300 x 150.
    const ImageSourcePtr sizeless = ImageSource::make(
        R"(data:image/svg+xml;utf8,<svg xmlns="http://www.w3.org/2000/svg"><circle r="5"/></svg>)");
    EXPECT_EQ(naturalImageSize(*sizeless), QSize(300, 150));
}

TEST(ImageDecoder, LoadsAFortyMegapixelPhoto)
{
    // Past Qt's default 128 MB allocation limit once decoded.
    const QImage photo = filled(7300, 5500, QColor(30, 60, 90), QImage::Format_RGB32);
    const ImageSourcePtr source = dataUrl(encodeImage(photo, "jpeg", 50), "image/jpeg");
    const QImage decoded = decodeImage(*source);
    ASSERT_FALSE(decoded.isNull());
    EXPECT_EQ(decoded.size(), QSize(7300, 5500));
}

// The size a picture states is read against a fixed number of pixels,
// whatever its file weighs: padding cannot buy a larger one.
TEST(ImageDecoder, APictureStatingMorePixelsThanTheBudgetIsRefused)
{
    const struct
    {
        const char* name;
        QSize size;
        bool decodable;
    } cases[] = {
        {"a 40-megapixel photo", {7300, 5500}, true},
        {"a 108-megapixel photo", {12000, 9000}, true},
        {"a 30000 x 8000 panorama", {30000, 8000}, true},
        {"256 megapixels exactly", {16000, 16000}, true},
        {"one row more", {16000, 16001}, false},
        {"16384 a side", {16384, 16384}, false},
        {"20000 a side", {20000, 20000}, false},
        {"a line stated too long", {300'000'000, 1}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isDecodableSize(c.size), c.decodable) << c.name;
}

// Under 1 MB of file, a gigabyte once decoded: every way in reads the header
// and stops there, and says why.
TEST(ImageDecoder, AHugePlainPictureIsRefusedBeforeAnythingIsAllocated)
{
    const QByteArray png = plainPng(16384, 16384, QColor(200, 30, 30));
    ASSERT_LT(png.size(), 1 << 20);
    const ImageSourcePtr source = dataUrl(png, "image/png");
    PeakMemory peak;
    EXPECT_TRUE(decodeImage(*source).isNull());
    EXPECT_TRUE(decodeImageBytes(png).isNull());
    EXPECT_TRUE(decodeImageBytesFor(png, QSize(256, 256), Qt::KeepAspectRatio).isNull());
    EXPECT_TRUE(FileThumbnailLoader::decodeScaled(png, QSize(256, 256), FileThumbnailLoader::Fit::Within).isNull());
    EXPECT_TRUE(FileThumbnailLoader::decodeScaled(png, QSize()).isNull());
    EXPECT_EQ(naturalImageSize(*source), QSize(16384, 16384));
    EXPECT_EQ(imageDecodeFailure(*source), (ImageDecodeFailure {ImageDecodeFailure::Kind::TooLarge, {16384, 16384}}));
    if (peak.available()) {
        EXPECT_LT(peak.growthMb(), 100);
    }
}

// A picture shown small is reduced while it is read, a photo turned by its
// EXIF orientation too, and comes out upright.
TEST(ImageDecoder, APictureShownSmallIsNeverHeldWhole)
{
    // 8000 x 6000, red top-left quarter on blue; orientation 6 turns it a
    // quarter clockwise: upright 6000 x 8000, the red quarter top right.
    QByteArray photo;
    {
        QImage image = filled(8000, 6000, Qt::blue, QImage::Format_RGB32);
        QPainter(&image).fillRect(0, 0, 4000, 3000, Qt::red);
        photo = withExifOrientation(encodeImage(image, "jpeg", 90), 6);
    }
    const struct
    {
        const char* name;
        QByteArray bytes;
        QSize size;
    } cases[] = {
        {"plain PNG, 8192 a side", plainPng(8192, 8192, Qt::red), {256, 256}},
        {"turned JPEG photo", photo, {192, 256}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PeakMemory peak;
        const QImage within = decodeImageBytesFor(c.bytes, QSize(256, 256), Qt::KeepAspectRatio);
        const QImage thumbnail = FileThumbnailLoader::decodeScaled(c.bytes, QSize(256, 256), FileThumbnailLoader::Fit::Within);
        if (peak.available()) {
            EXPECT_LT(peak.growthMb(), 100);
        }
        ASSERT_EQ(within.size(), c.size);
        ASSERT_EQ(thumbnail.size(), c.size);
        EXPECT_TRUE(isReddish(thumbnail.pixel(c.size.width() - 10, 10)));
        EXPECT_EQ(isReddish(thumbnail.pixel(10, c.size.height() - 10)), c.size.width() == c.size.height());
    }
    // Never enlarged.
    EXPECT_EQ(decodeImageBytesFor(encodeImage(filled(40, 20, Qt::red), "png"), QSize(400, 400), Qt::KeepAspectRatio).size(),
        QSize(40, 20));
}

// Each use is served by the smallest halving of the picture still as large
// as it draws the picture, within the use's cap.
TEST(ImageDecoder, TheLevelOfANeedIsTheSmallestHalvingThatCoversIt)
{
    const QSize panorama(30000, 8000);
    const struct
    {
        const char* name;
        QSize natural;
        ImageNeed need;
        int level;
        QSize size;
    } cases[] = {
        {"whole: no need stated", panorama, ImageNeed(), 0, panorama},
        {"filled box at its own ratio", panorama, ImageNeed(QSize(1800, 480), Qt::IgnoreAspectRatio), 4, {1875, 500}},
        {"within a square box", panorama, ImageNeed(QSize(1800, 1800), Qt::KeepAspectRatio), 4, {1875, 500}},
        {"covering a square box", panorama, ImageNeed(QSize(1800, 1800), Qt::KeepAspectRatioByExpanding), 2, {7500, 2000}},
        {"a plain size covers", panorama, ImageNeed(QSize(1800, 1800)), 2, {7500, 2000}},
        {"a tenth of its width cropped into 500", panorama, ImageNeed(QSize(5000, 1000), Qt::IgnoreAspectRatio), 2, {7500, 2000}},
        {"one side needed whole", panorama, ImageNeed(QSize(100, 8000), Qt::IgnoreAspectRatio), 0, panorama},
        {"larger than the picture", panorama, ImageNeed(QSize(90000, 24000), Qt::KeepAspectRatio), 0, panorama},
        {"whole but capped at 100 MB", panorama, ImageNeed(QSize(), Qt::KeepAspectRatio, 100'000'000), 2, {7500, 2000}},
        {"odd sides round up", {12001, 9001}, ImageNeed(QSize(1500, 1125), Qt::KeepAspectRatio), 3, {1501, 1126}},
        {"down to one pixel", {3, 3}, ImageNeed(QSize(1, 1), Qt::KeepAspectRatio), 2, {1, 1}},
        {"unknown size", QSize(), ImageNeed(QSize(10, 10)), 0, QSize()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int level = imageLevelFor(c.natural, c.need);
        EXPECT_EQ(level, c.level);
        EXPECT_EQ(imageLevelSize(c.natural, level), c.size);
    }
}

// Large pictures of every kind a photographer brings, read at a level
// without ever being held whole: a JPEG reduced from its data, a PNG
// padded with a private chunk (accepted: its stated size is within the
// budget, whatever its weight) reduced row by row.
TEST(ImageDecoder, ALargePictureIsReadAtALevelWithoutBeingHeldWhole)
{
    const struct
    {
        const char* name;
        QByteArray bytes;
        const char* mediaType;
        QSize natural;
        int level;
        QSize size;
    } cases[] = {
        {"108-megapixel JPEG", plainJpeg(12000, 9000, QColor(200, 40, 40)), "image/jpeg", {12000, 9000}, 3, {1500, 1125}},
        {"30000 x 8000 JPEG", plainJpeg(30000, 8000, QColor(200, 40, 40)), "image/jpeg", {30000, 8000}, 4, {1875, 500}},
        {"padded transparent PNG", withPaddingChunk(plainPng(12000, 12000, QColor(200, 40, 40, 128)), 3'600'000),
         "image/png", {12000, 12000}, 4, {750, 750}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PeakMemory peak;
        const QImage image = decodeImageBytesAtLevel(c.bytes, c.level);
        if (peak.available()) {
            EXPECT_LT(peak.growthMb(), 60);
        }
        ASSERT_EQ(image.size(), c.size);
        const QColor centre = image.pixelColor(c.size.width() / 2, c.size.height() / 2);
        EXPECT_NEAR(centre.red(), 200, 3);
        EXPECT_NEAR(centre.green(), 40, 3);
        // Its size is read from the first bytes of its data URL.
        EXPECT_EQ(readImageHeader(*dataUrl(c.bytes, c.mediaType)).natural, c.natural);
    }
}
