#pragma once

// The schematic of an index entry: its (half) canvas and its photo zones as
// placeholders, drawn from the entry alone without loading the document.
//
// templateSchematic() lays the drawing out in canvas pixels;
// templateThumbnailSize() and paintTemplateThumbnail() size and paint it.
// The galleries' TemplateThumbnailSvg widget shows it as a decorative image.

#include "newproject/TemplateCatalogEntry.h"

#include <QColor>
#include <QLineF>
#include <QPixmap>
#include <QRectF>
#include <QSize>
#include <QSizeF>

#include <array>
#include <optional>
#include <vector>

class QPainter;

namespace vellumo {

inline constexpr int TEMPLATE_THUMBNAIL_MAX_WIDTH = 150;
inline constexpr int TEMPLATE_THUMBNAIL_MAX_HEIGHT = 180;

struct TemplateSchematicZone
{
    QRectF rect;          // unrotated, canvas pixels
    double rotation = 0;  // degrees clockwise about the centre
    // Horizontal and vertical radii of the top-left, top-right, bottom-right
    // and bottom-left corners.
    std::array<QSizeF, 4> corners;
};

struct TemplateSchematic
{
    // The (half) canvas, filled with the entry's background colour.
    QRectF canvas;
    QColor background;
    // The canvas grown to the corners of every turned zone.
    QRectF viewBox;
    std::vector<TemplateSchematicZone> zones;
    double outlineWidth = 2;
    // The cut of a two-cut sheet shown whole (never of a half layout).
    std::optional<QLineF> cutLine;
    double cutWidth = 0;
    double cutDash = 0;
    double cutGap = 0;
};

// Strips, "half-landscape" and "half-portrait" show their first half only.
bool isHalfLayout(const TemplateCatalogEntry& entry);

TemplateSchematic templateSchematic(const TemplateCatalogEntry& entry);

// The image size: the view box's aspect fitted to the bounds, one side at
// its bound and the other rounded to the nearest pixel.
QSize templateThumbnailSize(const TemplateCatalogEntry& entry, int maxWidth = TEMPLATE_THUMBNAIL_MAX_WIDTH,
    int maxHeight = TEMPLATE_THUMBNAIL_MAX_HEIGHT);

// Paints the schematic's view box into `target`, keeping its aspect and
// centring it, clipped to the view box.
void paintTemplateThumbnail(QPainter& painter, const TemplateCatalogEntry& entry, const QRectF& target);
void paintTemplateSchematic(QPainter& painter, const TemplateSchematic& schematic, const QRectF& target);
// The schematic painted once into a pixmap of `size` logical pixels, with
// the slightly rounded corners of the gallery's thumbnails.
QPixmap templateSchematicRaster(const TemplateSchematic& schematic, QSize size, qreal devicePixelRatio);

} // namespace vellumo
