#include "editor/state/FormatAdaptation.h"

#include "document/LayerModel.h"

#include <algorithm>
#include <cmath>

namespace vellumo {

namespace {

constexpr double COVER_SPARE = 1.01;
constexpr double EMPTY_INTERVAL = 1e-9;
constexpr double DEFAULT_FONT_SIZE = 48;
// A two-cut target's zones fit in one half when their bounding box spans at
// most this share of the canvas side.
constexpr double HALF_SHEET_SHARE = 0.55;

Element placed(const Element& e, double x, double y, double width, double height)
{
    return e.with(Patch().set("x", x).set("y", y).set("width", width).set("height", height));
}

// Scaled to cover a W x H canvas with 1 % to spare, centred on it.
Element coverCanvas(const Element& e, double W, double H)
{
    double width = W * COVER_SPARE;
    double height = H * COVER_SPARE;
    if (e.width() > 0 && e.height() > 0) {
        const double scale = std::max(W / e.width(), H / e.height()) * COVER_SPARE;
        width = e.width() * scale;
        height = e.height() * scale;
    }
    return placed(e, (W - width) / 2, (H - height) / 2, width, height);
}

Element scaledText(const Element& e, double factor)
{
    if (!e.is(ElementType::Text))
        return e;
    return e.with(Patch().set("fontSize", e.numberOr("fontSize", DEFAULT_FONT_SIZE) * factor));
}

Element withoutFolder(const Element& e)
{
    return e.has("folderId") ? e.with(Patch().unset("folderId")) : e;
}

struct Band
{
    double top;
    double bottom;
};

// The band of the photo zones as fractions of the height of the span from
// `spanTop` down `spanHeight` pixels (the canvas, or the work area the
// design is laid in).
std::optional<Band> zoneBand(const Template& t, double spanTop, double spanHeight)
{
    std::optional<Band> band;
    for (const Element& e : t.elements) {
        if (!e.is(ElementType::PhotoZone))
            continue;
        const double top = (e.y() - spanTop) / spanHeight;
        const double bottom = (e.y() + e.height() - spanTop) / spanHeight;
        band = band ? Band{std::min(band->top, top), std::max(band->bottom, bottom)} : Band{top, bottom};
    }
    return band;
}

// The vertical mapping of adaptToLayout: the source's zone band goes onto the
// target's; above and below it, a blend that is linear midway and keeps the
// distance to the nearer edge (at the horizontal scale) near the edges.
class VerticalMapping
{
public:
    VerticalMapping(std::optional<Band> from, std::optional<Band> to, double q)
        : m_identity(!from || !to)
        , m_from(from.value_or(Band{0, 1}))
        , m_to(to.value_or(Band{0, 1}))
        , m_q(q)
    {
    }

    double operator()(double f) const
    {
        if (m_identity)
            return f;
        if (f > m_from.top && f <= m_from.bottom) {
            const double span = m_from.bottom - m_from.top;
            if (span <= EMPTY_INTERVAL)
                return m_to.top;
            return m_to.top + (f - m_from.top) / span * (m_to.bottom - m_to.top);
        }
        if (f <= m_from.top)
            return interval(f, 0, m_from.top, 0, m_to.top);
        return interval(f, m_from.bottom, 1, m_to.bottom, 1);
    }

private:
    double interval(double f, double s0, double s1, double u0, double u1) const
    {
        if (s1 - s0 <= EMPTY_INTERVAL)
            return u0;
        // Past the canvas edge (an element hanging off it) the position is
        // taken at the edge for the blend: only the edge-anchored value counts.
        const double w = std::clamp((f - s0) / (s1 - s0), 0.0, 1.0);
        const double linear = u0 + w * (u1 - u0);
        const double anchored = w < 0.5 ? u0 + (f - s0) * m_q : u1 - (s1 - f) * m_q;
        const double c = std::abs(2 * w - 1);
        return (1 - c) * linear + c * anchored;
    }

