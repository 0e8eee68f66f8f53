#include "editor/canvas/StageZoomLayer.h"

#include "editor/canvas/StageRasterPass.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>

namespace vellumo {

bool StageZoomLayer::serves(const StageFrameAreas& areas, const std::shared_ptr<const StagePaintInputs>& inputs) const
{
    return isHeld() && inputs == m_inputs && areas.dpr == m_dpr && !areas.copy
        && scaledCovers(m_covered, m_scale, areas.visible, areas.scale, StageRasterPass::MAX_GESTURE_ENLARGEMENT);
}

bool StageZoomLayer::paint(const StageFrameAreas& areas, std::shared_ptr<const StagePaintInputs> inputs,
                           const Content& content)
{
    forget();
    if (areas.visible.isEmpty())
        return false;
    // The margin the background's picture keeps: a gesture zooming out
    // finds the edges it uncovers already painted.
    const int side = std::max(areas.visible.width(), areas.visible.height());
    const QRect covered = areas.visible.adjusted(-side / 4, -side / 4, side / 4, side / 4) & areas.canvas;
    QImage image(covered.size(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return false;
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The widget's device pixel of the canvas's corner lands at the
    // picture's corner less what it leaves out.
    const QTransform base = QTransform::fromScale(areas.dpr, areas.dpr)
        * QTransform::fromTranslate(-(areas.origin.x() + covered.left()), -(areas.origin.y() + covered.top()));
    painter.setWorldTransform(base);
    content(painter, base);
    painter.end();
    m_image = std::move(image);
    m_covered = covered;
    m_scale = areas.scale;
    m_dpr = areas.dpr;
    m_inputs = std::move(inputs);
    return true;
}

void StageZoomLayer::lay(QPainter& painter, const StageFrameAreas& areas) const
{
    // Laid in bands too short for Qt to hand pieces of the fill to its
    // global pool: the wake-ups cost more than the fill on a few cores.
    QRect target = areas.canvas.translated(areas.origin);
    if (const QPaintDevice* device = painter.device())
        target &= painter.worldTransform().inverted().mapRect(QRect(0, 0, device->width(), device->height()));
    if (painter.hasClipping())
        target &= painter.clipBoundingRect().toAlignedRect();
    for (int top = target.top(); top <= target.bottom(); top += BAND_ROWS) {
        painter.save();
        painter.setClipRect(QRect(target.left(), top, target.width(), std::min(BAND_ROWS, target.bottom() + 1 - top)),
                            Qt::IntersectClip);
        blitRaster(painter, m_image, m_covered, m_scale, areas.scale, areas.origin);
        painter.restore();
    }
}

void StageZoomLayer::forget()
{
    m_image = QImage();
    m_covered = QRect();
    m_scale = 0;
    m_inputs.reset();
}

} // namespace vellumo
