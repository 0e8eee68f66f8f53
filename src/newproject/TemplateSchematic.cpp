/*
 * Turns an index entry's zones into a drawing in canvas pixels and paints it. templateSchematic
 * picks the shown (half) canvas, scales each zone's fractions by the full sheet size, resolves its
 * corner radii, grows the view box around turned zones and places the two-cut line; sizing,
 * painting and rasterising all start from that result. paintTemplateSchematic maps the view box
 * into the target with one uniform scale, then fills the canvas, draws each zone turned about its
 * centre, and draws the dashed cut last, on top.
 */
#include "newproject/TemplateSchematic.h"

#include "document/PrintFormats.h"
#include "imaging/QtColor.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace vellumo {

namespace {

// The placeholder colours of a photo zone.
const QColor ZONE_FILL(0xE2, 0xE2, 0xDC);
const QColor ZONE_OUTLINE(0xCB, 0xCB, 0xC4);
constexpr double CLIP_RADIUS = 4;

// Which part of the sheet a half layout shows: Left is the left half of the width, Top the top
// half of the height.
enum class Half { None, Left, Top };

Half halfOf(const TemplateCatalogEntry& e)
{
    if (e.orientation == "half-portrait")
        return Half::Left;
    if (e.orientation == "half-landscape")
        return Half::Top;
    // A strip sheet wider than tall shows its top half, any other its left half.
    if (e.orientation == "strip")
        return e.width > e.height ? Half::Top : Half::Left;
    return Half::None;
}

// Zones of whole layouts are always kept; for a half layout, only zones ending within the shown
// half.
bool keptIn(Half half, const TemplateZone& z)
{
    switch (half) {
    case Half::Left:
        // The 0.51 limit keeps zones that end just past the middle, so x 0.05 with w 0.455 ends at
        // 0.505 and stays.
        return z.x + z.w <= 0.51;
    case Half::Top:
        return z.y + z.h <= 0.51;
    case Half::None:
        break;
    }
    return true;
}

// The axis-aligned box around the rectangle turned about its own centre; a 100 x 50 rectangle at
// 90 degrees gives 50 x 100 about the same centre.
QRectF rotatedBounds(const QRectF& rect, double degrees)
{
    QTransform t;
    t.translate(rect.center().x(), rect.center().y());
    t.rotate(degrees);
    t.translate(-rect.center().x(), -rect.center().y());
    return t.mapRect(rect);
}

// Per-corner radii: each at most half the shorter side, then all scaled
// together so that no side holds more than its length.
std::array<QSizeF, 4> cornerRadii(const std::array<double, 4>& radii, const QRectF& rect)
{
    // Negative radii become 0, and each is limited to half the shorter side: on a 100 x 40 zone a
    // radius of 30 becomes 20.
    const double cap = std::min(rect.width(), rect.height()) / 2;
    std::array<double, 4> r{};
    for (size_t i = 0; i < 4; ++i)
        r[i] = std::clamp(radii[i], 0.0, std::max(0.0, cap));
    double scale = 1;
    const auto fit = [&](double side, double a, double b) {
        if (a + b > side && a + b > 0)
            scale = std::min(scale, side / (a + b));
    };
    fit(rect.width(), r[0], r[1]);   // top
    fit(rect.height(), r[1], r[2]);  // right
    fit(rect.width(), r[2], r[3]);   // bottom
    fit(rect.height(), r[3], r[0]);  // left
    std::array<QSizeF, 4> out;
    for (size_t i = 0; i < 4; ++i)
        out[i] = QSizeF(r[i] * scale, r[i] * scale);
    return out;
}

// One radius for the four corners, each axis limited to half its side as an
// image's rounded rectangle does.
std::array<QSizeF, 4> uniformRadii(double radius, const QRectF& rect)
{
    // Each axis is limited on its own, so on a 100 x 40 zone a radius of 30 gives corners 30 wide
    // and 20 high, which are elliptical.
    const QSizeF corner(std::clamp(radius, 0.0, rect.width() / 2), std::clamp(radius, 0.0, rect.height() / 2));
    return {corner, corner, corner, corner};
}

// Traced clockwise from the end of the top-left corner; each arc sits in a box twice its corner's
// radii, and an empty corner skips its arc, leaving a square corner.
QPainterPath zonePath(const TemplateSchematicZone& zone)
{
    const QRectF& r = zone.rect;
    const auto& [tl, tr, br, bl] = zone.corners;
    QPainterPath path;
    path.moveTo(r.left() + tl.width(), r.top());
    path.lineTo(r.right() - tr.width(), r.top());
    if (!tr.isEmpty())
        path.arcTo(QRectF(r.right() - 2 * tr.width(), r.top(), 2 * tr.width(), 2 * tr.height()), 90, -90);
    path.lineTo(r.right(), r.bottom() - br.height());
    if (!br.isEmpty())
        path.arcTo(QRectF(r.right() - 2 * br.width(), r.bottom() - 2 * br.height(), 2 * br.width(),
                       2 * br.height()),
            0, -90);
    path.lineTo(r.left() + bl.width(), r.bottom());
    if (!bl.isEmpty())
        path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl.height(), 2 * bl.width(), 2 * bl.height()), 270, -90);
    path.lineTo(r.left(), r.top() + tl.height());
    if (!tl.isEmpty())
        path.arcTo(QRectF(r.left(), r.top(), 2 * tl.width(), 2 * tl.height()), 180, -90);
    path.closeSubpath();
    return path;
}

} // namespace

