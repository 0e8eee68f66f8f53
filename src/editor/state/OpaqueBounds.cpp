/*
 * Finds the box of pixels whose alpha exceeds a threshold. The image is brought to an analysis
 * size of at most 400 pixels per side and scanned pixel by pixel. The box found is then scaled
 * back to natural pixels with padding. The source overload decodes straight at the analysis size
 * through the cache.
 */
#include "editor/state/OpaqueBounds.h"

#include "imaging/ImageCache.h"
#include "imaging/ImageDecoder.h"

#include <algorithm>
#include <cmath>

namespace vellumo {

namespace {

QSize analysisSize(QSize natural)
{
    // A 2000 by 500 image scales by 0.2 to 400 by 100; smaller images keep their size, and each
    // side stays at least 1.
    const double scale = std::min(1.0, double(OPAQUE_ANALYSIS_SIDE) / std::max(natural.width(), natural.height()));
    return QSize(std::max(1, int(std::lround(natural.width() * scale))),
                 std::max(1, int(std::lround(natural.height() * scale))));
}

// The smallest rectangle of analysed pixels above the threshold.
std::optional<QRect> scanOpaque(const QImage& analysed, int alphaThreshold)
{
    // Without an alpha channel every pixel counts as opaque, so the whole image is the box.
    if (!analysed.hasAlphaChannel())
        return analysed.rect();
    const QImage pixels = analysed.format() == QImage::Format_ARGB32_Premultiplied || analysed.format() == QImage::Format_ARGB32
        ? analysed
        : analysed.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Left and top start past the far edge and right and bottom at -1, so any hit moves them;
    // right still at -1 means none was found.
    int left = pixels.width(), top = pixels.height(), right = -1, bottom = -1;
    for (int y = 0; y < pixels.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            if (qAlpha(line[x]) > alphaThreshold) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0)
        return std::nullopt;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// `analysed` is the image drawn at its analysis size; `natural` its own size.
std::optional<QRectF> boundsFromAnalysis(const QImage& analysed, QSize natural, int alphaThreshold)
{
    const auto box = scanOpaque(analysed, alphaThreshold);
    if (!box)
        return std::nullopt;
    if (analysed.size() == natural)
        return QRectF(*box);
    const double sx = double(natural.width()) / analysed.width();
    const double sy = double(natural.height()) / analysed.height();
    // Pads by one analysed pixel. For a box at x 10 in a 400 wide copy of a 2000 wide image, sx is
    // 5, so the left edge is floor(9 * 5) = 45, clamped at 0.
    const double left = std::max(0.0, std::floor((box->x() - 1) * sx));
    const double top = std::max(0.0, std::floor((box->y() - 1) * sy));
    const double right = std::min(double(natural.width()), std::ceil((box->x() + box->width() + 1) * sx));
    const double bottom = std::min(double(natural.height()), std::ceil((box->y() + box->height() + 1) * sy));
    return QRectF(left, top, right - left, bottom - top);
}

QImage scaledForAnalysis(const QImage& image, QSize size)
{
    if (image.size() == size)
        return image;
    // Ignoring the aspect ratio gives exactly the rounded size that the scaling back divides by.
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

std::optional<QRectF> findOpaqueBounds(const QImage& image, int alphaThreshold)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return std::nullopt;
    return boundsFromAnalysis(scaledForAnalysis(image, analysisSize(image.size())), image.size(), alphaThreshold);
}

std::optional<QRectF> findOpaqueBounds(const ImageSourcePtr& source, ImageCache& cache, int alphaThreshold)
{
    if (!source)
        return std::nullopt;
    // Decoded only as large as the analysis needs: an SVG drawn straight at
    // that size, a large photo read reduced (never held whole for this).
    const QSize natural = naturalImageSize(*source);
    if (natural.isEmpty())
        return std::nullopt;
    const QSize size = analysisSize(natural);
    // A decode of another size is rescaled before scanning, because the scaling back assumes
    // pixels at the analysis size.
    const ImagePtr drawn = cache.decode(source, size);
    if (!drawn || drawn->isNull())
        return std::nullopt;
    return boundsFromAnalysis(scaledForAnalysis(*drawn, size), natural, alphaThreshold);
}


} // namespace vellumo
