#include "render/PhotoZoneDrawing.h"

#include "imaging/QtColor.h"
#include "render/Borders.h"
#include "render/ImageDrawing.h"
#include "render/Shadow.h"

#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace vellumo {

std::string_view toString(PhotoZoneStyle style)
{
    return style == PhotoZoneStyle::Placeholder ? "placeholder" : "transparent";
}

std::optional<PhotoZoneStyle> photoZoneStyleFromString(std::string_view text)
{
    if (text == "transparent")
        return PhotoZoneStyle::Transparent;
    if (text == "placeholder")
        return PhotoZoneStyle::Placeholder;
    return std::nullopt;
}

void drawPlaceholderIcon(QPainter& painter, const QRectF& innerBox, PlaceholderIcon icon)
{
    const double side = std::min(innerBox.width(), innerBox.height());
    if (!(side >= PLACEHOLDER_ICON_MIN_BOX))
        return;
    const double r = std::min(PLACEHOLDER_ICON_SHARE * side, PLACEHOLDER_ICON_MAX);
    const QColor color = cssToQColor(PLACEHOLDER_ICON_COLOR);
    const QPointF c = innerBox.center();
    QPen pen(color);
    pen.setWidthF(std::max(1.5, 0.05 * r));
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::FlatCap);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (icon == PlaceholderIcon::Photo) {
        const QPointF corner = c - QPointF(r / 2, r / 2);
        QPainterPath frame;
        frame.addRoundedRect(QRectF(corner, QSizeF(r, r)), 0.1 * r, 0.1 * r);
        painter.strokePath(frame, pen);
        QPainterPath sun;
        sun.addEllipse(corner + QPointF(0.32 * r, 0.32 * r), 0.1 * r, 0.1 * r);
        painter.fillPath(sun, color);
        const QPointF mountain[] = {{0.12, 0.82}, {0.4, 0.5}, {0.58, 0.68}, {0.74, 0.46}, {0.88, 0.82}};
        QPolygonF polygon;
        for (const QPointF& m : mountain)
            polygon << corner + m * r;
        QPainterPath hills;
        hills.addPolygon(polygon);
        hills.closeSubpath();
        painter.fillPath(hills, color);
    } else {
        const double bodyW = 0.62 * r, bodyH = 0.5 * r;
        const double left = c.x() - r / 2;
        QPainterPath body;
        body.addRoundedRect(QRectF(left, c.y() - bodyH / 2, bodyW, bodyH), 0.08 * r, 0.08 * r);
        painter.strokePath(body, pen);
        const double tip = left + bodyW + 0.06 * r;
        const double back = c.x() + r / 2;
        const double half = 0.32 * bodyH;
        QPainterPath lens;
        lens.moveTo(tip, c.y());
        lens.lineTo(back, c.y() - half);
        lens.lineTo(back, c.y() + half);
        lens.closeSubpath();
        painter.fillPath(lens, color);
    }
    painter.restore();
}

void drawPhotoZone(QPainter& painter, const Element& zone, PhotoZoneStyle style, PlaceholderIcon icon,
                   const ImagePtr& previewPhoto)
{
    const PhotoZoneFrame frame = photoZoneFrame(zone);
    if (!std::isfinite(frame.box.x()) || !std::isfinite(frame.box.y()) || !(frame.box.width() > 0)
        || !(frame.box.height() > 0) || !std::isfinite(frame.box.width()) || !std::isfinite(frame.box.height()))
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (const auto shadow = shadowOf(zone))
        drawOuterShadow(painter, frame.tracer(0), *shadow);

    const QPainterPath inner = frame.tracer(frame.cadre);
    const QRectF innerBox = frame.innerBox();
    if (style == PhotoZoneStyle::Transparent) {
        painter.save();
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.fillPath(inner, Qt::black);
        painter.restore();
    } else if (previewPhoto && !previewPhoto->isNull() && innerBox.width() > 0 && innerBox.height() > 0) {
        painter.save();
        painter.setClipPath(inner, Qt::IntersectClip);
        // The photo covers the inner box, centred.
        drawImageFitted(painter, *previewPhoto, innerBox, ObjectFit::Cover, std::nullopt);
        painter.restore();
    } else {
        painter.fillPath(inner, cssToQColor(PLACEHOLDER_FILL));
        if (frame.cadre == 0) {
            QPen outline(cssToQColor(PLACEHOLDER_STROKE));
            outline.setWidthF(std::max(1.0, 0.006 * std::min(innerBox.width(), innerBox.height())));
            outline.setJoinStyle(Qt::MiterJoin);
            painter.strokePath(inner, outline);
        }
        drawPlaceholderIcon(painter, innerBox, icon);
    }

    drawBoxBorder(painter, frame.box, frame.arrondi ? frame.radii : CornerRadii{}, frame.cadre,
                  cssToQColor(zone.borderColor(), QColor(Qt::transparent)), zone.borderStyle());
    painter.restore();
}

} // namespace vellumo
