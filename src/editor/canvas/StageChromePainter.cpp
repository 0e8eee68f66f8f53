#include "editor/canvas/StageChromePainter.h"

#include "editor/canvas/StagePainting.h"
#include "kit/Theme.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <limits>

namespace vellumo {

namespace {

// The canvas's drop shadow: layers spreading 2 to 16 pixels, 6 pixels low.
void paintFrameShadowLayers(QPainter& painter, const QRectF& canvas, bool light)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 8; i >= 1; --i) {
        painter.setBrush(QColor(0, 0, 0, light ? 6 : 14));
        const double spread = i * 2.0;
        painter.drawRoundedRect(canvas.translated(0, 6).adjusted(-spread, -spread, spread, spread), 4 + spread,
                                4 + spread);
    }
}

// Room the shadow takes around the canvas, and the part of the canvas's
// edge its corners shape.
constexpr int SHADOW_MARGIN = 24;
constexpr int SHADOW_CORNER = 24;

QRect grown(const QRect& rect, int by)
{
    return rect.isEmpty() ? rect : rect.adjusted(-by, -by, by, by);
}

} // namespace

void StageChromePainter::paintShadow(QPainter& painter, const QRectF& canvasScreen, double dpr)
{
    // Outside the canvas only: the canvas covers the rest, and filling the
    // shadow's layers under it would cost most of a frame.
    const QRect c = canvasScreen.toRect();
    painter.save();
    painter.setClipRegion(QRegion(c.adjusted(-SHADOW_MARGIN, -SHADOW_MARGIN, SHADOW_MARGIN, SHADOW_MARGIN))
                              .subtracted(QRegion(c)));
    const bool light = Theme::current() == QLatin1String(Theme::LIGHT);
    constexpr int m = SHADOW_MARGIN, k = SHADOW_CORNER, a = SHADOW_MARGIN + SHADOW_CORNER;
    if (c.width() < 2 * k || c.height() < 2 * k) {
        paintFrameShadowLayers(painter, canvasScreen, light);
        painter.restore();
        return;
    }
    // Drawn once around a square of 2k + 1 pixels, then laid around the
    // canvas in nine parts (its middle stays under the canvas).
    FrameShadow& shadow = m_shadow;
    if (shadow.image.isNull() || shadow.light != light || shadow.dpr != dpr) {
        const int side = 2 * a + 1;
        shadow.image = QImage(QSize(side, side) * dpr, QImage::Format_ARGB32_Premultiplied);
        shadow.image.setDevicePixelRatio(dpr);
        shadow.image.fill(Qt::transparent);
        QPainter p(&shadow.image);
        paintFrameShadowLayers(p, QRectF(m, m, 2 * k + 1, 2 * k + 1), light);
        p.end();
        shadow.light = light;
        shadow.dpr = dpr;
    }
    const QImage& image = shadow.image;
    const auto part = [&](const QRect& target, const QRect& source) {
        painter.drawImage(target, image, QRectF(QRectF(source).topLeft() * dpr, QRectF(source).size() * dpr));
    };
    const int left = c.left() - m, top = c.top() - m;
    const int right = c.right() + 1 + m, bottom = c.bottom() + 1 + m;   // past the last pixel
    const int midW = c.width() - 2 * k, midH = c.height() - 2 * k;
    part(QRect(left, top, a, a), QRect(0, 0, a, a));
    part(QRect(right - a, top, a, a), QRect(a + 1, 0, a, a));
    part(QRect(left, bottom - a, a, a), QRect(0, a + 1, a, a));
    part(QRect(right - a, bottom - a, a, a), QRect(a + 1, a + 1, a, a));
    part(QRect(left + a, top, midW, a), QRect(a, 0, 1, a));
    part(QRect(left + a, bottom - a, midW, a), QRect(a, a + 1, 1, a));
    part(QRect(left, top + a, a, midH), QRect(0, a, a, 1));
    part(QRect(right - a, top + a, a, midH), QRect(a + 1, a, a, 1));
    painter.restore();
}

void StageChromePainter::paintBackground(QPainter& painter, const Canvas& canvas, const QImage& texture,
                                         const StageFrameAreas& areas, bool zooming)
{
    BackgroundRaster& bg = m_background;
    if (areas.visible.isEmpty())
        return;
    const bool same = bg.canvas.identical(canvas) && bg.texture == texture.cacheKey();
    // The picture of the zoom before serves, scaled, until a zoom gesture
    // rests, however far the gesture goes: it is painted here, and a new
    // one at each step would cost the interface a fresh picture each time.
    const bool covers = bg.scale == areas.scale
        ? bg.covered.contains(areas.visible)
        : zooming
            && scaledCovers(bg.covered, bg.scale, areas.visible, areas.scale, std::numeric_limits<double>::infinity());
    if (!same || !covers) {
        const int pad = std::max(areas.visible.width(), areas.visible.height()) / 4;
        bg.canvas = canvas;
        bg.scale = areas.scale;
        bg.texture = texture.cacheKey();
        bg.covered = grown(areas.visible, pad) & areas.canvas;
        bg.image = paintCanvasRaster(canvas, areas.scale, bg.covered, texture);
        ++m_backgroundPaints;
    }
    blitRaster(painter, bg.image, bg.covered, bg.scale, areas.scale, areas.origin);
}

void StageChromePainter::paintCorners(QPainter& painter, const QRectF& canvasScreen)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath corners;
    corners.addRect(canvasScreen);
    QPainterPath rounded;
    rounded.addRoundedRect(canvasScreen, 4, 4);
    painter.fillPath(corners.subtracted(rounded), Theme::color(QStringLiteral("--bg-canvas")));
    painter.restore();
}

} // namespace vellumo
