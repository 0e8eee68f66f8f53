#pragma once

// The empty canvases a new project can start from: the default, the size
// bounds, the print formats and the screen and video presets.

#include "document/Enums.h"
#include "document/PrintFormats.h"

#include <functional>
#include <string_view>
#include <vector>

namespace vellumo {

struct BlankCanvas
{
    int width = 0;
    int height = 0;
    bool twoCutEnabled = false;

    bool operator==(const BlankCanvas&) const = default;
};

inline constexpr BlankCanvas DEFAULT_BLANK_CANVAS{1200, 1800, false};

inline constexpr int MIN_BLANK_CANVAS_SIDE = 100;
inline constexpr int MAX_BLANK_CANVAS_SIDE = 6000;

// Both sides whole numbers from 100 to 6,000.
bool isValidCanvasSize(double width, double height);

// A print format offered for an empty page.
struct PrintBlankCanvas
{
    std::string_view formatId;
    std::string_view labelKey;
    BlankCanvas canvas;
};

// The common and extended formats in table order, each in `orientation`;
// the strip format alone is cut in two.
std::vector<PrintBlankCanvas> printBlankCanvases(Orientation orientation);

enum class DigitalCanvasKind { Screen, Video };

struct DigitalCanvasPreset
{
    std::string_view id;
    int width = 0;
    int height = 0;
    std::string_view labelKey;
};

struct DigitalCanvasPresets
{
    std::vector<DigitalCanvasPreset> screen;
    std::vector<DigitalCanvasPreset> video;

    const std::vector<DigitalCanvasPreset>& of(DigitalCanvasKind kind) const
    {
        return kind == DigitalCanvasKind::Video ? video : screen;
    }
};

// Finds a format-table row by id.
using FormatLookup = std::function<const PrintFormat*(std::string_view id)>;

// The presets, taking the rows they share with the format table from
// `lookup`. Throws std::logic_error "[DigitalCanvasOptions] format déclaré
// absent : <id>" when one of those rows is missing.
DigitalCanvasPresets buildDigitalCanvasPresets(const FormatLookup& lookup = &printFormatById);

// Built once when the program starts: a missing row stops it there.
extern const DigitalCanvasPresets DIGITAL_CANVAS_PRESETS;

// The kind's first preset, not cut in two.
BlankCanvas defaultDigitalCanvas(DigitalCanvasKind kind);

} // namespace vellumo
