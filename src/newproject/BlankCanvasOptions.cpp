/*
 * Checks blank-canvas sizes and builds the canvas choices a new project offers. Print choices are
 * the common and extended print formats, turned to the requested orientation. Screen and video
 * presets come from a fixed row table, and rows without their own label borrow size and label from
 * a format lookup. The presets are built once during static initialisation into
 * DIGITAL_CANVAS_PRESETS, whose first entry per kind gives the default digital canvas.
 */
#include "newproject/BlankCanvasOptions.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace vellumo {

namespace {

// A preset either names a format-table row (size and label come from it) or
// carries its own.
struct PresetRow
{
    DigitalCanvasKind kind;
    std::string_view id;
    int width = 0;
    int height = 0;
    std::string_view labelKey = {};

    // Every row with its own size also sets a label key, so an empty key is what marks a
    // table-backed row.
    bool fromFormatTable() const { return labelKey.empty(); }
};

constexpr PresetRow PRESET_ROWS[] = {
    {DigitalCanvasKind::Screen, "screen-landscape"},
    {DigitalCanvasKind::Screen, "screen-portrait"},
    {DigitalCanvasKind::Screen, "screen-4k", 3840, 2160, "digitalCanvas.uhdLandscape"},
    {DigitalCanvasKind::Screen, "screen-4k-portrait", 2160, 3840, "digitalCanvas.uhdPortrait"},
    {DigitalCanvasKind::Screen, "screen-720p", 1280, 720, "digitalCanvas.hd720"},
    {DigitalCanvasKind::Screen, "screen-4-3", 1024, 768, "digitalCanvas.screen43"},
    {DigitalCanvasKind::Video, "video-story"},
    {DigitalCanvasKind::Video, "video-square"},
    {DigitalCanvasKind::Video, "video-landscape"},
    {DigitalCanvasKind::Video, "video-portrait"},
    {DigitalCanvasKind::Video, "video-4k", 3840, 2160, "digitalCanvas.uhdLandscape"},
    {DigitalCanvasKind::Video, "video-story-720", 720, 1280, "digitalCanvas.story720"},
};

bool isWholeSideInBounds(double side)
{
    // isfinite rejects NaN and infinity before floor runs. The floor test rejects fractions:
    // 1200.5 fails and 1200.0 passes. Both bounds are inclusive, so 100 and 6000 pass.
    return std::isfinite(side) && std::floor(side) == side && side >= MIN_BLANK_CANVAS_SIDE && side <= MAX_BLANK_CANVAS_SIDE;
}

} // namespace

bool isValidCanvasSize(double width, double height)
{
    return isWholeSideInBounds(width) && isWholeSideInBounds(height);
}

std::vector<PrintBlankCanvas> printBlankCanvases(Orientation orientation)
{
    std::vector<PrintBlankCanvas> out;
    for (const PrintFormat& f : PRINT_FORMATS) {
        if (f.group != FormatGroup::Common && f.group != FormatGroup::Extended)
            continue;
        const QSizeF size = orientedSize(f, orientation);
        // The format's strip flag becomes twoCutEnabled, and the oriented sizes are cast to int.
        out.push_back({f.id, f.label,
            {static_cast<int>(size.width()), static_cast<int>(size.height()), f.isStrip}});
    }
    return out;
}

DigitalCanvasPresets buildDigitalCanvasPresets(const FormatLookup& lookup)
{
    DigitalCanvasPresets presets;
    for (const PresetRow& row : PRESET_ROWS) {
        DigitalCanvasPreset preset{row.id, row.width, row.height, row.labelKey};
        // The row's zero size and empty label are replaced by the format table's width, height and
        // label, taken as stored with no orientation applied.
        if (row.fromFormatTable()) {
            const PrintFormat* format = lookup(row.id);
            if (!format)
                throw std::logic_error("[DigitalCanvasOptions] format déclaré absent : " + std::string(row.id));
            preset.width = static_cast<int>(format->width);
            preset.height = static_cast<int>(format->height);
            preset.labelKey = format->label;
        }
        (row.kind == DigitalCanvasKind::Video ? presets.video : presets.screen).push_back(preset);
    }
    return presets;
}

// Both kinds have rows in PRESET_ROWS, so screen and video are never empty once this is built, and
// defaultDigitalCanvas can take front().
const DigitalCanvasPresets DIGITAL_CANVAS_PRESETS = buildDigitalCanvasPresets();

BlankCanvas defaultDigitalCanvas(DigitalCanvasKind kind)
{
    // With the rows as listed, Screen gives screen-landscape and Video gives video-story, both
    // sized by the format table.
    const DigitalCanvasPreset& first = DIGITAL_CANVAS_PRESETS.of(kind).front();
    return {first.width, first.height, false};
}

} // namespace vellumo
