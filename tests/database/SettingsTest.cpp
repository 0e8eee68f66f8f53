/*
 * Exercises Settings through a real LibraryThread over a scratch data folder. It covers defaults
 * on a fresh database, writes that are read back, announced and kept across a restart, per-key
 * subscriptions, and behaviour when the database file is unusable or its migration fails. The
 * fixture helpers pass each future through settle and then wait on it, so a test reads or writes
 * one key as a plain call. The free readers isAutoSaveOn and isUseOrlaneOn, and getAppVersion, are
 * checked without any database.
 */
#include "DatabaseTestSupport.h"
#include "config/Version.h"
#include "database/LibraryThread.h"
#include "database/SettingKeys.h"
#include "database/Settings.h"
#include "database/SqlError.h"
#include "support/ScratchRoot.h"

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace vellumo;
using namespace vellumo::test;

namespace {

// Log message that both failure tests count; each expects it exactly once, however many reads and
// writes follow.
const QString SETTINGS_UNAVAILABLE = QStringLiteral("[Vellumo] Base des réglages inaccessible");

class SettingsTest : public ScratchRootTest
{
protected:
    std::optional<QString> get(Settings& settings, const QString& key)
    {
        return settle(settings.getSetting(key)).result();
    }
    void set(Settings& settings, const QString& key, const QString& value)
    {
        settle(settings.setSetting(key, value)).waitForFinished();
    }
};

} // namespace

TEST_F(SettingsTest, AFreshInstallationReadsTheDefaults)
{
    LibraryThread library;
    QObject owner;
    Settings settings(library, &owner);
    // Nothing has been written yet, so every value here is a default; a key with no default, like
    // telemetry, reads as nullopt rather than as empty text.
    EXPECT_EQ(get(settings, SETTING_AUTO_SAVE), QStringLiteral("true"));
    EXPECT_EQ(get(settings, SETTING_AUTO_SAVE_INTERVAL), QStringLiteral("300"));
    EXPECT_EQ(get(settings, SETTING_SCHEMA_VERSION), QStringLiteral("10"));
    EXPECT_EQ(get(settings, SETTING_TELEMETRY_ENABLED), std::nullopt);
    EXPECT_TRUE(isAutoSaveOn(get(settings, SETTING_AUTO_SAVE)));
}

TEST_F(SettingsTest, AWriteIsReadBackAndAnnounced)
{
    LibraryThread library;
    QObject owner;
    Settings settings(library, &owner);
    QSignalSpy spy(&settings, &Settings::settingChanged);

    // Issued together: the read still sees the write.
    QFuture<void> write = settings.setSetting(SETTING_LANGUAGE, QStringLiteral("de"));
    QFuture<std::optional<QString>> read = settings.getSetting(SETTING_LANGUAGE);
    settle(write).waitForFinished();
    EXPECT_EQ(settle(read).result(), QStringLiteral("de"));
    // One write gives exactly one settingChanged, whose first argument is the key's stored name,
    // here "language".
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("language"));

    // The user's choice survives the next start.
    library.shutdown(std::chrono::seconds(30));
    // A second thread and Settings over the same scratch folder can only see "de" from disk, since
    // the first thread was shut down.
    LibraryThread next;
    Settings again(next, &owner);
    EXPECT_EQ(get(again, SETTING_LANGUAGE), QStringLiteral("de"));
}

