/*
 * Tests UpdaterService against a FakeHttpServer whose base URL becomes the configuration's update
 * URL, so the production capability set admits that server and not the other one. check fetches
 * the manifest at /vellumo/latest.json and returns an AvailableUpdate only for a newer version.
 * downloadAndInstall streams the installer, reports a Started event then Progress events, and
 * gives the file to the InstallerRunner only once its signature checks. RecordingRunner keeps each
 * path it is handed, so an empty list shows nothing was run.
 */
#include "platform/HttpClient.h"
#include "platform/UpdaterService.h"
#include "platform/VersionOrder.h"
#include "support/FakeHttpServer.h"
#include "support/ScratchRoot.h"
#include "PlatformTestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace vellumo;
using namespace vellumo::test;

namespace {

// Reports itself available and only records the path it is asked to run.
class RecordingRunner : public InstallerRunner
{
public:
    bool available() const override { return true; }
    void run(const QString& path, const QString&) override { paths.append(path); }
    QStringList paths;
};

// The update server is `server`; `outside` is in no scope.
class UpdaterServiceTest : public ScratchRootTest
{
protected:
    FakeHttpServer server;
    FakeHttpServer outside;
    // server must be declared before config, since makeConfig reads its base URL while members are
    // initialized; set and http are built from config in turn.
    ConfigRecord config = makeConfig();
    std::shared_ptr<const CapabilitySet> set = std::make_shared<const CapabilitySet>(CapabilitySet::production(config));
    HttpClient http{set};
    std::shared_ptr<RecordingRunner> runner = std::make_shared<RecordingRunner>();
    QString downloads = scratch.path() + "/downloads";

    ConfigRecord makeConfig() const
    {
        QProcessEnvironment env;
        env.insert(ConfigRecord::UPDATE_URL_VARIABLE, server.baseUrl());
        return ConfigRecord::fromEnvironment(env);
    }

    // The current version 0.24.14 and the key linux-x86_64 decide which manifests are newer and
    // installable. A null runner builds a service that cannot run installers.
    std::unique_ptr<UpdaterService> updater(std::shared_ptr<InstallerRunner> with)
    {
        UpdaterService::Options options;
        options.currentVersion = "0.24.14";
        options.platformKey = "linux-x86_64";
        options.runner = std::move(with);
        options.downloadRoot = downloads;
        return std::make_unique<UpdaterService>(set, http, config.updater, options);
    }

    void publish(const QByteArray& manifest) { server.setFile("/vellumo/latest.json", manifest, "application/json"); }

    // A manifest with a single installer entry, for linux-x86_64, carrying a fixed signature text.
    QByteArray manifest(const QString& version, const QString& installerUrl) const
    {
        return QStringLiteral(R"({"version":"%1","notes":"n","pub_date":"2026-12-01T00:00:00Z",)"
                              R"("platforms":{"linux-x86_64":{"url":"%2","signature":"c2ln"}}})")
            .arg(version, installerUrl)
            .toUtf8();
    }
};

} // namespace

TEST(VersionOrder, SemanticVersionsCompareByValueWithPreReleasesBelowTheirRelease)
{
    const struct
    {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"0.24.9", "0.24.14", -1},
        {"0.25.0", "0.24.14", 1},
        {"1.0", "1.0.0", 0},
        {"1.0.0-beta", "1.0.0", -1},
        {"1.0.0-beta.2", "1.0.0-beta.11", -1},
        {"1.0.0-alpha", "1.0.0-1", 1},
        {"1.0.0+build.7", "1.0.0", 0},
        {"1.99999999999999999999999", "1.99999999999999999999998", 1},
        {"1.000002", "1.2", 0},
    };
    // Parts compare as numbers, so 9 is below 14, and missing parts count as zero. A pre-release
    // ranks below its release. Numeric identifiers compare by value (2 below 11) and rank below
    // alphanumeric ones. Build metadata after "+" is ignored. Neither long digit runs nor leading
    // zeros change the order.
    for (const auto& c : cases)
        EXPECT_EQ(compareSemVer(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.expected) << c.a << " vs " << c.b;
}

