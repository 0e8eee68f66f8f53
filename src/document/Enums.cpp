/*
 * Maps each shared enumeration to the exact texts stored in documents and back, with one constexpr
 * table of (value, text) pairs per enum and two linear-search helpers that every toString and
 * fromString specialization hands its table to. Lookups are exact and case-sensitive: a value
 * missing from its table reads as an empty text, and a text missing from it reads as an empty
 * optional. Adding an enum means a table here, one toString and one fromString specialization, and
 * their declarations in Enums.h.
 */
#include "document/Enums.h"

#include <array>
#include <utility>

namespace vellumo {

namespace {

// Each table's size N must equal its entry count. A larger N leaves value-initialised pairs at the
// end (the first enumerator with an empty text), so fromString("") would answer that enumerator,
// while a smaller N fails to compile. Each value and each text should appear once, since both
// searches stop at the first match; the order of entries need not follow the enum's.
constexpr std::array<std::pair<ElementType, std::string_view>, 5> kElementTypeTexts{{
    {ElementType::PhotoZone, "photo_zone"},
    {ElementType::Image, "image"},
    {ElementType::Text, "text"},
    {ElementType::Shape, "shape"},
    {ElementType::Emoji, "emoji"},
}};

constexpr std::array<std::pair<ShapeType, std::string_view>, 6> kShapeTypeTexts{{
    {ShapeType::Rectangle, "rectangle"},
    {ShapeType::Ellipse, "ellipse"},
    {ShapeType::Triangle, "triangle"},
    {ShapeType::Star, "star"},
    {ShapeType::Diamond, "diamond"},
    {ShapeType::Line, "line"},
}};

// LineStyle and BorderStyle share three texts but are separate enums, so a text reads as whichever
// type the caller asks fromString for; "wavy" is only a line style and "double" only a border
// style.
constexpr std::array<std::pair<LineStyle, std::string_view>, 4> kLineStyleTexts{{
    {LineStyle::Solid, "solid"},
    {LineStyle::Dashed, "dashed"},
    {LineStyle::Dotted, "dotted"},
    {LineStyle::Wavy, "wavy"},
}};

constexpr std::array<std::pair<BorderStyle, std::string_view>, 4> kBorderStyleTexts{{
    {BorderStyle::Solid, "solid"},
    {BorderStyle::Dashed, "dashed"},
    {BorderStyle::Dotted, "dotted"},
    {BorderStyle::Double, "double"},
}};

constexpr std::array<std::pair<ObjectFit, std::string_view>, 3> kObjectFitTexts{{
    {ObjectFit::Cover, "cover"},
    {ObjectFit::Contain, "contain"},
    {ObjectFit::Fill, "fill"},
}};

// The only hyphenated text in these tables; matching is exact, so "presque_plat" reads as no fill
// at all.
constexpr std::array<std::pair<BackgroundFill, std::string_view>, 4> kBackgroundFillTexts{{
    {BackgroundFill::Solid, "solid"},
    {BackgroundFill::Gradient, "gradient"},
    {BackgroundFill::PresquePlat, "presque-plat"},
    {BackgroundFill::Fond, "fond"},
}};

constexpr std::array<std::pair<ContentType, std::string_view>, 3> kContentTypeTexts{{
    {ContentType::Layout, "layout"},
    {ContentType::Screen, "screen"},
    {ContentType::Video, "video"},
}};

constexpr std::array<std::pair<ProjectStatus, std::string_view>, 6> kProjectStatusTexts{{
    {ProjectStatus::Draft, "draft"},
    {ProjectStatus::InProgress, "in_progress"},
    {ProjectStatus::Validated, "validated"},
    {ProjectStatus::Template, "template"},
    {ProjectStatus::Published, "published"},
    {ProjectStatus::ToRepublish, "to_republish"},
}};

// Several enums use the text "video" (ContentType, CaptureMode, FormatGroup); each table is
// searched on its own, so they never clash.
constexpr std::array<std::pair<CaptureMode, std::string_view>, 6> kCaptureModeTexts{{
    {CaptureMode::PhotoIa, "photo_ia"},
    {CaptureMode::PhotoNoAi, "photo_no_ai"},
    {CaptureMode::Gif, "gif"},
    {CaptureMode::Boomerang, "boomerang"},
    {CaptureMode::Video, "video"},
    {CaptureMode::VideoHd, "video_hd"},
}};

constexpr std::array<std::pair<FormatGroup, std::string_view>, 4> kFormatGroupTexts{{
    {FormatGroup::Common, "common"},
    {FormatGroup::Extended, "extended"},
    {FormatGroup::Screens, "screens"},
    {FormatGroup::Video, "video"},
}};

constexpr std::array<std::pair<Orientation, std::string_view>, 2> kOrientationTexts{{
    {Orientation::Portrait, "portrait"},
    {Orientation::Landscape, "landscape"},
}};

constexpr std::array<std::pair<TwoCutDirection, std::string_view>, 2> kTwoCutDirectionTexts{{
    {TwoCutDirection::Vertical, "vertical"},
    {TwoCutDirection::Horizontal, "horizontal"},
}};

// "none" is a real value here, not an absence: fromString<CutType>("none") answers CutType::None,
// while an unknown text answers an empty optional.
constexpr std::array<std::pair<CutType, std::string_view>, 3> kCutTypeTexts{{
    {CutType::None, "none"},
    {CutType::Cut2Inch, "cut_2inch"},
    {CutType::Cut3_5Inch, "cut_3_5inch"},
}};

constexpr std::array<std::pair<CutCaptureMode, std::string_view>, 2> kCutCaptureModeTexts{{
    {CutCaptureMode::Duplicate, "duplicate"},
    {CutCaptureMode::Dissociated, "dissociated"},
}};

// Walks the table in order and answers the text of the first pair holding `v`. An out-of-range
// value, such as static_cast<ElementType>(7), finds no pair and answers an empty view. The views
// point into string literals, so they stay valid for the whole run.
template <typename E, size_t N>
std::string_view textOf(const std::array<std::pair<E, std::string_view>, N>& table, E v)
{
    for (const auto& [value, text] : table)
        if (value == v)
            return text;
    return {};
}

// Compares whole texts byte for byte: for ElementType, "Image" or " image" answer nullopt, and
// only "image" gives ElementType::Image.
template <typename E, size_t N>
std::optional<E> valueOf(const std::array<std::pair<E, std::string_view>, N>& table, std::string_view t)
{
    for (const auto& [value, text] : table)
        if (text == t)
            return value;
    return std::nullopt;
}

} // namespace

std::string_view toString(ElementType v) { return textOf(kElementTypeTexts, v); }
std::string_view toString(ShapeType v) { return textOf(kShapeTypeTexts, v); }
std::string_view toString(LineStyle v) { return textOf(kLineStyleTexts, v); }
std::string_view toString(BorderStyle v) { return textOf(kBorderStyleTexts, v); }
std::string_view toString(ObjectFit v) { return textOf(kObjectFitTexts, v); }
std::string_view toString(BackgroundFill v) { return textOf(kBackgroundFillTexts, v); }
std::string_view toString(ContentType v) { return textOf(kContentTypeTexts, v); }
std::string_view toString(ProjectStatus v) { return textOf(kProjectStatusTexts, v); }
std::string_view toString(CaptureMode v) { return textOf(kCaptureModeTexts, v); }
std::string_view toString(FormatGroup v) { return textOf(kFormatGroupTexts, v); }
std::string_view toString(Orientation v) { return textOf(kOrientationTexts, v); }
std::string_view toString(TwoCutDirection v) { return textOf(kTwoCutDirectionTexts, v); }
std::string_view toString(CutType v) { return textOf(kCutTypeTexts, v); }
std::string_view toString(CutCaptureMode v) { return textOf(kCutCaptureModeTexts, v); }

// Full specializations of the template declared in Enums.h; being defined only here, they are the
// only forms of fromString that link.
template <> std::optional<ElementType> fromString<ElementType>(std::string_view t) { return valueOf(kElementTypeTexts, t); }
template <> std::optional<ShapeType> fromString<ShapeType>(std::string_view t) { return valueOf(kShapeTypeTexts, t); }
template <> std::optional<LineStyle> fromString<LineStyle>(std::string_view t) { return valueOf(kLineStyleTexts, t); }
template <> std::optional<BorderStyle> fromString<BorderStyle>(std::string_view t) { return valueOf(kBorderStyleTexts, t); }
template <> std::optional<ObjectFit> fromString<ObjectFit>(std::string_view t) { return valueOf(kObjectFitTexts, t); }
template <> std::optional<BackgroundFill> fromString<BackgroundFill>(std::string_view t) { return valueOf(kBackgroundFillTexts, t); }
template <> std::optional<ContentType> fromString<ContentType>(std::string_view t) { return valueOf(kContentTypeTexts, t); }
template <> std::optional<ProjectStatus> fromString<ProjectStatus>(std::string_view t) { return valueOf(kProjectStatusTexts, t); }
template <> std::optional<CaptureMode> fromString<CaptureMode>(std::string_view t) { return valueOf(kCaptureModeTexts, t); }
template <> std::optional<FormatGroup> fromString<FormatGroup>(std::string_view t) { return valueOf(kFormatGroupTexts, t); }
template <> std::optional<Orientation> fromString<Orientation>(std::string_view t) { return valueOf(kOrientationTexts, t); }
template <> std::optional<TwoCutDirection> fromString<TwoCutDirection>(std::string_view t) { return valueOf(kTwoCutDirectionTexts, t); }
template <> std::optional<CutType> fromString<CutType>(std::string_view t) { return valueOf(kCutTypeTexts, t); }
template <> std::optional<CutCaptureMode> fromString<CutCaptureMode>(std::string_view t) { return valueOf(kCutCaptureModeTexts, t); }

} // namespace vellumo
