// The first start on an empty root: the home screen says the library is
// empty, kestrane.db is at the current schema, and nothing goes to the usage
// server before the user answered the consent question.

#include "E2e.h"

#include "database/DatabaseSchema.h"
#include "telemetry/TelemetryConsent.h"
#include "telemetry/TelemetryModule.h"
#include "application/root/PageSwitch.h"
#include "home/HomePage.h"

#include <QDir>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace vellumo;
using namespace vellumo::e2e;

TEST(FirstStart, EmptyLibraryCurrentSchemaAndNoTelemetryBeforeConsent)
{
    World& w = world();
    ASSERT_TRUE(w.root);
    ASSERT_TRUE(waitFor([] { return qobject_cast<HomePage*>(world().root->pageSwitch().screen()) != nullptr; }));
    ASSERT_TRUE(waitFor([] { return find(QStringLiteral("home-empty-library")) != nullptr; }))
        << "the empty library is not said";
    ASSERT_TRUE(waitFor([] { return shownOverlay<TelemetryConsent>() != nullptr; })) << "consent not asked";
    screenshotInEveryLook(QStringLiteral("home"));

    auto db = openDatabase();
    ASSERT_TRUE(db);
    const auto stored = db->selectValue(QStringLiteral("SELECT value FROM settings WHERE key = 'schema_version'"));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->toText(), QString::number(SCHEMA_VERSION));
    EXPECT_EQ(SCHEMA_VERSION, 10);
    EXPECT_FALSE(db->selectValue(QStringLiteral("SELECT value FROM settings WHERE key = 'telemetry_enabled'")).has_value());
    EXPECT_EQ(db->selectValue(QStringLiteral("SELECT COUNT(*) FROM projects"))->toText(), QStringLiteral("0"));

    // The usage module has read its settings, the start done what it does
    // before an answer.
    ASSERT_TRUE(waitFor([] { return telemetryModule() && telemetryModule()->isInitialised(); }));
    settle();
    EXPECT_EQ(w.peers->telemetry.requestCount(), 0) << "usage data left before consent";

    // Declining keeps it that way and is remembered.
    click(shownOverlay<TelemetryConsent>()->declineButton());
    ASSERT_TRUE(waitFor([] { return shownOverlay<TelemetryConsent>() == nullptr; }));
    ASSERT_TRUE(waitFor([&db] {
        return db->selectValue(QStringLiteral("SELECT value FROM settings WHERE key = 'telemetry_enabled'")).has_value();
    }));
    EXPECT_EQ(db->selectValue(QStringLiteral("SELECT value FROM settings WHERE key = 'telemetry_enabled'"))->toText(),
        QStringLiteral("false"));
    settle();
    EXPECT_EQ(w.peers->telemetry.requestCount(), 0);
    // Nothing was written into the projects folder by a start.
    EXPECT_TRUE(QDir(projectsDir()).entryList(QDir::Files).isEmpty());
    screenshot(QStringLiteral("declined"));
}
