// The update state the views show, over services the test controls.

#include "UpdateTestSupport.h"
#include "application/update/UpdateModel.h"
#include "core/Futures.h"
#include "support/LogCapture.h"

#include <QPromise>

#include <gtest/gtest.h>

using namespace vellumo;
using namespace vellumo::test;

namespace {

// One offered update whose download the test drives by hand.
struct DrivenDownload
{
    // Set by each install start and called to deliver download events.
    std::function<void(const UpdateDownloadEvent&)> listener;
    std::unique_ptr<QPromise<void>> promise;
    // Counts install starts, which shows whether startUpdate reached the callback.
    int starts = 0;

    // Each offer's install callback counts the start, keeps the listener and returns a new started
    // promise, so a retry replaces the previous download.
    MiseAJour update(const QString& version = "0.25.0")
    {
        MiseAJour u;
        u.version = version;
        u.installable = true;
        u.telechargerEtInstaller = [this](std::function<void(const UpdateDownloadEvent&)> heard) {
            ++starts;
            listener = std::move(heard);
            promise = std::make_unique<QPromise<void>>();
            promise->start();
            return promise->future();
        };
        return u;
    }
    // Started carries the announced length, nullopt when none is known; Progress carries the
    // length of one chunk.
    void started(std::optional<qint64> length) { listener({UpdateDownloadEvent::Kind::Started, length, {}}); }
    void chunk(qint64 length) { listener({UpdateDownloadEvent::Kind::Progress, {}, length}); }
    void succeed() { promise->finish(); }
    void fail(const QString& message)
    {
        promise->setException(std::make_exception_ptr(std::runtime_error(message.toStdString())));
        promise->finish();
    }
};

class UpdateModelTest : public ::testing::Test
{
protected:
    ErrorCodes codes;
    QStringList motifs;
    int restarts = 0;
    bool restartRefused = false;
    DrivenDownload download;

    // Both services answer with ready futures; two passes of the event loop let their
    // continuations run before the status is read.
    std::unique_ptr<UpdateModel> checked(ResultatVerification check, ResultatMinimum minimum)
    {
        UpdateModel::Services services;
        services.verifier = [check] { return readyFuture(check); };
        services.lireMinimum = [minimum] { return readyFuture(minimum); };
        services.versionCourante = "0.24.14";
        // When set, restarting throws, which the model must turn into a failure at the restart
        // step.
        services.redemarrer = [this] {
            if (restartRefused)
                throw std::runtime_error("restart refused");
            ++restarts;
        };
        // Records each motif reported, so tests can check it is reported once per check.
        services.signalerVerification = [this](const QString& motif) { motifs.append(motif); };
        auto model = std::make_unique<UpdateModel>(std::move(services));
        model->verifier();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return model;
    }

    // A floor of "0.24.14" equals the running version and gives an optional offer; "0.25.0" gives
    // a required one.
    std::unique_ptr<UpdateModel> offered(const QString& minimum = "0.24.14")
    {
        return checked({download.update(), "ok"}, {minimum, "ok"});
    }
};

} // namespace

// With an update, the floor decides: above the running version is Required, and equal or unread is
// Optional. The first failing cause is reported, so a failed check reports E_CHECK and hides the
// floor's own failure.
TEST_F(UpdateModelTest, StartCheckSetsTheStatusAndReportsTheFirstCause)
{
    const struct
    {
        const char* name;
        bool update;
        QString checkMotif;
        std::optional<QString> minimum;
        QString minimumMotif;
        StatutMaj status;
        QStringList reported;
    } cases[] = {
        {"floor at the running version", true, "ok", QString("0.24.14"), "ok", StatutMaj::Optional, {}},
        {"floor above", true, "ok", QString("0.25.0"), "ok", StatutMaj::Required, {}},
        {"check failed", false, "echec", QString("0.25.0"), "ok", StatutMaj::None, {"update/E_CHECK"}},
        {"nothing newer", false, "aucune-maj", QString("0.25.0"), "ok", StatutMaj::None, {}},
        {"check failure first", false, "echec", std::nullopt, "offline", StatutMaj::None, {"update/E_CHECK"}},
        {"scope", true, "ok", std::nullopt, "hote-non-autorise", StatutMaj::Optional, {"update/E_SCOPE"}},
        {"http", true, "ok", std::nullopt, "server-error", StatutMaj::Optional, {"update/E_HTTP"}},
        {"parse", true, "ok", std::nullopt, "reponse-illisible", StatutMaj::Optional, {"update/E_PARSE"}},
        {"offline", true, "ok", std::nullopt, "offline", StatutMaj::Optional, {"update/E_NET"}},
        {"no minimum published", true, "ok", std::nullopt, "sans-minimum", StatutMaj::Optional, {}},
    };
    for (const auto& c : cases) {
        codes.codes.clear();
        motifs.clear();
        std::optional<MiseAJour> update;
        if (c.update)
            update = download.update();
        const auto model = checked({update, c.checkMotif}, {c.minimum, c.minimumMotif});
        EXPECT_EQ(model->status(), c.status) << c.name;
        EXPECT_EQ(model->availableVersion(), c.update ? std::optional<QString>("0.25.0") : std::nullopt) << c.name;
        EXPECT_EQ(codes.codes, c.reported) << c.name;
        // The check's motif is reported exactly once per start check, whatever the floor read
        // returned.
        EXPECT_EQ(motifs, QStringList{c.checkMotif}) << c.name;
    }
}

