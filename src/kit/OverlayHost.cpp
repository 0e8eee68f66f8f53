/*
 * Keeps one transparent child over each window's page and stacks every overlay in it by layer,
 * then by opening order, in a list kept sorted bottom to top. open() inserts an entry and watches
 * the overlay and its owner. refresh() raises the overlays and masks the host to their union, so
 * clicks elsewhere reach the page. While a visible modal is open, an application-wide filter drops
 * keys and shortcuts aimed outside the top modal, and focus that escapes is pulled back on the
 * next loop turn. When an overlay is destroyed, its entry goes and the focus it took is given
 * back.
 */
#include "kit/OverlayHost.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QShortcut>
#include <QTimer>

#include <algorithm>

namespace vellumo {

OverlayHost::OverlayHost(QWidget* window)
    : QWidget(window)
{
    setObjectName(QStringLiteral("overlay-host"));
    setAttribute(Qt::WA_NoSystemBackground);
    // Matches the window's rect now; the filter installed next keeps it matched on each window
    // resize and raises the host over new children.
    setGeometry(window->rect());
    window->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, &OverlayHost::onFocusChanged);
    // Stays hidden until refresh() finds a visible overlay, so an empty host catches no clicks.
    hide();
}

OverlayHost::~OverlayHost()
{
    // The overlays die with the host's QWidget part, after this object's own
    // members: they must not call back into it.
    for (const Entry& e : m_entries)
        if (e.widget)
            disconnect(e.widget, nullptr, this, nullptr);
    // Drops the focus-change connection and, if the key guard is on, the application filter, so
    // neither reaches the host while it is torn down.
    disconnect(qApp, nullptr, this, nullptr);
    if (m_keyGuard)
        qApp->removeEventFilter(this);
    m_entries.clear();
}

OverlayHost* OverlayHost::find(const QWidget* widget)
{
    if (!widget)
        return nullptr;
    const QWidget* window = widget->window();
    // Only a direct child of the window counts; of() creates a host only when this finds none.
    return window->findChild<OverlayHost*>(QString(), Qt::FindDirectChildrenOnly);
}

OverlayHost* OverlayHost::of(QWidget* widget)
{
    if (auto* host = find(widget))
        return host;
    return new OverlayHost(widget->window());
}

void OverlayHost::open(QWidget* overlay, const Options& options)
{
    // Opening an overlay the host already holds does nothing: its first options, layer and order
    // stay.
    if (entryOf(overlay))
        return;
    if (overlay->parentWidget() != this)
        overlay->setParent(this);

    Entry entry;
    entry.widget = overlay;
    entry.options = options;
    entry.order = m_nextOrder++;
    // The focus to restore on close is taken before the overlay grabs it: only a focus in this
    // window and outside the overlay counts, mapped through focusHome().
    if (options.modal) {
        QWidget* focus = QApplication::focusWidget();
        if (focus && focus->window() == window() && !isInside(focus, overlay))
            entry.focusBefore = focusHome(focus);
    }
    entry.owner = options.owner;
    entry.focusReturn = options.focusReturn;
    // upper_bound puts the entry after every entry of the same or a lower layer, so opening layers
    // 10, 20 and then 10 again gives the order 10, 10, 20.
    const auto at = std::upper_bound(m_entries.begin(), m_entries.end(), options.layer,
        [](int layer, const Entry& e) { return layer < e.options.layer; });
    m_entries.insert(at, entry);

    // The filter reports the overlay's show, hide, move and resize, and hands focus back on hide;
    // destroyed removes the entry.
    overlay->installEventFilter(this);
    connect(overlay, &QObject::destroyed, this, &OverlayHost::forget);
    if (options.owner) {
        // The guard skips deleteLater() when the overlay is already gone by the time its owner
        // dies.
        QPointer<QWidget> guard(overlay);
        connect(options.owner, &QObject::destroyed, this, [guard] {
            if (guard)
                guard->deleteLater();
        });
    }
    if (options.fillWindow)
        overlay->setGeometry(rect());
    overlay->show();
    refresh();
    // Focus moves to the overlay only when nothing inside it already holds it.
    if (options.modal) {
        QWidget* focus = QApplication::focusWidget();
        if (!focus || !isInside(focus, overlay))
            overlay->setFocus(Qt::OtherFocusReason);
    }
    updateKeyGuard();
    emit overlayOpened(overlay);
}

QList<QWidget*> OverlayHost::overlays() const
{
    QList<QWidget*> out;
    for (const Entry& e : m_entries)
        if (e.widget)
            out << e.widget;
    return out;
}

