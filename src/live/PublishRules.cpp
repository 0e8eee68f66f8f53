/*
 * Decides which capture modes a layout may be published in and describes its photo windows to the
 * live engine. geometrieDesZones does the core work. Each visible photo zone's outline, with its
 * rounded corners and rotation, is shifted and clipped to each sheet half, boxed to whole pixels,
 * cleared of slivers and sorted by area. analyserZones keeps only the boxes, while zonesDeclarees
 * adds rounded contours, frames, angles and drawing order; both run problemesDesZones over the
 * boxes in that sorted order. zonesPourMoteur passes zonesDeclarees' zones on only when
 * versionAuMoins accepts the engine and touching zones are the only problem.
 */
#include "live/PublishRules.h"

#include "document/LayerModel.h"
#include "document/PrintFormats.h"
#include "render/StyleFunctions.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vellumo {

// modesPourContenu filters this array without reordering it, so the dialog lists the modes in this
// order.
const std::array<PublishMode, 5> PUBLISH_MODES{{
    {CaptureMode::PhotoNoAi, "publish.mode.photoNoAi"},
    {CaptureMode::PhotoIa, "publish.mode.photoIa"},
    {CaptureMode::Gif, "publish.mode.gif"},
    {CaptureMode::Boomerang, "publish.mode.boomerang"},
    {CaptureMode::Video, "publish.mode.video"},
}};

