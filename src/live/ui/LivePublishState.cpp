/*
 * Adapts the live-engine setting and the link model to the editor's PublishState: both change
 * signals are forwarded as changed(), and the two getters read their source on each call, holding
 * no copy.
 */
#include "live/ui/LivePublishState.h"

#include "live/DeepLinkModel.h"
#include "live/LiveEngineSetting.h"

namespace vellumo {

LivePublishState::LivePublishState(LiveEngineSetting& setting, DeepLinkModel& deepLinks, QObject* parent)
    : PublishState(parent)
    , m_setting(setting)
    , m_deepLinks(deepLinks)
{
    connect(&m_setting, &LiveEngineSetting::moteurLiveActifChanged, this, &PublishState::changed);
    connect(&m_deepLinks, &DeepLinkModel::pendingPublishChanged, this, &PublishState::changed);
}

bool LivePublishState::publishingEnabled() const
{
    return m_setting.moteurLiveActif();
}

// Gives the pending request's event name, not its id; nullopt when no publish request is pending.
std::optional<QString> LivePublishState::pendingPublishEvent() const
{
    const auto& pending = m_deepLinks.pendingPublish();
    if (!pending)
        return std::nullopt;
    return pending->eventName;
}

} // namespace vellumo

#include "moc_LivePublishState.cpp"
