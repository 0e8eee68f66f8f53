/*
 * Places toasts in a transparent layer at the bottom centre of its parent. relayout stacks the
 * visible toasts, sizes each one, centres them in a column as wide as the widest, and masks the
 * layer to their rectangles so clicks between them pass through. A window's shared layer is an
 * overlay of its OverlayHost, marked by a property; otherwise a widget gets its own child layer.
 * Parent resizes and toast layout, show and hide events are gathered into one relayout per
 * event-loop turn.
 */
#include "kit/ToastLayer.h"

#include "kit/OverlayHost.h"
#include "kit/Toast.h"

#include <QChildEvent>
#include <QEvent>
#include <QTimer>

#include <algorithm>

namespace vellumo {

namespace {

const char* const kSharedProperty = "vellumoSharedToasts";

} // namespace

ToastLayer::ToastLayer(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("app-toasts"));
    setAttribute(Qt::WA_NoSystemBackground);
    // The filter on the parent is what turns its Resize events into a relayout.
    if (parent)
        parent->installEventFilter(this);
    hide();
}

ToastLayer* ToastLayer::findShared(const QWidget* widget)
{
    OverlayHost* host = OverlayHost::find(widget);
    if (!host)
        return nullptr;
    for (QWidget* w : host->overlays())
        if (w->property(kSharedProperty).toBool())
            return qobject_cast<ToastLayer*>(w);
    return nullptr;
}

ToastLayer* ToastLayer::shared(QWidget* window)
{
    if (auto* layer = findShared(window))
        return layer;
    OverlayHost* host = OverlayHost::of(window);
    auto* layer = new ToastLayer(host);
    layer->setProperty(kSharedProperty, true);
    host->open(layer, {layers::Z_TOAST, false, false, nullptr});
    // The layer stays hidden until relayout has at least one visible toast to show.
    layer->hide();
    return layer;
}

ToastLayer* ToastLayer::of(QWidget* widget)
{
    if (auto* layer = findShared(widget))
        return layer;
    // An existing direct child layer is reused, so a widget never gets a second local layer.
    if (auto* local = widget->findChild<ToastLayer*>(QString(), Qt::FindDirectChildrenOnly))
        return local;
    return new ToastLayer(widget);
}

void ToastLayer::addToast(Toast* toast)
{
    // Toasts built through ToastLayer::of already have this layer as parent; only others are
    // reparented.
    if (toast->parentWidget() != this)
        toast->setParent(this);
    m_toasts << toast;
    toast->installEventFilter(this);
    toast->show();
    relayout();
}

QList<Toast*> ToastLayer::toasts() const
{
    QList<Toast*> out;
    for (const auto& t : m_toasts)
        if (t && !t->isHidden())
            out << t.data();
    return out;
}

void ToastLayer::relayout()
{
    // The flag stops reentry, since setGeometry, show and refresh below may send events that lead
    // back into relayout.
    if (m_laying)
        return;
    m_laying = true;
    // Deleted toasts leave null pointers in the list; removing them keeps the list from growing.
    m_toasts.removeAll(nullptr);
    const QList<Toast*> shown = toasts();
    QWidget* area = parentWidget();
    if (shown.isEmpty() || !area) {
        hide();
        m_laying = false;
        return;
    }
    const int available = std::max(0, area->width() - SIDE_MARGINS);
    QList<QSize> sizes;
    int width = 0;
    int height = 0;
    for (Toast* t : shown) {
        // Each width is the smallest of the toast's preferred width, TOAST_MAX_WIDTH and the
        // area's width less SIDE_MARGINS, which is never below zero.
        const int w = std::min({t->preferredWidth(), TOAST_MAX_WIDTH, available});
        const int h = t->hasHeightForWidth() ? t->heightForWidth(w) : t->sizeHint().height();
        sizes << QSize(w, h);
        width = std::max(width, w);
        height += h;
    }
    // The GAP goes only between toasts, so three toasts add two gaps.
    height += GAP * (shown.size() - 1);
    QRegion catches;
    int y = 0;
    for (int i = 0; i < shown.size(); ++i) {
        // Each toast is centred in the column: a 300 px toast in a 400 px column sits at x 50.
        const QRect r((width - sizes[i].width()) / 2, y, sizes[i].width(), sizes[i].height());
        shown[i]->setGeometry(r);
        catches += r;
        y += sizes[i].height() + GAP;
    }
    // The layer's bottom edge sits BOTTOM pixels above the bottom of the area, centred across the
    // area's width.
    setGeometry((area->width() - width) / 2, area->height() - BOTTOM - height, width, height);
    setMask(catches);
    show();
    raise();
    if (auto* host = qobject_cast<OverlayHost*>(area))
        host->refresh();
    m_laying = false;
}

bool ToastLayer::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    const bool fromArea = watched == parentWidget() && type == QEvent::Resize;
    const bool fromToast = watched != parentWidget()
        && (type == QEvent::LayoutRequest || type == QEvent::Hide || type == QEvent::Show);
    if ((fromArea || fromToast) && !m_pending) {
        // Gather the changes of one turn of the loop into one layout.
        m_pending = true;
        QTimer::singleShot(0, this, [this] {
            m_pending = false;
            relayout();
        });
    }
    return QWidget::eventFilter(watched, event);
}

bool ToastLayer::event(QEvent* event)
{
    // The relayout is queued so it runs once the removal has finished; it does not go through
    // m_pending, so several removals can each queue one.
    if (event->type() == QEvent::ChildRemoved)
        QTimer::singleShot(0, this, &ToastLayer::relayout);
    return QWidget::event(event);
}

} // namespace vellumo

#include "moc_ToastLayer.cpp"
