#include "application/root/PageSwitch.h"

#include "kit/PageScroller.h"

#include <QVBoxLayout>

namespace vellumo {

PageSwitch::PageSwitch(NavigationModel& navigation, Screens screens, QWidget* parent)
    : QWidget(parent)
    , m_navigation(navigation)
    , m_screens(std::move(screens))
{
    setObjectName(QStringLiteral("PageSwitch"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_scroller = new PageScroller(this);
    layout->addWidget(m_scroller);
}

QScrollArea* PageSwitch::scroller() const
{
    return m_scroller;
}

void PageSwitch::mountScreen()
{
    if (m_mounted)
        return;
    m_mounted = true;
    connect(&m_navigation, &NavigationModel::currentPageChanged, this, &PageSwitch::showPage);
    showPage(m_navigation.currentPage());
}

void PageSwitch::showPage(Page page)
{
    // The old screen may be the one whose button asked for the change: it
    // goes once its handler has returned, with the scroller it sits in.
    // Neither screen changes parent: a widget moved to another one has the
    // style sheet matched anew over everything it holds, which for the
    // editor cost more than building it.
    if (m_screen) {
        m_screen->hide();
        // Still in the window while it goes: what it holds may look for
        // the window's overlays as it is destroyed.
        PageScroller* old = m_scroller;
        layout()->removeWidget(old);
        old->hide();
        old->deleteLater();
        m_screen = nullptr;
        m_scroller = new PageScroller(this);
        layout()->addWidget(m_scroller);
    }
    const ScreenFactory& make = page == Page::Home ? m_screens.home : m_screens.editor;
    // Made where it shows.
    if (make)
        m_screen = make(m_scroller->viewport());
    if (m_screen) {
        m_scroller->setPage(m_screen);
        m_screen->show();
    }
    m_scroller->show();
    emit screenChanged(m_screen);
}

} // namespace vellumo

#include "moc_PageSwitch.cpp"
