// What the editor stage paints with: the shared paint context and
// background, the area an element can reach, the stage look of photo zones,
// kept image compositions and drawing bounded by the clip.

#include "RenderFixtures.h"

#include "render/ElementPainter.h"
#include "render/PaintExtent.h"
#include "render/Renderer.h"
#include "render/StyleFunctions.h"

#include <QPainter>

#include <limits>

#include <gtest/gtest.h>

using namespace vellumo;
using namespace vellumo::test;

namespace {

QImage blank(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The smallest rectangle holding every pixel that is not fully transparent.
QRect inkOf(const QImage& image)
{
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) > 0)
                ink |= QRect(x, y, 1, 1);
    }
    return ink;
}

// The largest difference of any channel between two images of one size.
int largestDifference(const QImage& a, const QImage& b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return worst;
}

Element elementOf(const std::string& json)
{
    return Element(Json::parse(json));
}

// A picture with detail, so that a misplaced composition shows.
std::string stripesUrl(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelColor(x, y, (x / 7 + y / 5) % 2 ? QColor("#1d4ed8") : QColor("#fbbf24"));
    return pngUrl(image);
}

} // namespace

TEST(PaintContext, StagePaintingThroughItEqualsTheRender)
{
    // A dark canvas: a text without colour must come out white both ways.
    const Template layout = makeLayout(240, 160, R"("backgroundColor":"#1e293b")",
        R"([{"id":"t","type":"text","x":10,"y":10,"width":220,"height":60,"content":"Salut","fontSize":40,"zIndex":2},
            {"id":"s","type":"shape","shapeType":"ellipse","x":60,"y":80,"width":100,"height":60,"zIndex":1,
             "backgroundColor":"#f97316","shadowEnabled":true},
            {"id":"h","type":"shape","x":0,"y":0,"width":240,"height":160,"zIndex":3,"hidden":true}])");
    const QImage rendered = renderLayoutImage(layout, {});

    QImage staged = blank(240, 160);
    QPainter painter(&staged);
    painter.setRenderHint(QPainter::Antialiasing);
    paintCanvasBackground(painter, layout.canvas, QRectF(0, 0, 240, 160));
    const ElementPaintContext context = makePaintContext(layout);
    EXPECT_EQ(context.defaultTextColor, QColor(Qt::white));
    const auto order = paintOrder(layout);
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0]->id(), "s");
    for (const Element* e : order)
        paintElement(painter, *e, context);
    painter.end();
    EXPECT_EQ(largestDifference(rendered, staged), 0);
}