bool isHalfLayout(const TemplateCatalogEntry& entry)
{
    return halfOf(entry) != Half::None;
}

TemplateSchematic templateSchematic(const TemplateCatalogEntry& entry)
{
    TemplateSchematic s;
    const double width = entry.width;
    const double height = entry.height;
    const Half half = halfOf(entry);
    // A half layout keeps full-sheet coordinates but limits the canvas to the shown half; zones in
    // the other half were skipped above.
    s.canvas = QRectF(0, 0, half == Half::Left ? width / 2 : width, half == Half::Top ? height / 2 : height);
    s.background = cssToQColor(entry.bgColor, Qt::white);
    s.viewBox = s.canvas;
    // The outline grows with the sheet, 0.5% of its width but at least 2 px: 1800 wide gives 9.
    s.outlineWidth = std::max(2.0, width * 0.005);
    // Zones without radii get 2.5% of the shorter canvas side, rounded: a 1200 x 1800 canvas gives
    // 30.
    const double defaultRadius = std::round(std::min(s.canvas.width(), s.canvas.height()) * 0.025);

    for (const TemplateZone& z : entry.zones) {
        if (!keptIn(half, z))
            continue;
        TemplateSchematicZone zone;
        // Fractions scale by the whole sheet even for half layouts, so each zone keeps its place
        // on the sheet.
        zone.rect = QRectF(z.x * width, z.y * height, z.w * width, z.h * height);
        zone.rotation = z.rotation;
        if (z.radii) {
            std::array<double, 4> px{};
            for (size_t i = 0; i < 4; ++i)
                px[i] = (*z.radii)[i] * width;
            zone.corners = cornerRadii(px, zone.rect);
        } else {
            zone.corners = uniformRadii(z.r ? *z.r * width : defaultRadius, zone.rect);
        }
        // fmod gives 0 for 0, 360 and 720, so only zones that are really turned grow the view box;
        // -90 gives -90 and does grow it.
        if (std::fmod(z.rotation, 360) != 0)
            s.viewBox = s.viewBox.united(rotatedBounds(zone.rect, z.rotation));
        s.zones.push_back(zone);
    }

    // Only a whole sheet shows the cut; a half layout already shows one side of it.
    if (entry.twoCutEnabled && half == Half::None) {
        if (twoCutDirection(width, height) == TwoCutDirection::Vertical)
            s.cutLine = QLineF(width / 2, 0, width / 2, height);
        else
            s.cutLine = QLineF(0, height / 2, width, height / 2);
        // Width, dash and gap are 0.8%, 2.5% and 1.5% of the sheet width: 1800 wide gives 14.4, 45
        // and 27.
        s.cutWidth = width * 0.008;
        s.cutDash = width * 0.025;
        s.cutGap = width * 0.015;
    }
    return s;
}

