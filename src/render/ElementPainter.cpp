/*
 * Paints one layout element on a QPainter. paintElement checks the element's type and box, hands
 * images to drawImageElement untouched, then turns every other kind about its box centre and
 * dispatches to that kind's drawing. Emoji are drawn here; their glyph is sized from the shorter
 * side of the box. When an EmojiMeasures is given, the measures kept across paints are reused:
 * that cache is shared between threads under its own mutex and counts each fresh measurement.
 */
#include "render/ElementPainter.h"

#include "imaging/QtColor.h"
#include "render/Borders.h"
#include "render/Shadow.h"
#include "render/ShapeDrawing.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace vellumo {

namespace {

// paintElement skips any element whose position or size is NaN or infinite.
bool finiteBox(const Element& e)
{
    return std::isfinite(e.x()) && std::isfinite(e.y()) && std::isfinite(e.width()) && std::isfinite(e.height());
}

} // namespace

EmojiMeasures::Measures EmojiMeasures::of(const QtTextFace& face, const QString& families, const QString& glyph,
                                          double pixelSize)
{
    {
        // The lock is held only while scanning. A match needs the same glyph, the same families
        // text and exactly the same pixel size.
        std::lock_guard guard(m_lock);
        for (const auto& [key, kept] : m_kept)
            if (key.pixelSize == pixelSize && key.glyph == glyph && key.families == families)
                return kept;
    }
    // Measuring runs outside the lock, so decoding a colour glyph does not hold back other
    // threads. The advance is measured only when the font has an emoji box and the glyph is
    // non-empty; otherwise it stays 0.
    const auto box = face.emojiBox(pixelSize);
    const Measures measures{box, box && !glyph.isEmpty() ? face.advance(glyph, pixelSize) : 0};
    ++m_measured;
    std::lock_guard guard(m_lock);
    // At MAX_COUNT (256) entries the front one, the oldest, is dropped before the new one is
    // appended, so the vector stays in insertion order.
    if (m_kept.size() >= MAX_COUNT)
        m_kept.erase(m_kept.begin());
    m_kept.emplace_back(Key{glyph, families, pixelSize}, measures);
    return measures;
}

void drawEmojiElement(QPainter& painter, const Element& element, const FontFamilyResolver& families,
                      EmojiMeasures* measured)
{
    const QRectF box(element.x(), element.y(), element.width(), element.height());
    painter.save();
    const double opacity = element.opacity();
    // The element's opacity, clamped to 0..1, multiplies the painter's; a NaN or infinite opacity
    // counts as 1.
    painter.setOpacity(painter.opacity() * (std::isfinite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 1.0));
    painter.setRenderHint(QPainter::Antialiasing);

    // For a 120 x 80 box the glyph size is EMOJI_SIZE_SHARE x 80.
    const double size = EMOJI_SIZE_SHARE * std::min(box.width(), box.height());
    const QString glyph = QString::fromStdString(element.stringOr("emoji", ""));
    const QStringList faceFamilies =
        families ? families(QStringLiteral("sans-serif")) : defaultQtFamilies(QStringLiteral("sans-serif"));
    const QtTextFace face(faceFamilies, false, false);
    const double border = element.borderWidth();
    // A zero, negative or non-finite border width draws no border.
    const bool bordered = border > 0 && std::isfinite(border);
    // The glyph may overhang its box a little; the shadow layer allows for it.
    ShadowLayer layer(painter, box.adjusted(-size, -size, size, size), shadowOf(element));
    QPainter& p = layer.painter();
    // The border goes into the shadow layer before the glyph, so both cast the shadow.
    if (bordered)
        drawBoxBorder(p, box, CornerRadii{}, border, cssToQColor(element.borderColor(), QColor(Qt::transparent)),
                      element.borderStyle());
    // Without a cache only the box is measured here; the advance is measured below, and only when
    // the glyph is drawn.
    const EmojiMeasures::Measures measures = measured
        ? measured->of(face, faceFamilies.join(QLatin1Char(',')), glyph, size)
        : EmojiMeasures::Measures{face.emojiBox(size), 0};
    if (size > 0 && !glyph.isEmpty() && measures.box) {
        // Middle baseline: halfway between the font's ascent and descent.
        const double baseline = box.center().y() + (measures.box->ascent - measures.box->descent) / 2;
        const double width = measured ? measures.advance : face.advance(glyph, size);
        // Starting half the advance left of the centre centres the glyph horizontally.
        face.fillText(p, glyph, QPointF(box.center().x() - width / 2, baseline), size, Qt::black);
    }
    layer.finish();
    painter.restore();
}

void paintElement(QPainter& painter, const Element& element, const ElementPaintContext& context)
{
    const auto type = element.type();
    if (!type || !finiteBox(element))
        return;
    // Images leave before the save and the rotation below, because drawImageElement applies
    // rotation and flips about the centre itself.
    if (*type == ElementType::Image) {
        drawImageElement(painter, element, context.loadImage, context.imageCompositions, context.images);   // turns and flips itself
        return;
    }
    painter.save();
    const double rotation = element.rotation();
    // The rotation is in degrees about the box centre: translate to the centre, rotate, translate
    // back. A zero or non-finite angle leaves the painter unturned.
    if (rotation != 0 && std::isfinite(rotation)) {
        const QPointF centre(element.x() + element.width() / 2, element.y() + element.height() / 2);
        painter.translate(centre);
        painter.rotate(rotation);
        painter.translate(-centre);
    }
    switch (*type) {
    case ElementType::PhotoZone: {
        // A stageZoneLook callback switches zones to the stage look. The preview photo is asked
        // for only when that look or the Placeholder style will show it, and only if a
        // previewPhoto callback exists.
        const bool stage = bool(context.stageZoneLook);
        ImagePtr preview;
        if ((stage || context.photoZoneStyle == PhotoZoneStyle::Placeholder) && context.previewPhoto)
            preview = context.previewPhoto(element);
        if (stage)
            drawStagePhotoZone(painter, element, context.stageZoneLook(element), preview);
        else
            drawPhotoZone(painter, element, context.photoZoneStyle, context.placeholderIcon, preview);
        break;
    }
    case ElementType::Text:
        drawTextElement(painter, element, context.fontFamilies, context.defaultTextColor);
        break;
    case ElementType::Shape:
        drawShapeElement(painter, element);
        break;
    case ElementType::Emoji:
        drawEmojiElement(painter, element, context.fontFamilies, context.emojiMeasures);
        break;
    case ElementType::Image:
        break;
    }
    // Restoring undoes the rotation before the next element is painted.
    painter.restore();
}

} // namespace vellumo
