#pragma once

// Which of the two screens is shown. Starts on the home screen at every
// start (the current page is never remembered). The screens ask for a change
// themselves once they opened or created a project, or went back home; there
// is no history of pages and no way back other than asking again.

#include <QObject>
#include <QString>

#include <optional>

namespace vellumo {

enum class Page { Home, Editor };

// "home" or "editor": the page's name in the usage statistics.
QString pageName(Page page);
std::optional<Page> pageFromName(const QString& name);

class NavigationModel : public QObject
{
    Q_OBJECT
public:
    explicit NavigationModel(QObject* parent = nullptr);

    Page currentPage() const { return m_page; }

    // Makes `page` current; a change is recorded as the event "nav" {to}
    // and announced. Asking for the current page changes nothing.
    void navigate(Page page);

    // Records the first page: the start counts as a change to "home".
    void recordStart() const;

signals:
    void currentPageChanged(vellumo::Page page);

private:
    Page m_page = Page::Home;
};

} // namespace vellumo
