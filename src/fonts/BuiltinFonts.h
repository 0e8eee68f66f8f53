/*
 * Declares the fixed catalogue of built-in faces with their categories, an identifier text and a
 * display label for each category, the catalogue grouped by category, and a lookup by display
 * name. Every table is constexpr except the grouping, which the source file builds from the others
 * at startup.
 */
#pragma once

// The faces every picker offers before the imported ones: the fonts that come
// with Windows, then the Google Fonts families the program loads itself.

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace vellumo {

// The enumerator order matches the rows of CATEGORY_NAMES and FONT_CATEGORY_LABELS, and
// FONTS_BY_CATEGORY takes its group order from CATEGORY_NAMES.
enum class FontCategory { SansSerif, Serif, Display, Handwriting, Monospace };

std::string_view toString(FontCategory category); // "sans-serif", "serif", …
// The inverse of toString, by an exact, case-sensitive match: "serif" gives Serif, while "Serif"
// or " serif" gives nullopt.
std::optional<FontCategory> fontCategoryFromString(std::string_view text);

// Its views point at string literals, so entries and any copies of them never dangle.
struct BuiltinFont
{
    std::string_view name;   // shown to the user
    // Mostly equal to name. Palatino differs, and some handwriting rows hold a whole list such as
    // "'Amatic SC', cursive", which splitFontFamilyList reads as Amatic SC followed by the generic
    // cursive.
    std::string_view family; // the CSS font-family stored in a text's fontFamily
    FontCategory category;
    bool isGoogleFont;       // false: installed with Windows
};

// Twelve system faces come first, then 38 loaded ones, and within a category this order is the
// group order. More than 50 rows fails to compile; fewer leaves value-initialized trailing entries
// with empty names.
inline constexpr std::array<BuiltinFont, 50> BUILTIN_FONTS = {{
    {"Arial", "Arial", FontCategory::SansSerif, false},
    {"Helvetica", "Helvetica", FontCategory::SansSerif, false},
    {"Verdana", "Verdana", FontCategory::SansSerif, false},
    {"Trebuchet MS", "Trebuchet MS", FontCategory::SansSerif, false},
    {"Tahoma", "Tahoma", FontCategory::SansSerif, false},
    {"Georgia", "Georgia", FontCategory::Serif, false},
    {"Times New Roman", "Times New Roman", FontCategory::Serif, false},
    {"Palatino", "Palatino Linotype", FontCategory::Serif, false},
    {"Courier New", "Courier New", FontCategory::Monospace, false},
    {"Lucida Console", "Lucida Console", FontCategory::Monospace, false},
    {"Impact", "Impact", FontCategory::Display, false},
    {"Comic Sans MS", "Comic Sans MS", FontCategory::Handwriting, false},
    {"Roboto", "Roboto", FontCategory::SansSerif, true},
    {"Open Sans", "Open Sans", FontCategory::SansSerif, true},
    {"Lato", "Lato", FontCategory::SansSerif, true},
    {"Montserrat", "Montserrat", FontCategory::SansSerif, true},
    {"Poppins", "Poppins", FontCategory::SansSerif, true},
    {"Inter", "Inter", FontCategory::SansSerif, true},
    {"Nunito", "Nunito", FontCategory::SansSerif, true},
    {"Raleway", "Raleway", FontCategory::SansSerif, true},
    {"Work Sans", "Work Sans", FontCategory::SansSerif, true},
    {"Playfair Display", "Playfair Display", FontCategory::Serif, true},
    {"Merriweather", "Merriweather", FontCategory::Serif, true},
    {"Lora", "Lora", FontCategory::Serif, true},
    {"PT Serif", "PT Serif", FontCategory::Serif, true},
    {"Libre Baskerville", "Libre Baskerville", FontCategory::Serif, true},
    {"Bebas Neue", "Bebas Neue", FontCategory::Display, true},
    {"Oswald", "Oswald", FontCategory::Display, true},
    {"Abril Fatface", "Abril Fatface", FontCategory::Display, true},
    {"Righteous", "Righteous", FontCategory::Display, true},
    {"Passion One", "Passion One", FontCategory::Display, true},
    {"Cabin Sketch", "Cabin Sketch", FontCategory::Display, true},
    {"Dancing Script", "Dancing Script", FontCategory::Handwriting, true},
    {"Pacifico", "Pacifico", FontCategory::Handwriting, true},
    {"Caveat", "Caveat", FontCategory::Handwriting, true},
    {"Great Vibes", "Great Vibes", FontCategory::Handwriting, true},
    {"Parisienne", "Parisienne", FontCategory::Handwriting, true},
    {"Satisfy", "Satisfy", FontCategory::Handwriting, true},
    {"Sacramento", "Sacramento", FontCategory::Handwriting, true},
    {"Amatic SC", "'Amatic SC', cursive", FontCategory::Handwriting, true},
    {"Kaushan Script", "'Kaushan Script', cursive", FontCategory::Handwriting, true},
    {"Permanent Marker", "'Permanent Marker', cursive", FontCategory::Handwriting, true},
    {"Shadows Into Light", "'Shadows Into Light', cursive", FontCategory::Handwriting, true},
    {"Allura", "'Allura', cursive", FontCategory::Handwriting, true},
    {"Indie Flower", "'Indie Flower', cursive", FontCategory::Handwriting, true},
    {"Yellowtail", "'Yellowtail', cursive", FontCategory::Handwriting, true},
    {"Rock Salt", "'Rock Salt', cursive", FontCategory::Handwriting, true},
    {"Roboto Mono", "Roboto Mono", FontCategory::Monospace, true},
    {"Source Code Pro", "Source Code Pro", FontCategory::Monospace, true},
    {"Fira Code", "Fira Code", FontCategory::Monospace, true},
}};

struct FontCategoryGroup
{
    FontCategory category;
    // Copies of the BUILTIN_FONTS rows of this category.
    std::vector<BuiltinFont> fonts; // in list order
};

// The list grouped by category: sans-serif, serif, display, handwriting,
// monospace.
extern const std::array<FontCategoryGroup, 5> FONTS_BY_CATEGORY;

struct FontCategoryLabel
{
    FontCategory category;
    std::string_view label; // a fixed text, the same in every language
};

// Rows are in enum order, though fontCategoryLabel searches them, so lookups do not depend on that
// order.
inline constexpr std::array<FontCategoryLabel, 5> FONT_CATEGORY_LABELS = {{
    {FontCategory::SansSerif, "Sans Serif"},
    {FontCategory::Serif, "Serif"},
    {FontCategory::Display, "Titrage"},
    {FontCategory::Handwriting, "Manuscrit"},
    {FontCategory::Monospace, "Monospace"},
}};

// Searches FONT_CATEGORY_LABELS. Every enumerator has a row, so the empty view comes back only for
// a value outside the enum.
std::string_view fontCategoryLabel(FontCategory category);

// The built-in face shown under `name`, compared exactly.
const BuiltinFont* findBuiltinFont(std::string_view name);

} // namespace vellumo
