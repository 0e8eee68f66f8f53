#pragma once

#include "editor/launchers/PublishState.h"

namespace vellumo::test {

// The live side's answers as a test sets them.
class FakePublishState : public PublishState
{
public:
    bool enabled = true;
    std::optional<QString> pendingEvent;

    void set(bool on, std::optional<QString> event)
    {
        enabled = on;
        pendingEvent = std::move(event);
        emit changed();
    }

    bool publishingEnabled() const override { return enabled; }
    std::optional<QString> pendingPublishEvent() const override { return pendingEvent; }
};

} // namespace vellumo::test