TEST_F(UpdaterServiceTest, CheckOffersOnlyANewerVersionAndRefusesABrokenManifest)
{
    auto service = updater(runner);
    // The endpoint is the manifest path on the configured update server.
    EXPECT_EQ(service->endpoint(), server.url("/vellumo/latest.json"));

    publish(manifest("0.25.0", server.url("/dl/Vellumo.AppImage").toString()));
    QFuture<std::optional<AvailableUpdate>> found = service->check();
    ASSERT_TRUE(waitFor(found));
    ASSERT_TRUE(found.result().has_value());
    EXPECT_EQ(found.result()->version, "0.25.0");
    EXPECT_EQ(found.result()->installerUrl, server.url("/dl/Vellumo.AppImage"));
    EXPECT_EQ(found.result()->signature, "c2ln");
    EXPECT_TRUE(found.result()->installable);

    // The same version, an older one and a release candidate of the current version are all not
    // newer, so check yields nothing.
    for (const char* same : {"0.24.14", "0.24.9", "0.24.14-rc.1"}) {
        publish(manifest(same, server.url("/dl/x").toString()));
        QFuture<std::optional<AvailableUpdate>> none = service->check();
        ASSERT_TRUE(waitFor(none));
        EXPECT_FALSE(none.result().has_value()) << same;
    }

    // A newer version without an installer for this system is offered to
    // install by hand; so is any version when nothing can run installers.
    publish(R"({"version":"0.26.0","platforms":{"windows-x86_64":{"url":"https://x/y.exe","signature":"s"}}})");
    // This manifest lists only windows-x86_64, so the update is found but is not installable.
    QFuture<std::optional<AvailableUpdate>> byHand = service->check();
    ASSERT_TRUE(waitFor(byHand));
    ASSERT_TRUE(byHand.result().has_value());
    EXPECT_FALSE(byHand.result()->installable);
    publish(manifest("0.25.0", server.url("/dl/x").toString()));
    // A service with no runner marks even a matching installer as not installable.
    auto unavailable = updater(nullptr);
    QFuture<std::optional<AvailableUpdate>> notHere = unavailable->check();
    ASSERT_TRUE(waitFor(notHere));
    EXPECT_FALSE(notHere.result()->installable);

    // Not JSON, an array, no version, no platforms, an entry without a signature, and a file URL.
    // Each one makes check fail instead of returning nothing.
    const QByteArray broken[] = {
        "<html>",
        R"(["0.25.0"])",
        R"({"platforms":{}})",
        R"({"version":"0.25.0"})",
        R"({"version":"0.25.0","platforms":{"linux-x86_64":{"url":"https://x/y"}}})",
        R"({"version":"0.25.0","platforms":{"linux-x86_64":{"url":"file:///bin/sh","signature":"s"}}})",
    };
    for (const QByteArray& body : broken) {
        publish(body);
        EXPECT_TRUE(futureError(service->check()).has_value()) << body.toStdString();
    }
    // A server error also fails the check.
    server.setStatus("/vellumo/latest.json", 500);
    EXPECT_TRUE(futureError(service->check()).has_value());
}

TEST_F(UpdaterServiceTest, DownloadReportsItsSizeAndChunksThenRefusesAnUnsignedFile)
{
    auto service = updater(runner);
    // 300000 bytes, served once with a length header and once in 4096-byte chunks without one.
    const QByteArray installer(300000, 'i');
    for (const bool announced : {true, false}) {
        server.setFile("/dl/Vellumo.AppImage", installer);
        if (!announced)
            server.setChunked("/dl/Vellumo.AppImage", 4096);
        AvailableUpdate update;
        update.version = "0.25.0";
        update.installerUrl = server.url("/dl/Vellumo.AppImage");
        // This signature cannot verify, so each pass ends in an error after the whole download.
        update.signature = "not a signature";
        update.installable = true;

        QList<UpdateDownloadEvent> events;
        const auto error = futureError(service->downloadAndInstall(update, [&](const UpdateDownloadEvent& e) {
            events.append(e);
        }));
        ASSERT_TRUE(error.has_value());
        ASSERT_FALSE(events.isEmpty());
        EXPECT_EQ(events.first().kind, UpdateDownloadEvent::Kind::Started);
        // contentLength is known only when the server announced the size.
        EXPECT_EQ(events.first().contentLength, announced ? std::optional<qint64>(installer.size()) : std::nullopt);
        qint64 total = 0;
        // After Started, every event is Progress, and their chunk lengths add up to the full size.
        for (qsizetype i = 1; i < events.size(); ++i) {
            EXPECT_EQ(events[i].kind, UpdateDownloadEvent::Kind::Progress);
            total += events[i].chunkLength.value_or(0);
        }
        EXPECT_EQ(total, installer.size()) << "announced " << announced;
        EXPECT_TRUE(runner->paths.isEmpty());
        // The refused file is not left behind in the download folder.
        EXPECT_TRUE(QDir(downloads).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    }
}

TEST_F(UpdaterServiceTest, DownloadFailsOnACutConnectionAnOutsideHostOrNoRunner)
{
    auto service = updater(runner);
    AvailableUpdate update;
    update.version = "0.25.0";
    update.signature = "c2ln";
    update.installable = true;

    server.setFile("/dl/cut.AppImage", QByteArray(200000, 'c'));
    // The connection drops after 1000 of the 200000 bytes, and the short download fails.
    server.setDropConnection("/dl/cut.AppImage", 1000);
    update.installerUrl = server.url("/dl/cut.AppImage");
    EXPECT_TRUE(futureError(service->downloadAndInstall(update)).has_value());

    outside.setFile("/x.AppImage", "x");
    update.installerUrl = outside.url("/x.AppImage");
    const auto refused = futureError(service->downloadAndInstall(update));
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->kind(), ServiceError::Kind::UrlNotAllowed);
    // The outside host is refused before any request reaches it.
    EXPECT_EQ(outside.requestCount(), 0);

    server.setFile("/dl/ok.AppImage", "x");
    update.installerUrl = server.url("/dl/ok.AppImage");
    auto unavailable = updater(nullptr);
    // The log is cleared so the count below covers only the call without a runner, which must fail
    // before requesting anything.
    server.clearLog();
    EXPECT_TRUE(futureError(unavailable->downloadAndInstall(update)).has_value());
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_TRUE(runner->paths.isEmpty());
}
