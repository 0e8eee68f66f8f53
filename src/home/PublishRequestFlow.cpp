/*
 * Turns the link model's pending publish request into state on the home library: whether the
 * publication filters show, the requested event and the banner's title. It also relays the
 * not-found alert of the open links it follows. refresh() is the one place the request is applied;
 * it runs on each pendingPublishChanged and ends with requestChanged for the views. The link model
 * and the engine setting are optional, and each is checked before every use.
 */
#include "home/PublishRequestFlow.h"

#include "kit/I18n.h"
#include "home/HomeLibraryModel.h"
#include "live/DeepLinkModel.h"
#include "live/LiveEngineSetting.h"

namespace vellumo {

PublishRequestFlow::PublishRequestFlow(HomeLibraryModel& library, DeepLinkModel* links,
    LiveEngineSetting* liveEngine, QObject* parent)
    : QObject(parent)
    , m_library(library)
    , m_links(links)
    , m_liveEngine(liveEngine)
{
    if (m_liveEngine)
        connect(m_liveEngine, &LiveEngineSetting::moteurLiveActifChanged, this, [this](bool on) {
            // Same rule as refresh() when an engine is present: the filters show while the live
            // engine is on or a request is pending.
            m_library.setPublicationFiltersShown(on || (m_links && m_links->pendingPublish()));
        });
    if (m_links)
        connect(m_links, &DeepLinkModel::pendingPublishChanged, this, [this] { refresh(); });
}

HomeDeepLinks* PublishRequestFlow::followOpenLinks(ProjectService& projects, HomeDeepLinks::Hooks hooks)
{
    // Created only once: later calls return the same object and ignore their arguments, and
    // without links it stays null.
    if (!m_links || m_openLinks)
        return m_openLinks;
    m_openLinks = new HomeDeepLinks(*m_links, m_library, projects, std::move(hooks), this);
    connect(m_openLinks, &HomeDeepLinks::projectNotFoundChanged, this, &PublishRequestFlow::notFoundChanged);
    return m_openLinks;
}

void PublishRequestFlow::refresh()
{
    const auto& request = m_links ? m_links->pendingPublish() : std::nullopt;
    m_library.setPublicationFiltersShown(
        bool(request) || (m_liveEngine && m_liveEngine->moteurLiveActif()) || !m_liveEngine);
    m_library.setRequestedEvent(request ? std::optional(request->eventId) : std::nullopt);
    emit requestChanged();
}

bool PublishRequestFlow::requestShown() const
{
    return m_links && m_links->pendingPublish();
}

QString PublishRequestFlow::bannerTitle() const
{
    if (!requestShown())
        return {};
    return I18n::t(QStringLiteral("deepLink.bannerTitle"),
        {{QStringLiteral("eventName"), m_links->pendingPublish()->eventName}});
}

void PublishRequestFlow::closeRequest()
{
    if (m_links)
        m_links->clearPendingPublish();
}

QString PublishRequestFlow::chosenEventName() const
{
    const auto& chosen = m_library.filters().eventId;
    if (!chosen)
        return {};
    // The request's event name is passed along only while a request is shown.
    const std::optional<QString> requested
        = requestShown() ? std::optional(m_links->pendingPublish()->eventName) : std::nullopt;
    return vellumo::chosenEventName(m_library.eventCounts(), *chosen, requested);
}

EventMenuList PublishRequestFlow::eventMenu(const QString& query) const
{
    return eventMenuList(m_library.eventCounts(), query);
}

void PublishRequestFlow::chooseEvent(const std::optional<QString>& eventId)
{
    m_library.setEventId(eventId);
}

bool PublishRequestFlow::notFoundShown() const
{
    return m_openLinks && m_openLinks->projectNotFound();
}

void PublishRequestFlow::dismissNotFound()
{
    if (m_openLinks)
        m_openLinks->dismissNotFound();
}

} // namespace vellumo

#include "moc_PublishRequestFlow.cpp"
