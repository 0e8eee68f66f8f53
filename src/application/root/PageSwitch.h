#pragma once

// Shows the screen of the current page. A change of page destroys the screen
// that was shown, with everything it held, and makes the other one anew; the
// models of the page root are untouched.

#include "application/root/NavigationModel.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace vellumo {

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

signals:
    void screenChanged(QWidget* screen);

private:
    void showPage(Page page);

    NavigationModel& m_navigation;
    Screens m_screens;
    QPointer<QWidget> m_screen;
    bool m_mounted = false;
};

} // namespace vellumo
