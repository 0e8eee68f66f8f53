/*
 * Tests three small services built from the default configuration. OsInfoService answers the
 * static OsFacts. ProcessRelaunch splits a restart into quitting now and starting the program
 * later. AssetFiles reads files only inside its scoped folders and refuses the rest by message or
 * kind.
 */
#include "platform/AssetFiles.h"
#include "platform/OsInfoService.h"
#include "platform/PlatformPaths.h"
#include "platform/ProcessRelaunch.h"
#include "support/ScratchRoot.h"
#include "PlatformTestSupport.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vellumo;
using namespace vellumo::test;

namespace {

// Each service gets its own production capability set built from the default configuration.
std::shared_ptr<const CapabilitySet> production()
{
    return std::make_shared<const CapabilitySet>(CapabilitySet::production(ConfigRecord::defaults()));
}

} // namespace

TEST(OsInfoService, AnswersTheFactsGivenAtStart)
{
    const OsInfoService os(production());
    const OsFacts facts = OsInfoService::facts();
    EXPECT_EQ(os.platform(), facts.platform);
    EXPECT_EQ(os.osType(), facts.osType);
    EXPECT_EQ(os.arch(), facts.arch);
    EXPECT_FALSE(facts.arch.isEmpty());
#ifdef Q_OS_WIN
    EXPECT_EQ(facts.eol, "\r\n");
    EXPECT_EQ(os.exeExtension(), "exe");
#else
    EXPECT_EQ(facts.eol, "\n");
    EXPECT_EQ(os.family(), "unix");
    EXPECT_EQ(os.exeExtension(), "");
#endif
}

TEST(ProcessRelaunch, StartsAgainOnlyAfterTheLoopEnds)
{
    QStringList events;
    ProcessRelaunch relaunch(
        production(), [&] { events << "quit"; },
        [&](const QString& program, const QStringList& arguments) {
            events << "start " + program + " " + arguments.join(',');
            return true;
        });
    // Nothing has been requested yet, so nothing is started.
    EXPECT_FALSE(relaunch.launchIfRequested());
    // restart only quits and marks the request. The new process is started by launchIfRequested
    // after the event loop has ended.
    relaunch.restart();
    EXPECT_TRUE(relaunch.requested());
    EXPECT_EQ(events, QStringList{"quit"});
    EXPECT_TRUE(relaunch.launchIfRequested());
    // The program is this executable with no arguments, hence nothing after the trailing space.
    EXPECT_EQ(events, QStringList({"quit", "start " + QCoreApplication::applicationFilePath() + " "}));
    EXPECT_FALSE(relaunch.launchIfRequested()); // once
}

TEST(AssetFiles, OnlyDocumentsApplicationDataAndHome)
{
    ScratchRoot scratch;
    QTemporaryDir elsewhere;
    const QString thumb = PlatformPaths::appData() + "/Vellumo/thumbnails/a.png";
    scratch.writeFile(thumb, "png");
    scratch.writeFile(elsewhere.path() + "/b.png", "b");
    const AssetFiles assets(ConfigRecord::defaults(), PlatformPaths::scopeVariables());
    EXPECT_EQ(assets.read(thumb), "png");
    EXPECT_TRUE(assets.allows(PlatformPaths::documents() + "/Vellumo/mes-elements/x.png"));
    EXPECT_TRUE(assets.allows(PlatformPaths::home() + "/x.png"));
    // The home folder itself is refused; only paths below it are allowed.
    EXPECT_FALSE(assets.allows(PlatformPaths::home()));
    // Enough ".." steps to reach the file system root, then the outside file. The refusal message
    // names the path as it was given.
    const QString traversal = PlatformPaths::appData() + "/../../../../../../../.." + elsewhere.path() + "/b.png";
    for (const QString& refused : {elsewhere.path() + "/b.png", traversal}) {
        const auto error = errorOf([&] { assets.read(refused); });
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->message(), "forbidden path: " + refused);
    }
    // A path in scope that does not exist fails as NotFound, not as forbidden.
    EXPECT_EQ(errorOf([&] { assets.read(PlatformPaths::home() + "/none.png"); }).value().kind(),
        ServiceError::Kind::NotFound);

    ConfigRecord off = ConfigRecord::defaults();
    // With the asset protocol off, even the thumbnail in scope is refused.
    off.assetProtocolEnabled = false;
    EXPECT_FALSE(AssetFiles(off, PlatformPaths::scopeVariables()).allows(thumb));
}
