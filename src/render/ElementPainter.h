#pragma once

// Draws one element of a layout, whatever its kind, as renders and the
// editor stage both show it: rotation about the box centre, then the kind's
// own drawing. Emoji are drawn here too.

#include "document/Element.h"
#include "render/ImageDrawing.h"
#include "render/PhotoZoneDrawing.h"
#include "render/TextLayout.h"

#include <QColor>
#include <QPainter>

#include <functional>

namespace vellumo {

struct ElementPaintContext
{
    PhotoZoneStyle photoZoneStyle = PhotoZoneStyle::Transparent;
    PlaceholderIcon placeholderIcon = PlaceholderIcon::Photo;
    ImageLoader loadImage = decodeForPaint;
    // Where reduced copies of large pictures are kept (the cache the loader
    // decodes through); none: reduced again at each paint.
    ImageCache* images = nullptr;
    FontFamilyResolver fontFamilies = defaultQtFamilies;
    // A text without a colour of its own.
    QColor defaultTextColor = Qt::black;
    // The decoded preview photo of a zone, or null: shown by placeholder
    // zones and by the stage look.
    std::function<ImagePtr(const Element& zone)> previewPhoto;
    // Where a caller that paints the same records again keeps composed
    // images (filter, overlay, shadow); none for one-off renders.
    ImageCompositions* imageCompositions = nullptr;
    // Set by the editor stage: photo zones take the stage look (colour,
    // outline, number, preview badge) instead of photoZoneStyle.
    std::function<StageZoneLook(const Element& zone)> stageZoneLook;
};

// Draws an emoji element (rotation is the caller's): the border first, then
// the glyph centred in colour at EMOJI_SIZE_SHARE of the shorter side; both
// cast the shadow.
void drawEmojiElement(QPainter& painter, const Element& emoji, const FontFamilyResolver& families = defaultQtFamilies);

void paintElement(QPainter& painter, const Element& element, const ElementPaintContext& context);

} // namespace vellumo
