#include "editor/state/OpaqueBounds.h"

#include "imaging/ImageCache.h"
#include "imaging/ImageFixtures.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace vellumo;
using namespace vellumo::test;

namespace {

// A transparent image with one opaque rectangle.
QImage withOpaqueRect(int w, int h, const QRect& opaque)
{
    QImage image = filled(w, h, Qt::transparent, QImage::Format_ARGB32_Premultiplied);
    QPainter(&image).fillRect(opaque, Qt::red);
    return image;
}

void expectBounds(const std::optional<QRectF>& got, const QRectF& expected)
{
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, expected);
}

} // namespace

TEST(OpaqueBounds, LargeImagesAreAnalysedAt400PxWithAMargin)
{
    // 2000 px wide: analysed at 400 x 200, one analysed pixel is 5 source pixels.
    const QImage image = withOpaqueRect(2000, 1000, QRect(500, 200, 1000, 600));
    expectBounds(findOpaqueBounds(image), QRectF(495, 195, 1010, 610));
    // The margin never leaves the image.
    expectBounds(findOpaqueBounds(withOpaqueRect(2000, 1000, QRect(0, 0, 2000, 500))), QRectF(0, 0, 2000, 505));
}

TEST(OpaqueBounds, SmallImagesAreMeasuredExactly)
{
    expectBounds(findOpaqueBounds(withOpaqueRect(50, 40, QRect(10, 5, 10, 10))), QRectF(10, 5, 10, 10));
    // An image without transparency is opaque everywhere.
    expectBounds(findOpaqueBounds(filled(30, 20, Qt::blue, QImage::Format_RGB32)), QRectF(0, 0, 30, 20));
}

TEST(OpaqueBounds, NothingAboveTheThresholdGivesNothing)
{
    EXPECT_FALSE(findOpaqueBounds(filled(2000, 1000, Qt::transparent)));
    EXPECT_FALSE(findOpaqueBounds(QImage()));

    QImage faint = filled(20, 20, Qt::transparent);
    faint.setPixelColor(3, 4, QColor(0, 0, 0, 16));
    EXPECT_FALSE(findOpaqueBounds(faint));   // alpha must be above 16
    faint.setPixelColor(12, 9, QColor(0, 0, 0, 17));
    expectBounds(findOpaqueBounds(faint), QRectF(12, 9, 1, 1));
    expectBounds(findOpaqueBounds(faint, 0), QRectF(3, 4, 10, 6));
}

TEST(OpaqueBounds, SourcesGoThroughTheImageCache)
{
    ImageCache cache;
    const ImageSourcePtr png = pngUrl(withOpaqueRect(50, 40, QRect(10, 5, 10, 10)));
    expectBounds(findOpaqueBounds(png, cache), QRectF(10, 5, 10, 10));
    EXPECT_TRUE(cache.cached(png));

    // The EXIF orientation decides the natural size.
    const ImageSourcePtr photo = dataUrl(withExifOrientation(encodeImage(filled(40, 20, Qt::blue, QImage::Format_RGB32), "jpeg"), 6), "image/jpeg");
    expectBounds(findOpaqueBounds(photo, cache), QRectF(0, 0, 20, 40));

    // An SVG is drawn at the analysis size and measured in its own units.
    const ImageSourcePtr svg = ImageSource::make(
        R"(data:image/svg+xml;utf8,<svg xmlns="http://www.w3.org/2000/svg" width="800" height="400">)"
        R"(<rect x="200" y="100" width="400" height="200" fill="red"/></svg>)");
    expectBounds(findOpaqueBounds(svg, cache), QRectF(198, 98, 404, 204));

    EXPECT_FALSE(findOpaqueBounds(ImageSource::make("data:image/png;base64,AAAA"), cache));
    EXPECT_FALSE(findOpaqueBounds(ImageSource::make("asset://missing"), cache));
    EXPECT_FALSE(findOpaqueBounds(ImageSourcePtr(), cache));
}
