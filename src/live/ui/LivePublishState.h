#pragma once

// The editor's publishing state read from the live side: on while the
// "use_orlane" setting is, with the event of a link's pending publish
// request. Announces a change of either.

#include "editor/launchers/PublishState.h"

namespace vellumo {

class DeepLinkModel;
class LiveEngineSetting;

class LivePublishState : public PublishState
{
    Q_OBJECT
public:
    // `setting` and `deepLinks` must outlive this object.
    LivePublishState(LiveEngineSetting& setting, DeepLinkModel& deepLinks, QObject* parent = nullptr);

    bool publishingEnabled() const override;
    std::optional<QString> pendingPublishEvent() const override;

private:
    LiveEngineSetting& m_setting;
    DeepLinkModel& m_deepLinks;
};

} // namespace vellumo
