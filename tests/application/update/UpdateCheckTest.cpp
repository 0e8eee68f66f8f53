// The start check against a server, and the install of a signed download,
// from the manifest to the runner.

#include "UpdateTestSupport.h"
#include "application/update/UpdateChecks.h"
#include "application/update/UpdateModel.h"
#include "platform/HttpClient.h"
#include "support/FakeHttpServer.h"
#include "support/LogCapture.h"
#include "support/ScratchRoot.h"

#include "config/ServiceError.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <sys/resource.h>

#include <gtest/gtest.h>

using namespace vellumo;
using namespace vellumo::test;

namespace {

// The manifest path on the fake server; the cases serve it there, so the configured endpoint
// points at it.
const char MANIFEST[] = "/vellumo/latest.json";

// The production capability set built from the config, so the HTTP scope follows the configured
// update server.
std::shared_ptr<const CapabilitySet> capabilitiesFor(const ConfigRecord& config)
{
    return std::make_shared<const CapabilitySet>(CapabilitySet::production(config));
}

// Starts from an empty environment with only the update URL variable, so nothing from the test
// process's environment enters the config.
ConfigRecord configFor(const QString& updateServer)
{
    QProcessEnvironment env;
    env.insert(ConfigRecord::UPDATE_URL_VARIABLE, updateServer);
    return ConfigRecord::fromEnvironment(env);
}

// Waits for the floor read and records a timeout as a test failure.
ResultatMinimum readMinimum(HttpClient& http, const QUrl& url)
{
    QFuture<ResultatMinimum> answer = lireVersionMinimale(http, url);
    EXPECT_TRUE(settle(answer));
    return answer.result();
}

// Gives the tool 60 s to finish and returns its trimmed standard output; a non-zero exit fails the
// test and prints its standard error.
QByteArray runTool(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.start(program, arguments);
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput().trimmed();
}

// Two release keys made by the release tools, shared by the suite.
struct ReleaseKeys
{
    // Holds one folder per key pair, "a" and "b"; the pairs are removed along with the object.
    QTemporaryDir dir;
    QByteArray publicKey;      // as the configuration keeps it
    QByteArray otherPublicKey; // another key pair's

    // Each key generation writes into its own folder and prints the public key, which is kept
    // exactly as printed.
    ReleaseKeys()
    {
        QDir().mkpath(dir.filePath("a"));
        QDir().mkpath(dir.filePath("b"));
        publicKey = runTool(MINISIGN_KEYGEN, {dir.filePath("a")});
        otherPublicKey = runTool(MINISIGN_KEYGEN, {dir.filePath("b")});
    }

    // The signature of `data` as a manifest carries it.
    QByteArray sign(const QByteArray& data, const char* key = "a")
    {
        // Each signature gets a new numbered input file, so signing twice never overwrites an
        // earlier one.
        const QString file = dir.filePath(QStringLiteral("installer-%1").arg(++m_files));
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(data);
        out.close();
        // Signs with the secret key file in the chosen folder; the output is base64 text, as the
        // tampering test decodes it.
        return runTool(MINISIGN_SIGN, {dir.filePath(QString::fromLatin1(key) + "/vellumo-updater.key"), file});
    }

private:
    int m_files = 0;
};

// Reads the installer back at run time, so tests compare the exact bytes the updater handed over,
// and records the mode it was given.
class RecordingRunner : public InstallerRunner
{
public:
    bool available() const override { return true; }
    void run(const QString& path, const QString& mode) override
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        installed.append(file.readAll());
        modes.append(mode);
    }
    QList<QByteArray> installed;
    QStringList modes;
};

} // namespace

