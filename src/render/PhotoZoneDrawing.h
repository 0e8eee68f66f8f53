#pragma once

// Photo zones: cut out as transparent windows (masks for the live engine,
// exports) or drawn as placeholders (thumbnails, previews).

#include "document/Element.h"
#include "imaging/ImageCache.h"
#include "render/StyleFunctions.h"

#include <QPainter>
#include <QRectF>

namespace vellumo {

enum class PhotoZoneStyle { Transparent, Placeholder };
std::string_view toString(PhotoZoneStyle style);   // "transparent", "placeholder"
std::optional<PhotoZoneStyle> photoZoneStyleFromString(std::string_view text);

// The pictogram of an empty placeholder, centred in `innerBox`; nothing when
// the box's shorter side is below PLACEHOLDER_ICON_MIN_BOX.
void drawPlaceholderIcon(QPainter& painter, const QRectF& innerBox, PlaceholderIcon icon);

// Draws a photo zone in the painter's current transform (rotation is the
// caller's). Transparent: the outer shadow, then everything below is
// cleared inside the border (alpha 0), then the border. Placeholder: the
// outer shadow, the preview photo (when given) or the empty placeholder, then
// the border.
void drawPhotoZone(QPainter& painter, const Element& zone, PhotoZoneStyle style, PlaceholderIcon icon,
                   const ImagePtr& previewPhoto = nullptr);

} // namespace vellumo
