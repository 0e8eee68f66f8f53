/*
 * Checks that the path variables follow the scratch root the fixture uses as home. The production
 * read_file scope built from them admits application data and documents. It refuses a temporary
 * folder elsewhere and a path that climbs out with "..".
 */
#include "config/CapabilitySet.h"
#include "platform/PlatformPaths.h"
#include "support/ScratchRoot.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vellumo;
using vellumo::test::ScratchRootTest;

using PlatformPathsTest = ScratchRootTest;

TEST_F(PlatformPathsTest, ScopeVariablesFollowTheScratchRoot)
{
    const ScopeVariables v = PlatformPaths::scopeVariables();
    EXPECT_EQ(v.home, QDir::cleanPath(scratch.path()));
    EXPECT_EQ(v.appData, v.home + "/AppData/com.kestrane.vellumo");
    // Every user folder lies inside the home folder, as on Windows.
    for (const QString& folder : {v.document, v.appData, v.desktop, v.download, v.picture, v.temp})
        EXPECT_TRUE(folder.startsWith(v.home + "/")) << folder.toStdString();

    const CapabilitySet set = CapabilitySet::production(ConfigRecord::defaults());
    const PathScope readFile = set.authorize("main", "fs", "read_file").pathScope(v);
    EXPECT_TRUE(readFile.allows(PlatformPaths::appData() + "/kestrane.db"));
    EXPECT_TRUE(readFile.allows(PlatformPaths::documents() + "/Vellumo/projects/a.vlmo"));
    QTemporaryDir elsewhere;
    EXPECT_FALSE(readFile.allows(elsewhere.path() + "/a.vlmo"));
    // The ".." steps climb above the home folder, so the scope must judge the normalized path and
    // not its text prefix.
    EXPECT_FALSE(readFile.allows(PlatformPaths::appData() + "/../../../../etc/passwd"));
}
