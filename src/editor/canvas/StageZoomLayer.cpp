#include "editor/canvas/StageZoomLayer.h"

#include "editor/canvas/StageRasterPass.h"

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
    blitRaster(painter, m_image, m_covered, m_scale, areas.scale, areas.origin);
}

void StageZoomLayer::forget()
{
    m_image = QImage();
    m_covered = QRect();
    m_scale = 0;
    m_inputs.reset();
}

} // namespace vellumo
