/*
 * Checks the built-in font table and the CSS font-family helpers only through their public
 * results. The first test pins the table's layout: twelve Windows faces before the Google
 * families, five category groups in picker order with their sizes, first and last members, string
 * names and labels, and no repeated name. The second checks that looking a font up by its name
 * yields its stored CSS family. The third runs family lists, shorthand parsing and generic-family
 * detection over fixed inputs.
 */
#include "fonts/BuiltinFonts.h"
#include "fonts/FontFamilyList.h"

#include <gtest/gtest.h>

#include <set>

using namespace vellumo;

TEST(BuiltinFonts, WindowsFacesThenGoogleFamiliesGroupedInPickerOrder)
{
    // Indices 0 to 11 must be non-Google and 12 onward Google, so 12 Windows faces come first,
    // followed by 38 Google families.
    ASSERT_EQ(BUILTIN_FONTS.size(), 50u);
    for (size_t i = 0; i < BUILTIN_FONTS.size(); ++i)
        EXPECT_EQ(BUILTIN_FONTS[i].isGoogleFont, i >= 12) << BUILTIN_FONTS[i].name;

    // Expected groups in picker order; their counts add up to 14 + 8 + 7 + 16 + 5 = 50, the size
    // asserted above.
    const struct
    {
        FontCategory category;
        const char* name;
        const char* label;
        size_t count;
        const char* first;
        const char* last;
    } groups[] = {
        {FontCategory::SansSerif, "sans-serif", "Sans Serif", 14, "Arial", "Work Sans"},
        {FontCategory::Serif, "serif", "Serif", 8, "Georgia", "Libre Baskerville"},
        {FontCategory::Display, "display", "Titrage", 7, "Impact", "Cabin Sketch"},
        {FontCategory::Handwriting, "handwriting", "Manuscrit", 16, "Comic Sans MS", "Rock Salt"},
        {FontCategory::Monospace, "monospace", "Monospace", 5, "Courier New", "Fira Code"},
    };
    ASSERT_EQ(FONTS_BY_CATEGORY.size(), std::size(groups));
    for (size_t i = 0; i < std::size(groups); ++i) {
        const FontCategoryGroup& g = FONTS_BY_CATEGORY[i];
        EXPECT_EQ(g.category, groups[i].category);
        EXPECT_EQ(toString(g.category), groups[i].name);
        // The string name must also parse back to the same category.
        EXPECT_EQ(fontCategoryFromString(groups[i].name), groups[i].category);
        EXPECT_EQ(fontCategoryLabel(g.category), groups[i].label);
        // ASSERT rather than EXPECT, so a wrong-sized or empty group stops the test before front()
        // and back() are reached.
        ASSERT_EQ(g.fonts.size(), groups[i].count) << groups[i].name;
        EXPECT_EQ(g.fonts.front().name, groups[i].first);
        EXPECT_EQ(g.fonts.back().name, groups[i].last);
    }

    std::set<std::string_view> names;
    for (const BuiltinFont& f : BUILTIN_FONTS)
        EXPECT_TRUE(names.insert(f.name).second) << f.name;
}

TEST(BuiltinFonts, ChoosingAFaceStoresItsFamily)
{
    const struct
    {
        const char* name;
        const char* family;
    } cases[] = {
        {"Amatic SC", "'Amatic SC', cursive"},
        {"Palatino", "Palatino Linotype"},
        {"Rock Salt", "'Rock Salt', cursive"},
        {"Open Sans", "Open Sans"},
    };
    for (const auto& c : cases) {
        const BuiltinFont* font = findBuiltinFont(c.name);
        ASSERT_NE(font, nullptr) << c.name;
        EXPECT_EQ(font->family, c.family);
    }
    // A family string is not a font name: lookup goes by name only, so this finds nothing.
    EXPECT_EQ(findBuiltinFont("Palatino Linotype"), nullptr);
}

TEST(FontFamilyList, SplitsFirstFamilyAndShorthand)
{
    const struct
    {
        const char* css;
        QStringList families;
        const char* first;
    } cases[] = {
        {"'Open Sans', sans-serif", {"Open Sans", "sans-serif"}, "Open Sans"},
        {"Arial", {"Arial"}, "Arial"},
        {" \"Great Vibes\" ,cursive ", {"Great Vibes", "cursive"}, "Great Vibes"},
        {"'Comma, Inside', serif", {"Comma, Inside", "serif"}, "Comma"},
        {"'Amatic SC'", {"Amatic SC"}, "Amatic SC"},
        {"", {}, ""},
    };
    // The "'Comma, Inside'" case expects the split to keep the quoted comma but the first family
    // to be "Comma", so firstFontFamily stops at the first comma even inside quotes; an empty
    // string gives no families and an empty first.
    for (const auto& c : cases) {
        EXPECT_EQ(splitFontFamilyList(QString::fromUtf8(c.css)), c.families) << c.css;
        EXPECT_EQ(firstFontFamily(QString::fromUtf8(c.css)), QString::fromUtf8(c.first)) << c.css;
    }
    // The style, weight and size tokens before the family are dropped and the rest of the list is
    // kept whole.
    EXPECT_EQ(fontFamilyOfShorthand(QStringLiteral("italic bold 40px 'Open Sans', sans-serif")),
        QStringLiteral("'Open Sans', sans-serif"));
    EXPECT_EQ(fontFamilyOfShorthand(QStringLiteral("normal normal 12.5px Arial")), QStringLiteral("Arial"));
    // Without a size token there is no family part, so the result is a null QString.
    EXPECT_EQ(fontFamilyOfShorthand(QStringLiteral("Arial")), QString());
    // Generic names match regardless of case, and "Sans" is not one of them.
    EXPECT_TRUE(isGenericFontFamily(QStringLiteral("Sans-Serif")));
    EXPECT_FALSE(isGenericFontFamily(QStringLiteral("Sans")));
}
