/*
 * Lays out and paints the text elements of a layout. layoutText splits the content into paragraphs
 * and wraps each one through wrapTextLine, using a measure built from a TextFace. It then places
 * every line, and every run when ordinal superscripts are on, by the element's alignment inside
 * the content box left after the border. QtTextFace measures and draws with Qt fonts: it groups
 * grapheme clusters into emoji and non-emoji pieces, draws emoji with colour emoji families first,
 * corrects bitmap emoji fonts that the engine sizes too small, and splits a fractional pixel size
 * into a whole size and a scale. drawTextElement paints the background, then strokes and fills
 * clipped to the content box inside a shadow layer, then the border in a layer of its own.
 */
#include "render/TextLayout.h"

#include "fonts/FontFamilyList.h"

#include "imaging/QtColor.h"
#include "render/Borders.h"
#include "render/Shadow.h"
#include "render/StyleFunctions.h"

#include <QFontMetricsF>
#include <QRawFont>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace vellumo {

namespace {

// Blanks a line may break at. No-break spaces are kept inside their word.
bool isBreakBlank(QChar c)
{
    if (c == QChar(0x00A0) || c == QChar(0x2007) || c == QChar(0x202F))
        return false;
    return c.isSpace();
}

QString trimEndBlanks(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && isBreakBlank(text.at(end - 1)))
        --end;
    return text.left(end);
}

// Holds a word and the break blanks after it: `mot` holds the run of non-blanks and `espaces` the
// blanks that follow it.
struct Word
{
    QString mot;
    QString espaces;
};

// Leading blanks give a first word with an empty `mot`, and an empty line gives one empty word, so
// callers always get at least one word. Example: "  ab cd " gives ("", "  "), ("ab", " ") and
// ("cd", " ").
std::vector<Word> splitWords(const QString& line)
{
    std::vector<Word> words;
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (i < n || words.empty()) {
        Word w;
        const qsizetype wordStart = i;
        while (i < n && !isBreakBlank(line.at(i)))
            ++i;
        w.mot = line.mid(wordStart, i - wordStart);
        const qsizetype blankStart = i;
        while (i < n && isBreakBlank(line.at(i)))
            ++i;
        w.espaces = line.mid(blankStart, i - blankStart);
        words.push_back(std::move(w));
        if (i >= n)
            break;
    }
    return words;
}

std::vector<char32_t> codePoints(const QString& text)
{
    std::vector<char32_t> out;
    for (const char32_t c : text.toUcs4())
        out.push_back(c);
    return out;
}

} // namespace

std::vector<OrdinalSegment> splitOrdinalSuperscripts(const QString& text)
{
    // JavaScript's \b: word characters are ASCII letters, digits and "_".
    static const QRegularExpression suffix(QStringLiteral("(?<=[0-9])(st|nd|rd|th)(?![A-Za-z0-9_])"),
                                           QRegularExpression::CaseInsensitiveOption);
    // A text with no match, including an empty text, comes back as one plain segment. Example:
    // "1st and 22nd" gives "1", "st" raised, " and 22" and "nd" raised. "1stly" has no match
    // because a letter follows, and "1ST" is raised because matching ignores case.
    std::vector<OrdinalSegment> segments;
    qsizetype last = 0;
    auto it = suffix.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        if (m.capturedStart() > last)
            segments.push_back({text.mid(last, m.capturedStart() - last), false});
        segments.push_back({m.captured(), true});
        last = m.capturedEnd();
    }
    if (segments.empty())
        return {{text, false}};
    if (last < text.size())
        segments.push_back({text.mid(last), false});
    return segments;
}