// The cases share one server in order, so a later case must undo what an earlier one set, as "not
// json" clears the 500 status.
TEST(UpdateCheck, LireVersionMinimaleNamesWhyNoFloorIsKnown)
{
    FakeHttpServer server;
    FakeHttpServer outside;
    QString silent;
    {
        // The server goes out of scope at the brace, leaving a URL that nothing listens on, for
        // the offline case.
        FakeHttpServer gone;
        silent = gone.baseUrl();
    }
    const struct
    {
        const char* name;
        QString updateServer;
        std::function<void()> arrange;
        QString motif;
        std::optional<QString> minimum;
        QString logged; // "%1": the URL read
    } cases[] = {
        {"ok", server.baseUrl(), [&] { server.setFile(MANIFEST, R"({"version":"0.25.0","minimumVersion":"0.24.14"})"); },
            "ok", QString("0.24.14"), {}},
        {"500", server.baseUrl(), [&] { server.setStatus(MANIFEST, 500); }, "server-error", std::nullopt,
            "[updateService] %1 a répondu 500 : minimumVersion non lu. Sans plancher, une mise à jour BLOQUANTE "
            "passerait pour optionnelle."},
        {"not json", server.baseUrl(), [&] {
                server.clearStatus(MANIFEST);
                server.setFile(MANIFEST, "<html>");
            },
            "reponse-illisible", std::nullopt, "[updateService] %1 a répondu, mais son corps n'est pas du JSON : "},
        {"numeric minimum", server.baseUrl(), [&] { server.setFile(MANIFEST, R"({"minimumVersion":25})"); },
            "sans-minimum", std::nullopt,
            "[updateService] %1 ne publie pas de champ « minimumVersion » : aucune version plancher, rien ne sera "
            "bloquant."},
        {"not listening", silent, [] {}, "offline", std::nullopt,
            "[updateService] réseau indisponible pour lire minimumVersion (%1) : "},
    };
    // Each case builds its own config, client and log capture, so only the case's own messages are
    // counted.
    for (const auto& c : cases) {
        c.arrange();
        const ConfigRecord config = configFor(c.updateServer);
        HttpClient http(capabilitiesFor(config));
        LogCapture log;
        // The first configured endpoint is the URL read, and its text fills "%1" in the expected
        // message.
        const QUrl url(config.updater.endpoints.first());
        const ResultatMinimum result = readMinimum(http, url);
        EXPECT_EQ(result.motif, c.motif) << c.name;
        EXPECT_EQ(result.minimumVersion, c.minimum) << c.name;
        // Cases with no expected message skip the log check; the others need exactly one match and
        // print the whole log if it fails.
        if (!c.logged.isEmpty()) {
            EXPECT_EQ(log.count(c.logged.arg(url.toString())), 1) << c.name << "\n" << log.messages().join('\n').toStdString();
        }
    }

    // A URL outside the HTTP service's scope never leaves.
    HttpClient http(capabilitiesFor(configFor(server.baseUrl())));
    LogCapture log;
    // This server's URL lies outside the scope built from the other server's base URL, and zero
    // requests received shows it was refused before sending.
    const QUrl refused = outside.url(MANIFEST);
    const ResultatMinimum result = readMinimum(http, refused);
    EXPECT_EQ(result.motif, "hote-non-autorise");
    EXPECT_EQ(outside.requestCount(), 0);
    EXPECT_EQ(log.count("[updateService] LA REQUÊTE N'EST JAMAIS PARTIE : l'hôte de " + refused.toString()
                  + " n'est pas dans la portée de http:allow-fetch (capabilities/default.json). Ce n'est pas une "
                    "panne réseau. Sans plancher, une mise à jour BLOQUANTE passerait pour optionnelle."),
        1);
}

// The manifest's version against 0.24.14 decides the motif: newer gives "ok" with an update, equal
// gives "aucune-maj", and an unreadable body gives "echec"; only the last two log a line.
TEST(UpdateCheck, VerifierMiseAJourLogsNothingNewerAndFailures)
{
    FakeHttpServer server;
    const ConfigRecord config = configFor(server.baseUrl());
    HttpClient http(capabilitiesFor(config));
    UpdaterService::Options options;
    options.currentVersion = "0.24.14";
    UpdaterService updater(capabilitiesFor(config), http, config.updater, options);
    const QString endpoint = server.url(MANIFEST).toString();

    const struct
    {
        QByteArray manifest;
        QString motif;
        QString logged;
    } cases[] = {
        {R"({"version":"0.25.0","platforms":{}})", "ok", {}},
        {R"({"version":"0.24.14","platforms":{}})", "aucune-maj",
            "[updateService] aucune mise à jour : le serveur a répondu, rien de plus récent (" + endpoint + ")."},
        {"<html>", "echec", "[updateService] la VÉRIFICATION de mise à jour a échoué (" + endpoint + ") : "},
    };
    for (const auto& c : cases) {
        server.setFile(MANIFEST, c.manifest);
        LogCapture log;
        QFuture<ResultatVerification> answer = verifierMiseAJour(updater);
        ASSERT_TRUE(settle(answer));
        EXPECT_EQ(answer.result().motif, c.motif);
        // Only an "ok" check carries an update to offer.
        EXPECT_EQ(answer.result().update.has_value(), c.motif == "ok");
        if (!c.logged.isEmpty()) {
            EXPECT_EQ(log.count(c.logged), 1) << log.messages().join('\n').toStdString();
        }
    }
}

