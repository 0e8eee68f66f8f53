#include "render/TextLayout.h"

#include <gtest/gtest.h>

using namespace vellumo;

namespace {

// Every grapheme cluster is 10 px wide per 40 px of size; blanks too. The
// font box is 0.8 / 0.2 of the size.
class FakeFace : public TextFace
{
public:
    double advance(const QString& text, double pixelSize) const override
    {
        return 10.0 * pixelSize / 40.0 * double(graphemeClusters(text).size());
    }
    std::optional<Box> fontBox(double pixelSize) const override { return Box{0.8 * pixelSize, 0.2 * pixelSize}; }
};

// Ten pixels per cluster, whatever the size.
double tenPerCluster(const QString& text)
{
    return 10.0 * double(graphemeClusters(text).size());
}

TextStyle style(QString content, double fontSize = 40)
{
    TextStyle s;
    s.content = std::move(content);
    s.fontSize = fontSize;
    s.textAlign = QStringLiteral("center");
    s.verticalAlign = QStringLiteral("middle");
    return s;
}

QStringList linesOf(const TextLayout& layout)
{
    QStringList out;
    for (const auto& line : layout.lines)
        out << line.text;
    return out;
}

} // namespace

TEST(TextLayout, OrdinalSuffixesAfterDigitsAtAWordEnd)
{
    using S = std::vector<OrdinalSegment>;
    EXPECT_EQ(splitOrdinalSuperscripts("21ST"), (S{{"21", false}, {"ST", true}}));
    EXPECT_EQ(splitOrdinalSuperscripts("the 1st and 2nd, 3rd; 4th!"),
              (S{{"the 1", false}, {"st", true}, {" and 2", false}, {"nd", true}, {", 3", false}, {"rd", true},
                 {"; 4", false}, {"th", true}, {"!", false}}));
    EXPECT_EQ(splitOrdinalSuperscripts("first"), (S{{"first", false}}));
    EXPECT_EQ(splitOrdinalSuperscripts("1stly"), (S{{"1stly", false}}));
    EXPECT_EQ(splitOrdinalSuperscripts("1st_"), (S{{"1st_", false}}));
    EXPECT_EQ(splitOrdinalSuperscripts(""), (S{{"", false}}));
}

TEST(TextLayout, GraphemeClustersKeepSequencesWhole)
{
    const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    const QString flag = QString::fromUtf8("\U0001F1EB\U0001F1F7");
    const QString accent = QString::fromUtf8("e\u0301");
    const QString thumb = QString::fromUtf8("\U0001F44D\U0001F3FD");
    const QString england = QString::fromUtf8("\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F");
    const QString keycap = QString::fromUtf8("1\uFE0F\u20E3");
    EXPECT_EQ(graphemeClusters("a" + family + flag + flag + accent + thumb + england + keycap + "z"),
              (QStringList{"a", family, flag, flag, accent, thumb, england, keycap, "z"}));
    // An odd indicator stays alone.
    const QString lone = QString::fromUtf8("\U0001F1EB");
    EXPECT_EQ(graphemeClusters(flag + lone + "x"), (QStringList{flag, lone, "x"}));
}

TEST(TextLayout, WrappingBreaksAfterBlanksAndInsideOverlongWords)
{
    const struct { QString line; double max; QStringList expected; } cases[] = {
        {"aaa bbb ccc", 110, {"aaa bbb ccc"}},                  // fits
        {"aaa bbb ccc", 75, {"aaa bbb", "ccc"}},                  // trailing blanks dropped at a break
        {"aaa  bbb ", 35, {"aaa", "bbb "}},                       // the last line keeps its blanks
        {"  aa bb", 45, {"  aa", "bb"}},                          // leading blanks ride on an empty word
        {"abcdefgh", 30, {"abc", "def", "gh"}},                   // broken between clusters
        {"xx abcdefgh", 30, {"xx", "abc", "def", "gh"}},
        {"abcdefgh", 5, {"a", "b", "c", "d", "e", "f", "g", "h"}}, // at least one cluster a line
        {"abcdefgh", 0, {"abcdefgh"}},                            // no room: no wrap at all
        {"abcdefgh", -8, {"abcdefgh"}},
        {"a\u00A0b c", 35, {"a\u00A0b", "c"}},                    // no break at a no-break space
    };
    for (const auto& c : cases)
        EXPECT_EQ(wrapTextLine(c.line, c.max, tenPerCluster), c.expected) << c.line.toStdString() << " / " << c.max;

    // A flag or an accented letter is one cluster: never split in two.
    const QString flags = QString::fromUtf8("\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA\U0001F1EE\U0001F1F9");
    EXPECT_EQ(wrapTextLine(flags, 15, tenPerCluster).size(), 3);
    const QString accents = QString::fromUtf8("e\u0301e\u0301e\u0301");
    EXPECT_EQ(wrapTextLine(accents, 25, tenPerCluster),
              (QStringList{QString::fromUtf8("e\u0301e\u0301"), QString::fromUtf8("e\u0301")}));
}

