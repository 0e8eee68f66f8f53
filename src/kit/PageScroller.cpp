#include "kit/PageScroller.h"

#include <QEvent>
#include <QLayout>
#include <QScrollBar>

#include <algorithm>

namespace vellumo {

namespace {

// The least size of `page`, as a layout would read it: the size it was
// given, else its hint (nothing where its policy ignores the hint).
QSize leastSize(const QWidget* page)
{
    QSize least = page->minimumSizeHint();
    const QSizePolicy policy = page->sizePolicy();
    if (policy.horizontalPolicy() == QSizePolicy::Ignored)
        least.setWidth(0);
    if (policy.verticalPolicy() == QSizePolicy::Ignored)
        least.setHeight(0);
    if (page->minimumWidth() > 0)
        least.setWidth(page->minimumWidth());
    if (page->minimumHeight() > 0)
        least.setHeight(page->minimumHeight());
    return least.expandedTo(QSize(0, 0)).boundedTo(page->maximumSize());
}

int leastHeightFor(const QWidget* page, const QSize& least, int width)
{
    const QLayout* layout = page->layout();
    if (!layout || !layout->hasHeightForWidth() || page->minimumHeight() > 0)
        return least.height();
    return std::max(least.height(), layout->totalMinimumHeightForWidth(width));
}

} // namespace

PageScroller::PageScroller(QWidget* parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("page-scroll"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    // The page's own controls take the focus; the scroller is no stop of
    // the Tab chain.
    setFocusPolicy(Qt::NoFocus);
    // The page switch's background shows wherever the page does not paint.
    viewport()->setAutoFillBackground(false);
}

QWidget* PageScroller::setPage(QWidget* page)
{
    QWidget* previous = takeWidget();
    if (previous)
        previous->removeEventFilter(this);
    if (!page)
        return previous;
    // At its size before it shows: what the page lays out at its first
    // showing (the editor's first zoom) is laid out for the room it has.
    page->resize(sizeFor(page));
    setWidget(page);
    // QScrollArea fills the page with the palette's colour; the page's own
    // style paints it.
    page->setAutoFillBackground(false);
    page->installEventFilter(this);
    fit();
    return previous;
}

bool PageScroller::event(QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::StyleChange)
        fitLater();
    return QScrollArea::event(event);
}

bool PageScroller::eventFilter(QObject* watched, QEvent* event)
{
    // The page's least size changed (a language with longer words, a part
    // shown or hidden): it is fitted again once its layout has settled.
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        fitLater();
    return QScrollArea::eventFilter(watched, event);
}

void PageScroller::resizeEvent(QResizeEvent* event)
{
    fit();
    QScrollArea::resizeEvent(event);
}

void PageScroller::fitLater()
{
    if (m_fitQueued)
        return;
    m_fitQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_fitQueued = false;
            fit();
        },
        Qt::QueuedConnection);
}

QSize PageScroller::sizeFor(const QWidget* page) const
{
    const QSize least = leastSize(page);
    // The room without any bar, then less each bar that has to show.
    const QSize room = maximumViewportSize();
    const int barWidth = verticalScrollBar()->sizeHint().width();
    const int barHeight = horizontalScrollBar()->sizeHint().height();
    const bool acrossAllowed = horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
    int width = room.width();
    int height = room.height();
    bool across = least.width() > width && acrossAllowed;
    if (across)
        height -= barHeight;
    // Without a bar across, the page is as wide as the room, however much
    // it would like more.
    const auto pageWidthFor = [&] { return across ? std::max(width, least.width()) : width; };
    if (leastHeightFor(page, least, pageWidthFor()) > height && verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff) {
        width -= barWidth;
        if (!across && least.width() > width && acrossAllowed) {
            across = true;
            height -= barHeight;
        }
    }
    const int pageWidth = pageWidthFor();
    const int pageHeight = std::max(height, leastHeightFor(page, least, pageWidth));
    return QSize(pageWidth, pageHeight).boundedTo(page->maximumSize());
}

void PageScroller::fit()
{
    QWidget* page = widget();
    if (!page || m_fitting)
        return;
    m_fitting = true;
    const QSize size = sizeFor(page);
    if (page->size() != size)
        page->resize(size);
    m_fitting = false;
}

} // namespace vellumo
