/*
 * Writes mask zones as JSON. Each zone becomes an object whose contour and frame points are
 * two-element [x, y] arrays, and maskZonesText gathers the zones into one array of text.
 */
#include "live/MaskZone.h"

#include "core/JsonWriter.h"

namespace vellumo {

namespace {

Json point(const MaskZonePoint& p)
{
    return Json::array({p.x, p.y});
}

} // namespace

Json MaskZone::toJson() const
{
    Json outline = Json::array();
    for (const MaskZonePoint& p : contour)
        outline.push_back(point(p));
    Json frame = Json::object();
    frame["centre"] = point(cadre.centre);
    frame["largeur"] = cadre.largeur;
    frame["hauteur"] = cadre.hauteur;
    frame["angle"] = cadre.angle;

    Json zone = Json::object();
    zone["bounds"] = Json::array({bounds[0], bounds[1], bounds[2], bounds[3]});
    zone["width"] = width;
    zone["height"] = height;
    zone["aspect_ratio"] = aspectRatio;
    zone["contour"] = std::move(outline);
    zone["cadre"] = std::move(frame);
    zone["empilement"] = empilement;
    return zone;
}

QByteArray maskZonesText(const std::vector<MaskZone>& zones)
{
    Json list = Json::array();
    for (const MaskZone& z : zones)
        list.push_back(z.toJson());
    // An indent of 0 is passed to toJsonText, which gives the compact array the upload field
    // expects.
    return QByteArray::fromStdString(toJsonText(list, 0));
}

} // namespace vellumo
