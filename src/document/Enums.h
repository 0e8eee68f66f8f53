/*
 * Declares the shared enumerations and their conversions to and from stored text. The pairs
 * themselves live in one table per enum in Enums.cpp, so the declarations here and those tables
 * change together. toString hands back a view into a string literal, which needs no freeing and
 * outlives any caller.
 */
#pragma once

// The enumerations shared by the whole program, with their exact texts.
// fromString() answers empty for a text that is not one of the values.

#include <optional>
#include <string_view>

namespace vellumo {

// Adding an enumerator needs its pair in the matching table of Enums.cpp and that table's size
// raised; until then toString answers an empty view for it and fromString never yields it.
enum class ElementType { PhotoZone, Image, Text, Shape, Emoji };
enum class ShapeType { Rectangle, Ellipse, Triangle, Star, Diamond, Line };
enum class LineStyle { Solid, Dashed, Dotted, Wavy };
enum class BorderStyle { Solid, Dashed, Dotted, Double };
enum class ObjectFit { Cover, Contain, Fill };
enum class BackgroundFill { Solid, Gradient, PresquePlat, Fond };
enum class ContentType { Layout, Screen, Video };
enum class ProjectStatus { Draft, InProgress, Validated, Template, Published, ToRepublish };
enum class CaptureMode { PhotoIa, PhotoNoAi, Gif, Boomerang, Video, VideoHd };
// The format table and the two-cut sheets.
enum class FormatGroup { Common, Extended, Screens, Video };
enum class Orientation { Portrait, Landscape };
enum class TwoCutDirection { Vertical, Horizontal };
enum class CutType { None, Cut2Inch, Cut3_5Inch };
enum class CutCaptureMode { Duplicate, Dissociated };

// An empty view is the answer for a value with no table entry, such as an integer cast to the enum
// outside its range.
std::string_view toString(ElementType v);
std::string_view toString(ShapeType v);
std::string_view toString(LineStyle v);
std::string_view toString(BorderStyle v);
std::string_view toString(ObjectFit v);
std::string_view toString(BackgroundFill v);
std::string_view toString(ContentType v);
std::string_view toString(ProjectStatus v);
std::string_view toString(CaptureMode v);
std::string_view toString(FormatGroup v);
std::string_view toString(Orientation v);
std::string_view toString(TwoCutDirection v);
std::string_view toString(CutType v);
std::string_view toString(CutCaptureMode v);

// Declared only: no general definition exists, so fromString for a type not listed below compiles
// but fails to link. The specialization declarations must stay visible before any use, or a call
// would try to instantiate the undefined general template.
template <typename E>
std::optional<E> fromString(std::string_view text);

template <> std::optional<ElementType> fromString<ElementType>(std::string_view text);
template <> std::optional<ShapeType> fromString<ShapeType>(std::string_view text);
template <> std::optional<LineStyle> fromString<LineStyle>(std::string_view text);
template <> std::optional<BorderStyle> fromString<BorderStyle>(std::string_view text);
template <> std::optional<ObjectFit> fromString<ObjectFit>(std::string_view text);
template <> std::optional<BackgroundFill> fromString<BackgroundFill>(std::string_view text);
template <> std::optional<ContentType> fromString<ContentType>(std::string_view text);
template <> std::optional<ProjectStatus> fromString<ProjectStatus>(std::string_view text);
template <> std::optional<CaptureMode> fromString<CaptureMode>(std::string_view text);
template <> std::optional<FormatGroup> fromString<FormatGroup>(std::string_view text);
template <> std::optional<Orientation> fromString<Orientation>(std::string_view text);
template <> std::optional<TwoCutDirection> fromString<TwoCutDirection>(std::string_view text);
template <> std::optional<CutType> fromString<CutType>(std::string_view text);
template <> std::optional<CutCaptureMode> fromString<CutCaptureMode>(std::string_view text);

} // namespace vellumo