namespace {

bool isRegionalIndicator(char32_t c)
{
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

// Whether the cluster is nothing but regional indicators.
bool isRegionalIndicatorRun(const QString& cluster)
{
    if (cluster.isEmpty())
        return false;
    for (const char32_t c : cluster.toUcs4())
        if (!isRegionalIndicator(c))
            return false;
    return true;
}

} // namespace

QStringList graphemeClusters(const QString& text)
{
    QStringList clusters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    // Qt pairs regional indicators wrongly once two flags follow each other:
    // gather each run of them and cut it in pairs, one flag each.
    QString indicators;
    // Each flag is four UTF-16 units, that is, two surrogate pairs. An odd indicator left at the
    // end of a run becomes a cluster of its own.
    const auto flushIndicators = [&] {
        for (qsizetype i = 0; i < indicators.size(); i += 4)
            clusters.append(indicators.mid(i, 4));   // two surrogate pairs
        indicators.clear();
    };
    // The gathered indicators are flushed before any other cluster and at the end, so a run never
    // joins indicators across other text.
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        if (end > start) {
            const QString cluster = text.mid(start, end - start);
            if (isRegionalIndicatorRun(cluster)) {
                indicators += cluster;
            } else {
                flushIndicators();
                clusters.append(cluster);
            }
        }
        start = end;
    }
    flushIndicators();
    return clusters;
}

QStringList wrapTextLine(const QString& line, double maxWidth, const MeasureFn& measure)
{
    // A width that is not positive, including NaN, turns wrapping off, and a line that fits is
    // returned unchanged.
    if (!(maxWidth > 0) || measure(line) <= maxWidth)
        return {line};
    QStringList lines;
    QString current;
    // A word joins the current line only if the line plus the word's non-blank part fits. Its
    // trailing blanks are added without measuring and are trimmed when the line is closed, so
    // blanks may hang past the width.
    for (const Word& word : splitWords(line)) {
        if (!current.isEmpty() && measure(current + word.mot) > maxWidth) {
            lines.append(trimEndBlanks(current));
            current.clear();
        }
        // A word wider than the whole width is cut into the longest runs of whole clusters that
        // fit; a single cluster wider than the width still goes on a line alone. Example with
        // every cluster 1 wide and maxWidth 4: "abcdefghij" gives the lines "abcd" and "efgh", and
        // "ij" starts the next line together with the blanks that follow.
        if (measure(word.mot) > maxWidth) {
            // Longest prefixes of whole clusters that fit, at least one each.
            QStringList clusters = graphemeClusters(word.mot);
            while (!clusters.isEmpty()) {
                QString prefix = clusters.first();
                qsizetype taken = 1;
                while (taken < clusters.size()) {
                    const QString longer = prefix + clusters.at(taken);
                    if (measure(longer) > maxWidth)
                        break;
                    prefix = longer;
                    ++taken;
                }
                if (taken == clusters.size() && measure(prefix) <= maxWidth) {
                    current = prefix;   // the rest fits: it starts the new line
                    break;
                }
                lines.append(prefix);
                clusters.erase(clusters.begin(), clusters.begin() + taken);
            }
        } else {
            current += word.mot;
        }
        current += word.espaces;
    }
    // A word broken to its very end leaves nothing to start a line with.
    if (!current.isEmpty() || lines.isEmpty())
        lines.append(current);
    return lines;
}

TextStyle TextStyle::of(const Element& text)
{
    // Absent fields take the defaults here: Arial, 48 px, centred both ways. A non-finite size or
    // letter spacing falls back to its default too.
    TextStyle s;
    s.content = QString::fromStdString(text.stringOr("content", ""));
    s.fontFamily = QString::fromStdString(text.stringOr("fontFamily", "Arial"));
    s.fontSize = text.numberOr("fontSize", 48);
    if (!std::isfinite(s.fontSize))
        s.fontSize = 48;
    s.bold = text.stringOr("fontWeight", "normal") == "bold";
    s.italic = text.stringOr("fontStyle", "normal") == "italic";
    s.textAlign = QString::fromStdString(text.stringOr("textAlign", "center"));
    s.verticalAlign = QString::fromStdString(text.stringOr("verticalAlign", "middle"));
    s.letterSpacing = text.numberOr("letterSpacing", 0);
    if (!std::isfinite(s.letterSpacing))
        s.letterSpacing = 0;
    s.superscript = text.isTrue("superscript");
    s.superscriptOrdinals = text.isTrue("superscriptOrdinals");
    // Decorations are found by substring, so "underline line-through" turns both on.
    const std::string decoration = text.stringOr("textDecoration", "none");
    s.underline = decoration.find("underline") != std::string::npos;
    s.lineThrough = decoration.find("line-through") != std::string::npos;
    return s;
}

