/*
 * Keeps the stage's last frame image so that a widget over the stage can repaint regions it marked
 * unchanged by copying them. frameFor supplies the image a frame is painted into, markUnchanged
 * collects regions, and paintKept uses those marks up on each paint.
 */
#include "editor/canvas/StageFrameCache.h"

#include <QPainter>

#include <utility>

namespace vellumo {

void StageFrameCache::setWanted(bool wanted)
{
    if (wanted == m_wanted)
        return;
    *this = StageFrameCache{};
    m_wanted = wanted;
}

void StageFrameCache::markUnchanged(const QRegion& region)
{
    if (m_wanted)
        m_unchanged += region;
}

bool StageFrameCache::paintKept(QPainter& painter, const QRegion& asked, const QRect& shown, double dpr)
{
    const QRegion unchanged = std::exchange(m_unchanged, QRegion());
    // Fails unless every asked pixel was marked, and also when the marks cover all of shown.
    if (!m_wanted || !asked.subtracted(unchanged).isEmpty() || QRegion(shown).subtracted(unchanged).isEmpty())
        return false;
    if (m_image.isNull() || m_dpr != dpr || !m_rect.contains(asked.boundingRect()))
        return false;
    // Source mode replaces the pixels rather than blending the copy over them.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& r : asked)
        painter.drawImage(QRectF(r), m_image,
                          QRectF(QPointF(r.topLeft() - m_rect.topLeft()) * m_dpr, QSizeF(r.size()) * m_dpr));
    return true;
}

QImage* StageFrameCache::frameFor(const QRect& shown, double dpr)
{
    const QSize pixels = (QSizeF(shown.size()) * dpr).toSize();
    if (m_image.size() != pixels || m_dpr != dpr) {
        m_image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_image.setDevicePixelRatio(dpr);
    }
    m_rect = shown;
    m_dpr = dpr;
    return m_image.isNull() ? nullptr : &m_image;
}

} // namespace vellumo
