#pragma once

// What a publish request of a link does to the home screen, apart from the
// widgets that show it: the request's event chosen in the list, the
// publication filters shown, the banner's title, the event menu's entries
// and choice, and the alert of an open link whose project is not found (the
// open links themselves are followed by HomeDeepLinks, owned here).
// Widget-free.

#include "home/HomeDeepLinks.h"
#include "home/HomeFilterRules.h"

#include <QObject>
#include <QString>

#include <optional>

namespace vellumo {

class DeepLinkModel;
class HomeLibraryModel;
class LiveEngineSetting;
class ProjectService;

class PublishRequestFlow : public QObject
{
    Q_OBJECT

public:
    // Either may be null (tests): without links there is never a request;
    // without the engine setting the publication filters always show.
    PublishRequestFlow(HomeLibraryModel& library, DeepLinkModel* links, LiveEngineSetting* liveEngine,
        QObject* parent = nullptr);

    // Starts following the open-project links (nothing without links).
    HomeDeepLinks* followOpenLinks(ProjectService& projects, HomeDeepLinks::Hooks hooks);
    HomeDeepLinks* openLinks() const { return m_openLinks; }

    // Applies the pending request to the list and tells the views.
    void refresh();
    bool requestShown() const;
    // The banner's title for the pending request (empty without one).
    QString bannerTitle() const;
    // The request is set aside by the user.
    void closeRequest();

    // The name the event filter shows for the chosen event.
    QString chosenEventName() const;
    EventMenuList eventMenu(const QString& query) const;
    void chooseEvent(const std::optional<QString>& eventId);

    bool notFoundShown() const;
    void dismissNotFound();

signals:
    // The request came, went or changed.
    void requestChanged();
    void notFoundChanged(bool shown);

private:
    HomeLibraryModel& m_library;
    DeepLinkModel* m_links = nullptr;
    LiveEngineSetting* m_liveEngine = nullptr;
    HomeDeepLinks* m_openLinks = nullptr;
};

} // namespace vellumo
