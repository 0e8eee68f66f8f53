/*
 * Draws photo zones in two looks: `drawPhotoZone` for the document look, where the zone is either
 * a cleared hole or a placeholder fill with an icon or a preview photo, and `drawStagePhotoZone`
 * for the editing stage, which adds a background colour, a dashed outline, a number and a preview
 * badge. Both take their geometry from `photoZoneFrame`: the box, the border width `cadre` that
 * the inner outline is traced inside, and the corner radii, which are used only when `arrondi` is
 * set. The layers go in a fixed order: shadow, fill, photo, border, then the stage marks. Each
 * function restores the painter state it changed.
 */
#include "render/PhotoZoneDrawing.h"

#include "imaging/QtColor.h"
#include "render/Borders.h"
#include "render/ImageDrawing.h"
#include "render/Shadow.h"

#include <QFontMetricsF>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace vellumo {

// Any style other than Placeholder is named "transparent"; `photoZoneStyleFromString` reads back
// both names and gives none for any other text.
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
    // The icon is drawn in an r-by-r square centred on the inner box. A box whose smaller side is
    // below the minimum draws nothing, and so does a NaN side, because the negated comparison is
    // true for it.
    const double side = std::min(innerBox.width(), innerBox.height());
    if (!(side >= PLACEHOLDER_ICON_MIN_BOX))
        return;
    const double r = std::min(PLACEHOLDER_ICON_SHARE * side, PLACEHOLDER_ICON_MAX);
    const QColor color = cssToQColor(PLACEHOLDER_ICON_COLOR);
    const QPointF c = innerBox.center();
    QPen pen(color);
    // The stroke grows with the icon but never drops below 1.5: for r = 60 the width is 3.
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
        // The ridge points are fractions of r measured from the square's top-left corner. With r =
        // 60, the point {0.4, 0.5} lands 24 across and 30 down.
        const QPointF mountain[] = {{0.12, 0.82}, {0.4, 0.5}, {0.58, 0.68}, {0.74, 0.46}, {0.88, 0.82}};
        QPolygonF polygon;
        for (const QPointF& m : mountain)
            polygon << corner + m * r;
        QPainterPath hills;
        hills.addPolygon(polygon);
        hills.closeSubpath();
        painter.fillPath(hills, color);
    } else {
        // This draws a camera. The body fills the left 0.62 of the square, and the lens is a
        // triangle whose tip sits 0.06r past the body and whose back reaches the square's right
        // edge, with a half-height of 0.32 of the body's height.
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
    // Because `!(x > 0)` is also true for NaN, a zone with no area or a non-finite box draws
    // nothing at all.
    if (!std::isfinite(frame.box.x()) || !std::isfinite(frame.box.y()) || !(frame.box.width() > 0)
        || !(frame.box.height() > 0) || !std::isfinite(frame.box.width()) || !std::isfinite(frame.box.height()))
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The shadow follows the outer outline and is laid first, so everything drawn after it covers
    // it.
    if (const auto shadow = shadowOf(zone))
        drawOuterShadow(painter, frame.tracer(0), *shadow);

    const QPainterPath inner = frame.tracer(frame.cadre);
    const QRectF innerBox = frame.innerBox();
    // Clear mode erases the inner outline to fully transparent pixels, removing whatever is under
    // it, including the shadow. Only the border is drawn there afterwards.
    if (style == PhotoZoneStyle::Transparent) {
        painter.save();
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.fillPath(inner, Qt::black);
        painter.restore();
    } else if (previewPhoto && !previewPhoto->isNull() && innerBox.width() > 0 && innerBox.height() > 0) {
        painter.save();
        // The clip is the inner outline, so rounded corners cut the photo that covers the inner
        // box.
        painter.setClipPath(inner, Qt::IntersectClip);
        // The photo covers the inner box, centred.
        drawImageFitted(painter, *previewPhoto, innerBox, ObjectFit::Cover, std::nullopt);
        painter.restore();
    } else {
        painter.fillPath(inner, cssToQColor(PLACEHOLDER_FILL));
        // The thin placeholder outline appears only when the zone has no border. Its width is 0.6%
        // of the smaller inner side, at least 1: a 400-pixel side gives 2.4.
        if (frame.cadre == 0) {
            QPen outline(cssToQColor(PLACEHOLDER_STROKE));
            outline.setWidthF(std::max(1.0, 0.006 * std::min(innerBox.width(), innerBox.height())));
            outline.setJoinStyle(Qt::MiterJoin);
            painter.strokePath(inner, outline);
        }
        drawPlaceholderIcon(painter, innerBox, icon);
    }

    // The border goes over the fill or the photo, so it hides the photo's edge where the two meet.
    drawBoxBorder(painter, frame.box, frame.arrondi ? frame.radii : CornerRadii{}, frame.cadre,
                  cssToQColor(zone.borderColor(), QColor(Qt::transparent)), zone.borderStyle());
    painter.restore();
}

