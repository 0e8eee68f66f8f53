#pragma once

// One ready-made layout of the index: its format, its family and its photo
// zones as fractions of the canvas. Built-in rows come from TEMPLATE_CATALOG;
// the template collections of the catalogue carry rows of the same shape.

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace vellumo {

struct TemplateZone
{
    // Fractions of the canvas width (x, w) and height (y, h).
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    // Degrees clockwise about the zone's centre, 0 to 360.
    double rotation = 0;
    // Corner radius as a fraction of the canvas width.
    std::optional<double> r;
    // Top-left, top-right, bottom-right, bottom-left radii, fractions of the
    // canvas width; used instead of `r` when the corners differ.
    std::optional<std::array<double, 4>> radii;
};

struct TemplateCatalogEntry
{
    std::string id;
    // The layout's own format, width first in its orientation ("7x5", "4x6",
    // "2x6"), or a video format id.
    std::string format;
    // One name for both orientations ("5x7" for 7x5 and 5x7).
    std::string paperSize;
    // "landscape", "portrait" or "strip"; collections may also say
    // "half-landscape" or "half-portrait".
    std::string orientation;
    int width = 0;
    int height = 0;
    int photoCount = 0;
    std::string bgColor = "#ffffff";
    bool twoCutEnabled = false;
    // Below the templates folder: "<format folder>/<id>.vlmdoc".
    std::string file;
    std::string source = "builtin";
    // The arrangement, shared by every format of one orientation class.
    std::string reference;
    // The family used to match layouts across formats.
    std::string groupe;
    bool chefDeGroupe = false;
    std::vector<std::string> tags;
    std::vector<TemplateZone> zones;
    // "video" on video layouts, absent on print layouts.
    std::optional<std::string> contentType;
    std::optional<std::string> videoFormat;
};

} // namespace vellumo