const OverlayHost::Entry* OverlayHost::entryOf(const QWidget* widget) const
{
    for (const Entry& e : m_entries)
        if (e.widget && e.widget == widget)
            return &e;
    return nullptr;
}

// Walks up to the ancestor that is a direct child of the host; a widget outside the host, or a
// host child without an entry, counts as the page.
int OverlayHost::layerOf(const QWidget* widget) const
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (w->parentWidget() == this) {
            const Entry* e = entryOf(w);
            return e ? e->options.layer : layers::Z_PAGE;
        }
    }
    return layers::Z_PAGE;
}

QWidget* OverlayHost::topModal() const
{
    // Scanning from the top means the higher layer wins, or, on equal layers, the later opened
    // overlay; hidden modals are skipped.
    for (auto it = m_entries.crbegin(); it != m_entries.crend(); ++it)
        if (it->widget && it->options.modal && !it->widget->isHidden())
            return it->widget;
    return nullptr;
}

void OverlayHost::refresh()
{
    // The flag stops a nested call from starting a second pass while one is running.
    if (m_refreshing)
        return;
    m_refreshing = true;
    QRegion catches;
    for (const Entry& e : m_entries) {
        if (!e.widget)
            continue;
        // Hidden overlays are raised too, so the stack order is already right when they show
        // again.
        e.widget->raise();
        if (e.widget->isHidden())
            continue;
        const QRegion mask = e.widget->mask();
        // A masked overlay catches only inside its mask, shifted into host coordinates; an
        // unmasked one catches over its whole geometry.
        catches += mask.isEmpty() ? QRegion(e.widget->geometry()) : mask.translated(e.widget->pos());
    }
    if (catches.isEmpty()) {
        hide();
    } else {
        // A union covering the whole host needs no mask; otherwise the mask lets presses outside
        // every overlay through to the page.
        if (catches == QRegion(rect()))
            clearMask();
        else
            setMask(catches);
        show();
        raise();
    }
    m_refreshing = false;
}

QWidget* OverlayHost::ownerOf(const QWidget* overlay)
{
    // Only a direct child of a host has an owner; anything else, or an overlay opened without one,
    // yields null.
    const auto* host = overlay ? qobject_cast<const OverlayHost*>(overlay->parentWidget()) : nullptr;
    const Entry* entry = host ? host->entryOf(overlay) : nullptr;
    return entry ? entry->owner.data() : nullptr;
}

bool OverlayHost::isInside(const QWidget* widget, const QWidget* element)
{
    if (!element)
        return false;
    const QWidget* w = widget;
    int hops = 0;
    // The hop cap ends the walk if owners ever lead round in a loop.
    while (w && hops++ < 1000) {
        if (w == element)
            return true;
        const QWidget* parent = w->parentWidget();
        if (qobject_cast<const OverlayHost*>(parent)) {
            // At an overlay, the walk jumps to the widget it was opened for instead of to the
            // host, so an overlay opened for a widget inside a modal counts as inside that modal.
            if (const QWidget* owner = ownerOf(w)) {
                w = owner;
                continue;
            }
        }
        w = parent;
    }
    return false;
}

QWidget* OverlayHost::focusHome(QWidget* focus) const
{
    // The lowest entry whose overlay holds the focus and has a focus return wins.
    for (const Entry& e : m_entries)
        if (e.widget && e.focusReturn && e.widget->isAncestorOf(focus))
            return e.focusReturn;
    return focus;
}

void OverlayHost::returnFocus(QWidget* to)
{
    // Does nothing unless the target is shown, enabled and able to take focus.
    if (to && to->isVisible() && to->isEnabled() && to->focusPolicy() != Qt::NoFocus)
        to->setFocus(Qt::PopupFocusReason);
}

