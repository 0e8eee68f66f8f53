#include "application/root/PageSwitch.h"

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
    // goes once its handler has returned.
    if (m_screen) {
        m_screen->hide();
        layout()->removeWidget(m_screen);
        m_screen->deleteLater();
        m_screen = nullptr;
    }
    const ScreenFactory& make = page == Page::Home ? m_screens.home : m_screens.editor;
    if (make)
        m_screen = make(this);
    if (m_screen) {
        layout()->addWidget(m_screen);
        m_screen->show();
    }
    emit screenChanged(m_screen);
}

} // namespace vellumo

#include "moc_PageSwitch.cpp"
