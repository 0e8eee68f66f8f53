#pragma once

// Shows the screen of the current page. A change of page destroys the screen
// that was shown, with everything it held, and makes the other one anew; the
// models of the page root are untouched.
//
// The screen sits in a PageScroller: it scrolls where the window is smaller
// than it needs, and no screen ever sets the window's size.

#include "application/root/NavigationModel.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QScrollArea;

namespace vellumo {

class PageScroller;

class PageSwitch : public QWidget
{
    Q_OBJECT
public:
    // Makes a page's screen as a child of `parent`.
    using ScreenFactory = std::function<QWidget*(QWidget* parent)>;
    struct Screens
    {
        ScreenFactory home;
        ScreenFactory editor;
    };

    PageSwitch(NavigationModel& navigation, Screens screens, QWidget* parent = nullptr);

    // Makes the current page's screen and follows the navigation from now on.
    void mountScreen();
    // The screen shown, null before mountScreen().
    QWidget* screen() const { return m_screen; }
    // Where the screen scrolls when the window is smaller than it needs.
    QScrollArea* scroller() const;

signals:
    void screenChanged(QWidget* screen);

private:
    void showPage(Page page);

    NavigationModel& m_navigation;
    Screens m_screens;
    PageScroller* m_scroller = nullptr;
    QPointer<QWidget> m_screen;
    bool m_mounted = false;
};

} // namespace vellumo