// A check that fails instead of answering "echec" is reported as unexpected, and the status stays
// None despite the floor of 9.0.
TEST_F(UpdateModelTest, AFailingCheckServiceIsUnexpectedAndShowsNothing)
{
    UpdateModel::Services services;
    services.verifier = [] { return failedFuture<ResultatVerification>(std::runtime_error("boom")); };
    services.lireMinimum = [] { return readyFuture(ResultatMinimum{QString("9.0"), "ok"}); };
    services.signalerVerification = [](const QString&) {};
    UpdateModel model(std::move(services));
    model.verifier();
    // Waiting once plus one event pass gives the failed future's continuation time to run.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(model.status(), StatutMaj::None);
    EXPECT_EQ(codes.codes, QStringList{"update/E_UNEXPECTED"});
}

// Dismissing hides an optional offer by setting the status to None while the update can still
// start; a new model offers it again, and a required offer cannot be dismissed.
TEST_F(UpdateModelTest, DismissedBannerStaysHiddenUntilTheNextStartAndRequiredCannotBeDismissed)
{
    auto model = offered();
    model->dismissBanner();
    EXPECT_EQ(model->status(), StatutMaj::None);
    model->startUpdate();
    EXPECT_EQ(download.starts, 1) << "the update itself is still there";

    model = offered(); // the next start
    EXPECT_EQ(model->status(), StatutMaj::Optional);

    model = offered("0.25.0");
    model->dismissBanner();
    EXPECT_EQ(model->status(), StatutMaj::Required);
}

TEST_F(UpdateModelTest, ProgressFollowsTheAnnouncedSizeAndInstallingStartsAt100)
{
    auto model = offered();
    model->startUpdate();
    EXPECT_EQ(model->phase(), UpdateModel::Phase::Downloading);
    // A second start while downloading does not call the install callback again.
    model->startUpdate(); // ignored while under way
    EXPECT_EQ(download.starts, 1);
    // 400 announced with 100 received gives 25 %; 300 more reaches 400, or 100 %, which switches
    // to Installing before the download finishes.
    download.started(400);
    download.chunk(100);
    EXPECT_EQ(model->progress(), 25);
    EXPECT_EQ(model->phase(), UpdateModel::Phase::Downloading);
    download.chunk(300);
    EXPECT_EQ(model->progress(), 100);
    EXPECT_EQ(model->phase(), UpdateModel::Phase::Installing);
    download.succeed();
    // The restart follows the finished download asynchronously, so the test polls for it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return restarts == 1; }, 5000));
    EXPECT_TRUE(codes.codes.isEmpty());
}

TEST_F(UpdateModelTest, WithoutASizeProgressStaysAtZeroUntilTheInstallEnds)
{
    auto model = offered();
    model->startUpdate();
    download.started(std::nullopt);
    // With no announced length, even a million bytes leave progress at 0.
    download.chunk(1000000);
    EXPECT_EQ(model->progress(), 0);
    EXPECT_EQ(model->phase(), UpdateModel::Phase::Downloading);
    download.succeed();
    EXPECT_TRUE(QTest::qWaitFor([&] { return restarts == 1; }, 5000));
}

TEST_F(UpdateModelTest, FailuresNameTheirStepAndTheUserCanRetry)
{
    auto model = offered();
    model->startUpdate();
    download.started(100);
    download.chunk(40);
    LogCapture log;
    // The failure message is logged with the name of its step, progress drops back to 0 and
    // E_DOWNLOAD is reported.
    download.fail("connexion coupée");
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->phase() == UpdateModel::Phase::Failed; }, 5000));
    EXPECT_EQ(model->echecMaj(), QString("telechargement"));
    EXPECT_EQ(model->progress(), 0);
    EXPECT_EQ(codes.codes, QStringList{"update/E_DOWNLOAD"});
    EXPECT_EQ(log.count("[UpdateContext] la mise à jour a ÉCHOUÉ à l'étape « telechargement » : connexion coupée"), 1);

    // Retrying calls the callback again, clears the failure and returns to Downloading; with
    // restart refused, the download's success then fails at the restart step, and E_RESTART is
    // added after E_DOWNLOAD.
    restartRefused = true;
    model->startUpdate();
    EXPECT_EQ(download.starts, 2);
    EXPECT_EQ(model->phase(), UpdateModel::Phase::Downloading);
    EXPECT_FALSE(model->echecMaj().has_value());
    download.succeed();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->phase() == UpdateModel::Phase::Failed; }, 5000));
    EXPECT_EQ(model->echecMaj(), QString("redemarrage"));
    EXPECT_EQ(codes.codes, (QStringList{"update/E_DOWNLOAD", "update/E_RESTART"}));
}

TEST_F(UpdateModelTest, AnUpdateThisBuildCannotInstallIsShownButNeverStarted)
{
    // Marked not installable, the offer still shows as Required from the 0.25.0 floor, but
    // startUpdate never calls the install callback and the phase stays Idle.
    MiseAJour byHand = download.update();
    byHand.installable = false;
    auto model = checked({byHand, "ok"}, {QString("0.25.0"), "ok"});
    EXPECT_EQ(model->status(), StatutMaj::Required);
    EXPECT_FALSE(model->installable());
    model->startUpdate();
    EXPECT_EQ(download.starts, 0);
    EXPECT_EQ(model->phase(), UpdateModel::Phase::Idle);
}
