#pragma once

// The dropdowns of a card on the home screen: its menu of actions (listed
// by the card actions) and the menu of its status badge, placed at the
// card's part in the grid and kept inside the window, one at a time, closed
// by a choice or a click outside. Not a widget.

#include "home/ProjectCardDelegate.h"

#include <QObject>
#include <QPointer>

class QWidget;

namespace vellumo {

class HomeCardActions;
class ProjectGrid;
struct HomeRow;

// Where a part of the card at `row` is, in the grid's viewport.
QRect cardPartRect(const ProjectGrid& grid, int row, ProjectCardDelegate::Part part);

class HomeCardMenus : public QObject
{
public:
    HomeCardMenus(QWidget& page, ProjectGrid& grid, ProjectCardDelegate& delegate, HomeCardActions& actions);

    void openCardMenu(const HomeRow& card, int row);
    void openStatusMenu(const HomeRow& card, int row);
    void close();
    // The open menu, if any.
    QWidget* menu() const { return m_menu; }

private:
    // Under the part (above it when there is no room), aligned on its
    // right edge or its left one.
    void place(QWidget* menu, int row, ProjectCardDelegate::Part part, bool alignRight);

    QWidget& m_page;
    ProjectGrid& m_grid;
    ProjectCardDelegate& m_delegate;
    HomeCardActions& m_actions;
    QPointer<QWidget> m_menu;
};

} // namespace vellumo
