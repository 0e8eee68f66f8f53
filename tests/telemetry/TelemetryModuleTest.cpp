/*
 * Tests the global telemetry module with a file sink. SetUp installs a fresh module and sink,
 * initialise() hands the sink to initialiserTelemetrie and waits, and flush() writes pending lines
 * so types() and events() can read the file. Events reach the sink only once initialisation is
 * done and the stored setting is exactly true. Initialisation, the installation id and the enable
 * and disable hooks are checked to happen once per change however many callers ask. StartupFacts
 * is checked for keeping the first known value and for its wait limit.
 */
#include "TelemetryTestSupport.h"

#include "database/SettingKeys.h"
#include "telemetry/TelemetryModule.h"

using namespace vellumo;
using namespace vellumo::test;

namespace {

class TelemetryModuleTest : public TelemetryTest
{
protected:
    void SetUp() override
    {
        TelemetryTest::SetUp();
        module = std::make_unique<TelemetryModule>(*settings);
        installTelemetryModule(module.get());
        sink = std::make_shared<FichierTelemetrie>(files, appData());
    }

    void TearDown() override
    {
        module.reset();
        sink.reset();
        TelemetryTest::TearDown();
    }

    void initialise() { awaited(initialiserTelemetrie({{sink}})).waitForFinished(); }
    void flush() { awaited(flushTelemetry()).waitForFinished(); }

    std::unique_ptr<TelemetryModule> module;
    std::shared_ptr<FichierTelemetrie> sink;
};

} // namespace

TEST_F(TelemetryModuleTest, NothingIsRecordedWithoutConsent)
{
    // Only the exact text true enables recording; false, yes and an absent setting all leave it
    // off.
    const struct { std::optional<QString> setting; bool recorded; } cases[] = {
        {std::nullopt, false},
        {QStringLiteral("false"), false},
        {QStringLiteral("yes"), false},
        {QStringLiteral("true"), true},
    };
    for (const auto& c : cases) {
        QFile::remove(eventsPath());
        // A fresh module and sink for each case, so no state from an earlier case carries over.
        TearDown();
        SetUp();
        if (c.setting)
            set(SETTING_TELEMETRY_ENABLED, *c.setting);
        trackNav("home"); // before initialisation: never
        initialise();
        trackNav("editor");
        flush();
        EXPECT_EQ(isTelemetryEnabled(), c.recorded);
        EXPECT_EQ(types(), c.recorded ? QStringList{QStringLiteral("nav")} : QStringList{})
            << (c.setting ? c.setting->toStdString() : "absent");
    }
}

TEST_F(TelemetryModuleTest, EventsCarryTheRunsIdentity)
{
    set(SETTING_TELEMETRY_ENABLED, "true");
    module->setClock([] { return qint64(1714555800123); });
    initialise();
    trackExportDone("png", "layout");
    flush();
    const std::vector<Json> lines = events();
    ASSERT_EQ(lines.size(), 1u);
    const Json& e = lines[0];
    EXPECT_EQ(e.at("schema"), 1);
    EXPECT_EQ(e.at("timestamp"), "2024-05-01T09:30:00.123Z");
    EXPECT_EQ(e.at("version"), Settings::getAppVersion().toStdString());
    EXPECT_EQ(e.at("installation_id"), get(SETTING_INSTALLATION_ID)->toStdString());
    EXPECT_EQ(e.at("session_id"), telemetryIdentity()->sessionId.toStdString());
    // 36 characters, the length of a textual UUID.
    EXPECT_EQ(QString::fromStdString(e.at("session_id").get<std::string>()).size(), 36);
}

TEST_F(TelemetryModuleTest, InitialisationRunsOnceForEveryCaller)
{
    set(SETTING_TELEMETRY_ENABLED, "true");
    int hooks = 0;
    onTelemetryEnabled([&] { ++hooks; });
    QFuture<void> first = initialiserTelemetrie({{sink}});
    QFuture<void> second = initialiserTelemetrie({{sink}});
    // Each caller continues its own future.
    int continued = 0;
    first.then(module.get(), [&] { ++continued; });
    second.then(module.get(), [&] { ++continued; });
    // Both futures must finish and run their own continuation, though only one initialisation
    // happens.
    EXPECT_TRUE(QTest::qWaitFor([&] { return continued == 2; }, 20000));
    awaited(initialiserTelemetrie({{sink}}));
    // The third call, made after the first ones finished, doesn't run the enable hook again.
    EXPECT_EQ(hooks, 1);
    trackNav("home");
    flush();
    // The sink given three times writes each line once.
    EXPECT_EQ(types().size(), 1);
}

