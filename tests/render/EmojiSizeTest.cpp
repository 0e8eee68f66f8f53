// Colour emoji come out at the size asked for, measured against what the
// emoji font's own tables say, never against our own drawing.

#include "RenderFixtures.h"

#include "render/ElementPainter.h"
#include "render/TextLayout.h"

#include <QFont>
#include <QPainter>
#include <QRawFont>

#include <gtest/gtest.h>

#include <optional>

using namespace vellumo;
using namespace vellumo::test;

namespace {

const QString GRINNING = QStringLiteral("\U0001F600");

quint32 be(const QByteArray& t, qsizetype at, int bytes)
{
    quint32 v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | quint8(t[at + i]);
    return v;
}

// The rows of a picture holding pixels at least half opaque.
int inkRows(const QImage& image)
{
    int top = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) >= 128) {
                if (top < 0)
                    top = y;
                bottom = y;
                break;
            }
    return top < 0 ? 0 : bottom - top + 1;
}

// One glyph of a colour font's bitmap strike: its picture and the strike's ppem.
struct StrikeGlyph
{
    QImage picture;
    int ppem = 0;
};

// Reads the glyph straight from the CBLC and CBDT tables (index formats 1
// and 3, PNG images of formats 17 and 18), taking the first strike.
std::optional<StrikeGlyph> strikeGlyph(const QRawFont& font, quint32 glyph)
{
    const QByteArray cblc = font.fontTable("CBLC"), cbdt = font.fontTable("CBDT");
    if (cblc.size() < 56 || cbdt.isEmpty())
        return std::nullopt;
    const qsizetype size = 8;   // the first BitmapSize record
    const quint32 arrayOffset = be(cblc, size, 4), subTables = be(cblc, size + 8, 4);
    const int ppem = quint8(cblc[size + 45]);
    for (quint32 i = 0; i < subTables; ++i) {
        const qsizetype entry = arrayOffset + 8 * i;
        const quint32 first = be(cblc, entry, 2), last = be(cblc, entry + 2, 2);
        if (glyph < first || glyph > last)
            continue;
        const qsizetype header = arrayOffset + be(cblc, entry + 4, 4);
        const quint32 indexFormat = be(cblc, header, 2), imageFormat = be(cblc, header + 2, 2);
        const quint32 imageData = be(cblc, header + 4, 4);
        quint32 offset = 0;
        if (indexFormat == 1)
            offset = be(cblc, header + 8 + 4 * (glyph - first), 4);
        else if (indexFormat == 3)
            offset = be(cblc, header + 8 + 2 * (glyph - first), 2);
        else
            return std::nullopt;
        qsizetype at = imageData + offset;
        if (imageFormat == 17)
            at += 5;   // small glyph metrics
        else if (imageFormat == 18)
            at += 8;   // big glyph metrics
        else
            return std::nullopt;
        const quint32 length = be(cbdt, at, 4);
        StrikeGlyph found;
        found.picture = QImage::fromData(cbdt.mid(at + 4, length), "PNG");
        found.ppem = ppem;
        return found.picture.isNull() ? std::nullopt : std::optional(found);
    }
    return std::nullopt;
}

class EmojiSizeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QFont font;
        font.setFamilies(colorEmojiFamilies());
        font.setPixelSize(100);
        raw = QRawFont::fromFont(font);
        if (!raw.isValid() || raw.fontTable("CBLC").isEmpty())
            GTEST_SKIP() << "no colour emoji font of bitmap strikes installed";
        const auto glyphs = raw.glyphIndexesForString(GRINNING);
        ASSERT_FALSE(glyphs.isEmpty());
        glyph = glyphs.front();
        const QByteArray head = raw.fontTable("head"), hhea = raw.fontTable("hhea"), hmtx = raw.fontTable("hmtx");
        const quint32 index = std::min(glyph, be(hhea, 34, 2) - 1);
        advanceShare = double(be(hmtx, qsizetype(index) * 4, 2)) / be(head, 18, 2);
    }

    QRawFont raw;
    quint32 glyph = 0;
    // The glyph's advance in ems, from the font's horizontal metrics.
    double advanceShare = 0;
};

} // namespace