double TextStyle::drawSize() const
{
    // The whole-text superscript size is rounded to a whole pixel, while lift() uses a share of
    // the unreduced size.
    return superscript ? std::round(WHOLE_SUPERSCRIPT_SIZE * fontSize) : fontSize;
}

double TextStyle::lift() const
{
    return superscript ? WHOLE_SUPERSCRIPT_LIFT * fontSize : 0;
}

double spacedWidth(const QString& run, double pixelSize, double spacing, const TextFace& face)
{
    if (run.isEmpty())
        return 0;
    // Without spacing, the run is measured as a whole, which keeps the font's kerning between
    // clusters. With spacing, each cluster is measured alone and the spacing goes only between
    // clusters: three clusters 10 wide with spacing 2 give 34.
    if (spacing == 0)
        return face.advance(run, pixelSize);
    double width = 0;
    for (const QString& cluster : graphemeClusters(run))
        width += face.advance(cluster, pixelSize) + spacing;
    return width - spacing;
}

TextLayout layoutText(const TextStyle& style, const QRectF& box, double borderWidth, const TextFace& face)
{
    TextLayout layout;
    // A non-positive or non-finite border counts as 0, and the content box is the element box
    // inset by the border on every side.
    const double border = borderWidth > 0 && std::isfinite(borderWidth) ? borderWidth : 0;
    layout.contentBox = box.adjusted(border, border, -border, -border);
    const QRectF& content = layout.contentBox;
    const double p = style.drawSize();
    layout.drawSize = p;
    layout.lineHeight = TEXT_LINE_HEIGHT * p;
    // Size 48 gives round(2.4) = 2 px decorations; they are never thinner than 1 px.
    layout.decorationThickness = std::max(1.0, std::round(0.05 * p));
    const double spacing = style.letterSpacing;
    const double superSize = std::round(p * SUPERSCRIPT_SCALE);
    const bool ordinals = style.ordinalsOn();

    const auto lineWidth = [&](const QString& text) {
        if (!ordinals)
            return spacedWidth(text, p, spacing, face);
        double w = 0;
        for (const auto& seg : splitOrdinalSuperscripts(text))
            w += spacedWidth(seg.text, seg.superscript ? superSize : p, spacing, face);
        return w;
    };
    // Adds one letter spacing back to what spacedWidth measures, so wrapping checks each candidate
    // line with the spacing after its last cluster included.
    const MeasureFn wrapMeasure = [&](const QString& text) { return lineWidth(text) + (spacing != 0 ? spacing : 0); };

    // Any textAlign other than left or right centres the text. Left and right anchor TEXT_INSET
    // inside the content box, and wrapWidth takes the inset off both sides.
    double anchor = content.center().x();
    if (style.textAlign == QLatin1String("left"))
        anchor = content.left() + TEXT_INSET;
    else if (style.textAlign == QLatin1String("right"))
        anchor = content.right() - TEXT_INSET;
    const double wrapWidth = content.width() - 2 * TEXT_INSET;

    QStringList paragraphs = style.content.split(QLatin1Char('\n'));
    // A single trailing newline adds no empty last line: "a\n" gives one line, and both "\n" and
    // an empty content give one empty line.
    if (paragraphs.size() > 1 && paragraphs.last().isEmpty())
        paragraphs.removeLast();
    QStringList lines;
    for (const QString& paragraph : paragraphs)
        lines += wrapTextLine(paragraph, wrapWidth, wrapMeasure);

    const auto metrics = face.fontBox(p);
    const double a = metrics ? metrics->ascent : FALLBACK_ASCENT * p;
    const double d = metrics ? metrics->descent : FALLBACK_DESCENT * p;
    const double n = layout.lineHeight;
    // The first baseline sits below its line's top by the half-leading plus the ascent, floored to
    // a whole pixel. With a line height of 60, an ascent of 40 and a descent of 10, it is floor(5
    // + 40) = 45.
    const double offset = std::floor((n - (a + d)) / 2 + a);
    const double blockHeight = double(lines.size()) * n;
    // The block of lines is centred by default, while top and bottom alignment put it TEXT_INSET
    // from that edge. A block taller than the box runs past its edges, and the clip in
    // drawTextElement cuts it.
    double first = content.top() + (content.height() - blockHeight) / 2 + offset;
    if (style.verticalAlign == QLatin1String("top"))
        first = content.top() + offset + TEXT_INSET;
    else if (style.verticalAlign == QLatin1String("bottom"))
        first = content.top() + content.height() - blockHeight + offset - TEXT_INSET;

    for (qsizetype i = 0; i < lines.size(); ++i) {
        PlacedLine line;
        line.text = lines.at(i);
        line.baseline = first - style.lift() + double(i) * n;
        line.width = lineWidth(line.text);
        line.left = anchor - line.width / 2;
        if (style.textAlign == QLatin1String("left"))
            line.left = anchor;
        else if (style.textAlign == QLatin1String("right"))
            line.left = anchor - line.width;
        // With ordinals on, each segment becomes a run placed right after the previous one. Raised
        // runs use the smaller size and a baseline SUPERSCRIPT_RAISE of the size higher. Otherwise
        // the line is a single run.
        if (ordinals) {
            double x = line.left;
            for (const auto& seg : splitOrdinalSuperscripts(line.text)) {
                PlacedRun run;
                run.text = seg.text;
                run.superscript = seg.superscript;
                run.pixelSize = seg.superscript ? superSize : p;
                run.baseline = line.baseline - (seg.superscript ? SUPERSCRIPT_RAISE * p : 0);
                run.x = x;
                run.width = spacedWidth(seg.text, run.pixelSize, spacing, face);
                x += run.width;
                line.runs.push_back(run);
            }
        } else {
            line.runs.push_back({line.text, line.left, line.baseline, p, line.width, false});
        }
        layout.lines.push_back(std::move(line));
    }
    return layout;
}