TEST(TextLayout, LineBreaksAndTrailingNewline)
{
    const FakeFace face;
    const QRectF box(0, 0, 400, 200);
    EXPECT_EQ(linesOf(layoutText(style("ab\n"), box, 0, face)), QStringList{"ab"});
    EXPECT_EQ(linesOf(layoutText(style("ab\n\n"), box, 0, face)), (QStringList{"ab", ""}));
    EXPECT_EQ(linesOf(layoutText(style("ab\ncd"), box, 0, face)), (QStringList{"ab", "cd"}));
    EXPECT_EQ(linesOf(layoutText(style("\n"), box, 0, face)), QStringList{""});
    // A box of 16 px plus twice its border has no room to wrap into.
    EXPECT_EQ(linesOf(layoutText(style("aaaa bbbb cccc"), QRectF(0, 0, 36, 200), 10, face)),
              QStringList{"aaaa bbbb cccc"});
    EXPECT_EQ(linesOf(layoutText(style("aaaa bbbb"), QRectF(0, 0, 60, 200), 0, face)), (QStringList{"aaaa", "bbbb"}));
}

TEST(TextLayout, VerticalPlacementOfTheBlock)
{
    const FakeFace face;
    // Size 40: line boxes of 60; ascent 32 and descent 8 put the baseline
    // 42 px into each line box.
    const QRectF box(0, 0, 200, 200);
    TextStyle s = style("one\ntwo");
    const TextLayout middle = layoutText(s, box, 0, face);
    EXPECT_DOUBLE_EQ(middle.lineHeight, 60);
    ASSERT_EQ(middle.lines.size(), 2u);
    EXPECT_DOUBLE_EQ(middle.lines[0].baseline - 42, 40);   // the 120 px block starts 40 px down
    EXPECT_DOUBLE_EQ(middle.lines[1].baseline, 142);

    s.verticalAlign = "top";
    EXPECT_DOUBLE_EQ(layoutText(s, box, 0, face).lines[0].baseline, 42 + 8);
    s.verticalAlign = "bottom";
    EXPECT_DOUBLE_EQ(layoutText(s, box, 0, face).lines[0].baseline, 200 - 120 + 42 - 8);
    // A border moves the content box in.
    s.verticalAlign = "top";
    EXPECT_DOUBLE_EQ(layoutText(s, box, 5, face).lines[0].baseline, 5 + 42 + 8);

    // A whole-text superscript is drawn at 0.6 of the size and lifted by 0.4 of it.
    TextStyle sup = style("x");
    sup.superscript = true;
    const TextLayout lifted = layoutText(sup, box, 0, face);
    EXPECT_DOUBLE_EQ(lifted.drawSize, 24);
    // Line box 36, ascent 19.2 + descent 4.8: baseline floor(6 + 19.2) = 25.
    EXPECT_DOUBLE_EQ(lifted.lines[0].baseline, (200 - 36) / 2.0 + 25 - 16);
}

TEST(TextLayout, AlignmentAnchorsWithTheInset)
{
    const FakeFace face;
    const QRectF box(100, 0, 300, 100);
    TextStyle s = style("abcd");   // 40 px wide at size 40
    s.textAlign = "left";
    EXPECT_DOUBLE_EQ(layoutText(s, box, 0, face).lines[0].left, 108);
    s.textAlign = "right";
    EXPECT_DOUBLE_EQ(layoutText(s, box, 0, face).lines[0].left, 400 - 8 - 40);
    s.textAlign = "center";
    EXPECT_DOUBLE_EQ(layoutText(s, box, 0, face).lines[0].left, 250 - 20);
}

