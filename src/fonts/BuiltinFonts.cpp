/*
 * Builds the category grouping once during static initialization and answers every other lookup by
 * a linear, exact, case-sensitive scan of the constant tables.
 */
#include "fonts/BuiltinFonts.h"

namespace vellumo {

namespace {

constexpr std::array<std::pair<FontCategory, std::string_view>, 5> CATEGORY_NAMES = {{
    {FontCategory::SansSerif, "sans-serif"},
    {FontCategory::Serif, "serif"},
    {FontCategory::Display, "display"},
    {FontCategory::Handwriting, "handwriting"},
    {FontCategory::Monospace, "monospace"},
}};

// Groups follow CATEGORY_NAMES order. Each pass scans all 50 entries, so fonts keep their list
// order: the sans-serif group runs Arial, Helvetica, Verdana, Trebuchet MS, Tahoma, then Roboto
// onward.
std::array<FontCategoryGroup, 5> groupByCategory()
{
    std::array<FontCategoryGroup, 5> groups;
    for (size_t i = 0; i < groups.size(); ++i) {
        groups[i].category = CATEGORY_NAMES[i].first;
        for (const BuiltinFont& font : BUILTIN_FONTS)
            if (font.category == groups[i].category)
                groups[i].fonts.push_back(font);
    }
    return groups;
}

} // namespace

// BUILTIN_FONTS is constexpr and therefore constant-initialized, so this dynamic initializer can
// read it without depending on initialization order.
const std::array<FontCategoryGroup, 5> FONTS_BY_CATEGORY = groupByCategory();

std::string_view toString(FontCategory category)
{
    for (const auto& [c, name] : CATEGORY_NAMES)
        if (c == category)
            return name;
    // Reached only for a value outside the five enumerators, since CATEGORY_NAMES has a row for
    // each.
    return {};
}

std::optional<FontCategory> fontCategoryFromString(std::string_view text)
{
    for (const auto& [c, name] : CATEGORY_NAMES)
        if (name == text)
            return c;
    return std::nullopt;
}

std::string_view fontCategoryLabel(FontCategory category)
{
    for (const FontCategoryLabel& l : FONT_CATEGORY_LABELS)
        if (l.category == category)
            return l.label;
    return {};
}

// Matches the display name, not the CSS family, so "Palatino" is found but "Palatino Linotype" is
// not. The pointer aims into BUILTIN_FONTS and stays valid for the program's life.
const BuiltinFont* findBuiltinFont(std::string_view name)
{
    for (const BuiltinFont& font : BUILTIN_FONTS)
        if (font.name == name)
            return &font;
    return nullptr;
}

} // namespace vellumo
