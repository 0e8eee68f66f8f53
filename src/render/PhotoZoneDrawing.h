#pragma once

// Photo zones: cut out as transparent windows (masks for the live engine,
// exports) or drawn as placeholders (thumbnails, previews).

#include "document/Element.h"
#include "imaging/ImageCache.h"
#include "render/StyleFunctions.h"

#include <QPainter>
#include <QRectF>
#include <QString>
#include <QStringList>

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

// How the editor stage shows one photo zone, beside the two render looks.
struct StageZoneLook
{
    // The zone's number (1, 2, … in document order of every zone); none at 0.
    int number = 0;
    // The dashed inner outline (the canvas's showZoneOutline).
    bool outline = true;
    // The pointer is over the zone: the outline turns fully white.
    bool hovered = false;
    // The text of the badge shown over a preview photo ("aperçu").
    QString previewBadge;
    // The faces the number and the badge are written with.
    QStringList families;
};

// The stage's zone colour when the zone names none.
inline constexpr std::string_view STAGE_ZONE_COLOR = "#ff6b6b";
// The zone number's size, and the outline's width and inset.
inline constexpr double STAGE_ZONE_NUMBER_SIZE = 72;
inline constexpr double STAGE_ZONE_OUTLINE_WIDTH = 2;
inline constexpr double STAGE_ZONE_OUTLINE_INSET = 6;

// Draws a photo zone as the stage shows it (rotation is the caller's): the
// box shadow, the zone colour (absent STAGE_ZONE_COLOR) or the preview photo
// covering the inside of the border, the border, the dashed outline (with a
// dark halo over a photo), the number in the centre and, over a photo, the
// preview badge in the top-right corner. Everything but the shadow stays
// inside the zone's rounded shape.
void drawStagePhotoZone(QPainter& painter, const Element& zone, const StageZoneLook& look,
                        const ImagePtr& previewPhoto = nullptr);

} // namespace vellumo