void OverlayHost::forget(QObject* overlay)
{
    QPointer<QWidget> restore;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        // Entries whose widget pointer is already null are erased as well; among the removed
        // entries, the last saved focus is kept.
        if (!it->widget || it->widget == overlay) {
            if (it->focusBefore)
                restore = it->focusBefore;
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
    refresh();
    updateKeyGuard();
    if (restore) {
        QWidget* top = topModal();
        // The saved focus comes back only when no modal remains or it lies inside the modal now on
        // top, so closing a lower dialog does not take focus from a higher one.
        if (!top || isInside(restore, top))
            restore->setFocus(Qt::OtherFocusReason);
    }
}

void OverlayHost::updateKeyGuard()
{
    const bool want = topModal() != nullptr;
    // The flag keeps install and remove paired, so the application filter is added once when a
    // modal appears and removed once when the last one goes.
    if (want == m_keyGuard)
        return;
    m_keyGuard = want;
    if (want)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool OverlayHost::blocksEvent(QObject* receiver) const
{
    QWidget* top = topModal();
    if (!top)
        return false;
    // A widget passes if it lies in another window, inside the top modal, or in an overlay stacked
    // above it; a page widget of this window is blocked.
    auto allowed = [&](const QWidget* w) {
        if (w->window() != window())
            return true;
        if (isInside(w, top))
            return true;
        // Overlays stacked above the top modal (toasts over a prompt) stay usable.
        const Entry* topEntry = entryOf(top);
        for (const QWidget* a = w; a; a = a->parentWidget()) {
            if (a->parentWidget() == this) {
                const Entry* e = entryOf(a);
                // With the top modal at layer 30 opened as number 5, an overlay at layer 40
                // passes, as does one at layer 30 opened as number 7; one at layer 30 opened as
                // number 3 is blocked.
                return e && topEntry
                    && (e->options.layer > topEntry->options.layer
                        || (e->options.layer == topEntry->options.layer && e->order > topEntry->order));
            }
        }
        return false;
    };
    if (auto* w = qobject_cast<QWidget*>(receiver))
        return !allowed(w);
    QList<QWidget*> widgets;
    if (auto* action = qobject_cast<QAction*>(receiver)) {
        for (QObject* o : action->associatedObjects())
            if (auto* w = qobject_cast<QWidget*>(o))
                widgets << w;
    } else if (auto* shortcut = qobject_cast<QShortcut*>(receiver)) {
        if (auto* w = qobject_cast<QWidget*>(shortcut->parent()))
            widgets << w;
    } else {
        return false;
    }
    // An action or shortcut is blocked only when none of its widgets passes; an action with no
    // widgets is blocked, because none_of over an empty list is true. Other receivers always pass.
    return std::none_of(widgets.cbegin(), widgets.cend(), allowed);
}

void OverlayHost::onFocusChanged(QWidget*, QWidget* now)
{
    QWidget* top = topModal();
    // Focus moving to widgets that blocksEvent allows, or to another window, is left alone.
    if (!top || !now || now->window() != window() || blocksEvent(now) == false)
        return;
    QPointer<QWidget> target(top);
    // The pull-back waits for the next loop turn so Qt's focus change finishes first. The lambda
    // then checks that the same modal is still on top and still lacks the focus.
    QTimer::singleShot(0, this, [this, target] {
        if (target && target == topModal()) {
            QWidget* focus = QApplication::focusWidget();
            if (!focus || !isInside(focus, target))
                target->setFocus(Qt::OtherFocusReason);
        }
    });
}

bool OverlayHost::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
        // Returning true drops the event; the filter sees these events application-wide only while
        // the guard is on.
        if (m_keyGuard && blocksEvent(watched))
            return true;
        break;
    default:
        break;
    }
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
        } else if (event->type() == QEvent::ChildAdded) {
            // Widgets added to the window later must stay under the overlays.
            raise();
            // A second raise is queued because a new child may be raised or shown after this event
            // is handled.
            QMetaObject::invokeMethod(this, &QWidget::raise, Qt::QueuedConnection);
        }
        return false;
    }
    if (auto* w = qobject_cast<QWidget*>(watched); w && w->parentWidget() == this) {
        // Qt sends the hide event before it moves the focus off a hidden
        // widget: a focus given back here stays.
        if (event->type() == QEvent::Hide) {
            const Entry* e = entryOf(w);
            QWidget* focus = QApplication::focusWidget();
            // The focus goes to the focus return only if it was inside the hiding overlay; a focus
            // elsewhere is left alone.
            if (e && e->focusReturn && focus && w->isAncestorOf(focus))
                returnFocus(e->focusReturn);
        }
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize:
            // A change in any overlay's visibility or geometry changes the click mask, but only
            // visibility can change which modal is on top.
            refresh();
            if (event->type() == QEvent::Hide || event->type() == QEvent::Show)
                updateKeyGuard();
            break;
        default:
            break;
        }
    }
    return false;
}

void OverlayHost::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Window-filling overlays follow the new rect; the others keep the geometry they set for
    // themselves.
    for (const Entry& e : m_entries)
        if (e.widget && e.options.fillWindow)
            e.widget->setGeometry(rect());
    refresh();
}

} // namespace vellumo

#include "moc_OverlayHost.cpp"
