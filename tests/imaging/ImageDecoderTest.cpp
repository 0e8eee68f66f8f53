#include "imaging/ImageDecoder.h"

#include "imaging/ImageFixtures.h"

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
        EXPECT_TRUE(decodeImage(*source).isNull()) << source->text();
        EXPECT_FALSE(naturalImageSize(*source).isValid()) << source->text();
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