// An offered update installed from the server: only a download whose
// signature holds reaches the runner, and then the program restarts.
class SignedInstallTest : public ScratchRootTest
{
protected:
    // Key pairs are made once per suite because each one runs an external tool, and fixture
    // members read them through this static pointer.
    static void SetUpTestSuite() { keys = new ReleaseKeys; }
    static void TearDownTestSuite()
    {
        delete keys;
        keys = nullptr;
    }
    static ReleaseKeys* keys;

    FakeHttpServer server;
    // Members initialise in declaration order: the server comes first for its base URL, then the
    // config holding the suite's public key, then the capability set and the client built from it.
    ConfigRecord config = configWithKey();
    std::shared_ptr<const CapabilitySet> set = capabilitiesFor(config);
    HttpClient http{set};
    std::shared_ptr<RecordingRunner> runner = std::make_shared<RecordingRunner>();
    // Downloads go under the test's scratch folder; failures must leave it empty.
    QString downloads = scratch.path() + "/downloads";
    std::unique_ptr<UpdaterService> updater;
    int restarts = 0;
    // When set, the restart callback throws the capability error instead of counting a restart.
    bool restartRefused = false;
    ErrorCodes codes;

    ConfigRecord configWithKey() const
    {
        ConfigRecord c = configFor(server.baseUrl());
        c.updater.pubkey = QString::fromLatin1(keys->publicKey);
        return c;
    }

    void SetUp() override
    {
        UpdaterService::Options options;
        options.currentVersion = "0.24.14";
        options.platformKey = "test-platform";
        options.runner = runner;
        options.downloadRoot = downloads;
        updater = std::make_unique<UpdaterService>(set, http, config.updater, options);
    }

    // Publishes 0.25.0 with `served` as its installer and `signature`, runs
    // the start check and the install; answers the model once it settled.
    std::unique_ptr<UpdateModel> install(const QByteArray& served, const QByteArray& signature)
    {
        // The manifest offers 0.25.0 with one entry under the platform key set in SetUp, pointing
        // at the served installer and carrying `signature` as given.
        server.setFile("/dl/Vellumo.exe", served);
        server.setFile(MANIFEST,
            R"({"version":"0.25.0","platforms":{"test-platform":{"url":")" + server.url("/dl/Vellumo.exe").toEncoded()
                + R"(","signature":")" + signature + R"("}}})");
        // The real services of the updater and client, with the version and restart replaced so
        // the test can count or refuse restarts.
        UpdateModel::Services services = UpdateModel::Services::from(*updater, http, nullptr);
        services.versionCourante = "0.24.14";
        services.redemarrer = [this] {
            if (restartRefused)
                throw ServiceError::commandNotAllowed("process:allow-restart");
            ++restarts;
        };
        services.signalerVerification = [](const QString&) {};
        auto model = std::make_unique<UpdateModel>(std::move(services));
        model->verifier();
        // Waits up to 10 s for the offer to show as optional, then after starting waits up to 10 s
        // for either a failure or a restart.
        EXPECT_TRUE(QTest::qWaitFor([&] { return model->status() == StatutMaj::Optional; }, 10000));
        EXPECT_TRUE(model->installable());
        model->startUpdate();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return model->phase() == UpdateModel::Phase::Failed || restarts > 0; }, 10000));
        return model;
    }

    bool downloadsEmpty() const
    {
        // Skips "." and ".."; a folder that does not exist also lists as empty.
        return QDir(downloads).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty();
    }
};

ReleaseKeys* SignedInstallTest::keys = nullptr;

TEST_F(SignedInstallTest, AValidSignatureRunsTheInstallerOnceThenRestarts)
{
    // Fourteen bytes including an embedded zero and 0xff, so the length is given explicitly and
    // any byte changed in transit shows.
    const QByteArray installer("MZ installer\x00\xff", 14);
    const auto model = install(installer, keys->sign(installer));
    EXPECT_EQ(restarts, 1);
    ASSERT_EQ(runner->installed.size(), 1);
    EXPECT_EQ(runner->installed.first(), installer);
    EXPECT_EQ(runner->modes.first(), "passive");
    // After the restart the model stays in Installing at 100 %.
    EXPECT_EQ(model->phase(), UpdateModel::Phase::Installing);
    EXPECT_EQ(model->progress(), 100);
    EXPECT_TRUE(codes.codes.isEmpty());
}