namespace {

bool isMovingMode(CaptureMode mode)
{
    return mode == CaptureMode::Gif || mode == CaptureMode::Boomerang || mode == CaptureMode::Video;
}

// Nearest whole pixel, halves up.
int roundPixel(double v)
{
    // Because this is floor(v + 0.5), -2.5 gives -2 and 2.5 gives 3.
    return static_cast<int>(std::floor(v + 0.5));
}

using Polygon = std::vector<QPointF>;

// One side of a clip rectangle: which points are inside, and where a segment
// crosses it.
template <typename Inside, typename Cross>
Polygon clipSide(const Polygon& in, Inside inside, Cross cross)
{
    // One clipping pass against one side. For each edge from the previous point to the current
    // one: entering adds the crossing and then the point, staying inside adds the point, leaving
    // adds only the crossing, and staying outside adds nothing. An input that is empty or wholly
    // outside gives an empty polygon.
    Polygon out;
    if (in.empty())
        return out;
    out.reserve(in.size() + 4);
    // Starting from the last point makes the first edge the closing one, so the polygon stays
    // closed.
    QPointF prev = in.back();
    bool prevIn = inside(prev);
    for (const QPointF& p : in) {
        const bool pIn = inside(p);
        if (pIn) {
            if (!prevIn)
                out.push_back(cross(prev, p));
            out.push_back(p);
        } else if (prevIn) {
            out.push_back(cross(prev, p));
        }
        prev = p;
        prevIn = pIn;
    }
    return out;
}

QPointF crossX(const QPointF& a, const QPointF& b, double x)
{
    // This is only called for an edge with one end on each side of the line, so the two x values
    // differ. From (0,0) to (10,20) across x = 5, t = 0.5 and the result is (5,10).
    const double t = (x - a.x()) / (b.x() - a.x());
    return {x, a.y() + t * (b.y() - a.y())};
}

QPointF crossY(const QPointF& a, const QPointF& b, double y)
{
    const double t = (y - a.y()) / (b.y() - a.y());
    return {a.x() + t * (b.x() - a.x()), y};
}

Polygon clipToRect(Polygon poly, double x0, double y0, double x1, double y1)
{
    // Each pass clips the previous pass's output, so a point survives only if it lies within all
    // four sides.
    poly = clipSide(poly, [&](const QPointF& p) { return p.x() >= x0; },
        [&](const QPointF& a, const QPointF& b) { return crossX(a, b, x0); });
    poly = clipSide(poly, [&](const QPointF& p) { return p.x() <= x1; },
        [&](const QPointF& a, const QPointF& b) { return crossX(a, b, x1); });
    poly = clipSide(poly, [&](const QPointF& p) { return p.y() >= y0; },
        [&](const QPointF& a, const QPointF& b) { return crossY(a, b, y0); });
    poly = clipSide(poly, [&](const QPointF& p) { return p.y() <= y1; },
        [&](const QPointF& a, const QPointF& b) { return crossY(a, b, y1); });
    return poly;
}

double radians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

// The angles of a rounded corner's arc from `start` over 90°: every 5°, plus
// the multiples of 90° it passes, so that the box of a turned zone is exact.
std::vector<double> arcAngles(double start)
{
    // Example: a start of 212° samples 212°, 217°, … 302°. 270° lies in that range but is not a
    // sample, so it is added. A start that is a multiple of 90° adds nothing, because its
    // multiples are already samples.
    constexpr double tolerance = 1e-9;
    std::vector<double> angles;
    angles.reserve(22);
    for (int i = 0; i <= 18; ++i)
        angles.push_back(start + 90.0 * i / 18.0);
    const double end = start + 90.0;
    for (double k = std::ceil((start - tolerance) / 90.0); k * 90.0 <= end + tolerance; k += 1) {
        const double a = k * 90.0;
        const bool known = std::any_of(angles.begin(), angles.end(), [&](double b) { return std::abs(a - b) <= tolerance; });
        if (!known)
            angles.push_back(a);
    }
    std::sort(angles.begin(), angles.end());
    return angles;
}

// The outline of a zone inside its border, turned about its centre.
Polygon zoneOutline(const Element& zone, double border, double innerW, double innerH)
{
    // The radii are measured inside the border. When two neighbouring radii together are longer
    // than their side, all four are scaled by the smallest such ratio: innerW 100 with topLeft +
    // topRight = 150 gives f ≈ 0.667. A zero sum counts as 1 so that nothing is divided by zero.
    CornerRadii r = cornerRadiiOf(zone).inset(border);
    auto quotient = [](double length, double sum) { return sum == 0 ? 1.0 : length / sum; };
    const double f = std::min({1.0, quotient(innerW, r.topLeft + r.topRight), quotient(innerW, r.bottomLeft + r.bottomRight),
        quotient(innerH, r.topLeft + r.bottomLeft), quotient(innerH, r.topRight + r.bottomRight)});
    r.topLeft *= f;
    r.topRight *= f;
    r.bottomRight *= f;
    r.bottomLeft *= f;

    const double rotation = zone.rotation();
    const QPointF centre(zone.x() + zone.width() / 2, zone.y() + zone.height() / 2);
    const double c = std::cos(radians(rotation));
    const double s = std::sin(radians(rotation));
    // Local coordinates are relative to the centre; positive angles turn
    // clockwise because y points down.
    auto place = [&](double lx, double ly) { return QPointF(centre.x() + lx * c - ly * s, centre.y() + lx * s + ly * c); };

    const double hw = innerW / 2;
    const double hh = innerH / 2;
    struct Corner
    {
        double radius;
        double px, py; // the sharp corner
        double sx, sy; // direction from the corner to its arc's centre
        double startAngle;
    };
    // The corners run clockwise on the page. With y pointing down, 180° points left and 270°
    // points up, so the top-left arc runs from its left side to its top and each arc starts where
    // the previous side ends.
    const Corner corners[4] = {
        {r.topLeft, -hw, -hh, 1, 1, 180},
        {r.topRight, hw, -hh, -1, 1, 270},
        {r.bottomRight, hw, hh, -1, -1, 0},
        {r.bottomLeft, -hw, hh, 1, -1, 90},
    };
    Polygon outline;
    outline.reserve(4 * 22);
    for (const Corner& k : corners) {
        // A corner without a radius adds just its turned sharp point.
        if (k.radius <= 0) {
            outline.push_back(place(k.px, k.py));
            continue;
        }
        // The arc centre is turned with the zone, and adding the rotation to the arc's angles
        // turns its points the same way, so they land directly in page coordinates.
        const QPointF arcCentre = place(k.px + k.sx * k.radius, k.py + k.sy * k.radius);
        for (double a : arcAngles(k.startAngle + rotation))
            outline.emplace_back(arcCentre.x() + k.radius * std::cos(radians(a)),
                arcCentre.y() + k.radius * std::sin(radians(a)));
    }
    return outline;
}

int boxWidth(const ZoneBox& b)
{
    return b[2] - b[0];
}
int boxHeight(const ZoneBox& b)
{
    return b[3] - b[1];
}

// Gives the outline's bounding box rounded to whole pixels, with width x1 - x0. It gives nothing
// for an empty outline or one that rounds to less than a pixel either way.
std::optional<ZoneBox> boxOf(const Polygon& poly)
{
    if (poly.empty())
        return std::nullopt;
    double x0 = poly[0].x(), x1 = x0, y0 = poly[0].y(), y1 = y0;
    for (const QPointF& p : poly) {
        x0 = std::min(x0, p.x());
        x1 = std::max(x1, p.x());
        y0 = std::min(y0, p.y());
        y1 = std::max(y1, p.y());
    }
    const ZoneBox box{roundPixel(x0), roundPixel(y0), roundPixel(x1), roundPixel(y1)};
    if (boxWidth(box) < 1 || boxHeight(box) < 1)
        return std::nullopt;
    return box;
}

struct Half
{
    // shift is zero for the first half; for the second half it is added to an outline before
    // clipping.
    QRectF clip;
    QPointF shift;
};

QString digitsWithoutLeadingZeros(const QString& group)
{
    qsizetype i = 0;
    // Removes leading zeros but keeps the last digit: "007" gives "7" and "000" gives "0".
    while (i + 1 < group.size() && group[i] == u'0')
        ++i;
    return group.mid(i);
}

std::optional<QStringList> versionGroups(const QString& text)
{
    // "v1.2.3" gives 1, 2, 3, while "12" and "1.2-beta" give nothing.
    static const QRegularExpression form(QStringLiteral("^v?(\\d+(?:\\.\\d+)+)$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).split(u'.');
}

} // namespace

std::vector<PublishMode> modesPourContenu(ContentType contentType)
{
    std::vector<PublishMode> out;
    for (const PublishMode& row : PUBLISH_MODES)
        if (contentType != ContentType::Video || isMovingMode(row.mode))
            out.push_back(row);
    return out;
}

bool conseilMasqueVideo(ContentType contentType, CaptureMode mode)
{
    return contentType == ContentType::Layout && isMovingMode(mode);
}

bool nombreDeZonesAccepte(CaptureMode mode, int count)
{
    switch (mode) {
    case CaptureMode::PhotoNoAi:
        return count >= 1;
    case CaptureMode::PhotoIa:
        return count >= 1 && count <= 2;
    case CaptureMode::Gif:
    case CaptureMode::Boomerang:
    case CaptureMode::Video:
    case CaptureMode::VideoHd:
        return count == 1;
    }
    return true;
}

std::vector<LiveEvent> evenementsProposes(const std::vector<LiveEvent>& events)
{
    std::vector<LiveEvent> out;
    for (const LiveEvent& e : events)
        if (e.status != QLatin1String("archived") && !e.isBundled)
            out.push_back(e);
    return out;
}

QString toString(ZoneProblem::Type type)
{
    switch (type) {
    case ZoneProblem::Type::Aucune:
        return QStringLiteral("aucune");
    case ZoneProblem::Type::TropNombreuses:
        return QStringLiteral("trop_nombreuses");
    case ZoneProblem::Type::Zone1TropPetite:
        return QStringLiteral("zone1_trop_petite");
    case ZoneProblem::Type::TropPetite:
        return QStringLiteral("trop_petite");
    case ZoneProblem::Type::SeTouchent:
        return QStringLiteral("se_touchent");
    }
    return {};
}

std::vector<ZonePercee> geometrieDesZones(const Template& layout)
{
    const Canvas& canvas = layout.canvas;
    const double w = canvas.width();
    const double h = canvas.height();
    std::vector<Half> halves;
    // A mirrored two-cut sheet gives two halves, and the second half shifts each outline onto the
    // copy drawn there. Any other sheet is a single unshifted half covering the whole canvas.
    if (const auto mirroring = twoCutMirroring(canvas)) {
        halves.push_back({mirroring->firstHalf, QPointF()});
        halves.push_back({mirroring->secondHalf, mirroring->shift});
    } else {
        halves.push_back({QRectF(0, 0, w, h), QPointF()});
    }

    const std::vector<size_t> order = stackingOrder(layout.elements);
    std::vector<int> rank(layout.elements.size());
    for (size_t r = 0; r < order.size(); ++r)
        rank[order[r]] = static_cast<int>(r);
    const int elementCount = static_cast<int>(layout.elements.size());

    std::vector<ZonePercee> pieces;
    for (size_t i = 0; i < layout.elements.size(); ++i) {
        const Element& zone = layout.elements[i];
        if (!zone.is(ElementType::PhotoZone) || !isElementVisible(zone, layout.folderList()))
            continue;
        // A negative border counts as none. The negated tests below also skip a NaN size.
        const double border = std::max(zone.borderWidth(), 0.0);
        const double innerW = zone.width() - 2 * border;
        const double innerH = zone.height() - 2 * border;
        if (!(innerW > 0) || !(innerH > 0))
            continue;
        const Polygon outline = zoneOutline(zone, border, innerW, innerH);
        const QPointF centre(zone.x() + zone.width() / 2, zone.y() + zone.height() / 2);

        std::vector<ZonePercee> ofZone;
        for (size_t half = 0; half < halves.size(); ++half) {
            const Half& hf = halves[half];
            // Shifting before clipping means the second half's copy is cut by that half's own
            // rectangle.
            Polygon moved = outline;
            for (QPointF& p : moved)
                p += hf.shift;
            Polygon clipped = clipToRect(std::move(moved), hf.clip.left(), hf.clip.top(), hf.clip.right(), hf.clip.bottom());
            const auto box = boxOf(clipped);
            if (!box)
                continue;
            ZonePercee piece;
            piece.bornes = *box;
            piece.reste = std::move(clipped);
            piece.cadre = {centre.x() + hf.shift.x(), centre.y() + hf.shift.y(), innerW, innerH, zone.rotation()};
            // With 10 elements, a zone of rank 3 gets 3 in the first half and 13 in the second, so
            // every first-half piece comes first.
            piece.ordreDePercage = static_cast<int>(half) * elementCount + rank[i];
            ofZone.push_back(std::move(piece));
        }
        // Slivers of a zone cut at the middle of a sheet are no window of
        // their own when the zone has a real one.
        const bool hasLarge = std::any_of(ofZone.begin(), ofZone.end(),
            [](const ZonePercee& p) { return boxWidth(p.bornes) >= 100 && boxHeight(p.bornes) >= 100; });
        for (ZonePercee& p : ofZone)
            if (!hasLarge || std::min(boxWidth(p.bornes), boxHeight(p.bornes)) >= 20)
                pieces.push_back(std::move(p));
    }

    // The sort is stable, so pieces that tie on area, y0 and x0 keep their zone and half order.
    // Areas are 64-bit products so that large boxes do not overflow an int.
    std::stable_sort(pieces.begin(), pieces.end(), [](const ZonePercee& a, const ZonePercee& b) {
        const qint64 areaA = qint64(boxWidth(a.bornes)) * boxHeight(a.bornes);
        const qint64 areaB = qint64(boxWidth(b.bornes)) * boxHeight(b.bornes);
        if (areaA != areaB)
            return areaA > areaB;
        if (a.bornes[1] != b.bornes[1])
            return a.bornes[1] > b.bornes[1];
        return a.bornes[0] > b.bornes[0];
    });
    return pieces;
}

std::vector<ZoneProblem> problemesDesZones(const std::vector<ZoneBox>& boxes)
{
    using T = ZoneProblem::Type;
    std::vector<ZoneProblem> out;
    if (boxes.empty()) {
        // With no boxes, Aucune is the only problem reported.
        out.push_back({T::Aucune});
        return out;
    }
    // Having too many boxes does not stop the size and touching checks.
    if (boxes.size() > 12) {
        ZoneProblem p{T::TropNombreuses};
        p.nombre = static_cast<int>(boxes.size());
        out.push_back(p);
    }
    for (size_t i = 0; i < boxes.size(); ++i) {
        // The first box, which is the largest after the sort, needs 200 by 200 pixels; the others
        // need 100 by 100.
        const int minimum = i == 0 ? 200 : 100;
        if (boxWidth(boxes[i]) >= minimum && boxHeight(boxes[i]) >= minimum)
            continue;
        ZoneProblem p{i == 0 ? T::Zone1TropPetite : T::TropPetite};
        p.index = static_cast<int>(i);
        p.bornes = boxes[i];
        out.push_back(p);
    }
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size(); ++j) {
            const ZoneBox& a = boxes[i];
            const ZoneBox& b = boxes[j];
            // Intervals are closed, so boxes that share only an edge (a's x1 equal to b's x0)
            // count as touching. Each pair is reported once.
            if (a[0] <= b[2] && b[0] <= a[2] && a[1] <= b[3] && b[1] <= a[3]) {
                ZoneProblem p{T::SeTouchent};
                p.a = static_cast<int>(i);
                p.b = static_cast<int>(j);
                out.push_back(p);
            }
        }
    return out;
}

AnalyseDesZones analyserZones(const Template& layout)
{
    AnalyseDesZones out;
    for (const ZonePercee& p : geometrieDesZones(layout))
        out.zones.push_back(p.bornes);
    out.problemes = problemesDesZones(out.zones);
    return out;
}

double arrondiDecimal(double value, int decimals)
{
    // For example, 0.125 rounded to 2 places gives floor(13)/100 = 0.13, and -1.5 rounded to 0
    // places gives -1.
    const double scale = std::pow(10.0, decimals);
    const double r = std::floor(value * scale + 0.5) / scale;
    return r == 0 ? 0.0 : r; // never -0
}

ZonesDeclarees zonesDeclarees(const Template& layout)
{
    const std::vector<ZonePercee> pieces = geometrieDesZones(layout);
    // empilement[i] is piece i's place in drawing order: pieces with orders 13, 2 and 7 get 2, 0
    // and 1.
    std::vector<size_t> byOrder(pieces.size());
    for (size_t i = 0; i < byOrder.size(); ++i)
        byOrder[i] = i;
    std::stable_sort(byOrder.begin(), byOrder.end(),
        [&](size_t a, size_t b) { return pieces[a].ordreDePercage < pieces[b].ordreDePercage; });
    std::vector<int> empilement(pieces.size());
    for (size_t r = 0; r < byOrder.size(); ++r)
        empilement[byOrder[r]] = static_cast<int>(r);

    ZonesDeclarees out;
    std::vector<ZoneBox> boxes;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const ZonePercee& p = pieces[i];
        boxes.push_back(p.bornes);
        MaskZone z;
        z.bounds = p.bornes;
        z.width = boxWidth(p.bornes);
        z.height = boxHeight(p.bornes);
        // boxOf never keeps a box under one pixel high, so the height is not zero here; a 300×200
        // box gives 1.5.
        z.aspectRatio = arrondiDecimal(double(z.width) / z.height, 3);
        // Points are rounded to hundredths, and any point that equals the one before it after
        // rounding is dropped.
        for (const QPointF& q : p.reste) {
            const MaskZonePoint point{arrondiDecimal(q.x(), 2), arrondiDecimal(q.y(), 2)};
            if (z.contour.empty() || !(z.contour.back() == point))
                z.contour.push_back(point);
        }
        // The contour is closed implicitly, so trailing copies of the first point are removed.
        while (z.contour.size() > 1 && z.contour.back() == z.contour.front())
            z.contour.pop_back();
        z.cadre.centre = {arrondiDecimal(p.cadre.cx, 2), arrondiDecimal(p.cadre.cy, 2)};
        z.cadre.largeur = arrondiDecimal(p.cadre.largeur, 2);
        z.cadre.hauteur = arrondiDecimal(p.cadre.hauteur, 2);
        // Brings the angle into [-180, 180): 190 gives 10 and then -170, -190 gives -10, then 350,
        // then 170, and 180 gives -180.
        double turned = std::fmod(p.cadre.rotation + 180.0, 360.0);
        if (turned < 0)
            turned += 360.0;
        double angle = arrondiDecimal(turned - 180.0, 4);
        if (angle >= 180.0)
            angle -= 360.0;
        z.cadre.angle = angle;
        z.empilement = empilement[i];
        out.zones.push_back(std::move(z));
    }
    out.problemes = problemesDesZones(boxes);
    return out;
}

