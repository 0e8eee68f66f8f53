/*
 * Checks that the live publish state follows both the live engine setting and the deep link
 * model's pending publish request, and that it emits changed once for each change of either. The
 * members are built in declaration order, from the library thread through the settings to the
 * state. The signal spy comes last, so it counts only changes made after the state exists.
 */
#include "live/ui/LivePublishState.h"

#include "database/LibraryThread.h"
#include "database/Settings.h"
#include "live/DeepLinkModel.h"
#include "live/LiveEngineSetting.h"
#include "support/ScratchRoot.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace vellumo::test {
namespace {

class LivePublishStateTest : public ScratchRootTest
{
protected:
    LibraryThread library;
    QObject owner;
    Settings settings {library, &owner};
    LiveEngineSetting setting {settings};
    DeepLinkModel links;
    LivePublishState state {setting, links};
    QSignalSpy changes {&state, &PublishState::changed};

    void switchLive(bool on)
    {
        // The setting is written asynchronously; waiting on the returned future keeps the next
        // check from reading the old value.
        const QFuture<void> written = setting.definirMoteurLiveActif(on);
        ASSERT_TRUE(QTest::qWaitFor([&] { return written.isFinished(); }, 10000));
    }
};

TEST_F(LivePublishStateTest, FollowsTheSettingAndTheLinksRequestAndSaysSo)
{
    EXPECT_TRUE(state.publishingEnabled());
    EXPECT_FALSE(state.pendingPublishEvent());

    links.setPendingPublish(PublishRequest {QStringLiteral("ev1"), QStringLiteral("Gala du 12")});
    // The state reports the request's second field, the event name, not its id.
    EXPECT_EQ(state.pendingPublishEvent(), std::optional(QStringLiteral("Gala du 12")));
    EXPECT_EQ(changes.count(), 1);

    switchLive(false);
    EXPECT_FALSE(state.publishingEnabled());
    EXPECT_EQ(changes.count(), 2);

    links.clearPendingPublish();
    EXPECT_FALSE(state.pendingPublishEvent());
    EXPECT_EQ(changes.count(), 3);
}

} // namespace
} // namespace vellumo::test
