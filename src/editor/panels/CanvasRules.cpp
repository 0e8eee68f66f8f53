/*
 * Holds the canvas section's pure rules, working from PRINT_FORMATS and the document's content
 * type. Screens and videos match a format only by exact pixel size. Print layouts use the stored
 * format id first, then a size lookup, then custom. The patch builders turn a format choice, a
 * typed side or the two-cut switch into canvas fields, keeping width, height, printFormat and the
 * two-cut flags consistent.
 */
#include "editor/panels/CanvasRules.h"

#include "editor/state/NewElements.h"

#include <algorithm>

namespace vellumo {

bool isDigital(ContentType type)
{
    return type == ContentType::Screen || type == ContentType::Video;
}

std::vector<const PrintFormat*> offeredFormats(ContentType type)
{
    std::vector<const PrintFormat*> formats;
    // Appends in PRINT_FORMATS order, so each group keeps the table's order, and for print layouts
    // the common group comes before the extended one.
    auto take = [&](FormatGroup group) {
        for (const PrintFormat& f : PRINT_FORMATS)
            if (f.group == group)
                formats.push_back(&f);
    };
    if (type == ContentType::Screen) {
        take(FormatGroup::Screens);
    } else if (type == ContentType::Video) {
        take(FormatGroup::Video);
    } else {
        take(FormatGroup::Common);
        take(FormatGroup::Extended);
    }
    return formats;
}

std::string currentFormatValue(const Template& document)
{
    const Canvas& canvas = document.canvas;
    // Digital canvases ignore any stored printFormat; only an exact width and height match counts.
    if (isDigital(document.contentType)) {
        for (const PrintFormat* f : offeredFormats(document.contentType))
            if (f->width == canvas.width() && f->height == canvas.height())
                return std::string(f->id);
        return std::string(CUSTOM_PRINT_FORMAT);
    }
    // A non-empty stored id is returned as it is, even when the canvas size no longer matches it.
    if (const auto stored = canvas.printFormat(); stored && !stored->empty())
        return *stored;
    if (const PrintFormat* f = findPrintFormat(canvas.width(), canvas.height()))
        return std::string(f->id);
    return std::string(CUSTOM_PRINT_FORMAT);
}

Orientation canvasOrientation(const Canvas& canvas)
{
    // A square canvas counts as landscape.
    return canvas.width() >= canvas.height() ? Orientation::Landscape : Orientation::Portrait;
}

Patch formatChoicePatch(const Template& document, const std::string& formatId)
{
    Patch p;
    if (formatId == CUSTOM_PRINT_FORMAT)
        return p.set("printFormat", std::string(CUSTOM_PRINT_FORMAT));
    const PrintFormat* format = printFormatById(formatId);
    // An id not found by printFormatById gives an empty patch, so nothing is written.
    if (!format)
        return p;
    if (isDigital(document.contentType)) {
        p.set("width", jsonNumberValue(format->width));
        p.set("height", jsonNumberValue(format->height));
        p.set("printFormat", formatId);
        return p;
    }
    // Print formats keep the canvas's current orientation: the format's size is turned to it
    // before width and height are written.
    const QSizeF size = orientedSize(*format, canvasOrientation(document.canvas));
    p.set("width", jsonNumberValue(size.width()));
    p.set("height", jsonNumberValue(size.height()));
    p.set("printFormat", formatId);
    // A strip format switches two-cut on with mirroring; any other print format switches two-cut
    // off and leaves the mirror flag as stored.
    if (format->isStrip) {
        p.set("twoCutEnabled", true);
        p.set("twoCutMirror", true);
    } else {
        p.set("twoCutEnabled", false);
    }
    return p;
}

Patch customSizePatch(const Canvas& canvas, bool width, double value)
{
    // For example, typing a width of 40 writes 100, and printFormat becomes the format matching
    // 100 by the current height, or custom when none does.
    const double side = std::max(MIN_CUSTOM_SIDE, value);
    const double w = width ? side : canvas.width();
    const double h = width ? canvas.height() : side;
    const PrintFormat* match = findPrintFormat(w, h);
    Patch p;
    p.set(width ? "width" : "height", jsonNumberValue(side));
    p.set("printFormat", match ? std::string(match->id) : std::string(CUSTOM_PRINT_FORMAT));
    return p;
}

Patch twoCutPatch(bool on, const std::string& currentFormat)
{
    Patch p;
    p.set("twoCutEnabled", on);
    p.set("twoCutMirror", on);
    // Only the 6x4 and 6x2 ids are swapped; any other current format keeps its printFormat.
    if (on && currentFormat == "6x4")
        p.set("printFormat", "6x2");
    if (!on && currentFormat == "6x2")
        p.set("printFormat", "6x4");
    return p;
}

} // namespace vellumo
