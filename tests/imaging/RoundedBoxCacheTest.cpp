// Rounded boxes copied from their cached images look as the boxes drawn in
// place, wherever they fall on the pixel grid.

#include "imaging/RoundedBoxCache.h"
#include "support/ImageCompare.h"

#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

namespace vellumo {
namespace {

// Opaque white 120 x 90 canvas; both renderings of a case start from identical pixels, so any
// difference comes from the drawing alone.
QImage canvas()
{
    QImage image(120, 90, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

TEST(RoundedBoxCache, CopiesLookAsBoxesDrawnInPlace)
{
    // Each case gives the box handed to the cache, the corner radius, a pen (NoPen means no
    // outline), a fill (an invalid QColor means no fill), an inset taken off every side before
    // drawing, and a translation applied to the painter in both renderings.
    const struct
    {
        const char* name;
        QRectF box;
        qreal radius;
        QPen pen;
        QColor fill;
        qreal inset;
        QPointF translation;
    } cases[] = {
        {"filled card", QRectF(10, 10, 80, 60), 8, QPen(Qt::NoPen), QColor(40, 90, 200), 0, {}},
        {"outline on half pixels", QRectF(10, 10, 80, 60), 8, QPen(QColor(200, 30, 30), 1), QColor(), 0.5, {}},
        {"wide outline", QRectF(12, 8, 70, 50), 12, QPen(QColor(20, 20, 20), 2), QColor(250, 240, 200), 0.5, {}},
        {"fractional place", QRectF(10.37, 7.81, 61.5, 40.25), 6, QPen(QColor(0, 120, 0), 1), QColor(230, 230, 255), 0.5, {}},
        {"translucent pill", QRectF(5, 30, 90, 18), 9, QPen(Qt::NoPen), QColor(255, 0, 128, 90), 0, {}},
        {"translated painter", QRectF(0, 0, 50, 40), 8, QPen(QColor(90, 90, 90), 1), QColor(255, 220, 220), 0.5,
            QPointF(20.5, 12.25)},
    };
    // One cache serves every case and both passes, so later cases run while it already holds
    // entries from earlier ones.
    RoundedBoxCache cache;
    for (const auto& c : cases) {
        QImage direct = canvas();
        {
            QPainter p(&direct);
            p.setRenderHint(QPainter::Antialiasing);
            p.translate(c.translation);
            // Example: box (10, 10, 80, 60) with inset 0.5 gives the shape (10.5, 10.5, 79, 59).
            const QRectF shape = c.box.adjusted(c.inset, c.inset, -c.inset, -c.inset);
            // The fill goes first, as a path, and the outline is drawn over it with no brush, so
            // the stroke is never covered by the fill.
            if (c.fill.isValid()) {
                QPainterPath path;
                path.addRoundedRect(shape, c.radius, c.radius);
                p.fillPath(path, c.fill);
            }
            p.setPen(c.pen);
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(shape, c.radius, c.radius);
        }
        // Twice: drawn into its image the first time, copied the second.
        for (int pass = 0; pass < 2; ++pass) {
            QImage copied = canvas();
            QPainter p(&copied);
            p.translate(c.translation);
            // The cache is given the box before the inset and the inset itself, the same inputs
            // the direct drawing derived its shape from.
            cache.draw(p, c.box, c.radius, c.pen, c.fill, c.inset);
            p.end();
            // Each pass must stay within 2 of the direct drawing as measured by largestDifference;
            // the message names the case and which pass failed.
            EXPECT_LE(test::largestDifference(direct, copied), 2) << c.name << " pass " << pass;
        }
    }
}

} // namespace
} // namespace vellumo