QStringList defaultQtFamilies(const QString& fontFamily)
{
    QStringList families;
    for (const QString& name : splitFontFamilyList(fontFamily)) {
        const QString lower = name.toLower();
        // CSS generic names become several concrete families, which Qt tries in order; any other
        // name passes through, and the list keeps its order.
        if (lower == QLatin1String("sans-serif") || lower == QLatin1String("system-ui"))
            families << QStringLiteral("Liberation Sans") << QStringLiteral("Arial") << QStringLiteral("DejaVu Sans");
        else if (lower == QLatin1String("serif"))
            families << QStringLiteral("Liberation Serif") << QStringLiteral("Times New Roman") << QStringLiteral("DejaVu Serif");
        else if (lower == QLatin1String("monospace"))
            families << QStringLiteral("Liberation Mono") << QStringLiteral("Courier New") << QStringLiteral("DejaVu Sans Mono");
        else
            families << name;
    }
    return families;
}

const QStringList& colorEmojiFamilies()
{
    // Built once on the first call and shared afterwards; the order decides which installed colour
    // emoji font Qt tries first.
    static const QStringList families = {QStringLiteral("Noto Color Emoji"), QStringLiteral("Segoe UI Emoji"),
                                         QStringLiteral("Apple Color Emoji")};
    return families;
}

bool isEmojiCluster(const QString& cluster)
{
    const std::vector<char32_t> cps = codePoints(cluster);
    if (cps.empty())
        return false;
    bool zwj = false;
    // The loop returns at the first selector or emoji marker it meets, so whichever of FE0E and
    // FE0F comes first decides. After the loop, flags and ZWJ sequences that start with a
    // pictograph count as emoji, and otherwise the first code point must default to emoji
    // presentation.
    for (const char32_t c : cps) {
        if (c == 0xFE0E)
            return false;   // text presentation asked for
        if (c == 0xFE0F || c == 0x20E3 || (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F))
            return true;    // emoji presentation, keycap, skin tone, tag sequence
        if (c == 0x200D)
            zwj = true;
    }
    const char32_t first = cps.front();
    if (first >= 0x1F1E6 && first <= 0x1F1FF)
        return true;        // regional indicators: flags
    if (zwj && u_hasBinaryProperty(UChar32(first), UCHAR_EXTENDED_PICTOGRAPHIC))
        return true;
    return u_hasBinaryProperty(UChar32(first), UCHAR_EMOJI_PRESENTATION);
}