TEST_F(SignedInstallTest, AnythingButTheRightSignatureFailsTheDownloadAndRunsNothing)
{
    // 50000 bytes, and the copy differs by one byte at the middle.
    const QByteArray installer(50000, 'i');
    QByteArray flipped = installer;
    flipped[25000] = 'j';
    // The same signature with its trusted comment edited after signing.
    const QByteArray valid = QByteArray::fromBase64(keys->sign(installer));
    QByteArray edited = valid;
    // Changes only the trusted comment line of the decoded signature; it is encoded again to be
    // served.
    edited.replace("trusted comment: ", "trusted comment: edited ");

    const struct
    {
        const char* name;
        QByteArray served;
        QByteArray signature;
    } cases[] = {
        {"flipped byte", flipped, valid.toBase64()},
        {"other key", installer, keys->sign(installer, "b")},
        {"edited trusted comment", installer, edited.toBase64()},
        {"garbage", installer, "garbage"},
        {"another file's", installer, keys->sign("another file")},
    };
    for (const auto& c : cases) {
        // Only the codes are cleared per case; the runner, restart count and downloads are not, so
        // every case also proves that no earlier case ran anything.
        codes.codes.clear();
        const auto model = install(c.served, c.signature);
        EXPECT_EQ(model->phase(), UpdateModel::Phase::Failed) << c.name;
        EXPECT_EQ(model->echecMaj(), QString("telechargement")) << c.name;
        EXPECT_EQ(model->progress(), 0) << c.name;
        EXPECT_EQ(codes.codes, QStringList{"update/E_DOWNLOAD"}) << c.name;
        EXPECT_TRUE(runner->installed.isEmpty()) << c.name;
        EXPECT_EQ(restarts, 0) << c.name;
        EXPECT_TRUE(downloadsEmpty()) << c.name;
    }
}

TEST_F(SignedInstallTest, ARefusedRestartFailsAtRestartAfterTheInstall)
{
    // The restart throws only after the installer ran once, so the failure must be at the restart
    // step and not the download.
    restartRefused = true;
    const QByteArray installer("installer");
    const auto model = install(installer, keys->sign(installer));
    EXPECT_EQ(runner->installed.size(), 1);
    EXPECT_EQ(model->phase(), UpdateModel::Phase::Failed);
    EXPECT_EQ(model->echecMaj(), QString("redemarrage"));
    EXPECT_EQ(codes.codes, QStringList{"update/E_RESTART"});
}

// A disk that fills up while the installer is written: the write comes
// short, and that is a failed download that names the cause and leaves no
// file behind, never an installer cut short handed to the runner.
TEST_F(SignedInstallTest, AnInstallerWrittenShortFailsTheDownloadAndLeavesNoFile)
{
    // Writing past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default; ignored, the
    // write instead fails with EFBIG.
    const QByteArray installer(300000, 'i');
    const QByteArray signature = keys->sign(installer);
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit before {};
    ::getrlimit(RLIMIT_FSIZE, &before);
    // With a 300000-byte installer, 4096 stops the write almost at once and 100000 partway
    // through; both must fail the same way.
    for (const rlim_t limit : {rlim_t(4096), rlim_t(100000)}) {
        rlimit limited = before;
        limited.rlim_cur = limit;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        codes.codes.clear();
        LogCapture log;
        const auto model = install(installer, signature);
        ::setrlimit(RLIMIT_FSIZE, &before);
        // The limit is already restored before the checks, and the logged failure must contain the
        // system's text for EFBIG exactly once.
        EXPECT_EQ(log.count(QString::fromLocal8Bit(std::strerror(EFBIG))), 1) << log.messages().join('\n').toStdString();
        EXPECT_EQ(model->phase(), UpdateModel::Phase::Failed) << limit;
        EXPECT_EQ(model->echecMaj(), QString("telechargement")) << limit;
        EXPECT_TRUE(runner->installed.isEmpty()) << limit;
        EXPECT_EQ(restarts, 0) << limit;
        EXPECT_TRUE(downloadsEmpty()) << limit;
    }
    ::signal(SIGXFSZ, SIG_DFL);
}
