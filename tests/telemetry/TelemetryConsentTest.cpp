/*
 * Tests the first-run consent dialog mounted on a real window page. mounted() asks the dialog to
 * mount, waits for a later read of the same setting so the mount's own answer has been handled,
 * and returns the dialog if one is shown. startTelemetry() installs a module and a TelemetryStart
 * with no consent, so accepting can be seen to start the heartbeat, the uploader and the first
 * events. The dialog appears only while the setting is absent and closes only through its two
 * buttons. Its focus rings, size and text are checked in each theme and language.
 */
#include "support/Translations.h"
#include "WindowTelemetryTest.h"

#include "database/LocalDatabase.h"
#include "database/SettingKeys.h"
#include "telemetry/TelemetryConsent.h"
#include "kit/KeyboardFocus.h"
#include "kit/OverlayHost.h"
#include "kit/Theme.h"
#include "telemetry/TelemetryModule.h"
#include "telemetry/TelemetryStart.h"
#include "telemetry/TelemetryUpload.h"
#include "support/KeyboardSupport.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

using namespace vellumo;
using namespace vellumo::test;

namespace {

class TelemetryConsentTest : public WindowTelemetryTest
{
protected:
    void TearDown() override
    {
        // The window goes first because the dialogs are its children; the start and module are
        // released before the settings they were built on.
        WindowFixture::TearDown(); // the dialogs go with the window
        start.reset();
        module.reset();
        closeSettings();
    }

    // The program's start without consent: the module is ready, nothing runs.
    void startTelemetry()
    {
        module = std::make_unique<TelemetryModule>(*settings);
        installTelemetryModule(module.get());
        TelemetryStartServices services;
        services.upload = {files, appData(), nullptr, QStringLiteral("https://telemetry.vellumo.example"), settings.get()};
        services.activity = &activity;
        // One hour, so session.start waits for both startup facts, which the accept test supplies
        // itself.
        services.factsLimitMs = 3600000;
        start = std::make_unique<TelemetryStart>(*module, std::move(services));
        awaited(start->demarrer()).waitForFinished();
    }

    TelemetryConsent* mounted()
    {
        TelemetryConsent::mount(page, *settings);
        // The library thread answers in order: once this read is back, the
        // mount's answer has been handled too.
        awaited(settings->getSetting(QString::fromLatin1(SETTING_TELEMETRY_ENABLED)));
        settle();
        return window->findChild<TelemetryConsent*>();
    }

    FakeActivity activity;
    std::unique_ptr<TelemetryModule> module;
    std::unique_ptr<TelemetryStart> start;
};

} // namespace

TEST_F(TelemetryConsentTest, AskedOnlyWhileTheAnswerIsUnknown)
{
    const struct { const char* stored; bool asked; } cases[] = {
        {nullptr, true},
        {"false", false},
        {"true", false},
    };
    for (const auto& c : cases) {
        // Each stored value stays for the next case, so the cases run from absent to set.
        if (c.stored)
            set(SETTING_TELEMETRY_ENABLED, QString::fromLatin1(c.stored));
        TelemetryConsent* consent = mounted();
        EXPECT_EQ(consent != nullptr, c.asked) << (c.stored ? c.stored : "absent");
        // Deleted so the next case's lookup cannot find this one.
        delete consent;
    }
}

TEST_F(TelemetryConsentTest, AskedAtEveryStartWhileTheDatabaseIsBroken)
{
    closeSettings();
    // Writes 2048 '#' bytes at the database's path. The dialog is expected on both runs, so a
    // decline in the first run is not found by the second.
    scratch.writeFile(LocalDatabase::defaultPath(), QByteArray(2048, '#'));
    for (int run = 0; run < 2; ++run) {
        openSettings();
        TelemetryConsent* consent = mounted();
        ASSERT_TRUE(consent) << "run " << run;
        consent->declineButton()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->findChild<TelemetryConsent*>() == nullptr; }, 20000));
        closeSettings();
    }
}

TEST_F(TelemetryConsentTest, OnlyAnAnswerClosesIt)
{
    TelemetryConsent* consent = mounted();
    ASSERT_TRUE(consent);
    EXPECT_EQ(consent->closeButton(), nullptr);
    EXPECT_TRUE(consent->findChildren<QPushButton*>().size() == 2);
    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    QTest::keyClick(window->windowHandle(), Qt::Key_Return);
    // Escape, Return and a click near the window's corner must all leave it open, with the setting
    // still absent and the dialog still the top modal.
    clickAt({5, 5});
    settle();
    EXPECT_EQ(window->findChild<TelemetryConsent*>(), consent);
    EXPECT_FALSE(consent->isHidden());
    EXPECT_EQ(get(SETTING_TELEMETRY_ENABLED), std::nullopt);
    EXPECT_EQ(OverlayHost::of(page)->topModal(), consent);
}