namespace {

bool usableBox(const QRectF& box)
{
    // Every comparison with NaN is false, so a NaN coordinate or size makes the box unusable.
    return std::isfinite(box.x()) && std::isfinite(box.y()) && box.width() > 0 && box.height() > 0
        && std::isfinite(box.width()) && std::isfinite(box.height());
}

QFont stageFont(const QStringList& families, double pixelSize, bool bold)
{
    QFont font;
    if (!families.isEmpty())
        font.setFamilies(families);
    // The pixel size is rounded to an integer and kept at least 1. Hinting is turned off so glyph
    // shapes do not snap differently from one scale to another.
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// The dashed frame inside the zone; the halo keeps it readable over a photo.
void drawZoneOutline(QPainter& painter, const PhotoZoneFrame& frame, const StageZoneLook& look, bool overPhoto)
{
    // The dashed outline sits a fixed inset inside the border. Its radii are inset by the same
    // amount so the corners follow the zone's own corners.
    const double inset = frame.cadre + STAGE_ZONE_OUTLINE_INSET;
    const QRectF inner = frame.box.adjusted(inset, inset, -inset, -inset);
    if (inner.width() <= 0 || inner.height() <= 0)
        return;
    const QPainterPath path = roundedRectPath(inner, frame.arrondi ? frame.radii.inset(inset) : CornerRadii{});
    // Over a photo, a dark stroke 2 wider than the dashes is laid beneath them.
    if (overPhoto) {
        StrokeStyle halo;
        halo.width = STAGE_ZONE_OUTLINE_WIDTH + 2;
        halo.color = QColor(0, 0, 0, 90);
        strokePath(painter, path, halo);
    }
    StrokeStyle dashes;
    dashes.width = STAGE_ZONE_OUTLINE_WIDTH;
    // A hovered zone gets fully opaque dashes; otherwise the alpha is round(0.82 × 255) = 209.
    dashes.color = QColor(255, 255, 255, look.hovered ? 255 : int(std::lround(0.82 * 255)));
    dashes.dash = dashPattern(BorderStyle::Dashed, STAGE_ZONE_OUTLINE_WIDTH);
    strokePath(painter, path, dashes);
}

void drawZoneNumber(QPainter& painter, const QRectF& box, const StageZoneLook& look)
{
    const QFont font = stageFont(look.families, STAGE_ZONE_NUMBER_SIZE, true);
    const QString text = QString::number(look.number);
    const QFontMetricsF metrics(font);
    QPainterPath glyphs;
    // The text is centred horizontally by half its advance. The baseline is placed at the centre
    // plus (ascent − descent) / 2, which puts the middle of the glyphs' height on the box's centre
    // line.
    glyphs.addText(box.center().x() - metrics.horizontalAdvance(text) / 2,
                   box.center().y() + (metrics.ascent() - metrics.descent()) / 2, font, text);
    ShadowStyle soft;
    soft.offset = QPointF(0, 2);
    soft.blur = 8;
    soft.color = QColor(0, 0, 0, 90);
    // The glyphs are filled through the shadow layer's painter, so the soft shadow falls under the
    // white number.
    ShadowLayer layer(painter, glyphs.boundingRect(), soft);
    layer.painter().fillPath(glyphs, Qt::white);
}

// An eye and the badge text on a dark pill, in the top-right corner.
void drawPreviewBadge(QPainter& painter, const QRectF& inner, const StageZoneLook& look)
{
    constexpr double margin = 8, height = 24, padding = 8, eye = 14, gap = 5, textSize = 12;
    const QFont font = stageFont(look.families, textSize, true);
    const QFontMetricsF metrics(font);
    const double textWidth = metrics.horizontalAdvance(look.previewBadge);
    // The pill's width is 8 + 14 + 5 + the text width + 8. With no badge text, the gap and the
    // text are dropped, which leaves a pill 30 wide around the eye alone.
    const double width = padding + eye + (look.previewBadge.isEmpty() ? 0 : gap + textWidth) + padding;
    const QRectF pill(inner.right() - margin - width, inner.top() + margin, width, height);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 150));
    painter.drawRoundedRect(pill, height / 2, height / 2);

