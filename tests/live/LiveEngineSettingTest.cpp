/*
 * Tests how LiveEngineSetting turns the stored SETTING_USE_ORLANE value into its moteurLiveActif
 * state, writes that state back through Settings on a LibraryThread, and when it emits
 * moteurLiveActifChanged. The fixture's store() stages a value or removes the row, and stored()
 * reads the row back, so each test can set up and check the database around the setting. Every
 * asynchronous call is awaited with waitFor, which keeps the event loop running.
 */
#include "LiveTestSupport.h"
#include "database/Database.h"
#include "database/LibraryThread.h"
#include "database/SettingKeys.h"
#include "database/Settings.h"
#include "live/LiveEngineSetting.h"
#include "support/LogCapture.h"
#include "support/ScratchRoot.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace vellumo;
using namespace vellumo::test;

namespace {

class LiveEngineSettingTest : public ScratchRootTest
{
protected:
    LibraryThread library;
    QObject owner;
    // Members are built in declaration order, so library and owner must come before settings,
    // settings before setting, and setting before the spy that watches it.
    Settings settings{library, &owner};
    LiveEngineSetting setting{settings};
    QSignalSpy changes{&setting, &LiveEngineSetting::moteurLiveActifChanged};

    void store(const std::optional<QString>& value)
    {
        if (value) {
            ASSERT_TRUE(waitFor(settings.setSetting(SETTING_USE_ORLANE, *value)));
        } else {
            // setSetting can only write a value, so an absent setting is staged by deleting the
            // row directly.
            auto removed = library.runStore(
                [](Database& db) { db.exec("DELETE FROM settings WHERE key = ?", {QString(SETTING_USE_ORLANE)}); });
            ASSERT_TRUE(waitFor(removed));
        }
    }
    std::optional<QString> stored()
    {
        auto f = settings.getSetting(SETTING_USE_ORLANE);
        EXPECT_TRUE(waitFor(f));
        return f.result();
    }
};

} // namespace

TEST_F(LiveEngineSettingTest, LiveEngineIsOnUnlessTheSettingSaysFalse)
{
    struct Row
    {
        std::optional<QString> value;
        bool enabled;
    };
    // Only the exact lowercase "false" turns the engine off. Trace from the default of true:
    // absent stays true with no signal, "yes" gives none, "false" gives one, "FALSE" turns it back
    // on with one, and "true" gives none.
    const Row rows[] = {{std::nullopt, true}, {"yes", true}, {"false", false}, {"FALSE", true}, {"true", true}};
    bool was = setting.moteurLiveActif();
    EXPECT_TRUE(was);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.value.value_or("(absent)").toStdString());
        store(r.value);
        // The spy is cleared after staging, so only signals from the reload are counted.
        changes.clear();
        ASSERT_TRUE(waitFor(setting.chargerReglageMoteurLive()));
        EXPECT_EQ(setting.moteurLiveActif(), r.enabled);
        // Subscribers hear of a change only.
        EXPECT_EQ(changes.count(), was == r.enabled ? 0 : 1);
        was = r.enabled;
    }
}

TEST_F(LiveEngineSettingTest, AWriteIsStoredAlwaysAndAnnouncedOnlyWhenItChangesTheState)
{
    // The state is already true by default, so this write is stored but announces nothing.
    ASSERT_TRUE(waitFor(setting.definirMoteurLiveActif(true)));
    EXPECT_EQ(stored(), QStringLiteral("true"));
    EXPECT_EQ(changes.count(), 0);

    ASSERT_TRUE(waitFor(setting.definirMoteurLiveActif(false)));
    EXPECT_EQ(stored(), QStringLiteral("false"));
    EXPECT_FALSE(setting.moteurLiveActif());
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).toBool(), false);

    // The row now says "true" while the state is still false. Writing false again still rewrites
    // the row, but nothing is emitted because the state does not change.
    store(QStringLiteral("true")); // changed behind its back: written again
    ASSERT_TRUE(waitFor(setting.definirMoteurLiveActif(false)));
    EXPECT_EQ(stored(), QStringLiteral("false"));
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(LiveEngineSettingTest, AFailedReadOrWriteKeepsTheState)
{
    ASSERT_TRUE(waitFor(setting.definirMoteurLiveActif(false)));
    changes.clear();
    // After shutdown the library rejects further work, which the write below reports as
    // LibraryClosedError.
    library.shutdown(std::chrono::seconds(5));

    LogCapture log;
    // A failed load finishes without throwing and only logs a warning, so the state stays false.
    auto load = setting.chargerReglageMoteurLive();
    ASSERT_TRUE(waitFor(load));
    EXPECT_NO_THROW(load.waitForFinished());
    EXPECT_EQ(log.warnings(), QStringList{"[Vellumo] Reglage Orlane illisible : library thread closed"});

    // A failed write puts its error into the future and leaves both the state and the spy
    // untouched.
    auto write = setting.definirMoteurLiveActif(true);
    ASSERT_TRUE(waitFor(write));
    EXPECT_THROW(write.waitForFinished(), LibraryClosedError);
    EXPECT_FALSE(setting.moteurLiveActif());
    EXPECT_EQ(changes.count(), 0);
}
