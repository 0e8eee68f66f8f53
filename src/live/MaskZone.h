#pragma once

// The wire form of one photo window pierced in a mask, sent with the mask
// as compact JSON. The values arrive computed and rounded; this only writes
// them in the engine's field order.

#include "core/Json.h"

#include <QByteArray>

#include <array>
#include <vector>

namespace vellumo {

struct MaskZonePoint
{
    double x = 0;
    double y = 0;
    friend bool operator==(const MaskZonePoint&, const MaskZonePoint&) = default;
};

// The whole window as drawn on the layout, before any clipping.
struct MaskZoneCadre
{
    MaskZonePoint centre;
    double largeur = 0; // inside the border
    double hauteur = 0;
    double angle = 0;   // degrees in [-180, 180)
    friend bool operator==(const MaskZoneCadre&, const MaskZoneCadre&) = default;
};

struct MaskZone
{
    std::array<int, 4> bounds{}; // x0, y0, x1, y1
    int width = 0;               // x1 - x0
    int height = 0;              // y1 - y0
    double aspectRatio = 0;
    std::vector<MaskZonePoint> contour; // clockwise, not closed
    MaskZoneCadre cadre;
    int empilement = 0;                 // stacking rank, 0 = lowest

    Json toJson() const;
    friend bool operator==(const MaskZone&, const MaskZone&) = default;
};

// The "zones" field of an upload: a compact JSON array.
QByteArray maskZonesText(const std::vector<MaskZone>& zones);

} // namespace vellumo