QSize templateThumbnailSize(const TemplateCatalogEntry& entry, int maxWidth, int maxHeight)
{
    const QRectF box = templateSchematic(entry).viewBox;
    // An empty view box or a zero height bound returns the bounds unchanged, which also keeps the
    // division below from running on zero.
    if (box.width() <= 0 || box.height() <= 0 || maxHeight <= 0)
        return {maxWidth, maxHeight};
    const double aspect = box.width() / box.height();
    // A box wider than the bounds' ratio takes the full width: 1800 x 1200 into 150 x 180 has
    // aspect 1.5, above 0.833, so the result is 150 x 100.
    if (aspect >= static_cast<double>(maxWidth) / maxHeight)
        return {maxWidth, static_cast<int>(std::lround(maxWidth / aspect))};
    return {static_cast<int>(std::lround(maxHeight * aspect)), maxHeight};
}

void paintTemplateSchematic(QPainter& painter, const TemplateSchematic& s, const QRectF& target)
{
    const QRectF& box = s.viewBox;
    if (box.width() <= 0 || box.height() <= 0 || target.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // One scale for both axes keeps the aspect; the drawn box is centred in the target, leaving
    // empty bands on the longer side.
    const double scale = std::min(target.width() / box.width(), target.height() / box.height());
    const QRectF drawn(target.center().x() - box.width() * scale / 2, target.center().y() - box.height() * scale / 2,
        box.width() * scale, box.height() * scale);
    // Clipped as an image is, to its view box; a whole-pixel rectangle set
    // before the scaling keeps the clip a cheap one.
    painter.setClipRect(drawn.toAlignedRect(), Qt::IntersectClip);
    // Applied in reverse order to each point: the view box's top-left, which is negative when
    // turned zones stick out, moves to the origin, then the scale applies, then the drawn box's
    // corner.
    painter.translate(drawn.topLeft());
    painter.scale(scale, scale);
    painter.translate(-box.topLeft());

    painter.fillRect(s.canvas, s.background);
    QPen outline(ZONE_OUTLINE, s.outlineWidth);
    outline.setJoinStyle(Qt::MiterJoin);
    for (const TemplateSchematicZone& zone : s.zones) {
        // Saved and restored around each zone so one zone's rotation does not carry over to the
        // next.
        painter.save();
        const QPointF c = zone.rect.center();
        painter.translate(c);
        painter.rotate(zone.rotation);
        painter.translate(-c);
        painter.setPen(outline);
        painter.setBrush(ZONE_FILL);
        painter.drawPath(zonePath(zone));
        painter.restore();
    }
    if (s.cutLine && s.cutWidth > 0) {
        // QPen dash patterns are counted in pen widths, hence the division: a 45 px dash at a 14.4
        // px pen is about 3.1 widths.
        QPen cut(cssToQColor("rgba(255,255,255,0.6)"), s.cutWidth, Qt::CustomDashLine, Qt::FlatCap);
        cut.setDashPattern({s.cutDash / s.cutWidth, s.cutGap / s.cutWidth});
        painter.setPen(cut);
        painter.drawLine(*s.cutLine);
    }
    painter.restore();
}

void paintTemplateThumbnail(QPainter& painter, const TemplateCatalogEntry& entry, const QRectF& target)
{
    paintTemplateSchematic(painter, templateSchematic(entry), target);
}

QPixmap templateSchematicRaster(const TemplateSchematic& schematic, QSize size, qreal devicePixelRatio)
{
    // The backing store is sized in device pixels, 150 x 100 at ratio 2 giving 300 x 200, while
    // the painter keeps working in logical pixels.
    QPixmap raster((QSizeF(size) * devicePixelRatio).toSize());
    raster.setDevicePixelRatio(devicePixelRatio);
    // Cleared to transparent so the corners outside the rounded clip stay see-through.
    raster.fill(Qt::transparent);
    QPainter painter(&raster);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(QPointF(0, 0), QSizeF(size));
    QPainterPath clip;
    clip.addRoundedRect(area, CLIP_RADIUS, CLIP_RADIUS);
    painter.setClipPath(clip);
    paintTemplateSchematic(painter, schematic, area);
    return raster;
}

} // namespace vellumo
