/*
 * Checks when PublishRequestFlow shows the home library's publication filters: with no engine
 * setting, with the live engine on, or while a publish request waits in the deep links. It also
 * checks that a request picks its event in the library until it is closed. The flow is built over
 * a library, a DeepLinkModel and a LiveEngineSetting, and either pointer may be null. It follows
 * changes to links and engine without a further refresh call.
 */
#include "home/PublishRequestFlow.h"

#include "database/LibraryThread.h"
#include "database/Settings.h"
#include "kit/I18n.h"
#include "home/HomeLibraryModel.h"
#include "live/DeepLinkModel.h"
#include "live/LiveEngineSetting.h"
#include "support/ScratchRoot.h"

#include <QTest>

#include <gtest/gtest.h>

namespace vellumo::test {
namespace {

// Sources that answer at once with empty lists, so the library holds no project, trash entry or
// published event; an event's name can then come only from the request.
HomeLibraryModel::Sources noLists()
{
    HomeLibraryModel::Sources s;
    s.listProjects = [] { return QtFuture::makeReadyFuture(std::vector<ProjectEntry>()); };
    s.listTrash = [] { return QtFuture::makeReadyFuture(std::vector<ProjectEntry>()); };
    s.listPublishedEvents = [] { return QtFuture::makeReadyFuture(std::vector<PublishedEventSummary>()); };
    return s;
}

class PublishRequestFlowTest : public ScratchRootTest
{
protected:
    void setEngine(bool on)
    {
        // The write finishes asynchronously; waiting up to 5000 ms and checking the value makes
        // later steps see the new state.
        auto writing = engine.definirMoteurLiveActif(on);
        ASSERT_TRUE(QTest::qWaitFor([&] { return writing.isFinished(); }, 5000));
        ASSERT_EQ(engine.moteurLiveActif(), on);
    }

    LibraryThread store;
    QObject owner;
    Settings settings {store, &owner};
    LiveEngineSetting engine {settings};
    DeepLinkModel links;
    // The second argument answers every lookup with no value and drops every write.
    HomeLibraryModel library {noLists(), {[](const QString&) { return std::optional<QString>(); }, [](const QString&, const QString&) {}}};
};

TEST_F(PublishRequestFlowTest, ThePublicationFiltersShowWithTheEngineOrARequest)
{
    enum class Engine { None, Off, On };
    const struct
    {
        const char* name;
        Engine engine;
        bool request;
        bool shown;
    } cases[] = {
        {"no engine setting", Engine::None, false, true},
        {"engine off", Engine::Off, false, false},
        {"engine off, request", Engine::Off, true, true},
        {"engine on", Engine::On, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Engine::None skips the write and hands the flow a null engine, so whatever an earlier
        // case stored is never read.
        if (c.engine != Engine::None)
            setEngine(c.engine == Engine::On);
        // Cleared every time so a request from an earlier case, such as "engine off, request",
        // does not leak into "engine on".
        links.clearPendingPublish();
        if (c.request)
            links.setPendingPublish({QStringLiteral("ev1"), QStringLiteral("Gala")});
        PublishRequestFlow flow(library, &links, c.engine == Engine::None ? nullptr : &engine);
        flow.refresh();
        EXPECT_EQ(library.publicationFiltersShown(), c.shown);
    }
}

TEST_F(PublishRequestFlowTest, TurningTheEngineOffKeepsTheFiltersOfAPendingRequest)
{
    PublishRequestFlow flow(library, &links, &engine);
    links.setPendingPublish({QStringLiteral("ev1"), QStringLiteral("Gala")});
    // No refresh follows: the flow reacts to the setting and to the links on its own.
    setEngine(false);
    EXPECT_TRUE(library.publicationFiltersShown());
    links.clearPendingPublish();
    EXPECT_FALSE(library.publicationFiltersShown());
}

TEST_F(PublishRequestFlowTest, ARequestChoosesItsEventUntilItIsClosed)
{
    PublishRequestFlow flow(library, &links, nullptr);
    int changes = 0;
    QObject::connect(&flow, &PublishRequestFlow::requestChanged, &owner, [&] { ++changes; });
    EXPECT_FALSE(flow.requestShown());
    EXPECT_EQ(flow.bannerTitle(), QString());

    links.setPendingPublish({QStringLiteral("ev-new"), QStringLiteral("Gala")});
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(flow.requestShown());
    EXPECT_EQ(library.requestedEvent(), QStringLiteral("ev-new"));
    EXPECT_EQ(library.filters().eventId, QStringLiteral("ev-new"));
    EXPECT_TRUE(flow.bannerTitle().contains(QStringLiteral("Gala"))) << flow.bannerTitle().toStdString();
    // No project was sent to the new event: the button names it from the request.
    EXPECT_EQ(flow.chosenEventName(), QStringLiteral("Gala"));

    flow.closeRequest();
    EXPECT_FALSE(links.pendingPublish());
    EXPECT_FALSE(flow.requestShown());
    EXPECT_FALSE(library.requestedEvent());
    EXPECT_EQ(flow.chosenEventName(), QString());
}

TEST_F(PublishRequestFlowTest, WithoutLinksThereIsNoRequestNorAlert)
{
    // With both pointers null, every call must be a harmless no-op; the test passes by not
    // crashing.
    PublishRequestFlow flow(library, nullptr, nullptr);
    flow.refresh();
    EXPECT_FALSE(flow.requestShown());
    EXPECT_FALSE(flow.notFoundShown());
    flow.closeRequest();
    flow.dismissNotFound();
}

} // namespace
} // namespace vellumo::test
