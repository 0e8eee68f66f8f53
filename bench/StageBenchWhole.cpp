// The stage benchmark's comparison: the layout painted whole, every element
// drawn again, as a stage without kept rasters would.

#include "render/Renderer.h"

#include <QElapsedTimer>
#include <QPainter>

namespace vellumo {

double paintWholeLayoutMs(const Template& layout, double zoom, QSize size, ImageCache& images)
{
    RenderResources resources;
    resources.images = &images;
    resources.loadImage = cacheLoader(images);
    QImage target(size, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&target);
    p.scale(zoom, zoom);
    QElapsedTimer t;
    t.start();
    paintLayout(p, layout, RenderOptions{}, resources);
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace vellumo
