/*
 * Maps pages to and from their statistics names and keeps the current page. trackNav sends a "nav"
 * event on each real change and once at start through recordStart. A name other than "home" or
 * "editor" maps to no page.
 */
#include "application/root/NavigationModel.h"

#include "telemetry/Telemetry.h"

namespace vellumo {

QString pageName(Page page)
{
    return page == Page::Home ? QStringLiteral("home") : QStringLiteral("editor");
}

std::optional<Page> pageFromName(const QString& name)
{
    if (name == QLatin1String("home"))
        return Page::Home;
    if (name == QLatin1String("editor"))
        return Page::Editor;
    return std::nullopt;
}

NavigationModel::NavigationModel(QObject* parent)
    : QObject(parent)
{
}

void NavigationModel::navigate(Page page)
{
    if (page == m_page)
        return;
    m_page = page;
    trackNav(pageName(page));
    emit currentPageChanged(page);
}

void NavigationModel::recordStart() const
{
    trackNav(pageName(m_page));
}

} // namespace vellumo

#include "moc_NavigationModel.cpp"