    // The eye's lids are two quadratic curves that meet at its ends. The pupil has a radius of
    // 0.16 × 14 = 2.24.
    const QPointF centre(pill.left() + padding + eye / 2, pill.center().y());
    QPainterPath lids;
    lids.moveTo(centre.x() - eye / 2, centre.y());
    lids.quadTo(centre.x(), centre.y() - eye * 0.55, centre.x() + eye / 2, centre.y());
    lids.quadTo(centre.x(), centre.y() + eye * 0.55, centre.x() - eye / 2, centre.y());
    QPen pen(Qt::white);
    pen.setWidthF(1.5);
    painter.strokePath(lids, pen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(centre, eye * 0.16, eye * 0.16);

    if (!look.previewBadge.isEmpty()) {
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QPointF(centre.x() + eye / 2 + gap, pill.center().y() + (metrics.ascent() - metrics.descent()) / 2),
                         look.previewBadge);
    }
    painter.restore();
}

} // namespace

void drawStagePhotoZone(QPainter& painter, const Element& zone, const StageZoneLook& look, const ImagePtr& previewPhoto)
{
    const PhotoZoneFrame frame = photoZoneFrame(zone);
    if (!usableBox(frame.box))
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = frame.tracer(0);
    if (const auto shadow = shadowOf(zone))
        drawOuterShadow(painter, shape, *shadow);

    // From here on everything is clipped to the outer outline, so the border, the dashed outline
    // and the number stay inside the zone. A background colour that cannot be read paints
    // transparent.
    painter.setClipPath(shape, Qt::IntersectClip);
    painter.fillPath(shape, cssToQColor(zone.stringOr("backgroundColor", STAGE_ZONE_COLOR), QColor(Qt::transparent)));
    const QRectF innerBox = frame.innerBox();
    // `photo` is reused further down: it adds the halo under the outline and shows the preview
    // badge.
    const bool photo = previewPhoto && !previewPhoto->isNull() && innerBox.width() > 0 && innerBox.height() > 0;
    if (photo) {
        painter.save();
        painter.setClipPath(frame.tracer(frame.cadre), Qt::IntersectClip);
        drawImageFitted(painter, *previewPhoto, innerBox, ObjectFit::Cover, std::nullopt);
        painter.restore();
    }
    drawBoxBorder(painter, frame.box, frame.arrondi ? frame.radii : CornerRadii{}, frame.cadre,
                  cssToQColor(zone.borderColor(), QColor(Qt::transparent)), zone.borderStyle());
    if (look.outline)
        drawZoneOutline(painter, frame, look, photo);
    // A zone number of zero or below draws no number.
    if (look.number > 0)
        drawZoneNumber(painter, frame.box, look);
    if (photo)
        drawPreviewBadge(painter, innerBox, look);
    painter.restore();
}

} // namespace vellumo