namespace {

// Qt takes whole pixel sizes; a fractional size is drawn at the nearest whole
// one and scaled.
struct SizeSplit
{
    int base = 0;
    double scale = 1;
};

SizeSplit splitSize(double pixelSize)
{
    // A non-positive or non-finite size gives base 0, which every caller treats as nothing to
    // measure or draw. The size is capped before rounding to keep it in int range. Example: 12.6
    // gives base 13 and scale about 0.969, and 0.3 gives base 1 and scale 0.3.
    if (!(pixelSize > 0) || !std::isfinite(pixelSize))
        return {0, 0};
    const int base = std::max(1, int(std::lround(std::min(pixelSize, 100000.0))));
    return {base, pixelSize / base};
}

quint16 bigEndian16(const QByteArray& table, qsizetype at)
{
    // OpenType tables store their numbers big-endian; callers check that the table is long enough
    // before reading.
    return quint16((quint8(table[at]) << 8) | quint8(table[at + 1]));
}

// How much larger than the font engine draws them the glyphs of `font`
// really are. The engine scales a colour emoji font made of bitmap strikes
// (Noto Color Emoji: one strike of 136 x 128 pixels at 109 ppem) by the
// strike's height instead of its ppem, so its emoji come out about 15 %
// small, in advances as in ink. The font's own horizontal metrics (hmtx in
// units of the em) give the true advance at the asked size; the ratio to
// the engine's advance of the same glyph is the correction. Fonts of
// outlines agree with the engine: 1.
double bitmapFontCorrection(const QFont& font)
{
    // Results are cached per family, style and whole pixel size. The lookup and the insert take
    // the lock separately, so two threads may compute the same entry, and emplace keeps the first
    // one.
    static std::mutex mutex;
    static std::map<std::pair<QString, int>, double> known;
    const QRawFont raw = QRawFont::fromFont(font);
    if (!raw.isValid())
        return 1;
    const std::pair<QString, int> key(raw.familyName() + QLatin1Char('|') + raw.styleName(), font.pixelSize());
    {
        std::lock_guard lock(mutex);
        if (const auto it = known.find(key); it != known.end())
            return it->second;
    }
    double correction = 1;
    // Only fonts with bitmap strike tables get a correction; outline fonts keep 1, which is cached
    // as well.
    if (!raw.fontTable("CBLC").isEmpty() || !raw.fontTable("sbix").isEmpty() || !raw.fontTable("EBLC").isEmpty()) {
        const QByteArray head = raw.fontTable("head"), hhea = raw.fontTable("hhea"), hmtx = raw.fontTable("hmtx");
        // Any glyph shows the strike's scale; a smiling face is in every emoji font.
        const QVector<quint32> glyphs = raw.glyphIndexesForString(QStringLiteral("\U0001F600"));
        if (head.size() >= 20 && hhea.size() >= 36 && !glyphs.isEmpty() && glyphs.front() != 0) {
            // Fixed offsets in head and hhea are read as the units per em and as the count of full
            // horizontal metrics. The size checks above keep both two-byte reads inside the
            // tables.
            const double unitsPerEm = bigEndian16(head, 18);
            const quint32 metrics = bigEndian16(hhea, 34);
            // Glyphs past the last full metric share its advance, so the index is clamped to that
            // metric. hmtx records are four bytes each, with the advance first, and the metrics >
            // 0 test below rejects a font without any.
            const quint32 index = std::min(glyphs.front(), metrics - 1);
            const QVector<QPointF> engine = raw.advancesForGlyphIndexes(glyphs);
            if (metrics > 0 && hmtx.size() >= qsizetype(index + 1) * 4 && unitsPerEm > 0 && !engine.isEmpty()
                && engine.front().x() > 0) {
                // Example: an advance of 2550 units at 2048 units per em and 48 px is 59.77 px,
                // and an engine advance of 52 then gives a correction of about 1.15.
                const double advance = bigEndian16(hmtx, qsizetype(index) * 4) / unitsPerEm * raw.pixelSize();
                const double ratio = advance / engine.front().x();
                // Within a hundredth the two agree: leave the font alone.
                if (std::isfinite(ratio) && ratio > 0 && std::abs(ratio - 1) > 0.01)
                    correction = ratio;
            }
        }
    }
    std::lock_guard lock(mutex);
    known.emplace(key, correction);
    return correction;
}

} // namespace