TEST_F(EmojiSizeTest, AnEmojiElementInksTheHeightItsStrikeGivesAtThatSize)
{
    const auto strike = strikeGlyph(raw, glyph);
    ASSERT_TRUE(strike);
    for (const double size : {48.0, 120.0, 400.0}) {
        const double side = size / EMOJI_SIZE_SHARE;
        const std::string json = R"({"type":"emoji","x":20,"y":20,"width":)" + std::to_string(side) + R"(,"height":)"
            + std::to_string(side) + R"(,"emoji":"😀"})";
        QImage image(int(side) + 40, int(side) + 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        drawEmojiElement(painter, Element(Json::parse(json)));
        painter.end();
        const double expected = inkRows(strike->picture) * size / strike->ppem;
        EXPECT_NEAR(inkRows(image), expected, 0.03 * expected) << size << " px";
    }
}

TEST_F(EmojiSizeTest, TextMeasuresAndWrapsEmojiByTheirTrueAdvance)
{
    const QtTextFace face(defaultQtFamilies(QStringLiteral("Arial")), false, false);
    const double emoji = advanceShare * 30;
    EXPECT_NEAR(face.advance(GRINNING.repeated(5), 30), 5 * emoji, 0.05);
    EXPECT_NEAR(spacedWidth(GRINNING.repeated(5), 30, 2, face), 5 * emoji + 4 * 2, 0.05);

    // Room for three emoji and their two blanks, not for a fourth: the
    // paragraph breaks after the third, as a browser breaks it.
    const double blank = face.advance(QStringLiteral(" "), 30);
    const double width = 3 * emoji + 3 * blank + 0.45 * emoji;
    const QString paragraph = QStringList(5, GRINNING).join(QLatin1Char(' '));
    const QStringList lines = wrapTextLine(paragraph, width, [&](const QString& s) { return face.advance(s, 30); });
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.front().trimmed(), QStringList(3, GRINNING).join(QLatin1Char(' ')));
}

TEST_F(EmojiSizeTest, FontsOfOutlinesAreLeftAlone)
{
    QFont outline;
    outline.setFamilies(defaultQtFamilies(QStringLiteral("Arial")));
    outline.setPixelSize(30);
    const QtTextFace face(defaultQtFamilies(QStringLiteral("Arial")), false, false);
    EXPECT_NEAR(face.advance(QStringLiteral("Hello"), 30), QFontMetricsF(face.font(30)).horizontalAdvance(QStringLiteral("Hello")), 1e-9);
    EXPECT_GT(face.emojiCorrection(30), 1.1);
}

// A caller that keeps the measures of its emoji (the stage) measures each
// glyph once per size, and draws what a drawing measuring it each time
// draws, at several scales.
TEST_F(EmojiSizeTest, KeptEmojiMeasuresDrawWhatMeasuringEachTimeDraws)
{
    EmojiMeasures measures;
    const Element emoji(Json::parse(R"({"type":"emoji","x":13.3,"y":21.7,"width":120,"height":90,"emoji":"😀"})"));
    for (const double scale : {0.404, 1.0, 1.75}) {
        const auto paint = [&](EmojiMeasures* kept) {
            QImage image(int(160 * scale) + 8, int(140 * scale) + 8, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(0x3b, 0x82, 0xf6));
            QPainter painter(&image);
            painter.scale(scale, scale);
            drawEmojiElement(painter, emoji, defaultQtFamilies, kept);
            painter.end();
            return image;
        };
        EXPECT_EQ(paint(&measures), paint(nullptr)) << scale;
        EXPECT_EQ(paint(&measures), paint(nullptr)) << scale;
    }
    EXPECT_EQ(measures.measured(), 1u);   // one glyph at one size
}
