// Pixel-level building blocks: the PNG writer, the shadow blur and the
// colour matrices.

#include "render/ColorMatrix.h"
#include "render/ImageDrawing.h"
#include "render/PngEncoder.h"
#include "render/Shadow.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

using namespace vellumo;

namespace {

QImage decodePng(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    return reader.read();
}

// The colour type byte of the IHDR chunk.
int pngColourType(const QByteArray& png)
{
    // The colour type sits 8 + 8 + 8 + 1 = 25 bytes in: after the signature, IHDR's length and
    // type, the width and height, and the bit depth. Files too short to reach it give -1.
    return png.size() > 25 ? static_cast<unsigned char>(png[25]) : -1;
}

// A noisy image with a transparent hole, large enough to be written in
// several bands.
QImage noisyImage(int w, int h)
{
    // A fixed seed of 42 gives the same image on every call.
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    QRandomGenerator rng(42);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Pixels are clear inside x in (w/3, w/2) and y in (h/3, h/2); elsewhere every seventh
            // column has alpha 128 and the rest 255.
            const int a = (x > w / 3 && x < w / 2 && y > h / 3 && y < h / 2) ? 0 : (x % 7 == 0 ? 128 : 255);
            const QRgb straight = qRgba((x * 3 + int(rng.bounded(20))) & 255, (y * 2) & 255, (x ^ y) & 255, a);
            line[x] = qPremultiply(straight);
        }
    }
    return image;
}

} // namespace

TEST(PngEncoder, RoundTripsEveryPixelAcrossBands)
{
    // In 1500 x 900, the hole spans x from 500 to 750 and y from 300 to 450, so pixel (600, 400),
    // checked below, lies inside it.
    const QImage image = noisyImage(1500, 900);
    const QByteArray png = encodePng(image);
    ASSERT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n"));
    EXPECT_EQ(pngColourType(png), 6);
    // Qt's decode, converted back to premultiplied, must match the source byte for byte, row by
    // row.
    const QImage back = decodePng(png).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(back.size(), image.size());
    for (int y = 0; y < image.height(); ++y)
        ASSERT_EQ(std::memcmp(back.constScanLine(y), image.constScanLine(y), size_t(image.width()) * 4), 0) << "row " << y;
    // Fully transparent pixels stay exactly transparent.
    EXPECT_EQ(qAlpha(decodePng(png).pixel(600, 400)), 0);
}

TEST(PngEncoder, OpaqueImagesLoseTheirAlphaChannelAndKeepTheirResolution)
{
    QImage image(64, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(10, 200, 30));
    image.setDotsPerMeterX(11811);
    image.setDotsPerMeterY(11811);
    // Every pixel is opaque, so the file is written as RGB, colour type 2, even though the format
    // carries alpha.
    const QByteArray png = encodePng(image);
    EXPECT_EQ(pngColourType(png), 2);
    const QImage back = decodePng(png);
    EXPECT_EQ(back.pixel(5, 5), qRgb(10, 200, 30));
    EXPECT_EQ(back.dotsPerMeterX(), 11811);
    EXPECT_EQ(back.dotsPerMeterY(), 11811);

    // Other formats are accepted; one-pixel and empty images too.
    QImage mono(3, 1, QImage::Format_Grayscale8);
    mono.fill(200);
    EXPECT_EQ(decodePng(encodePng(mono)).pixel(2, 0), qRgb(200, 200, 200));
    // An empty image gives an empty byte array rather than a file.
    EXPECT_TRUE(encodePng(QImage()).isEmpty());
    EXPECT_FALSE(decodePng(encodePng(QImage(1, 1, QImage::Format_RGB32))).isNull());
}

TEST(PngEncoder, EveryLevelWritesTheSamePixels)
{
    const QImage image = noisyImage(300, 200);
    // The levels include 0 and 12, the latter above zlib's highest level of 9; each must give the
    // source pixels back exactly.
    for (int level : {0, 1, 6, 12}) {
        PngOptions options;
        options.level = level;
        EXPECT_EQ(decodePng(encodePng(image, options)).convertToFormat(QImage::Format_ARGB32_Premultiplied), image)
            << level;
    }
}