    bool m_identity;
    Band m_from;
    Band m_to;
    double m_q;
};

// A rotation of 0, 90, 180 or 270 degrees once reduced to 0..359; empty otherwise.
std::optional<int> quarterTurn(double rotation)
{
    double r = std::fmod(rotation, 360.0);
    if (r < 0)
        r += 360;
    for (int q : {0, 90, 180, 270}) {
        if (std::abs(r - q) < 1e-9)
            return q;
    }
    if (std::abs(r - 360) < 1e-9)
        return 0;
    return std::nullopt;
}

bool isEdgeMappedShape(const Element& e)
{
    if (!e.is(ElementType::Shape))
        return false;
    const std::string shape = e.stringOr("shapeType", "");
    return (shape == "rectangle" || shape == "line") && quarterTurn(e.rotation()).has_value();
}

const char* const ZONE_STYLE_FIELDS[] = {
    "backgroundColor", "borderColor", "borderStyle", "borderWidth", "shadowEnabled",
    "shadowColor", "shadowOffsetX", "shadowOffsetY", "shadowBlur",
};

void copyOrRemove(Patch& patch, const Record& from, const char* key)
{
    if (const Json* value = from.get(key))
        patch.set(key, *value);
    else
        patch.unset(key);
}

} // namespace

bool isBackgroundLike(const Element& element, double canvasWidth, double canvasHeight)
{
    if (!element.is(ElementType::Image))
        return false;
    return element.isBackground()
        || element.width() * element.height() >= BACKGROUND_AREA_SHARE * canvasWidth * canvasHeight;
}

Template adaptToSize(const Template& source, const AdaptOptions& options)
{
    const double W0 = source.canvas.width();
    const double H0 = source.canvas.height();
    const double W1 = options.width;
    const double H1 = options.height;
    const double k = std::sqrt((W1 / W0) * (H1 / H0));

    const bool twoCut = options.twoCutEnabled.value_or(false);
    Patch canvasPatch;
    canvasPatch.set("width", W1).set("height", H1).set("twoCutEnabled", twoCut);
    if (!twoCut)
        canvasPatch.set("twoCutMirror", false);

    Template result;
    result.id = source.id;
    result.name = source.name;
    result.contentType = options.contentType.value_or(source.contentType);
    result.canvas = source.canvas.with(canvasPatch);
    result.foreignElements = source.foreignElements;

    Template context;
    context.canvas = result.canvas;

    result.elements.reserve(source.elements.size());
    for (const Element& e : source.elements) {
        if (isBackgroundLike(e, W0, H0)) {
            std::optional<Element> resolved;
            if (options.resolveBackground)
                resolved = options.resolveBackground(&e, context);
            result.elements.push_back(withoutFolder(coverCanvas(resolved.value_or(e), W1, H1)));
            continue;
        }
        const double cx = (e.x() + e.width() / 2) / W0;
        const double cy = (e.y() + e.height() / 2) / H0;
        const double width = e.width() * k;
        const double height = e.height() * k;
        result.elements.push_back(
            withoutFolder(scaledText(placed(e, cx * W1 - width / 2, cy * H1 - height / 2, width, height), k)));
    }
    return result;
}

Template adaptToScreen(const Template& source, const AdaptOptions& options)
{
    Template kept = source;
    std::erase_if(kept.elements, [](const Element& e) {
        return e.is(ElementType::PhotoZone) || e.is(ElementType::Text);
    });
    AdaptOptions screenOptions = options;
    screenOptions.contentType = options.contentType.value_or(ContentType::Screen);
    return adaptToSize(kept, screenOptions);
}

std::string_view toString(LayoutMatch match)
{
    switch (match) {
    case LayoutMatch::Exact: return "exact";
    case LayoutMatch::Proche: return "proche";
    case LayoutMatch::Eloigne: return "eloigne";
    }
    return "eloigne";
}

LayoutMatch layoutMatchQuality(const LayoutDescriptor& a, const LayoutDescriptor& b)
{
    if (a.portrait != b.portrait || a.twoCut != b.twoCut)
        return LayoutMatch::Eloigne;
    if (!a.ligneBasse || !b.ligneBasse)
        return LayoutMatch::Proche;
    // A hair of tolerance so that 0.80 against 0.82 reads as the 0.02 it is.
    const double difference = std::abs(*a.ligneBasse - *b.ligneBasse);
    if (difference <= 0.02 + 1e-12)
        return LayoutMatch::Exact;
    if (difference <= 0.1 + 1e-12)
        return LayoutMatch::Proche;
    return LayoutMatch::Eloigne;
}

QRectF layoutWorkArea(const Template& target)
{
    const double W = target.canvas.width();
    const double H = target.canvas.height();
    const QRectF whole(0, 0, W, H);
    if (!target.canvas.twoCutEnabled())
        return whole;
    std::optional<QRectF> zones;
    for (const Element& e : target.elements) {
        if (!e.is(ElementType::PhotoZone))
            continue;
        const QRectF box(e.x(), e.y(), e.width(), e.height());
        zones = zones ? zones->united(box) : box;
    }
    if (!zones)
        return whole;
    if (zones->width() <= HALF_SHEET_SHARE * W)
        return zones->center().x() <= W / 2 ? QRectF(0, 0, W / 2, H) : QRectF(W / 2, 0, W / 2, H);
    if (zones->height() <= HALF_SHEET_SHARE * H)
        return zones->center().y() <= H / 2 ? QRectF(0, 0, W, H / 2) : QRectF(0, H / 2, W, H / 2);
    return whole;
}

Template adaptToLayout(const Template& source, const Template& target, const BackgroundResolver& resolveBackground)
{
    const double W0 = source.canvas.width();
    const double H0 = source.canvas.height();
    const double W1 = target.canvas.width();
    const double H1 = target.canvas.height();
    const QRectF area = layoutWorkArea(target);
    // The design is laid into the work area as it lies on its own sheet:
    // sizes follow the work area's width, or its height when the area is the
    // top or bottom half of a two-cut sheet. Taking the whole sheet's width
    // would give a strip full-sheet sizes that run across the cut.
    const double d = area.height() < H1 ? area.height() / H0 : area.width() / W0;
    // A source height fraction times q is the work-area height fraction that
    // keeps that scale, so what sits near an edge keeps its scaled distance.
    const double q = d * H0 / area.height();
    // The target's band is taken within the work area, where the mapping
    // places things: on a top or bottom half, fractions of the whole sheet
    // would put the band, and all that follows it, off the zones.
    const VerticalMapping mapY(zoneBand(source, 0, H0), zoneBand(target, area.y(), area.height()), q);

    std::vector<Element> placedElements;

    // The background first.
    const Element* background = nullptr;
    for (const Element& e : source.elements) {
        if (!e.is(ElementType::PhotoZone) && isBackgroundLike(e, W0, H0)) {
            background = &e;
            break;
        }
    }
    std::optional<Element> backgroundToPlace;
    if (resolveBackground)
        backgroundToPlace = resolveBackground(background, target);
    if (!backgroundToPlace && background)
        backgroundToPlace = *background;
    if (backgroundToPlace)
        placedElements.push_back(coverCanvas(*backgroundToPlace, W1, H1));

    // The target's zones, dressed like the source's first zone.
    const Element* sourceZone = nullptr;
    for (const Element& e : source.elements) {
        if (e.is(ElementType::PhotoZone)) {
            sourceZone = &e;
            break;
        }
    }
    std::vector<Element> targetZones;
    for (size_t i : stackingOrder(target.elements)) {
        const Element& zone = target.elements[i];
        if (!zone.is(ElementType::PhotoZone))
            continue;
        Patch style;
        if (sourceZone) {
            for (const char* key : ZONE_STYLE_FIELDS) {
                if (const Json* value = sourceZone->get(key))
                    style.set(key, *value);
            }
        }
        targetZones.push_back(style.empty() ? zone : zone.with(style));
    }

    bool zonesPlaced = false;
    for (size_t i : stackingOrder(source.elements)) {
        const Element& e = source.elements[i];
        if (&e == background)
            continue;
        if (e.is(ElementType::PhotoZone)) {
            if (!zonesPlaced) {
                placedElements.insert(placedElements.end(), targetZones.begin(), targetZones.end());
                zonesPlaced = true;
            }
            continue;
        }
        if (isEdgeMappedShape(e)) {
            // Map the edges of the box as it shows on the canvas.
            const bool turned = *quarterTurn(e.rotation()) % 180 != 0;
            const double shownWidth = turned ? e.height() : e.width();
            const double shownHeight = turned ? e.width() : e.height();
            const QPointF centre(e.x() + e.width() / 2, e.y() + e.height() / 2);
            const double left = area.x() + (centre.x() - shownWidth / 2) / W0 * area.width();
            const double right = area.x() + (centre.x() + shownWidth / 2) / W0 * area.width();
            const double top = area.y() + mapY((centre.y() - shownHeight / 2) / H0) * area.height();
            const double bottom = area.y() + mapY((centre.y() + shownHeight / 2) / H0) * area.height();
            const double width = turned ? bottom - top : right - left;
            const double height = turned ? right - left : bottom - top;
            const QPointF newCentre((left + right) / 2, (top + bottom) / 2);
            placedElements.push_back(placed(e, newCentre.x() - width / 2, newCentre.y() - height / 2, width, height));
            continue;
        }
        const double cx = area.x() + (e.x() + e.width() / 2) / W0 * area.width();
        const double cy = area.y() + mapY((e.y() + e.height() / 2) / H0) * area.height();
        const double width = e.width() * d;
        const double height = e.height() * d;
        placedElements.push_back(scaledText(placed(e, cx - width / 2, cy - height / 2, width, height), d));
    }
    if (!zonesPlaced)
        placedElements.insert(placedElements.end(), targetZones.begin(), targetZones.end());

    Template result;
    result.id = source.id;
    result.name = source.name;
    result.contentType = target.contentType;
    Patch canvasPatch;
    for (const char* key : {"backgroundColor", "backgroundGradient", "backgroundFill", "backgroundFond"})
        copyOrRemove(canvasPatch, source.canvas, key);
    result.canvas = target.canvas.with(canvasPatch);
    result.foreignElements = source.foreignElements;
    result.elements.reserve(placedElements.size());
    for (size_t z = 0; z < placedElements.size(); ++z)
        result.elements.push_back(withoutFolder(placedElements[z].with(Patch().set("zIndex", static_cast<std::int64_t>(z)))));
    return result;
}

} // namespace vellumo
