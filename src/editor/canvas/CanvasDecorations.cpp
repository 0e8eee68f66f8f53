/*
 * Paints the stage's overlays with a QPainter: the grid, margins and two-cut layer in canvas
 * units, and the marquee and snapping guides mapped to screen pixels through the StageTransform.
 * Settings are read from the Canvas record. Each function saves and restores the painter around
 * whatever it draws, so they can be called in turn on one painter. The grid, margins and cut layer
 * draw nothing when the canvas has no positive width and height.
 */
#include "editor/canvas/CanvasDecorations.h"

#include "core/ColorContrast.h"
#include "document/PrintFormats.h"
#include "imaging/QtColor.h"

#include <QFontDatabase>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vellumo {

namespace {

// Takes the dash lengths in pixels; with width 4 and 10/6, Qt is given 2.5 and 1.5 pen widths,
// which still measure 10 and 6 pixels. Flat caps keep the dashes from growing by half a width at
// each end.
QPen dashedPen(const QColor& colour, double width, double on, double off)
{
    QPen pen(colour, width);
    pen.setCapStyle(Qt::FlatCap);
    // Qt counts dashes in pen widths, CSS in pixels.
    pen.setDashPattern({on / width, off / width});
    return pen;
}

} // namespace

void paintGrid(QPainter& painter, const Canvas& canvas, const QRectF& shown)
{
    if (!canvas.isTrue("showGrid"))
        return;
    const double spacing = canvas.numberOr("gridSpacing", 50);
    const double w = canvas.width(), h = canvas.height();
    // The negated comparisons also reject NaN, since any comparison with NaN is false.
    if (!(spacing > 0) || !std::isfinite(spacing) || !(w > 0) || !(h > 0))
        return;
    const QRectF area = shown.intersected(QRectF(0, 0, w, h));
    // Only the part of the shown rect inside the canvas gets lines; for example, an area 1000 wide
    // at spacing 0.2 would need 5000 columns, which is more than 4000, so nothing is drawn.
    if (area.isEmpty() || area.width() / spacing > MAX_GRID_LINES || area.height() / spacing > MAX_GRID_LINES)
        return;
    // With no background colour, the contrast is taken from an empty string. The same fallback
    // text, converted, is also handed to cssToQColor as its second argument.
    const std::string fallback(contrastOverlay(canvas.backgroundColor().value_or("")));
    const QColor colour = cssToQColor(canvas.stringOr("gridColor", fallback), cssToQColor(fallback));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 0.5));
    QVector<QLineF> lines;
    // Columns start at the first multiple of the spacing at or after the area's left edge, never
    // at 0, and stop before w. With left 120 and spacing 50, they are x = 150, 200, and so on.
    // Each line spans the full canvas height.
    for (double x = std::max(1.0, std::ceil(area.left() / spacing)) * spacing; x < w && x <= area.right(); x += spacing)
        lines.append(QLineF(x, 0, x, h));
    for (double y = std::max(1.0, std::ceil(area.top() / spacing)) * spacing; y < h && y <= area.bottom(); y += spacing)
        lines.append(QLineF(0, y, w, y));
    painter.drawLines(lines);
    painter.restore();
}

void paintMargins(QPainter& painter, const Canvas& canvas)
{
    if (!canvas.isTrue("showMargins"))
        return;
    const double m = canvas.marginSize();
    const double w = canvas.width(), h = canvas.height();
    if (!std::isfinite(m) || !(w > 0) || !(h > 0))
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(0.55);
    painter.setPen(dashedPen(cssToQColor(canvas.stringOr("marginColor", "#FF0000"), Qt::red), 1.5, 6, 4));
    painter.setBrush(Qt::NoBrush);
    // Inset on all four sides: a 600×400 canvas with marginSize 20 gets a 560×360 rect at (20,
    // 20).
    painter.drawRect(QRectF(m, m, w - 2 * m, h - 2 * m));
    painter.restore();
}