TEST_F(TelemetryModuleTest, TheInstallationIdIsMadeOnceAndKept)
{
    QList<QFuture<QString>> asked;
    for (int i = 0; i < 3; ++i)
        asked << module->installationId();
    QStringList ids;
    for (auto& f : asked)
        ids << awaited(f).result();
    ASSERT_EQ(ids.size(), 3);
    EXPECT_EQ(ids[0].size(), 36);
    // All three asks, made before any answer came back, get the same id, which is then stored.
    EXPECT_EQ(ids.count(ids[0]), 3);
    EXPECT_EQ(get(SETTING_INSTALLATION_ID), ids[0]);

    // The next run reads it back.
    module = std::make_unique<TelemetryModule>(*settings);
    installTelemetryModule(module.get());
    EXPECT_EQ(awaited(module->installationId()).result(), ids[0]);
}

TEST_F(TelemetryModuleTest, DisablingWritesALastLineThenStops)
{
    set(SETTING_TELEMETRY_ENABLED, "true");
    QStringList calls;
    onTelemetryEnabled([&] { calls << "on"; });
    onTelemetryDisabled([&] {
        calls << "off";
        trackNav("home"); // too late: dropped
    });
    // A throwing hook must not keep the next hook from running, as the off2 entry checks.
    onTelemetryDisabled([] { throw std::runtime_error("a failing hook"); });
    onTelemetryDisabled([&] { calls << "off2"; });
    initialise();
    trackNav("editor");
    awaited(setTelemetryEnabled(false)).waitForFinished();
    trackNav("editor");
    flush();
    // The nav tracked before disabling is kept and telemetry.disabled is written last; the nav
    // inside the hook and the one after disabling are dropped.
    EXPECT_EQ(types(), (QStringList{"nav", "telemetry.disabled"}));
    EXPECT_EQ(calls, (QStringList{"on", "off", "off2"}));
    EXPECT_EQ(get(SETTING_TELEMETRY_ENABLED), "false");

    awaited(setTelemetryEnabled(true)).waitForFinished();
    EXPECT_EQ(get(SETTING_TELEMETRY_ENABLED), "true");
    EXPECT_EQ(calls.last(), "on");
    // Asking for the state it is already in changes nothing.
    awaited(setTelemetryEnabled(true)).waitForFinished();
    // Two on calls in all, one for the first initialisation and one for the re-enable, and none
    // for the repeated request.
    EXPECT_EQ(calls.count("on"), 2);
}

TEST_F(TelemetryModuleTest, ConsentGivenDuringTheStartIsApplied)
{
    QFuture<void> init = initialiserTelemetrie({{sink}});
    // Asked before initialisation finishes; the enabled state must still hold once both are done.
    QFuture<void> enabled = setTelemetryEnabled(true);
    awaited(init);
    awaited(enabled);
    EXPECT_TRUE(isTelemetryEnabled());
}

TEST_F(TelemetryModuleTest, StartupFactsKeepTheFirstKnownValue)
{
    const struct { QStringList motifs; const char* expected; } cases[] = {
        {{"ok"}, "ok"},
        {{"aucune-maj"}, "none"},
        {{"echec"}, "error"},
        {{"plus-tard"}, "unknown"},
        {{"plus-tard", "echec"}, "error"},
        {{"ok", "echec"}, "ok"},
    };
    for (const auto& c : cases) {
        StartupFacts facts;
        for (const QString& m : c.motifs)
            facts.setUpdateCheckResult(m);
        facts.setReindexRepaired(2);
        facts.setReindexRepaired(5);
        const FaitsDemarrage f = awaited(facts.attendre(0)).result();
        EXPECT_EQ(f.updateCheck, c.expected) << c.motifs.join(',').toStdString();
        EXPECT_EQ(f.reindexRepaired, 2);
    }
}

TEST_F(TelemetryModuleTest, AMissingFactReadsUnknownAtTheLimit)
{
    StartupFacts facts;
    // A limit of 0 answers at once with whatever is known, here neither fact.
    const FaitsDemarrage atLimit = awaited(facts.attendre(0)).result();
    EXPECT_EQ(atLimit.updateCheck, "unknown");
    EXPECT_EQ(atLimit.reindexRepaired, std::nullopt);

    // A long wait ends as soon as both are known, before its limit.
    facts.setUpdateCheckResult("ok");
    QFuture<FaitsDemarrage> waiting = facts.attendre(3600000);
    EXPECT_FALSE(waiting.isFinished());
    facts.setReindexRepaired(0);
    const FaitsDemarrage known = awaited(waiting).result();
    EXPECT_EQ(known.updateCheck, "ok");
    EXPECT_EQ(known.reindexRepaired, 0);
}