TEST_F(TelemetryConsentTest, AcceptingStartsEverythingAtOnce)
{
    startTelemetry();
    TelemetryConsent* consent = mounted();
    ASSERT_TRUE(consent);
    consent->acceptButton()->click();
    // Disabled while the answer is stored; a second click does nothing.
    EXPECT_FALSE(consent->acceptButton()->isEnabled());
    EXPECT_FALSE(consent->declineButton()->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->findChild<TelemetryConsent*>() == nullptr; }, 20000));
    // Waits until the module itself reports enabled, not just until the dialog is gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return isTelemetryEnabled(); }, 20000));
    EXPECT_EQ(get(SETTING_TELEMETRY_ENABLED), "true");
    EXPECT_TRUE(start->heartbeat()->isRunning());
    EXPECT_TRUE(start->uploader()->isRunning());
    // These are the two startup facts session.start waits on; once both are set, the first events
    // can be written.
    setUpdateCheckResult("ok");
    setReindexRepaired(0);
    // Flushes on every poll until at least two event types are in the file.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            awaited(flushTelemetry()).waitForFinished();
            return types().size() >= 2;
        },
        5000));
    EXPECT_EQ(types(), (QStringList{"app.environment", "session.start"}));
}

TEST_F(TelemetryConsentTest, DecliningRecordsNothing)
{
    startTelemetry();
    TelemetryConsent* consent = mounted();
    ASSERT_TRUE(consent);
    consent->declineButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->findChild<TelemetryConsent*>() == nullptr; }, 20000));
    EXPECT_EQ(get(SETTING_TELEMETRY_ENABLED), "false");
    trackNav("editor");
    awaited(flushTelemetry()).waitForFinished();
    EXPECT_FALSE(isTelemetryEnabled());
    EXPECT_FALSE(start->heartbeat()->isRunning());
    EXPECT_FALSE(QFile::exists(eventsPath()));
}

TEST_F(TelemetryConsentTest, EveryTabStopShowsItsRingAndEnterAnswers)
{
    const KeyboardFocus keys;
    for (const char* theme : {"dark", "light"}) {
        Theme::setTheme(QString::fromLatin1(theme));
        TelemetryConsent* consent = mounted();
        ASSERT_TRUE(consent);
        const QImage unfocused = consent->box()->grab().toImage();
        // Tab goes round the dialog's stops; each shows where the focus is.
        QWidgetList stops;
        ASSERT_TRUE(tabTo(consent->declineButton()));
        // Stops when Tab lands on a stop already seen, so each stop is checked once per theme.
        while (!stops.contains(QApplication::focusWidget())) {
            QWidget* stop = QApplication::focusWidget();
            ASSERT_TRUE(consent->isAncestorOf(stop)) << stop->objectName().toStdString();
            stops << stop;
            EXPECT_EQ(keys.ringTarget(), stop) << theme << " " << stop->objectName().toStdString();
            const QImage focused = consent->box()->grab().toImage();
            // Each stop needs a ringBandChange ratio above 0.9 between the unfocused and focused
            // grabs of the box.
            EXPECT_GT(ringBandChange(unfocused, focused, consent->box(), stop), 0.9)
                << theme << " " << stop->objectName().toStdString();
            QTest::keyClick(stop, Qt::Key_Tab);
            settle();
        }
        EXPECT_TRUE(stops.contains(consent->acceptButton())) << theme;
        delete consent;
    }

    TelemetryConsent* consent = mounted();
    ASSERT_TRUE(tabTo(consent->declineButton()));
    // Return on the focused Decline button answers the dialog, storing false and closing it.
    QTest::keyClick(window->windowHandle(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->findChild<TelemetryConsent*>() == nullptr; }, 20000));
    EXPECT_EQ(get(SETTING_TELEMETRY_ENABLED), "false");
}

class TelemetryConsentLook : public TelemetryConsentTest, public ::testing::WithParamInterface<std::pair<const char*, const char*>>
{
protected:
    void TearDown() override
    {
        TelemetryConsentTest::TearDown();
        // Restores the dark theme so later tests don't start in the theme this one chose.
        Theme::setTheme(QString::fromLatin1(Theme::DARK));
    }
};

TEST_P(TelemetryConsentLook, FitsTheWindowInEachThemeAndLanguage)
{
    const QString theme = QString::fromLatin1(GetParam().first);
    const QString language = QString::fromLatin1(GetParam().second);
    Theme::setTheme(theme);
    test::translations().changeLanguage(language);
    window->resize(1400, 900);
    TelemetryConsent* consent = mounted();
    ASSERT_TRUE(consent);
    settle();
    const QRect box = consent->box()->geometry();
    EXPECT_EQ(box.width(), 560);
    // At most 88% of the 900-pixel window height, that is 792 pixels.
    EXPECT_LE(box.height(), int(900 * 0.88));
    EXPECT_EQ(consent->titleLabel()->text(), I18n::t("privacy.consentTitle"));
    // The whole text shows without scrolling at the window's usual size.
    EXPECT_EQ(consent->box()->findChild<QScrollArea*>()->verticalScrollBar()->maximum(), 0);
    const QString dir = QStringLiteral(VELLUMO_TEST_OUTPUT_DIR "/screenshots");
    QDir().mkpath(dir);
    // One screenshot per theme and language, kept in the test output folder.
    window->grab().save(dir + QStringLiteral("/telemetry-consent-%1-%2.png").arg(theme, language));
}

INSTANTIATE_TEST_SUITE_P(ThemesAndLanguages, TelemetryConsentLook,
    ::testing::Values(std::make_pair("dark", "fr"), std::make_pair("light", "fr"), std::make_pair("dark", "en"),
        std::make_pair("light", "en")));
