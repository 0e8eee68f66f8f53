#pragma once

// What the stage must show of a layout: the layout as an export paints it,
// but for photo zones, which the stage shows in their editing look (colour,
// dashed outline, number) where an export leaves a window. Header only;
// links vellumo_render and vellumo_editor_canvas.

#include "document/Template.h"
#include "editor/canvas/ZoneNumbers.h"
#include "render/ElementPainter.h"
#include "render/Renderer.h"

#include <QImage>
#include <QPainter>

namespace vellumo::test {

// The canvas at `zoom` (device pixel ratio 1), nothing hovered.
inline QImage stageReference(const Template& layout, double zoom, const RenderResources& resources)
{
    const QSize full = canvasPixelSize(layout.canvas);
    QImage reference(full * zoom, QImage::Format_ARGB32_Premultiplied);
    reference.fill(Qt::transparent);
    QPainter painter(&reference);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.scale(zoom, zoom);
    paintCanvasBackground(painter, layout.canvas, QRectF(0, 0, full.width(), full.height()), resources.backgroundTexture);
    ElementPaintContext context = makePaintContext(layout, resources);
    const auto numbers = photoZoneNumbers(layout);
    const bool outline = layout.canvas.showZoneOutline();
    const FontFamilyResolver families = resources.fontFamilies;
    context.stageZoneLook = [&numbers, outline, families](const Element& zone) {
        StageZoneLook look;
        const auto it = numbers.find(zone.id());
        look.number = it != numbers.end() ? it->second : 0;
        look.outline = outline;
        look.families = families ? families(QStringLiteral("sans-serif")) : defaultQtFamilies(QStringLiteral("sans-serif"));
        return look;
    };
    for (const Element* e : paintOrder(layout))
        paintElement(painter, *e, context);
    painter.end();
    return reference;
}

} // namespace vellumo::test