bool versionAuMoins(const std::optional<QString>& version, const QString& minimum)
{
    if (!version)
        return false;
    const auto a = versionGroups(*version);
    const auto b = versionGroups(minimum);
    if (!a || !b)
        return false;
    // A missing group counts as 0, so "1.2" equals "1.2.0". Digit strings of equal length compare
    // correctly as text, and "0.9.100" beats "0.9.38" because its third group is longer.
    const qsizetype n = std::max(a->size(), b->size());
    for (qsizetype i = 0; i < n; ++i) {
        // Compared as numbers of any length: fewer digits is smaller.
        const QString x = i < a->size() ? digitsWithoutLeadingZeros(a->at(i)) : QStringLiteral("0");
        const QString y = i < b->size() ? digitsWithoutLeadingZeros(b->at(i)) : QStringLiteral("0");
        if (x.size() != y.size())
            return x.size() > y.size();
        const int c = QString::compare(x, y);
        if (c != 0)
            return c > 0;
    }
    return true;
}

std::optional<std::vector<MaskZone>> zonesPourMoteur(const Template& layout, const std::optional<QString>& version)
{
    if (!versionAuMoins(version, QString::fromLatin1(VERSION_ZONES_MOTEUR)))
        return std::nullopt;
    ZonesDeclarees declared = zonesDeclarees(layout);
    // Any problem other than touching zones sends no zones, and that includes Aucune.
    for (const ZoneProblem& p : declared.problemes)
        if (p.type != ZoneProblem::Type::SeTouchent)
            return std::nullopt;
    return std::move(declared.zones);
}

QString nomFichierMasque(const QString& projectName, qint64 nowMs)
{
    QString safe;
    safe.reserve(projectName.size());
    // Only ASCII letters, digits, '_' and '-' are kept, one UTF-16 unit at a time, so "Mariage
    // Léa" becomes "Mariage_L_a". The name is cut to 40 characters after this replacement.
    for (const QChar ch : projectName) {
        const char16_t u = ch.unicode();
        const bool keep = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_'
            || u == u'-';
        safe.append(keep ? ch : QChar(u'_'));
    }
    return QStringLiteral("mask_") + safe.left(40) + u'_' + QString::number(nowMs) + QStringLiteral(".png");
}

} // namespace vellumo