TEST(PngEncoder, RowsFilteredOnOneThreadOrSeveralGiveTheSameFile)
{
    const QImage image = noisyImage(1500, 900);
    PngOptions one;
    one.threads = 1;
    PngOptions several;
    several.threads = 4;
    // The thread count must not change a single byte of the file.
    EXPECT_EQ(encodePng(image, one), encodePng(image, several));
}

TEST(Shadow, BlurSpreadsSymmetricallyAndKeepsTheMass)
{
    // A single full dot at the centre of a 41 x 41 image, blurred with sigma 3.
    QImage dot(41, 41, QImage::Format_Alpha8);
    dot.fill(0);
    dot.scanLine(20)[20] = 255;
    QImage blurred = dot;
    gaussianBlurAlpha(blurred, 3);
    long long mass = 0;
    for (int y = 0; y < 41; ++y)
        for (int x = 0; x < 41; ++x)
            mass += blurred.constScanLine(y)[x];
    // The total alpha stays near the dot's 255, allowing 40 for rounding.
    EXPECT_NEAR(double(mass), 255.0, 40.0);
    EXPECT_EQ(blurred.constScanLine(20)[15], blurred.constScanLine(20)[25]);
    EXPECT_EQ(blurred.constScanLine(15)[20], blurred.constScanLine(25)[20]);
    EXPECT_GT(blurred.constScanLine(20)[20], blurred.constScanLine(20)[23]);
    EXPECT_EQ(blurred.constScanLine(20)[35], 0);   // well past three sigma

    // A filled area stays filled in its middle; no sigma changes nothing.
    QImage square(60, 60, QImage::Format_Alpha8);
    square.fill(255);
    gaussianBlurAlpha(square, 4);
    // The middle stays full; the corner has only about a quarter of its neighbourhood inside the
    // square, so it falls below half.
    EXPECT_EQ(square.constScanLine(30)[30], 255);
    EXPECT_LT(square.constScanLine(0)[0], 128);
    QImage same = dot;
    gaussianBlurAlpha(same, 0);
    // A sigma of 0 leaves the image unchanged.
    EXPECT_EQ(same, dot);
}

// A large plain shape blurs to the same pixels as the same shape with marks
// along the image's far edges, out of the blur's reach, that leave no two
// neighbouring rows or columns alike.
TEST(Shadow, BlurOfPlainStretchesMatchesTheBlurOfEveryLine)
{
    struct Case
    {
        QRectF shape;
        double radius;
        double sigma;
    };
    const Case cases[] = {
        {{40.3, 30.6, 220, 150}, 0, 4},
        {{40.3, 30.6, 220, 150}, 24, 9},
        {{60.5, 70.25, 300, 460.5}, 56, 18},
        {{20, 40, 120, 420}, 60, 3},
        {{5.7, 2, 440, 80}, 8, 36},   // the blur reaches past the shape and the near edges
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shape.width() << "x" << c.shape.height() << " radius " << c.radius
                                        << " sigma " << c.sigma);
        // A margin of six sigma plus 8 pixels: sigma 4 gives 24 + 8 = 32.
        const int away = int(std::ceil(6 * c.sigma)) + 8;
        // The image reaches 40 pixels plus the margin past the shape, with 3 more for the marks.
        const QSize size(int(c.shape.right()) + 40 + away + 3, int(c.shape.bottom()) + 40 + away + 3);
        QImage plain(size, QImage::Format_Alpha8);
        plain.fill(0);
        {
            QPainter p(&plain);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            p.drawRoundedRect(c.shape, c.radius, c.radius);
        }
        QImage marked = plain;
        // The marks fill the last three columns and rows, moving by one position and changing
        // value on each line, so no two neighbouring lines are alike.
        for (int y = 0; y < size.height(); ++y)
            marked.scanLine(y)[size.width() - 3 + (y % 3)] = uchar(40 + y % 7);
        for (int x = 0; x < size.width(); ++x)
            marked.scanLine(size.height() - 3 + (x % 3))[x] = uchar(90 + x % 5);

        gaussianBlurAlpha(plain, c.sigma);
        gaussianBlurAlpha(marked, c.sigma);
        int differing = 0;
        // Only pixels farther than the margin from the marks are compared.
        for (int y = 0; y < size.height() - 3 - away; ++y)
            for (int x = 0; x < size.width() - 3 - away; ++x)
                differing += plain.constScanLine(y)[x] != marked.constScanLine(y)[x];
        EXPECT_EQ(differing, 0);
        EXPECT_GT(plain.constScanLine(int(c.shape.center().y()))[int(c.shape.center().x())], 150);
        // The blur spreads alpha below the shape's lower edge.
        EXPECT_GT(plain.constScanLine(int(c.shape.bottom()) + 1)[int(c.shape.center().x())], 0);
    }
}

