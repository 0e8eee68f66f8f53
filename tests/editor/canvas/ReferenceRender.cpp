/*
 * Draws a layout into a transparent premultiplied image sized canvasPixelSize times zoom, scaling
 * the painter so paintLayout draws in layout units, with default RenderOptions and Qt's default
 * font families.
 */
#include "ReferenceRender.h"

#include "render/Renderer.h"

#include <QPainter>

namespace vellumo::test {

QImage referenceRender(const Template& layout, double zoom)
{
    const QSize size = canvasPixelSize(layout.canvas) * zoom;
    QImage reference(size, QImage::Format_ARGB32_Premultiplied);
    reference.fill(Qt::transparent);
    QPainter painter(&reference);
    painter.scale(zoom, zoom);
    RenderResources resources;
    resources.fontFamilies = defaultQtFamilies;
    paintLayout(painter, layout, RenderOptions{}, resources);
    painter.end();
    return reference;
}

} // namespace vellumo::test
