/*
 * Shows the two pop-up menus of a project card, its action menu and its status menu, as overlays
 * on the page. Each is anchored to a part of the card's cell in the grid. Opening a menu first
 * closes the one shown, so at most one exists. Picking an entry, or clicking outside, closes the
 * menu before its action runs.
 */
#include "home/HomeCardMenus.h"

#include "controls/StatusBadge.h"
#include "kit/ClickOutside.h"
#include "kit/I18n.h"
#include "kit/OverlayHost.h"
#include "home/HomeCardActions.h"
#include "home/HomeDropdown.h"
#include "home/HomeView.h"
#include "home/ProjectGrid.h"

#include <QFrame>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vellumo {

// The card and check parts share the menu rectangle, the card body maps to the name, and None
// gives an empty rectangle.
QRect cardPartRect(const ProjectGrid& grid, int row, ProjectCardDelegate::Part part)
{
    const auto g = ProjectCardDelegate::geometry(grid.cellRect(row), grid.font());
    switch (part) {
    case ProjectCardDelegate::Part::Badge:
        return g.badge;
    case ProjectCardDelegate::Part::Menu:
    case ProjectCardDelegate::Part::Check:
        return g.menu;
    case ProjectCardDelegate::Part::Magnifier:
        return g.magnifier;
    case ProjectCardDelegate::Part::Card:
        return g.name;
    case ProjectCardDelegate::Part::None:
        break;
    }
    return {};
}

HomeCardMenus::HomeCardMenus(QWidget& page, ProjectGrid& grid, ProjectCardDelegate& delegate, HomeCardActions& actions)
    : QObject(&page)
    , m_page(page)
    , m_grid(grid)
    , m_delegate(delegate)
    , m_actions(actions)
{
}

void HomeCardMenus::close()
{
    if (m_menu)
        m_menu->deleteLater();
    m_menu = nullptr;
}

void HomeCardMenus::openCardMenu(const HomeRow& card, int row)
{
    close();
    auto* menu = new QFrame;
    menu->setObjectName(QStringLiteral("home-card-menu"));
    menu->setProperty("projectId", card.entry.id);
    auto* column = new QVBoxLayout(menu);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(2);
    // One button per item; an item without run gives a disabled button.
    for (CardMenuItem& item : m_actions.menuItems(card.entry)) {
        auto* b = new QPushButton(menu);
        b->setObjectName(QString::fromLatin1(item.name));
        b->setProperty("variant", item.danger ? QStringLiteral("menu-danger") : QStringLiteral("menu"));
        b->setText(I18n::buttonText(I18n::t(QString::fromLatin1(item.key))));
        b->setEnabled(bool(item.run));
        // The run moves into the slot, since the items vector is a temporary. Closing first means
        // an action that opens a dialog never leaves this menu behind.
        connect(b, &QPushButton::clicked, this, [this, run = std::move(item.run)] {
            close();
            if (run)
                run();
        });
        column->addWidget(b);
    }
    place(menu, row, ProjectCardDelegate::Part::Menu, true);
}

void HomeCardMenus::openStatusMenu(const HomeRow& card, int row)
{
    close();
    const QString id = card.entry.id;
    const ProjectStatus current = card.entry.status;
    const StatusBadgeContent content = m_delegate.badgeContent(card);
    // The badge content supplies the events the status menu lists.
    QFrame* menu = makeStatusMenu(current, content.events, m_page.devicePixelRatioF(), [this, id, current](ProjectStatus chosen) {
        close();
        m_actions.chooseStatus(id, current, chosen);
    });
    menu->setProperty("projectId", id);
    place(menu, row, ProjectCardDelegate::Part::Badge, false);
}

void HomeCardMenus::place(QWidget* menu, int row, ProjectCardDelegate::Part part, bool alignRight)
{
    OverlayHost* host = openHomeDropdown(&m_page, menu, &m_page);
    menu->adjustSize();
    if (!alignRight)
        menu->resize(std::max(menu->width(), StatusBadge::MENU_MIN_WIDTH), menu->height());
    // The anchor is in the grid's viewport coordinates and is mapped through the window into the
    // overlay host.
    const QRect anchor = cardPartRect(m_grid, row, part);
    QWidget* window = m_page.window();
    const auto inHost = [&](QPoint inViewport) {
        return host->mapFrom(window, m_grid.viewport()->mapTo(window, inViewport));
    };
    // The card menu's right edge lines up with the anchor's right edge, 4 px below it. The status
    // menu starts 4 px under the badge's left corner.
    QPoint at = alignRight ? inHost(anchor.bottomRight()) - QPoint(menu->width(), -4)
                           : inHost(anchor.bottomLeft() + QPoint(0, 4));
    // The menu keeps a 4 px margin inside the host. For example, a host 800 wide and a menu 200
    // wide give x between 4 and 596.
    at.setX(std::clamp(at.x(), 4, std::max(4, host->width() - menu->width() - 4)));
    if (alignRight)
        at.setY(std::clamp(at.y(), 4, std::max(4, host->height() - menu->height() - 4)));
    else if (at.y() + menu->height() > host->height() - 4)
        // No room under the badge: above it.
        at.setY(std::max(4, inHost(anchor.topLeft()).y() - 4 - menu->height()));
    menu->move(at);
    menu->raise();
    // A click outside the menu closes it the same way as picking an entry.
    auto* outside = new ClickOutside(menu, [this] { close(); });
    outside->setActive(true);
    m_menu = menu;
}

} // namespace vellumo