TEST_F(SettingsTest, SubscribersHearOnlyTheirKeys)
{
    const QStringList autosave { SETTING_AUTO_SAVE, SETTING_AUTO_SAVE_INTERVAL };
    struct Case
    {
        QStringList keys;
        QString changed;
        bool concerned;
    };
    // concerns is true when the changed key is in the list, and also for an empty key whatever the
    // list; an empty list matches no named key.
    const Case cases[] = {
        { autosave, "auto_save", true },
        { autosave, "auto_save_interval", true },
        { autosave, "language", false },
        { autosave, QString(), true },
        { {}, "language", false },
        { {}, QString(), true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Settings::concerns(c.keys, c.changed), c.concerned) << c.changed.toStdString();

    LibraryThread library;
    QObject owner;
    Settings settings(library, &owner);
    int calls = 0;
    // The callback runs only for keys in autosave: the language write leaves calls at 0, the
    // interval write raises it to 1, and after disconnect the auto_save write no longer reaches
    // it.
    const QMetaObject::Connection connection = settings.onSettingsChanged(autosave, &owner, [&] { ++calls; });
    set(settings, SETTING_LANGUAGE, "en");
    EXPECT_EQ(calls, 0);
    set(settings, SETTING_AUTO_SAVE_INTERVAL, "600");
    EXPECT_EQ(calls, 1);
    QObject::disconnect(connection);
    set(settings, SETTING_AUTO_SAVE, "false");
    EXPECT_EQ(calls, 1);
}

TEST_F(SettingsTest, WithoutADatabaseEverySettingIsAbsentAndWritesAreDropped)
{
    // 2048 bytes of '#' at the database path make the file unopenable, so Settings runs with no
    // database at all.
    scratch.writeFile(LocalDatabase::defaultPath(), QByteArray(2048, '#'));
    LogCapture log;
    LibraryThread library;
    QObject owner;
    Settings settings(library, &owner);
    QSignalSpy spy(&settings, &Settings::settingChanged);

    EXPECT_EQ(get(settings, SETTING_AUTO_SAVE), std::nullopt);
    EXPECT_EQ(get(settings, SETTING_USE_ORLANE), std::nullopt);
    // A write neither throws nor stores anything, yet settingChanged is still emitted once, and a
    // read straight after still gives nullopt.
    EXPECT_NO_THROW(set(settings, SETTING_THEME, "light"));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(get(settings, SETTING_THEME), std::nullopt);
    // initDatabase fails on the same file, and the unavailable message is logged once in total
    // rather than once per call.
    EXPECT_THROW(settle(library.initDatabase()).waitForFinished(), SqlError);
    EXPECT_EQ(log.count(SETTINGS_UNAVAILABLE), 1);

    // Each reader then falls back on its own default.
    EXPECT_FALSE(isAutoSaveOn(get(settings, SETTING_AUTO_SAVE)));
    // The same absent value turns auto-save off but leaves use-Orlane on.
    EXPECT_TRUE(isUseOrlaneOn(get(settings, SETTING_USE_ORLANE)));
}

TEST_F(SettingsTest, ALaterStartUpFailureLeavesSettingsWorking)
{
    {
        // Builds a version 1 database by hand in the app data folder before any LibraryThread
        // opens it.
        QDir().mkpath(PlatformPaths::appData());
        auto db = Database::open(LocalDatabase::defaultPath());
        // A version 1 database whose `elements` is a view: the rebuild fails.
        db->execScript("CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
                       "CREATE VIEW elements AS SELECT 1 AS id;"
                       "INSERT INTO settings VALUES ('schema_version', '1');");
    }
    LogCapture log;
    LibraryThread library;
    QObject owner;
    Settings settings(library, &owner);

    // The migration error reaches initDatabase, yet Settings keeps working afterwards: reads give
    // defaults, writes are stored, and no further unavailable message is logged.
    EXPECT_THROW(settle(library.initDatabase()).waitForFinished(), SqlError);
    EXPECT_EQ(log.count(SETTINGS_UNAVAILABLE), 1);
    // The stored schema_version is 1, yet auto_save still reads its default "true".
    EXPECT_EQ(get(settings, SETTING_AUTO_SAVE), QStringLiteral("true"));
    set(settings, SETTING_AUTO_SAVE, "false");
    EXPECT_EQ(get(settings, SETTING_AUTO_SAVE), QStringLiteral("false"));
    EXPECT_EQ(log.count(SETTINGS_UNAVAILABLE), 1);
}

TEST(SettingReaders, EachReaderKeepsItsOwnFallback)
{
    struct Case
    {
        std::optional<QString> stored;
        bool autoSave;
        bool useOrlane;
    };
    // isAutoSaveOn is true only for exactly "true", and isUseOrlaneOn is false only for exactly
    // "false". Case variants, empty text and absence fall to each reader's own fallback.
    const Case cases[] = {
        { std::nullopt, false, true },
        { "true", true, true },
        { "TRUE", false, true },
        { "false", false, false },
        { "False", false, true },
        { "", false, true },
    };
    for (const Case& c : cases) {
        const std::string label = c.stored ? c.stored->toStdString() : "absent";
        EXPECT_EQ(isAutoSaveOn(c.stored), c.autoSave) << label;
        EXPECT_EQ(isUseOrlaneOn(c.stored), c.useOrlane) << label;
    }
}

TEST(SettingReaders, AppVersionFallsBackWhenTheApplicationStatesNone)
{
    const QString previous = QCoreApplication::applicationVersion();
    // An empty application version makes getAppVersion fall back to the built-in VELLUMO_VERSION,
    // while a set one is returned as it is; the previous value is restored so later tests see it
    // unchanged.
    QCoreApplication::setApplicationVersion(QString());
    EXPECT_EQ(Settings::getAppVersion(), QString::fromLatin1(VELLUMO_VERSION));
    QCoreApplication::setApplicationVersion(QStringLiteral("0.25.0"));
    EXPECT_EQ(Settings::getAppVersion(), QStringLiteral("0.25.0"));
    QCoreApplication::setApplicationVersion(previous);
}