TEST(Shadow, LayerCastsUnderItsPaintingAndOuterShadowSparesTheShape)
{
    QImage canvas(100, 60, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    ShadowStyle shadow;
    shadow.offset = {20, 0};
    shadow.blur = 0;
    shadow.color = QColor(255, 0, 0);
    {
        QPainter p(&canvas);
        ShadowLayer layer(p, QRectF(10, 10, 20, 20), shadow);
        layer.painter().fillRect(QRectF(10, 10, 20, 20), Qt::blue);
    }
    // The blue square from 10 to 30 stays on top; its red shadow, 20 to the right, covers 30 to
    // 50, so x 45 is red and x 55 is still white.
    EXPECT_EQ(canvas.pixel(15, 15), qRgb(0, 0, 255));
    EXPECT_EQ(canvas.pixel(45, 15), qRgb(255, 0, 0));
    EXPECT_EQ(canvas.pixel(55, 15), qRgb(255, 255, 255));

    canvas.fill(Qt::transparent);
    {
        QPainter p(&canvas);
        QPainterPath box;
        box.addRect(10, 10, 20, 20);
        drawOuterShadow(p, box, shadow);
    }
    EXPECT_EQ(qAlpha(canvas.pixel(25, 15)), 0);     // inside the shape: untouched
    EXPECT_EQ(canvas.pixel(45, 15), qRgb(255, 0, 0));
}

TEST(Shadow, AnyStoredBlurCastsABoundedShadow)
{
    // A layout may store any blur; past what a browser draws, the shadow is
    // spread too thin to see, and the shape itself is drawn as usual.
    QImage canvas(100, 60, QImage::Format_ARGB32_Premultiplied);
    ShadowStyle shadow;
    shadow.offset = {4, 4};
    shadow.color = QColor(0, 0, 0);
    for (const double blur : {5e3, 4e9, 1e300}) {
        shadow.blur = blur;
        // For blurs up to 1e300, shadowReach stays under 2000.
        EXPECT_LT(shadowReach(shadow), 2000.0) << blur;
        canvas.fill(Qt::white);
        {
            QPainter p(&canvas);
            ShadowLayer layer(p, QRectF(10, 10, 20, 20), shadow);
            layer.painter().fillRect(QRectF(10, 10, 20, 20), Qt::blue);
        }
        EXPECT_EQ(canvas.pixel(15, 15), qRgb(0, 0, 255)) << blur;
        // At x 45, where an unblurred shadow would be red, the pixel stays white.
        EXPECT_EQ(canvas.pixel(45, 15), qRgb(255, 255, 255)) << blur;
        {
            QPainter p(&canvas);
            QPainterPath box;
            box.addRect(60, 10, 20, 20);
            drawOuterShadow(p, box, shadow);
        }
        // The outer shadow of the box from 60 to 80, offset by 4, leaves (50, 40) white.
        EXPECT_EQ(canvas.pixel(50, 40), qRgb(255, 255, 255)) << blur;
    }
}

TEST(ColorMatrix, FiltersWorkOnPremultipliedPixels)
{
    QImage image(2, 1, QImage::Format_ARGB32_Premultiplied);
    image.setPixel(0, 0, qPremultiply(qRgba(200, 100, 50, 255)));
    image.setPixel(1, 0, qPremultiply(qRgba(200, 100, 50, 128)));

    QImage grey = image;
    // Saturate 0 turns the pixel grey, and its alpha of 128 must survive.
    applyColorFilter(grey, {{ColorFilterStep::Kind::Saturate, 0}});
    const QRgb g = qUnpremultiply(grey.pixel(1, 0));
    EXPECT_NEAR(qRed(g), qGreen(g), 2);
    EXPECT_NEAR(qGreen(g), qBlue(g), 2);
    EXPECT_EQ(qAlpha(g), 128);

    QImage darker = image;
    applyColorFilter(darker, {{ColorFilterStep::Kind::Brightness, 0.5}});
    // Brightness 0.5 halves each channel: 200, 100 and 50 become 100, 50 and 25.
    EXPECT_EQ(darker.pixel(0, 0), qRgba(100, 50, 25, 255));

    // Each step is clamped before the next: doubling then halving a bright
    // channel does not give it back.
    QImage steps = image;
    applyColorFilter(steps, {{ColorFilterStep::Kind::Brightness, 2}, {ColorFilterStep::Kind::Brightness, 0.5}});
    // 200 doubled is 400, clamped to 255, then halved to 127.5, which the test expects back as
    // 128; 100 and 50 double without clamping and come back whole.
    EXPECT_EQ(steps.pixel(0, 0), qRgba(128, 100, 50, 255));

    QImage same = image;
    applyColorFilter(same, {{ColorFilterStep::Kind::HueRotate, 360}});
    // A hue rotation of 360 degrees gives the colour back within 1.
    EXPECT_NEAR(qRed(same.pixel(0, 0)), 200, 1);
    EXPECT_NEAR(qBlue(same.pixel(0, 0)), 50, 1);
}

// Each pixel of the half is the rounded mean of its four sources, channel by
// channel, whatever the channels hold; an odd last row or column is dropped,
// a single row or column pairs with itself.
TEST(HalveImage, EveryChannelIsTheRoundedMeanOfItsFourSources)
{
    struct Case
    {
        int w, h;
        QImage::Format format;
    };
    const Case cases[] = {{64, 40, QImage::Format_ARGB32_Premultiplied}, {7, 5, QImage::Format_RGB32},
                          {1, 6, QImage::Format_ARGB32_Premultiplied}, {9, 1, QImage::Format_ARGB32_Premultiplied}};
    for (const Case& c : cases) {
        QImage source(c.w, c.h, c.format);
        QRandomGenerator rng(7);
        for (int y = 0; y < c.h; ++y) {
            auto* line = reinterpret_cast<QRgb*>(source.scanLine(y));
            for (int x = 0; x < c.w; ++x) {
                // Extremes as well as noise: 255s in every lane must not carry.
                const quint32 v = (x + y) % 3 == 0 ? 0xffffffffu : rng.generate();
                line[x] = c.format == QImage::Format_RGB32 ? (v | 0xff000000u) : qPremultiply(v);
            }
        }
        const QImage half = halveImage(source);
        // 7 x 5 halves to 3 x 2, and a single column of 6 rows halves to 1 x 3.
        ASSERT_EQ(half.size(), QSize(std::max(1, c.w / 2), std::max(1, c.h / 2))) << c.w << "x" << c.h;
        EXPECT_EQ(half.format(), c.format);
        for (int y = 0; y < half.height(); ++y)
            for (int x = 0; x < half.width(); ++x) {
                // min clamps the second source to the last column or row, so a one-pixel-wide or
                // one-pixel-tall image pairs each pixel with itself.
                const int x0 = std::min(2 * x, c.w - 1), x1 = std::min(2 * x + 1, c.w - 1);
                const int y0 = std::min(2 * y, c.h - 1), y1 = std::min(2 * y + 1, c.h - 1);
                const auto raw = [&](int px, int py) { return reinterpret_cast<const QRgb*>(source.constScanLine(py))[px]; };
                const QRgb p[4] = {raw(x0, y0), raw(x1, y0), raw(x0, y1), raw(x1, y1)};
                const QRgb got = reinterpret_cast<const QRgb*>(half.constScanLine(y))[x];
                for (int shift = 0; shift < 32; shift += 8) {
                    quint32 sum = 0;
                    for (QRgb v : p)
                        sum += (v >> shift) & 0xff;
                    // The rounded mean, channel by channel: a sum of 5 gives 1, 6 gives 2, and
                    // four 255s give (1020 + 2) / 4 = 255.
                    ASSERT_EQ((got >> shift) & 0xff, (sum + 2) / 4)
                        << c.w << "x" << c.h << " at " << x << "," << y << " shift " << shift;
                }
            }
    }
}
