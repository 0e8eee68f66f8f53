#pragma once

// Laying out and drawing a text element: its box, background and border,
// wrapping, alignment, letter spacing, stroke, decoration, whole-text
// superscripts and ordinal superscripts (21st). The layout is pure arithmetic
// over a TextFace, so it is tested with a fake measure; QtTextFace measures
// with the real fonts.
//
// Spacing and forced breaks step by grapheme clusters: an emoji sequence, a
// flag or a letter with combining accents is never split.

#include "document/Element.h"

#include <QFont>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vellumo {

// Ordinal suffixes are drawn at this share of the base size, raised by the
// second share of it. The stage uses the same two.
inline constexpr double SUPERSCRIPT_SCALE = 0.65;
inline constexpr double SUPERSCRIPT_RAISE = 0.33;
// Between the content box and the text, on the side the alignment uses.
inline constexpr double TEXT_INSET = 8;
inline constexpr double TEXT_LINE_HEIGHT = 1.5;
// A whole-text superscript: size and lift, shares of the font size.
inline constexpr double WHOLE_SUPERSCRIPT_SIZE = 0.6;
inline constexpr double WHOLE_SUPERSCRIPT_LIFT = 0.4;
// Used when a font gives no ascent and descent.
inline constexpr double FALLBACK_ASCENT = 0.8;
inline constexpr double FALLBACK_DESCENT = 0.2;

struct OrdinalSegment
{
    QString text;
    bool superscript = false;

    bool operator==(const OrdinalSegment&) const = default;
};
// "st", "nd", "rd", "th" (any case) right after a digit and ending at a word
// boundary become superscript segments; the text between them plain ones.
// Without a suffix (an empty text too), one plain segment.
std::vector<OrdinalSegment> splitOrdinalSuperscripts(const QString& text);

// The user-perceived characters of a text.
QStringList graphemeClusters(const QString& text);

using MeasureFn = std::function<double(const QString&)>;
// The lines of one paragraph no wider than `maxWidth` by `measure`: breaks
// after blank runs; a word wider than the line on its own is broken between
// grapheme clusters (at least one a line). No wrap when `maxWidth` is not
// above 0 or the line fits.
QStringList wrapTextLine(const QString& line, double maxWidth, const MeasureFn& measure);

// A text's font at one size: advances and vertical metrics.
class TextFace
{
public:
    virtual ~TextFace() = default;
    virtual double advance(const QString& text, double pixelSize) const = 0;
    // Ascent and descent of the font box; empty when the font gives none.
    struct Box
    {
        double ascent = 0;
        double descent = 0;
    };
    virtual std::optional<Box> fontBox(double pixelSize) const = 0;
};

// The style of a text element as read for drawing.
struct TextStyle
{
    QString content;
    QString fontFamily;      // as stored
    double fontSize = 48;
    bool bold = false;
    bool italic = false;
    QString textAlign;       // "left", "right", anything else centres
    QString verticalAlign;   // "top", "bottom", anything else middles
    double letterSpacing = 0;
    bool superscript = false;
    bool superscriptOrdinals = false;
    bool underline = false;
    bool lineThrough = false;

    static TextStyle of(const Element& text);
    // The size glyphs are drawn at: fontSize, or the whole-superscript size.
    double drawSize() const;
    // How far every baseline moves up (whole-text superscripts).
    double lift() const;
    bool ordinalsOn() const { return superscriptOrdinals && !superscript; }
};

// One piece of a line drawn at one size.
struct PlacedRun
{
    QString text;
    double x = 0;            // left edge
    double baseline = 0;
    double pixelSize = 0;
    double width = 0;
    bool superscript = false;
};

struct PlacedLine
{
    QString text;
    double left = 0;
    double width = 0;
    double baseline = 0;
    std::vector<PlacedRun> runs;
};

struct TextLayout
{
    QRectF contentBox;
    double drawSize = 0;
    double lineHeight = 0;
    double decorationThickness = 1;
    std::vector<PlacedLine> lines;
};

// Where every line and run of the text goes inside `box` (the element box,
// before its border is taken off). Pure: all measuring goes through `face`.
TextLayout layoutText(const TextStyle& style, const QRectF& box, double borderWidth, const TextFace& face);

// The width of a run at one size with the letter spacing (step by cluster).
double spacedWidth(const QString& run, double pixelSize, double spacing, const TextFace& face);

// The families to draw a stored CSS family list with.
using FontFamilyResolver = std::function<QStringList(const QString& fontFamily)>;
// A resolver that needs no font set: the stored list as it stands, the
// generic families mapped to installed faces.
QStringList defaultQtFamilies(const QString& fontFamily);

// Faces that draw emoji in colour, first found wins.
const QStringList& colorEmojiFamilies();
// Whether a grapheme cluster shows as an emoji picture by default.
bool isEmojiCluster(const QString& cluster);

// Real fonts: a family list, bold and italic. Emoji clusters are measured
// and drawn with the colour emoji face, at the size asked for (see
// emojiCorrection). Sizes are pixels of the target
// image, whatever its resolution.
class QtTextFace : public TextFace
{
public:
    QtTextFace(QStringList families, bool bold, bool italic);

    double advance(const QString& text, double pixelSize) const override;
    std::optional<Box> fontBox(double pixelSize) const override;

    QFont font(double pixelSize) const;
    QFont emojiFont(double pixelSize) const;
    // What emoji drawn with emojiFont() are scaled by so that they come out
    // at the asked size: above 1 for a colour font of bitmap strikes, which
    // the font engine draws too small; 1 for fonts of outlines.
    double emojiCorrection(double pixelSize) const;
    // Ascent and descent of the emoji font as its glyphs are drawn.
    std::optional<Box> emojiBox(double pixelSize) const;
    // Draws (fill) or outlines (stroke) `text` with its left end at `origin`
    // on the baseline, emoji in colour.
    void fillText(QPainter& painter, const QString& text, QPointF origin, double pixelSize, const QColor& color) const;
    void strokeText(QPainter& painter, const QString& text, QPointF origin, double pixelSize, const QPen& pen) const;

private:
    struct Piece
    {
        QString text;
        bool emoji = false;
    };
    std::vector<Piece> itemize(const QString& text) const;

    QStringList m_families;
    bool m_bold;
    bool m_italic;
};

// Where a text element's drawing may reach (unrotated): its box at most, as
// lines that overflow it are cut at the inside of its border.
QRectF textInkBounds(const Element& text, const FontFamilyResolver& families = defaultQtFamilies);

// Draws a text element in the painter's current transform: background,
// stroke and fill of every line (cut to the box inside the border: a text
// that does not fit never shows outside), decorations, then the border; the shadow
// (when on) falls from glyphs, decorations and border, never from the
// background. `defaultColor` is for a text that names no colour.
void drawTextElement(QPainter& painter, const Element& text, const FontFamilyResolver& families = defaultQtFamilies,
                     const QColor& defaultColor = QColor(Qt::black));

} // namespace vellumo
