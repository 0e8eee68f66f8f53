#pragma once

// Rounded boxes (cards, pills) filled and outlined through images drawn
// once per look and then copied. An antialiased curve costs far more than a
// copy of pixels, and a list repaints the same few looks for every row.

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

class QPainter;

namespace vellumo {

class RoundedBoxCache
{
public:
    // The box less `inset` on each side, corners of `radius`, filled with
    // `fill` when it is valid and outlined with `pen` unless it is NoPen.
    // Drawn directly when the painter turns or scales.
    void draw(QPainter& p, const QRectF& box, qreal radius, const QPen& pen, const QColor& fill, qreal inset = 0);
    void clear() { m_images.clear(); }

private:
    struct Look
    {
        QSizeF size;
        QPointF offset; // of the box in its image
        qreal ratio = 1;
        qreal radius = 0;
        QRgb pen = 0;
        qreal penWidth = 0;
        QRgb fill = 0;
        bool operator==(const Look&) const = default;
    };
    friend size_t qHash(const Look& look, size_t seed);

    QHash<Look, QImage> m_images;
};

// Copies `image` at `at` pixel for pixel: without smooth pixmap filtering,
// which the copy does not need and which sends it down the raster engine's
// slow path.
void drawUnscaled(QPainter& p, const QPointF& at, const QImage& image);

} // namespace vellumo