QtTextFace::QtTextFace(QStringList families, bool bold, bool italic)
    : m_families(std::move(families)), m_bold(bold), m_italic(italic)
{
}

QFont QtTextFace::font(double pixelSize) const
{
    QFont f;
    // Only the whole base size is set here, and callers scale by splitSize's remainder; an invalid
    // size still gives a 1 px font.
    f.setFamilies(m_families);
    f.setPixelSize(std::max(1, splitSize(pixelSize).base));
    f.setWeight(m_bold ? QFont::Bold : QFont::Normal);
    f.setStyle(m_italic ? QFont::StyleItalic : QFont::StyleNormal);
    // Unhinted outlines give the fractional advances a browser lays out with.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

QFont QtTextFace::emojiFont(double pixelSize) const
{
    QFont f = font(pixelSize);
    // Emoji families come first so that colour glyphs win, and the element's families follow for
    // characters those fonts lack.
    f.setFamilies(colorEmojiFamilies() + m_families);
    return f;
}

double QtTextFace::emojiCorrection(double pixelSize) const
{
    return bitmapFontCorrection(emojiFont(pixelSize));
}

std::optional<TextFace::Box> QtTextFace::emojiBox(double pixelSize) const
{
    const SizeSplit size = splitSize(pixelSize);
    if (size.base == 0)
        return std::nullopt;
    const QFontMetricsF metrics(emojiFont(pixelSize));
    // The metrics of the whole base size are scaled by both the fractional remainder and the
    // bitmap correction, so the box matches the glyphs as drawn.
    const double scale = size.scale * emojiCorrection(pixelSize);
    return Box{metrics.ascent() * scale, metrics.descent() * scale};
}

std::vector<QtTextFace::Piece> QtTextFace::itemize(const QString& text) const
{
    std::vector<Piece> pieces;
    for (const QString& cluster : graphemeClusters(text)) {
        const bool emoji = isEmojiCluster(cluster);
        // Consecutive clusters of the same kind join one piece, so each piece is drawn with a
        // single font; an empty text gives no pieces.
        if (pieces.empty() || pieces.back().emoji != emoji)
            pieces.push_back({cluster, emoji});
        else
            pieces.back().text += cluster;
    }
    return pieces;
}

double QtTextFace::advance(const QString& text, double pixelSize) const
{
    const SizeSplit size = splitSize(pixelSize);
    if (size.base == 0 || text.isEmpty())
        return 0;
    double width = 0;
    for (const Piece& piece : itemize(text)) {
        const QFontMetricsF metrics(piece.emoji ? emojiFont(pixelSize) : font(pixelSize));
        // Emoji advances are multiplied by the same correction that fillText draws with, so
        // measuring and drawing agree. The sum stays in base-size units until the remainder scales
        // it.
        width += metrics.horizontalAdvance(piece.text) * (piece.emoji ? emojiCorrection(pixelSize) : 1);
    }
    return width * size.scale;
}

std::optional<TextFace::Box> QtTextFace::fontBox(double pixelSize) const
{
    const SizeSplit size = splitSize(pixelSize);
    if (size.base == 0)
        return std::nullopt;
    const QFontMetricsF metrics(font(pixelSize));
    // When the font reports neither an ascent nor a descent, no box is returned, and layoutText
    // falls back to fixed shares of the size.
    if (metrics.ascent() <= 0 && metrics.descent() <= 0)
        return std::nullopt;
    return Box{metrics.ascent() * size.scale, metrics.descent() * size.scale};
}

void QtTextFace::fillText(QPainter& painter, const QString& text, QPointF origin, double pixelSize,
                          const QColor& color) const
{
    const SizeSplit size = splitSize(pixelSize);
    if (size.base == 0 || text.isEmpty())
        return;
    painter.save();
    // origin is the pen position on the baseline. After the scale, x advances in base-size units,
    // which the painter turns into the fractional size.
    painter.translate(origin);
    painter.scale(size.scale, size.scale);
    painter.setPen(color);
    double x = 0;
    for (const Piece& piece : itemize(text)) {
        const QFont f = piece.emoji ? emojiFont(pixelSize) : font(pixelSize);
        const double correction = piece.emoji ? emojiCorrection(pixelSize) : 1;
        painter.setFont(f);
        if (correction == 1) {
            painter.drawText(QPointF(x, 0), piece.text);
        } else {
            // Grown about the pen position on the baseline, as a larger size would draw it.
            painter.save();
            painter.translate(x, 0);
            painter.scale(correction, correction);
            painter.drawText(QPointF(0, 0), piece.text);
            painter.restore();
        }
        x += QFontMetricsF(f).horizontalAdvance(piece.text) * correction;
    }
    painter.restore();
}

void QtTextFace::strokeText(QPainter& painter, const QString& text, QPointF origin, double pixelSize,
                            const QPen& pen) const
{
    const SizeSplit size = splitSize(pixelSize);
    if (size.base == 0 || text.isEmpty())
        return;
    QPainterPath path;
    double x = 0;
    for (const Piece& piece : itemize(text)) {
        const QFont f = piece.emoji ? emojiFont(pixelSize) : font(pixelSize);
        // Colour emoji have no outline to stroke.
        if (!piece.emoji)
            path.addText(QPointF(x, 0), f, piece.text);
        x += QFontMetricsF(f).horizontalAdvance(piece.text) * (piece.emoji ? emojiCorrection(pixelSize) : 1);
    }
    // The path is built at base size and transformed before stroking, rather than scaling the
    // painter, so the pen's width stays in the painter's units.
    QTransform t;
    t.translate(origin.x(), origin.y());
    t.scale(size.scale, size.scale);
    painter.strokePath(t.map(path), pen);
}

namespace {

// Where the drawing of a text may reach: the box, and every line with room
// for ascenders, descenders, italic overhang and the stroke.
QRectF inkBounds(const TextLayout& layout, const QRectF& box, double strokeWidth)
{
    // Each line's rectangle reaches 1.5 sizes plus the padding above the baseline and one size
    // plus the padding below it. Example: size 40, no stroke, line left 10, width 100 and baseline
    // 100 give pad 22 and the rectangle (-12, 18, 144, 144).
    QRectF bounds = box;
    const double p = layout.drawSize;
    const double pad = strokeWidth + 0.5 * p + 2;
    for (const auto& line : layout.lines)
        bounds |= QRectF(line.left - pad, line.baseline - 1.5 * p - pad, line.width + 2 * pad, 2.5 * p + 2 * pad);
    return bounds;
}

double strokeWidthOf(const Element& element)
{
    const double width = element.numberOr("strokeWidth", 0);
    // A stroke counts only with a strokeColor string and a positive finite width; otherwise the
    // width is 0.
    return element.string("strokeColor") && width > 0 && std::isfinite(width) ? width : 0;
}

} // namespace

QRectF textInkBounds(const Element& element, const FontFamilyResolver& families)
{
    const TextStyle style = TextStyle::of(element);
    const QRectF box(element.x(), element.y(), element.width(), element.height());
    const QtTextFace face(families ? families(style.fontFamily) : defaultQtFamilies(style.fontFamily), style.bold,
                          style.italic);
    const TextLayout layout = layoutText(style, box, element.borderWidth(), face);
    // The result is cut to the element box, as is the drawing, which is clipped to the content box
    // inside it.
    return inkBounds(layout, box, strokeWidthOf(element)) & box;
}

void drawTextElement(QPainter& painter, const Element& element, const FontFamilyResolver& families,
                     const QColor& defaultColor)
{
    const TextStyle style = TextStyle::of(element);
    const QRectF box(element.x(), element.y(), element.width(), element.height());
    const double border = element.borderWidth();

    // The background is painted outside the shadow layers, so it casts no shadow; a colour that
    // does not parse or is fully transparent paints nothing.
    if (const auto background = element.string("backgroundColor")) {
        const QColor fill = cssToQColor(*background, QColor(Qt::transparent));
        if (fill.alpha() > 0)
            painter.fillRect(box, fill);
    }

    const QtTextFace face(families ? families(style.fontFamily) : defaultQtFamilies(style.fontFamily), style.bold,
                          style.italic);
    const TextLayout layout = layoutText(style, box, border, face);

    const auto colorText = element.string("color");
    // Without a color field, the caller's default applies. A colour that does not parse becomes
    // transparent, which skips both the fill and the decorations.
    const QColor color = colorText ? cssToQColor(*colorText, QColor(Qt::transparent)) : defaultColor;
    const double strokeWidth = strokeWidthOf(element);
    const bool stroked = strokeWidth > 0;
    QPen strokePen;
    if (stroked) {
        strokePen = QPen(cssToQColor(element.stringOr("strokeColor", ""), QColor(Qt::transparent)));
        strokePen.setWidthF(strokeWidth);
        strokePen.setJoinStyle(Qt::RoundJoin);
        strokePen.setCapStyle(Qt::FlatCap);
    }
    const double spacing = style.letterSpacing;
    const auto strokeRun = [&](QPainter& p, const PlacedRun& run) {
        if (!stroked || strokePen.color().alpha() == 0)
            return;
        // With letter spacing, each cluster is placed on its own and advances by its width plus
        // the spacing, as spacedWidth measured it. fillRun does the same, so stroke and fill line
        // up.
        if (spacing == 0) {
            face.strokeText(p, run.text, {run.x, run.baseline}, run.pixelSize, strokePen);
            return;
        }
        double x = run.x;
        for (const QString& cluster : graphemeClusters(run.text)) {
            face.strokeText(p, cluster, {x, run.baseline}, run.pixelSize, strokePen);
            x += face.advance(cluster, run.pixelSize) + spacing;
        }
    };
    const auto fillRun = [&](QPainter& p, const PlacedRun& run) {
        if (color.alpha() == 0)
            return;
        if (spacing == 0) {
            face.fillText(p, run.text, {run.x, run.baseline}, run.pixelSize, color);
            return;
        }
        double x = run.x;
        for (const QString& cluster : graphemeClusters(run.text)) {
            face.fillText(p, cluster, {x, run.baseline}, run.pixelSize, color);
            x += face.advance(cluster, run.pixelSize) + spacing;
        }
    };

    const std::optional<ShadowStyle> shadow = shadowOf(element);
    {
        // The layer is given the ink bounds as the area the text may cover, and the end of this
        // block closes the layer before the border's layer begins.
        ShadowLayer layer(painter, inkBounds(layout, box, stroked ? strokeWidth : 0), shadow);
        QPainter& p = layer.painter();
        // Lines that do not fit are cut at the inside of the border, so
        // that the text never spills over its neighbours; the shadow falls
        // from what is left.
        p.save();
        p.setClipRect(layout.contentBox, Qt::IntersectClip);
        for (const PlacedLine& line : layout.lines) {
            // Each run's stroke is drawn before its fill, so the fill covers the inner half of the
            // stroke.
            if (style.ordinalsOn()) {
                for (const PlacedRun& run : line.runs) {
                    strokeRun(p, run);
                    fillRun(p, run);
                }
            } else {
                for (const PlacedRun& run : line.runs)
                    strokeRun(p, run);
                for (const PlacedRun& run : line.runs)
                    fillRun(p, run);
            }
            // Decorations span the line's width in the text colour, and normalized() handles the
            // negative width that a negative letter spacing can produce. The underline sits 2 px
            // below the baseline, and the line-through sits 0.3 of the size above it.
            if (color.alpha() > 0 && line.width != 0) {
                const double t = layout.decorationThickness;
                if (style.underline)
                    p.fillRect(QRectF(line.left, line.baseline + 2, line.width, t).normalized(), color);
                if (style.lineThrough)
                    p.fillRect(QRectF(line.left, line.baseline - 0.3 * layout.drawSize, line.width, t).normalized(), color);
            }
        }
        p.restore();
    }
    if (border > 0 && std::isfinite(border)) {
        ShadowLayer layer(painter, box, shadow);
        // The border has square corners and is drawn over the text in its own layer, with the same
        // shadow.
        drawBoxBorder(layer.painter(), box, CornerRadii{}, border,
                      cssToQColor(element.borderColor(), QColor(Qt::transparent)), element.borderStyle());
    }
}

} // namespace vellumo
