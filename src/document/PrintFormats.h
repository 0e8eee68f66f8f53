#pragma once

// The paper, screen and video formats layouts are made for, and the rules of
// the two-cut sheets (a 4x6 or 5x7 print cut in two strips by the booth).

#include "document/Canvas.h"
#include "document/Enums.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <array>
#include <optional>
#include <string_view>

namespace vellumo {

struct PrintFormat
{
    std::string_view id;       // stored in the canvas field "printFormat"
    std::string_view label;    // translation key of the format's name
    // Print rows are stored landscape at 300 px per inch; screen and video
    // rows in their own orientation.
    double width;
    double height;
    FormatGroup group;
    bool isStrip = false;
    std::string_view parentFormat = {};  // strip rows: the sheet they are cut from
    std::string_view stripCut = {};      // strip rows: "short"

    QSizeF size() const { return {width, height}; }
};

// In table order, which is also the tie-break of findPrintFormat.
extern const std::array<PrintFormat, 18> PRINT_FORMATS;

// The id and translation key of a size that matches no row.
inline constexpr std::string_view CUSTOM_PRINT_FORMAT = "custom";
inline constexpr std::string_view CUSTOM_PRINT_FORMAT_LABEL = "printFormat.custom";

// Two sizes "match" when each side is within this many pixels.
inline constexpr double FORMAT_TOLERANCE = 50;

// The row with that id, or nullptr.
const PrintFormat* printFormatById(std::string_view id);

// The first row (video rows skipped) whose shorter and longer sides are each
// within the tolerance of the given ones, orientation ignored; nullptr when
// none matches.
const PrintFormat* findPrintFormat(double width, double height);

// A square row as stored; "portrait" swaps the sides of the others.
QSizeF orientedSize(const PrintFormat& format, Orientation orientation);

// The label without a trailing " — 1920×1080" size; other texts unchanged.
QString stripSizeSuffix(const QString& label);

// A 4x6 sheet in either orientation.
bool isTwoInchStripSize(double width, double height);

// Where a sheet of that size is cut in two.
TwoCutDirection twoCutDirection(double width, double height);

// The rectangle the designer works in: the first half of a mirrored two-cut
// sheet, else the whole canvas.
QRectF twoCutWorkArea(const Canvas& canvas);

// How a mirrored two-cut sheet is drawn: everything clipped to the first
// half, then again clipped to the second half and moved by `shift` (half the
// sheet along the cut, less the bleed margin).
struct TwoCutMirroring
{
    QRectF firstHalf;
    QRectF secondHalf;
    QPointF shift;
};
// Empty unless both twoCutEnabled and twoCutMirror are true.
std::optional<TwoCutMirroring> twoCutMirroring(const Canvas& canvas);

// What the live engine is told about the cut.
struct CutSettings
{
    CutType cutType = CutType::None;
    CutCaptureMode cutCaptureMode = CutCaptureMode::Duplicate;

    bool operator==(const CutSettings&) const = default;
};
CutSettings cutSettings(const Canvas& canvas);

} // namespace vellumo
