#include "editor/canvas/SelectionFrame.h"

#include <QPainterPath>

#include <cmath>
#include <optional>

namespace vellumo {

namespace {

QTransform turnedAbout(QPointF centre, double rotation)
{
    QTransform t;
    t.translate(centre.x(), centre.y());
    if (rotation != 0 && std::isfinite(rotation))
        t.rotate(rotation);
    return t;
}

// A ring of `width` pixels just outside a rectangle centred on the origin.
void ring(QPainter& painter, QSizeF size, double inner, double outer, const QColor& colour)
{
    const QRectF in(-size.width() / 2 - inner, -size.height() / 2 - inner, size.width() + 2 * inner,
                    size.height() + 2 * inner);
    const QRectF out = in.adjusted(inner - outer, inner - outer, outer - inner, outer - inner);
    if (!painter.testRenderHint(QPainter::Antialiasing)) {
        // Four bands: a path over a large box costs a scan of all of it.
        painter.fillRect(QRectF(out.left(), out.top(), out.width(), in.top() - out.top()), colour);
        painter.fillRect(QRectF(out.left(), in.bottom(), out.width(), out.bottom() - in.bottom()), colour);
        painter.fillRect(QRectF(out.left(), in.top(), in.left() - out.left(), in.height()), colour);
        painter.fillRect(QRectF(in.right(), in.top(), out.right() - in.right(), in.height()), colour);
        return;
    }
    // Turned: four rectangles too, the sides overlapping the top and bottom
    // so that no seam shows where antialiased edges meet. A path of the two
    // rectangles costs several milliseconds around a large box, every frame
    // of a rotation.
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRect(QRectF(out.left(), out.top(), out.width(), in.top() - out.top()));
    painter.drawRect(QRectF(out.left(), in.bottom(), out.width(), out.bottom() - in.bottom()));
    painter.drawRect(QRectF(out.left(), out.top(), in.left() - out.left(), out.height()));
    painter.drawRect(QRectF(in.right(), out.top(), out.right() - in.right(), out.height()));
    painter.restore();
}

// Hairlines on both sides of the accent ring, light inside and dark
// outside: whatever the colour under the frame (the accent itself, white,
// black), one of them stands out from it.
const QColor LIGHT_EDGE(255, 255, 255, 230);
const QColor DARK_EDGE(0, 0, 0, 190);
constexpr double EDGE = 1;

// A curved arrow, as on the rotation handle.
void rotationIcon(QPainter& painter, QPointF centre, double radius, const QColor& colour)
{
    QPen pen(colour, 1.6);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QRectF arc(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    painter.drawArc(arc, 60 * 16, 270 * 16);
    // The arrow head at the arc's start (60 degrees, counter-clockwise on screen).
    const double a = 60 * M_PI / 180;
    const QPointF tip(centre.x() + radius * std::cos(a), centre.y() - radius * std::sin(a));
    painter.setBrush(colour);
    painter.setPen(Qt::NoPen);
    QPolygonF head;
    head << tip + QPointF(2.8, -1.2) << tip + QPointF(-1.2, -2.6) << tip + QPointF(0.6, 2.6);
    painter.drawPolygon(head);
}

} // namespace

SelectionFrame::SelectionFrame(const QRectF& box, double rotation, bool showHandles, bool showEdgeHandles)
    : m_box(box), m_rotation(std::isfinite(rotation) ? rotation : 0), m_showHandles(showHandles),
      m_showEdgeHandles(showHandles && showEdgeHandles)
{
}

std::vector<ResizeHandle> SelectionFrame::resizeHandles() const
{
    std::vector<ResizeHandle> handles;
    if (!m_showHandles)
        return handles;
    if (m_showEdgeHandles)
        handles = {ResizeHandle::North, ResizeHandle::East, ResizeHandle::South, ResizeHandle::West};
    for (ResizeHandle h : {ResizeHandle::NorthWest, ResizeHandle::NorthEast, ResizeHandle::SouthWest, ResizeHandle::SouthEast})
        handles.push_back(h);
    return handles;
}

QTransform SelectionFrame::localToScreen(const StageTransform& view) const
{
    return turnedAbout(view.toScreen(m_box.center()), m_rotation);
}

QPointF SelectionFrame::localHandlePoint(ResizeHandle handle, const StageTransform& view) const
{
    const double hw = m_box.width() * view.zoom / 2, hh = m_box.height() * view.zoom / 2;
    const double x = movesLeftEdge(handle) ? -hw : movesRightEdge(handle) ? hw : 0;
    const double y = movesTopEdge(handle) ? -hh : movesBottomEdge(handle) ? hh : 0;
    return QPointF(x, y);
}

QPointF SelectionFrame::handleCentre(ResizeHandle handle, const StageTransform& view) const
{
    return localToScreen(view).map(localHandlePoint(handle, view));
}

QPointF SelectionFrame::rotateHandleCentre(const StageTransform& view) const
{
    const double hh = m_box.height() * view.zoom / 2;
    return localToScreen(view).map(QPointF(0, -hh - ROTATE_HANDLE_STEM - ROTATE_HANDLE_SIZE / 2));
}

std::optional<FramePart> SelectionFrame::partAt(QPointF screen, const StageTransform& view) const
{
    if (!m_showHandles)
        return std::nullopt;
    const QPointF local = localToScreen(view).inverted().map(screen);
    const double hh = m_box.height() * view.zoom / 2;
    const QPointF rotateCentre(0, -hh - ROTATE_HANDLE_STEM - ROTATE_HANDLE_SIZE / 2);
    const QPointF d = local - rotateCentre;
    if (std::hypot(d.x(), d.y()) <= ROTATE_HANDLE_SIZE / 2)
        return FramePart{};
    const std::vector<ResizeHandle> handles = resizeHandles();
    for (auto it = handles.rbegin(); it != handles.rend(); ++it) {
        const QPointF c = localHandlePoint(*it, view);
        if (std::abs(local.x() - c.x()) <= HANDLE_SIZE / 2 && std::abs(local.y() - c.y()) <= HANDLE_SIZE / 2)
            return FramePart{*it};
    }
    return std::nullopt;
}

namespace {

void rings(QPainter& painter, QSizeF size, const FrameColours& colours)
{
    ring(painter, size, FRAME_ACCENT_RING, FRAME_MUTED_RING, colours.muted);
    ring(painter, size, 0, FRAME_ACCENT_RING, colours.accent);
    ring(painter, size, -EDGE, 0, LIGHT_EDGE);
    ring(painter, size, FRAME_ACCENT_RING, FRAME_ACCENT_RING + EDGE, DARK_EDGE);
}

} // namespace

void SelectionFrame::paintRings(QPainter& painter, const QRectF& screenBox, double rotation, const FrameColours& colours)
{
    paintRings(painter, std::vector<Ringed>{{screenBox, rotation}}, colours);
}

void SelectionFrame::paintRings(QPainter& painter, const std::vector<Ringed>& boxes, const FrameColours& colours)
{
    if (boxes.empty())
        return;
    // One saved state for all of them: a save, a hint and a restore for
    // each of thousands of rings cost more than their fills during a drag
    // of everything. Each box's transform is the one a save and a combined
    // setTransform() would give it, so that the pixels are the same.
    painter.save();
    const QTransform base = painter.worldTransform();
    std::optional<bool> smooth;
    for (const Ringed& b : boxes) {
        if (smooth != (b.rotation != 0)) {
            smooth = b.rotation != 0;
            painter.setRenderHint(QPainter::Antialiasing, *smooth);
        }
        painter.setWorldTransform(turnedAbout(b.screenBox.center(), b.rotation) * base);
        rings(painter, b.screenBox.size(), colours);
    }
    painter.restore();
}

void SelectionFrame::paintRatioBadge(QPainter& painter, const QRectF& screenBox, double rotation, const FrameColours& colours)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(turnedAbout(screenBox.center(), rotation), true);
    QFont font = painter.font();
    font.setPixelSize(11);
    font.setBold(true);
    painter.setFont(font);
    const QString text = QStringLiteral("1:1");
    const double w = QFontMetricsF(font).horizontalAdvance(text) + 10, h = 18;
    const QRectF badge(screenBox.width() / 2 - w - 4, -screenBox.height() / 2 + 4, w, h);
    painter.setPen(QPen(DARK_EDGE, EDGE));
    painter.setBrush(colours.accent);
    painter.drawRoundedRect(badge, 4, 4);
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter, text);
    painter.restore();
}