void paintCutLayer(QPainter& painter, const Canvas& canvas, const QString& workLabel, const QString& copyLabel,
                   const QStringList& families)
{
    if (!canvas.twoCutEnabled())
        return;
    const double w = canvas.width(), h = canvas.height();
    if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h))
        return;
    const bool vertical = twoCutDirection(w, h) == TwoCutDirection::Vertical;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The tinted copy half and the labels appear only when twoCutMirroring gives a result. The cut
    // line below is drawn either way.
    if (const auto mirroring = twoCutMirroring(canvas)) {
        painter.fillRect(mirroring->secondHalf, QColor(0, 0, 0, qRound(0.04 * 255)));
        QFont font;
        font.setFamilies(families);
        // The text is 1.8% of the shorter side, at least one pixel: on a 1000×700 canvas, 0.018 ×
        // 700 = 12.6, which rounds to 13.
        font.setPixelSize(std::max(1, int(std::lround(0.018 * std::min(w, h)))));
        painter.setFont(font);
        const double lineHeight = QFontMetricsF(font).height();
        const auto label = [&](const QString& text, QPointF at, const QColor& colour, bool centreVertically) {
            const double textWidth = QFontMetricsF(font).horizontalAdvance(text);
            const double top = centreVertically ? at.y() - lineHeight / 2 : at.y();
            painter.setPen(colour);
            painter.drawText(QRectF(at.x() - textWidth / 2 - 1, top, textWidth + 2, lineHeight), Qt::AlignCenter, text);
        };
        const QColor workColour(255, 255, 255, qRound(0.5 * 255)), copyColour(255, 255, 255, qRound(0.35 * 255));
        if (vertical) {
            // With a vertical cut, the labels sit near the top of the left and right quarters. y
            // is 1.5% of the height capped at 30, plus 6: for h = 1000 that is 21.
            const double y = std::min(0.015 * h, 30.0) + 6;
            label(workLabel, QPointF(0.25 * w, y), workColour, false);
            label(copyLabel, QPointF(0.75 * w, y), copyColour, false);
        } else {
            label(workLabel, QPointF(w / 2, 0.25 * h), workColour, true);
            label(copyLabel, QPointF(w / 2, 0.75 * h), copyColour, true);
        }
    }
    const QLineF cut = vertical ? QLineF(w / 2, 0, w / 2, h) : QLineF(0, h / 2, w, h / 2);
    // The same line is drawn twice: a 4-wide dark dash under a 2-wide light one. Because the
    // patterns are given in pixels, the dashes line up, and the cut shows over light and dark
    // content alike.
    painter.setPen(dashedPen(QColor(0, 0, 0, qRound(0.45 * 255)), 4, 10, 6));
    painter.drawLine(cut);
    painter.setPen(dashedPen(QColor(255, 255, 255, qRound(0.6 * 255)), 2, 10, 6));
    painter.drawLine(cut);
    painter.restore();
}

void paintMarquee(QPainter& painter, const StageTransform& view, const QRectF& rect)
{
    const QRectF screen = view.toScreen(rect);
    painter.save();
    // Antialiasing is off and the outline is inset by half a pixel, so the one-pixel border lands
    // on pixel centres inside the fill.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(screen, QColor(0x8b, 0x5c, 0xf6, 0x1f));
    painter.setPen(QPen(QColor(0x8b, 0x5c, 0xf6, 0xe6), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(screen.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.restore();
}

void paintSnapGuides(QPainter& painter, const StageTransform& view, const Canvas& canvas,
                     const std::vector<SnapLine>& lines, const std::vector<GapGuide>& guides)
{
    if (lines.empty() && guides.empty())
        return;
    const QRectF area = view.toScreen(QRectF(0, 0, canvas.width(), canvas.height()));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(139, 92, 246, qRound(0.5 * 255)), 1));
    // A one-pixel guide on a pixel centre stays sharp instead of spreading
    // pale over two pixels.
    const auto crisp = [](double v) { return std::floor(v) + 0.5; };
    for (const SnapLine& line : lines) {
        if (line.type == SnapLine::Type::Vertical) {
            const double x = crisp(view.toScreen(QPointF(line.position, 0)).x());
            painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        } else {
            const double y = crisp(view.toScreen(QPointF(0, line.position)).y());
            painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        }
    }
    const QColor guideColour(255, 0, 255, qRound(0.6 * 255));
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(9);
    painter.setFont(font);
    for (const GapGuide& g : guides) {
        const bool horizontal = g.axis == GapGuide::Axis::Horizontal;
        // For a horizontal guide, from and to run along x at y = crossPosition; for a vertical
        // one, they run along y.
        const QPointF a = horizontal ? view.toScreen(QPointF(g.from, g.crossPosition)) : view.toScreen(QPointF(g.crossPosition, g.from));
        const QPointF b = horizontal ? view.toScreen(QPointF(g.to, g.crossPosition)) : view.toScreen(QPointF(g.crossPosition, g.to));
        // The pen is set again on each pass because the label step below leaves it at NoPen and
        // then white.
        painter.setPen(QPen(guideColour, 1));
        painter.drawLine(a, b);
        const QPointF tick = horizontal ? QPointF(0, 4) : QPointF(4, 0);
        painter.drawLine(a - tick, a + tick);
        painter.drawLine(b - tick, b + tick);
        const QPointF middle = (a + b) / 2;
        // A 28×14 pill centred on the midpoint shows the gap rounded to a whole number.
        const QRectF label(middle.x() - 14, middle.y() - 7, 28, 14);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 0, 255, qRound(0.85 * 255)));
        painter.drawRoundedRect(label, 3, 3);
        painter.setPen(Qt::white);
        painter.drawText(label, Qt::AlignCenter, QString::number(std::lround(g.gap)));
    }
    painter.restore();
}

} // namespace vellumo
