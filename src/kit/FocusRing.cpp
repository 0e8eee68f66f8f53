/*
 * Draws a focus outline as an overlay widget around a tracked control. track stores the target and
 * calls place. place picks an ancestor large enough to hold the ring, reparents the ring there,
 * sizes it GAP + WIDTH beyond the target on each side and shows it. watchChain installs the ring
 * as an event filter on the target and the ancestors below that host. A move, resize, show, hide
 * or parent change in that chain runs place again.
 */
#include "kit/FocusRing.h"

#include "kit/Theme.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPainter>

namespace vellumo {

FocusRing::FocusRing(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("focus-ring"));
    // Clicks pass through to whatever lies under the ring.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QString());
    // Hidden until place finds a target to surround.
    hide();
}

void FocusRing::track(QWidget* target)
{
    m_target = target;
    place();
}

namespace {

// Whether `widget` is the viewport of a scrolled view, or a window: the ring
// never climbs past it.
bool isBoundary(const QWidget* widget)
{
    const QWidget* parent = widget->parentWidget();
    return widget->isWindow() || !parent || qobject_cast<const QAbstractScrollArea*>(parent)
        || qobject_cast<const QAbstractScrollArea*>(widget);
}

} // namespace

void FocusRing::watchChain(QWidget* host)
{
    // Filters from the previous chain are removed first; QPointer skips widgets that have already
    // been destroyed.
    for (const QPointer<QWidget>& w : std::as_const(m_chain)) {
        if (w)
            w->removeEventFilter(this);
    }
    m_chain.clear();
    if (!m_target)
        return;
    // Stops short of host: the ring moves with its host, so only the widgets between target and
    // host need watching. With a null host, the loop watches the target and every ancestor.
    for (QWidget* w = m_target; w && w != host; w = w->parentWidget()) {
        w->installEventFilter(this);
        m_chain.append(w);
    }
}

void FocusRing::place()
{
    QWidget* host = m_target ? m_target->parentWidget() : nullptr;
    // Called with null, watchChain still watches the target and all its ancestors, so a later Show
    // anywhere in that chain places the ring again.
    if (!host || !m_target->isVisible()) {
        watchChain(nullptr);
        hide();
        return;
    }
    // Margin 4 from GAP 2 and WIDTH 2: a 100x30 button gets a 108x38 ring.
    const int margin = GAP + WIDTH;
    const QRect wanted = QRect(QPoint(0, 0), m_target->size()).adjusted(-margin, -margin, margin, margin);
    // Climbs while the host cannot hold the whole ring. It stops at a scroll area, its viewport or
    // a window, where the ring may be clipped.
    while (!host->rect().contains(QRect(m_target->mapTo(host, wanted.topLeft()), wanted.size())) && !isBoundary(host)
        && host->parentWidget())
        host = host->parentWidget();
    watchChain(host);
    // Reparenting hides a widget, so show() is called afterwards.
    if (parentWidget() != host)
        setParent(host);
    setGeometry(QRect(m_target->mapTo(host, wanted.topLeft()), wanted.size()));
    // Raised above its siblings so the target and its neighbours do not cover it.
    raise();
    show();
    update();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event)
{
    if (watched->isWidgetType() && m_chain.contains(static_cast<QWidget*>(watched))) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
            place();
            break;
        case QEvent::ZOrderChange:
            // When a watched widget changes its stacking order, the ring is raised again to stay
            // on top.
            raise();
            break;
        default:
            break;
        }
    }
    // Never consumes an event; the watched widgets still receive all of them.
    return QWidget::eventFilter(watched, event);
}

void FocusRing::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The token colour comes first; the palette highlight is used when the token gives no valid
    // colour.
    QColor colour = Theme::color(QStringLiteral("--border-focus"));
    if (!colour.isValid())
        colour = palette().color(QPalette::Highlight);
    QPen pen(colour, WIDTH);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const qreal half = WIDTH / 2.0;
    // Inset by half the pen width, so the stroke stays inside the widget.
    const QRectF ring = QRectF(rect()).adjusted(half, half, -half, -half);
    // The medium radius plus GAP, so the outline keeps the same distance from a corner of that
    // radius.
    const qreal radius = Theme::pixels(QStringLiteral("--radius-md"), 8) + GAP;
    painter.drawRoundedRect(ring, radius, radius);
}

} // namespace vellumo

#include "moc_FocusRing.cpp"