void SelectionFrame::paint(QPainter& painter, const StageTransform& view, const FrameColours& colours) const
{
    paintRings(painter, view.toScreen(m_box), m_rotation, colours);
    paintHandles(painter, view, colours);
}

void SelectionFrame::paintHandles(QPainter& painter, const StageTransform& view, const FrameColours& colours) const
{
    if (!m_showHandles)
        return;
    const QRectF screenBox = view.toScreen(m_box);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(localToScreen(view), true);
    const double hh = screenBox.height() / 2;

    // The rotation handle on its stem above the top centre; the stem on a
    // dark underlay, the disc and the squares with a dark hairline around
    // their white border.
    const QPointF stemFrom(0, -hh - FRAME_ACCENT_RING - EDGE), stemTo(0, -hh - ROTATE_HANDLE_STEM);
    painter.setPen(QPen(DARK_EDGE, 2 + 2 * EDGE, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(stemFrom, stemTo);
    painter.setPen(QPen(colours.accent, 2, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(stemFrom, stemTo);
    const QPointF disc(0, -hh - ROTATE_HANDLE_STEM - ROTATE_HANDLE_SIZE / 2);
    painter.setPen(QPen(DARK_EDGE, EDGE));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(disc, ROTATE_HANDLE_SIZE / 2 - EDGE / 2, ROTATE_HANDLE_SIZE / 2 - EDGE / 2);
    painter.setPen(QPen(Qt::white, HANDLE_BORDER));
    painter.setBrush(colours.accent);
    painter.drawEllipse(disc, ROTATE_HANDLE_SIZE / 2 - 1 - EDGE, ROTATE_HANDLE_SIZE / 2 - 1 - EDGE);
    rotationIcon(painter, disc, 4.5, Qt::white);

    for (ResizeHandle h : resizeHandles()) {
        const QPointF c = localHandlePoint(h, view);
        const QRectF square(c.x() - HANDLE_SIZE / 2, c.y() - HANDLE_SIZE / 2, HANDLE_SIZE, HANDLE_SIZE);
        painter.setPen(QPen(DARK_EDGE, EDGE));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(square.adjusted(EDGE / 2, EDGE / 2, -EDGE / 2, -EDGE / 2));
        const double inset = EDGE + HANDLE_BORDER / 2;
        painter.setPen(QPen(Qt::white, HANDLE_BORDER));
        painter.setBrush(colours.accent);
        painter.drawRect(square.adjusted(inset, inset, -inset, -inset));
    }
    painter.restore();
}

} // namespace vellumo
