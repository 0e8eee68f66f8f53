#pragma once

// Holds a page (a screen, a panel's column) that may need more room than it
// is given. The page takes the whole scroller, but never less than its own
// least size: where the room is smaller than that, the page scrolls inside
// the scroller, and its least size goes no further up. The window above
// keeps whatever size the user or the system gave it.
//
// Unlike QScrollArea's own resizing, the page is held to its least height
// for its width, not to its preferred one: a page whose rows wrap (the home
// filters) fills the room like any other and scrolls only once it truly
// does not fit.

#include <QScrollArea>

namespace vellumo {

class PageScroller : public QScrollArea
{
public:
    explicit PageScroller(QWidget* parent = nullptr);

    // Shows `page`, which the scroller takes; the page shown before, if
    // any, is handed back to the caller.
    QWidget* setPage(QWidget* page);
    QWidget* page() const { return widget(); }

    // The page's needs stop here: the window may be made as small as the
    // user likes.
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The page's size for the room there is, bars included.
    QSize sizeFor(const QWidget* page) const;
    void fit();
    void fitLater();

    bool m_fitQueued = false;
    bool m_fitting = false;
};

} // namespace vellumo
