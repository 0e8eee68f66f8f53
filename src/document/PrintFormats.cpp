/*
 * The table of paper, screen and video sizes, and size matching with a 50-pixel tolerance that
 * ignores orientation. Matching recognizes the 4x6 and 5x7 sheets that can be cut in two. From the
 * canvas's two-cut flags, it decides the cut direction, the halves of a mirrored sheet and the
 * settings sent to the live engine.
 */
#include "document/PrintFormats.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace vellumo {

const std::array<PrintFormat, 18> PRINT_FORMATS{{
    {"6x4", "printFormat.6x4", 1800, 1200, FormatGroup::Common},
    {"6x2", "printFormat.6x2", 1800, 1200, FormatGroup::Common, true, "6x4", "short"},
    {"5x7", "printFormat.5x7", 2100, 1500, FormatGroup::Common},
    {"3.5x5", "printFormat.3_5x5", 1500, 1050, FormatGroup::Common},
    {"6x8", "printFormat.6x8", 2400, 1800, FormatGroup::Extended},
    {"6x9", "printFormat.6x9", 2700, 1800, FormatGroup::Extended},
    {"6x6", "printFormat.6x6", 1800, 1800, FormatGroup::Extended},
    {"5x5", "printFormat.5x5", 1500, 1500, FormatGroup::Extended},
    {"A4", "printFormat.A4", 3508, 2480, FormatGroup::Extended},
    {"8x10", "printFormat.8x10", 3000, 2400, FormatGroup::Extended},
    {"8x12", "printFormat.8x12", 3600, 2400, FormatGroup::Extended},
    {"4.5x8", "printFormat.4_5x8", 2400, 1350, FormatGroup::Extended},
    {"screen-landscape", "screen.landscape", 1920, 1080, FormatGroup::Screens},
    {"screen-portrait", "screen.portrait", 1080, 1920, FormatGroup::Screens},
    {"video-story", "video.story", 1080, 1920, FormatGroup::Video},
    {"video-square", "video.square", 1080, 1080, FormatGroup::Video},
    {"video-landscape", "video.landscape", 1920, 1080, FormatGroup::Video},
    {"video-portrait", "video.portrait", 1080, 1350, FormatGroup::Video},
}};

namespace {

bool within(double a, double b)
{
    // Inclusive: a difference of exactly 50 still matches.
    return std::abs(a - b) <= FORMAT_TOLERANCE;
}

// Whether a sheet of (width, height) is the sheet whose sides are `shortSide`
// and `longSide`, in either orientation.
bool isSheet(double width, double height, double shortSide, double longSide)
{
    // For example, 2140 x 1480 is a 5x7 sheet: 1480 is within 20 of 1500 and 2140 within 40 of
    // 2100.
    return within(std::min(width, height), shortSide) && within(std::max(width, height), longSide);
}

bool isFiveBySevenSize(double width, double height)
{
    return isSheet(width, height, 1500, 2100);
}

} // namespace

const PrintFormat* printFormatById(std::string_view id)
{
    for (const PrintFormat& f : PRINT_FORMATS)
        if (f.id == id)
            return &f;
    return nullptr;
}

const PrintFormat* findPrintFormat(double width, double height)
{
    for (const PrintFormat& f : PRINT_FORMATS) {
        // Screen rows are still matched. screen-landscape and screen-portrait have the same sides,
        // so the earlier landscape row is the one returned.
        if (f.group == FormatGroup::Video)
            continue;
        if (isSheet(width, height, std::min(f.width, f.height), std::max(f.width, f.height)))
            return &f;
    }
    return nullptr;
}

QSizeF orientedSize(const PrintFormat& format, Orientation orientation)
{
    // Any non-square row is swapped for portrait, including rows stored in portrait orientation.
    if (format.width != format.height && orientation == Orientation::Portrait)
        return {format.height, format.width};
    return format.size();
}

QString stripSizeSuffix(const QString& label)
{
    // Matches optional spaces, an em dash, a number, a multiplication sign and a number at the
    // end. "Screen — 1920×1080" becomes "Screen". It is compiled once on first use.
    static const QRegularExpression suffix(
        QStringLiteral(u"\\s*\u2014\\s*[0-9]+\\s*\u00D7\\s*[0-9]+\\s*$"),
        QRegularExpression::UseUnicodePropertiesOption);
    QString out = label;
    out.remove(suffix);
    return out;
}

bool isTwoInchStripSize(double width, double height)
{
    return isSheet(width, height, 1200, 1800);
}

TwoCutDirection twoCutDirection(double width, double height)
{
    // A 4x6 sheet halves its short side (two 2x6 strips); a 5x7 sheet halves
    // its long side (two 3.5x5 prints).
    if (isTwoInchStripSize(width, height))
        return width <= height ? TwoCutDirection::Vertical : TwoCutDirection::Horizontal;
    if (isFiveBySevenSize(width, height))
        return height >= width ? TwoCutDirection::Horizontal : TwoCutDirection::Vertical;
    // Any other size follows the 4x6 rule.
    return width <= height ? TwoCutDirection::Vertical : TwoCutDirection::Horizontal;
}

QRectF twoCutWorkArea(const Canvas& canvas)
{
    if (const auto m = twoCutMirroring(canvas))
        return m->firstHalf;
    return QRectF(0, 0, canvas.width(), canvas.height());
}

std::optional<TwoCutMirroring> twoCutMirroring(const Canvas& canvas)
{
    // Mirroring needs twoCutMirror to compare equal to true. Any other value draws the sheet
    // unmirrored.
    if (!canvas.twoCutEnabled() || canvas.twoCutMirror() != true)
        return std::nullopt;
    const double w = canvas.width();
    const double h = canvas.height();
    const double margin = canvas.marginSize();
    if (twoCutDirection(w, h) == TwoCutDirection::Vertical)
        return TwoCutMirroring{QRectF(0, 0, w / 2, h), QRectF(w / 2, 0, w - w / 2, h), QPointF(w / 2 - margin, 0)};
    return TwoCutMirroring{QRectF(0, 0, w, h / 2), QRectF(0, h / 2, w, h - h / 2), QPointF(0, h / 2 - margin)};
}

CutSettings cutSettings(const Canvas& canvas)
{
    // A disabled cut gives the defaults: no cut type, Duplicate capture.
    if (!canvas.twoCutEnabled())
        return {};
    const double w = canvas.width();
    const double h = canvas.height();
    CutSettings out;
    // Sizes that are neither a 4x6 nor a 5x7 sheet keep cutType None, even with the cut enabled.
    if (isTwoInchStripSize(w, h))
        out.cutType = CutType::Cut2Inch;
    else if (isFiveBySevenSize(w, h))
        out.cutType = CutType::Cut3_5Inch;
    // Dissociated only when twoCutMirror compares equal to false; any other value gives Duplicate.
    out.cutCaptureMode = canvas.twoCutMirror() == false ? CutCaptureMode::Dissociated : CutCaptureMode::Duplicate;
    return out;
}

} // namespace vellumo