TEST(TextLayout, LetterSpacingStepsByClusterInWidthWrapAndRuns)
{
    const FakeFace face;
    TextStyle s = style("abcd");
    s.letterSpacing = -2;
    s.textAlign = "left";
    const TextLayout layout = layoutText(s, QRectF(0, 0, 300, 100), 0, face);
    // Four clusters of 10, three gaps of -2.
    EXPECT_DOUBLE_EQ(layout.lines[0].width, 34);
    EXPECT_DOUBLE_EQ(spacedWidth(QString::fromUtf8("a\U0001F1EB\U0001F1F7"), 40, 5, face), 25);   // the flag is one step

    // Wrapping counts one more spacing: "aa bb" is 50 + 4 x 3 = 62, plus 3.
    s.content = "aa bb";
    s.letterSpacing = 3;
    EXPECT_EQ(linesOf(layoutText(s, QRectF(0, 0, 16 + 64, 100), 0, face)), (QStringList{"aa", "bb"}));
    EXPECT_EQ(linesOf(layoutText(s, QRectF(0, 0, 16 + 65, 100), 0, face)), QStringList{"aa bb"});
}

TEST(TextLayout, OrdinalRunsAreSmallerAndRaised)
{
    const FakeFace face;
    TextStyle s = style("21ST");
    s.superscriptOrdinals = true;
    s.textAlign = "left";
    const TextLayout layout = layoutText(s, QRectF(0, 0, 300, 100), 0, face);
    const auto& runs = layout.lines[0].runs;
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].text, "21");
    EXPECT_DOUBLE_EQ(runs[0].pixelSize, 40);
    EXPECT_EQ(runs[1].text, "ST");
    EXPECT_DOUBLE_EQ(runs[1].pixelSize, 26);                          // round(40 x 0.65)
    EXPECT_DOUBLE_EQ(runs[1].baseline, runs[0].baseline - 0.33 * 40);
    EXPECT_DOUBLE_EQ(runs[1].x, runs[0].x + 20);
    EXPECT_DOUBLE_EQ(layout.lines[0].width, 20 + 13);                 // each segment at its own size

    for (const char* plain : {"first", "1stly"}) {
        s.content = plain;
        const TextLayout p = layoutText(s, QRectF(0, 0, 300, 100), 0, face);
        ASSERT_EQ(p.lines[0].runs.size(), 1u) << plain;
        EXPECT_DOUBLE_EQ(p.lines[0].runs[0].pixelSize, 40) << plain;
    }
    // Off under a whole-text superscript.
    s.content = "21ST";
    s.superscript = true;
    EXPECT_EQ(layoutText(s, QRectF(0, 0, 300, 100), 0, face).lines[0].runs.size(), 1u);
}

TEST(TextLayout, StyleReadsTheElementWithItsDefaults)
{
    const TextStyle s = TextStyle::of(Element(Json::parse(R"({"type":"text","textDecoration":"underline line-through",
        "fontWeight":"bold","fontStyle":"italic"})")));
    EXPECT_EQ(s.fontSize, 48);
    EXPECT_EQ(s.fontFamily, "Arial");
    EXPECT_TRUE(s.bold && s.italic && s.underline && s.lineThrough);
    EXPECT_EQ(s.textAlign, "center");
    EXPECT_DOUBLE_EQ(s.letterSpacing, 0);
}

TEST(TextLayout, EmojiClustersAreRecognised)
{
    const struct { const char* text; bool emoji; } cases[] = {
        {"\U0001F600", true},              // grinning face: emoji by default
        {"\u2764", false},                 // heavy heart: text by default
        {"\u2764\uFE0F", true},            // … unless asked for as emoji
        {"\U0001F600\uFE0E", false},
        {"\U0001F1EB\U0001F1F7", true},    // flag
        {"1\uFE0F\u20E3", true},           // keycap
        {"\U0001F44D\U0001F3FD", true},    // skin tone
        {"A", false},
        {"e\u0301", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isEmojiCluster(QString::fromUtf8(c.text)), c.emoji) << c.text;
}
